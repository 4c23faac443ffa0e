// The block categories and the palette of one category, shown over the hidden script editor.
// Both keep the editor's back cell in g.oldBackScripts while they replace each other; whoever
// returns to the editor puts it back.

#include <cmath>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/words.h"
#include "lurvando/scripts/palettes.h"
#include "lurvando/scripts/screens.h"

namespace lurvando {

using namespace engine;

namespace {

struct Overlay {
    Display outer, content;
    std::shared_ptr<widgets::ScrollView> scroll;
    TopBar bar;
    CallbackCellPtr backCell;
};

// The groups, the registration under `name`, the title bar (menu button hidden) and the scroll
// view under it.
std::shared_ptr<Overlay> buildOverlay(Engine& e, const std::string& name, const Title& title) {
    if (!g.oldBackScripts) g.oldBackScripts = g.funBack;
    auto o = std::make_shared<Overlay>();
    Stage& st = e.stage();
    o->outer = st.newGroup();
    o->outer.setTag("screen." + name);
    const double top = g.CENTER_Y - e.contentHeight() / 2 + g.W / 6.5;
    widgets::ScrollViewOptions so;
    so.parent = o->outer.handle();
    so.left = g.CENTER_X - g.W / 2;
    so.top = top;
    so.width = g.W;
    so.height = std::max(0.0, g.CENTER_Y + e.contentHeight() / 2 - top);
    o->scroll = widgets::ScrollView::create(e, so);
    o->content = st.newGroup(o->scroll->content().handle());
    g.SCENE = name;
    g.SCENES[name] = {o->outer.handle().key(), o->content.handle().key()};
    o->backCell = std::make_shared<CallbackCell>();
    o->bar = topBar(e, o->outer.handle(), title, nullptr, nullptr, o->backCell);
    o->bar.menu.setAlpha(0);
    return o;
}

void removeOverlay(Overlay& o, const std::string& name) {
    o.content.remove();
    o.outer.remove();
    g.SCENES.erase(name);
}

void returnToEditor() {
    g.funBack = g.oldBackScripts;
    g.oldBackScripts.reset();
    scripts::showEditorAgain();
}

// A row's touch: the press takes the touch, a vertical move of more than 20 units hands it to the
// scroll view, and `done` runs on the release (or on a cancel too, when cancelAlso).
void attachRowTouch(Engine& e, Display target, std::weak_ptr<widgets::ScrollView> scroll, bool cancelAlso,
                    std::function<void()> done) {
    Engine* ep = &e;
    target.addTouchListener([ep, scroll, cancelAlso, done](const TouchEvent& ev) {
        switch (ev.phase) {
            case TouchPhase::Began: ep->input().setFocus(ev.target, ev.id); break;
            case TouchPhase::Moved:
                if (std::fabs(ev.y - ev.yStart) > 20)
                    if (auto s = scroll.lock()) s->takeFocus(ev);
                break;
            case TouchPhase::Ended:
            case TouchPhase::Cancelled:
                ep->input().setFocus({}, ev.id);
                if (ev.phase == TouchPhase::Ended || cancelAlso) done();
                break;
        }
        return true;
    });
}

}  // namespace

void scene_categoriesScripts(BlockPick onPick) {
    Engine* ep = Engine::current();
    if (!ep) return;
    Engine& e = *ep;
    auto o = buildOverlay(e, "categoriesScripts", 66);
    std::weak_ptr<Overlay> weak = o;
    o->backCell->slot = [o](std::optional<std::string>) {
        removeOverlay(*o, "categoriesScripts");
        o->backCell->slot = nullptr;  // the cell held the overlay; let it go
        returnToEditor();
    };
    Stage& st = e.stage();
    const double W = g.W;
    const auto& list = scripts::categories();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const scripts::Category& c = list[i];
        const double y = (W / 4) * (double(i) + 0.5) / 1.0625;
        Display band = st.newImageFrame(o->content.handle(), "blocks/block_" + std::string(c.colour) + "_2.png",
                                        BaseDir::Resource, Rect{108, 0, 1, 142}, W, W / 4);
        band.setAnchor(0, 0.5).setPosition(0, y).setTag("category:" + std::string(c.key));
        if (i == 0) band.setFilter(Filter{FilterKind::Desaturate, 1});
        TextOptions to;
        to.text = words(c.title);
        to.fontSize = g.fontSize0 * 1.25;
        Display title = st.newText(o->content.handle(), to);
        title.setAnchor(0, 0.5).setPosition(W / 22, y).setAlpha(0.75);
        std::string key(c.key);
        int word = c.title;
        attachRowTouch(e, band, o->scroll, true, [weak, key, word, onPick] {
            auto ov = weak.lock();
            if (!ov || !ov->outer.alive()) return;
            removeOverlay(*ov, "categoriesScripts");
            ov->backCell->slot = nullptr;
            scene_categoryScripts(key, word, onPick);
        });
    }
    o->scroll->setContentHeight(o->content.height() + W / 2);
}

void scene_categoryScripts(const std::string& categoryKey, int titleIndex, BlockPick onPick) {
    Engine* ep = Engine::current();
    if (!ep) return;
    Engine& e = *ep;
    scripts::PaletteDefaults defaults = scripts::paletteDefaults();
    auto o = buildOverlay(e, "categoryScripts", titleIndex);
    std::weak_ptr<Overlay> weak = o;
    o->backCell->slot = [o, onPick](std::optional<std::string>) {
        removeOverlay(*o, "categoryScripts");
        o->backCell->slot = nullptr;
        scene_categoriesScripts(onPick);
    };
    const scripts::Editor* ed = scripts::currentEditor();
    auto records = scripts::paletteRecords(categoryKey, defaults, ed ? ed->scriptList : std::vector<BlockRecord>{});
    scripts::DrawLists lists = scripts::readOpenDrawLists();
    Stage& st = e.stage();
    double total = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        scripts::BlockView v = scripts::createBlock(e, records[i], lists);
        total += v.height;
        st.insert(o->content.handle(), v.group.handle());
        v.group.setPosition(g.W / 2, total - v.height / 2);
        v.group.setTag("palette:" + records[i].name);
        // The picked record is a copy taken now, with the defaults of this moment.
        BlockRecord infoBlock = records[i];
        attachRowTouch(e, v.group, o->scroll, false, [weak, infoBlock, onPick] {
            auto ov = weak.lock();
            if (!ov || !ov->outer.alive()) return;
            removeOverlay(*ov, "categoryScripts");
            ov->backCell->slot = nullptr;
            returnToEditor();
            if (onPick) onPick(infoBlock);
        });
    }
    o->scroll->setContentHeight(total + g.W / 2);
}

}  // namespace lurvando
