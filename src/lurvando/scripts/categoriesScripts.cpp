// The block categories and the palette of one category, shown over the hidden script editor.
// Both keep the editor's back cell in g.oldBackScripts while they replace each other; whoever
// returns to the editor puts it back.

#include <cmath>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/screenShell.h"
#include "lurvando/frame/words.h"
#include "lurvando/scripts/palettes.h"
#include "lurvando/scripts/screens.h"

namespace lurvando {

using namespace engine;

namespace {

// The categories and the palette stand in the screen shell: outer group then content group in
// SCENES, the wheel off (the hidden editor's view must not move), the bar's menu button hidden.
struct Overlay : ScreenShell {
    Overlay(Engine& e, const std::string& name) : ScreenShell(e, name) {}
};

std::shared_ptr<Overlay> buildOverlay(Engine& e, const std::string& name, const Title& title) {
    // The editor's back cell is kept once, however often the two screens replace each other.
    if (!g.oldBackScripts) g.oldBackScripts = g.funBack;
    auto o = std::make_shared<Overlay>(e, name);
    o->keep(o);
    o->outerFirst = true;
    o->build(title, false);
    o->bar.menu.setAlpha(0);
    return o;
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
    o->backCell->slot = [weak](std::optional<std::string>) {
        if (auto ov = weak.lock()) ov->leave(returnToEditor);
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
            if (!ov || !ov->alive()) return;
            ov->leave([key, word, onPick] { scene_categoryScripts(key, word, onPick); });
        });
    }
    o->setContentHeight(o->content.height() + W / 2);
}

void scene_categoryScripts(const std::string& categoryKey, int titleIndex, BlockPick onPick) {
    Engine* ep = Engine::current();
    if (!ep) return;
    Engine& e = *ep;
    scripts::PaletteDefaults defaults = scripts::paletteDefaults();
    auto o = buildOverlay(e, "categoryScripts", titleIndex);
    std::weak_ptr<Overlay> weak = o;
    o->backCell->slot = [weak, onPick](std::optional<std::string>) {
        if (auto ov = weak.lock()) ov->leave([onPick] { scene_categoriesScripts(onPick); });
    };
    const scripts::Editor* ed = scripts::currentEditor();
    auto records = scripts::paletteRecords(categoryKey, defaults, ed ? ed->scriptList : std::vector<BlockRecord>{});
    DrawLists lists = readOpenDrawLists();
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
            if (!ov || !ov->alive()) return;
            ov->leave([infoBlock, onPick] {
                returnToEditor();
                if (onPick) onPick(infoBlock);
            });
        });
    }
    o->setContentHeight(total + g.W / 2);
}

}  // namespace lurvando
