// The script editor of one object: the title bar, the tab bar with its indicator, the scroll view
// holding the shown tab, the column of blocks on the scripts tab, "+" and Play, and Back.

#include <algorithm>
#include <cmath>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/mouseWheel.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/unreadableNotice.h"
#include "lurvando/frame/words.h"
#include "lurvando/scripts/screens.h"
#include "lurvando/scripts/cellTouch.h"
#include "lurvando/scripts/palettes.h"
#include "lurvando/scripts/scriptStructure.h"

namespace lurvando {

using namespace engine;

namespace scripts {
namespace {


// The captions of the three tabs, drawn over the tab bar's thirds.
constexpr const char* kTabCaptions[3] = {"Скрипты", "Изображения", "Звуки"};

// The editor on screen; the shell keeps it alive while it is shown.
std::weak_ptr<Editor>& current() {
    static std::weak_ptr<Editor> editor;
    return editor;
}

double screenTop(const Editor& ed) { return g.CENTER_Y - ed.e.contentHeight() / 2; }
double screenBottom(const Editor& ed) { return g.CENTER_Y + ed.e.contentHeight() / 2; }
double tabBarHeight() { return 97 * g.W / 720; }

void registerContent(Editor& ed) { ed.setContent(ed.content); }

void leave(const std::shared_ptr<Editor>& ed) {
    if (!hasObjectsHandler()) return;
    ObjectsArgs back = ed->back;
    ed->leave([back] { openObjects(back); });
}

void onBack(const std::weak_ptr<Editor>& weak) {
    auto ed = weak.lock();
    if (!ed || ed->editorMode == EditorMode::Block) return;
    if (ed->currentTab == 0) {
        if (ed->isBusy || ed->isDragging()) return;
        if (ed->editorMode == EditorMode::Back) leave(ed);
        else if (ed->editorMode == EditorMode::Delete || ed->editorMode == EditorMode::Off) cancelSelection(*ed);
        return;
    }
    if (ed->editorMode == EditorMode::Back) leave(ed);
}

void switchTab(Editor& ed, int index) {
    int old = tabAt(ed.indicatorGoalX);
    ed.currentTab = index;
    // The top menu belongs to the scripts tab.
    ed.bar.menu.setAlpha(index == 0 ? 1 : 0);
    if (index == old) return;
    ed.indicatorGoalX = g.CENTER_X + (index - 1) * g.W / 3;
    TransitionParams p;
    p.timeMs = 200;
    p.easing = Easing::OutQuad;
    p.x = ed.indicatorGoalX;
    ed.e.transitions().cancelObject(ed.indicator.handle());
    ed.e.transitions().to(ed.indicator.handle(), p);
    // The tab left silences its preview before its rows go.
    leaveMediaTab(ed);
    if (index == 0) {
        buildScriptsTab(ed);
    } else {
        ed.blockViews.clear();
        ed.shownBegin = ed.shownEnd = 0;
        ed.yGoalPos.clear();
        newContent(ed);
        buildMediaTab(ed, index == 1 ? MediaKind::Images : MediaKind::Sounds);
    }
    ed.scroll->setScrollY(0);
}

void makeTabBar(const std::shared_ptr<Editor>& edp) {
    Editor& ed = *edp;
    Stage& st = ed.e.stage();
    const double W = g.W, h = tabBarHeight(), top = screenTop(ed) + W / 6.5;
    ed.tabBar = st.newImage(ed.outer.handle(), "images/barSwitch.png", BaseDir::Resource, W, h);
    ed.tabBar.setAnchor(0.5, 0).setPosition(g.CENTER_X, top).setTag("scripts.tabBar");
    for (int i = 0; i < 3; ++i) {
        TextOptions o;
        o.text = kTabCaptions[i];
        o.fontSize = g.fontSize2;
        o.align = TextAlign::Center;
        Display t = st.newText(ed.outer.handle(), o);
        t.setPosition(g.CENTER_X + (i - 1) * W / 3, top + h / 2).setTag("scripts.tab:" + std::to_string(i));
        ed.tabCaptions.push_back(t);
    }
    ed.indicatorGoalX = g.CENTER_X - W / 3;
    ed.indicator = st.newRect(ed.outer.handle(), 0, 0, W / 3, h / 20);
    ed.indicator.setAnchor(0.5, 1).setPosition(ed.indicatorGoalX, top + h).setFillColor(colors::kAccent);
    ed.indicator.setTag("scripts.tabIndicator");
    std::weak_ptr<Editor> weak = edp;
    ed.tabBar.addTouchListener([weak](const TouchEvent& ev) {
        auto ed = weak.lock();
        if (!ed || ed->isBusy) return true;
        if (ev.phase == TouchPhase::Began) {
            ed->e.input().setFocus(ev.target, ev.id);
        } else if (ev.phase == TouchPhase::Ended || ev.phase == TouchPhase::Cancelled) {
            ed->e.input().setFocus({}, ev.id);
            switchTab(*ed, tabAt(ev.x));
        }
        return true;
    });
}

// A circular button at the lower right, `level` buttons above "+", with its press highlight.
Display circleButton(const std::shared_ptr<Editor>& edp, int level, const std::string& tag,
                     std::function<void(Editor&)> act) {
    Editor& ed = *edp;
    Stage& st = ed.e.stage();
    const double W = g.W, r = W / 11.5;
    const double x = g.CENTER_X + W / 2 - W / 8, y = screenBottom(ed) - W / 8 - 75 - level * 1.75 * W / 8;
    Display halo = st.newCircle(ed.outer.handle(), x, y, r);
    halo.setFillColor({1, 1, 1, 0.25f}).setAlpha(0);
    const double rest = level == 0 ? 0.5 : 0.75;
    halo.setScale(rest, rest);
    Display b = st.newCircle(ed.outer.handle(), x, y, r);
    b.setFillColor(colors::kAddButton).setTag(tag);
    if (level == 0) {
        TextOptions o;
        o.text = "+";
        o.fontSize = g.fontSize0 * 1.75;
        o.align = TextAlign::Center;
        st.newText(ed.outer.handle(), o).setPosition(x, y);
    } else {
        double side = g.fontSize0 * 1.75;
        st.newImage(ed.outer.handle(), "images/play.png", BaseDir::Resource, side, side).setPosition(x, y);
    }
    std::weak_ptr<Editor> weak = edp;
    Engine* ep = &ed.e;
    b.addTouchListener([weak, ep, halo, rest, act](const TouchEvent& ev) {
        auto ed = weak.lock();
        if (!ed || ed->isBusy) return true;
        if (ev.phase == TouchPhase::Began) {
            // Each press grows the halo from its resting size, whatever a quick release left.
            Display(halo).setScale(rest, rest);
            haloTo(*ep, halo, 1, 1, 100);
            ep->input().setFocus(ev.target, ev.id);
        } else if (ev.phase == TouchPhase::Ended || ev.phase == TouchPhase::Cancelled) {
            haloTo(*ep, halo, 0.75, 0, 100);
            ep->input().setFocus({}, ev.id);
            if (ed->editorMode == EditorMode::Back) act(*ed);
        }
        return true;
    });
    return b;
}

void onPlus(Editor& ed) {
    if (ed.currentTab != 0) {
        importMedia(ed);
        return;
    }
    ed.outer.setAlpha(0);
    ed.outer.setX(g.W);
    registerWheelScroll(nullptr);
    std::weak_ptr<Editor> weak = current();
    scene_categoriesScripts([weak](const BlockRecord& picked) {
        if (auto ed = weak.lock()) addBlock(*ed, picked);
    });
}

void onPlay(Editor& ed) {
    ed.content.setAlpha(0);
    ed.outer.setAlpha(0);
    ed.editorMode = EditorMode::Block;
    registerWheelScroll(nullptr);
    std::weak_ptr<Editor> weak = current();
    // A game that cannot start calls this at once (the runner's clean-up path), so the editor is
    // back in its idle mode before the error is shown over it.
    runGame([weak] {
        auto ed = weak.lock();
        if (!ed || !ed->outer.alive()) return;
        ed->e.setBackgroundColor(colors::kBackground);
        ed->outer.setAlpha(1);
        ed->content.setAlpha(1);
        ed->editorMode = EditorMode::Back;
        if (current().lock() == ed) {
            g.SCENE = "scripts";
            registerContent(*ed);
            registerWheelScroll(ed->scroll);
        }
    });
}

}  // namespace

void newContent(Editor& ed) {
    if (ed.content && ed.content != ed.scroll->content()) ed.content.remove();
    ed.setContent(ed.e.stage().newGroup(ed.scroll->content().handle()));
}

Editor* currentEditor() { return current().lock().get(); }
std::weak_ptr<Editor> currentEditorWeak() { return current(); }

int tabAt(double x) {
    double k = std::floor((x - g.CENTER_X) / (g.W / 3) + 0.5) + 1;
    return int(std::clamp(k, 0.0, 2.0));
}

void buildScriptsTab(Editor& ed) {
    newContent(ed);
    ed.blockViews.clear();
    ed.shownBegin = ed.shownEnd = 0;
    ed.yGoalPos.clear();
    ed.drag.press = Press::Idle;
    Stage& st = ed.e.stage();
    const double W = g.W;
    DrawLists lists = ed.object ? readDrawLists(*ed.object) : DrawLists{};
    double bottom = 0;
    ed.blockViews.reserve(ed.scriptList.size());
    ed.yGoalPos.reserve(ed.scriptList.size());
    for (std::size_t i = 0; i < ed.scriptList.size(); ++i) {
        const BlockRecord& r = ed.scriptList[i];
        BlockView v = createBlock(ed.e, r, lists);
        if (!r.on) setOff(v, true);
        bottom += v.height - W / kOverlapDivisor;
        double y = bottom - v.height / 2;
        st.insert(ed.content.handle(), v.group.handle());
        v.group.setPosition(W / 2, y);
        v.group.setTag("block:" + std::to_string(i + 1));
        attachBlockTouch(ed, v);
        attachCellTouch(ed, v);
        ed.yGoalPos.push_back(y);
        ed.blockViews.push_back(std::move(v));
    }
    ed.columnBottom = bottom;
    for (auto& v : ed.blockViews) v.group.setVisible(false);
    ed.shownBegin = ed.shownEnd = 0;
    // The content reaches from W/60 above the first block's top (blocks overlap by W/60) to the
    // last block's bottom.
    double contentHeight = ed.scriptList.empty() ? 0 : bottom + W / kOverlapDivisor;
    ed.scroll->setContentHeight(contentHeight + W / kTailRoomDivisor);
    updateShownBlocks(ed);
    // A column that cannot be read is not an empty one: it says why at its top.
    if (!ed.scriptsReadable && !ed.readOnlyNotice.empty()) {
        TextOptions o;
        o.text = ed.readOnlyNotice;
        o.width = W * 0.9;
        o.fontSize = g.fontSize2;
        o.align = TextAlign::Center;
        Display t = st.newText(ed.content.handle(), o);
        t.setAnchor(0.5, 0).setPosition(W / 2, W / 20).setFillColor(colors::kError).setTag("scripts.readOnly");
    }
}

void updateShownBlocks(Editor& ed) {
    const std::size_t n = ed.blockViews.size();
    std::size_t begin = 0, end = 0;
    if (n && ed.scroll) {
        // The window: the view's span of the column, widened by its height above and below.
        const double h = ed.scroll->height(), top = -ed.scroll->scrollY() - h, bottom = -ed.scroll->scrollY() + 2 * h;
        auto blockBottom = [&](std::size_t i) { return ed.yGoalPos[i] + ed.blockViews[i].height / 2; };
        auto blockTop = [&](std::size_t i) { return ed.yGoalPos[i] - ed.blockViews[i].height / 2; };
        std::size_t lo = 0, hi = n;
        while (lo < hi) {  // the first block whose bottom reaches the window
            std::size_t mid = (lo + hi) / 2;
            if (blockBottom(mid) < top) lo = mid + 1;
            else hi = mid;
        }
        begin = end = lo;
        while (end < n && blockTop(end) <= bottom) ++end;
    }
    for (std::size_t i = ed.shownBegin; i < ed.shownEnd && i < n; ++i)
        if (i < begin || i >= end) ed.blockViews[i].group.setVisible(false);
    for (std::size_t i = begin; i < end; ++i)
        if (i < ed.shownBegin || i >= ed.shownEnd) ed.blockViews[i].group.setVisible(true);
    ed.shownBegin = begin;
    ed.shownEnd = end;
}

void showEditorAgain() {
    auto ed = current().lock();
    if (!ed || !ed->outer.alive()) return;
    ed->outer.setAlpha(1);
    ed->outer.setX(0);
    g.SCENE = "scripts";
    registerContent(*ed);
    registerWheelScroll(ed->scroll);
}

}  // namespace scripts

void scene_scripts(const std::string& objectName, const std::string& objectFolder, const ObjectsArgs& back) {
    Engine* ep = Engine::current();
    if (!ep) return;
    using scripts::Editor;
    auto edp = std::make_shared<Editor>(*ep);
    Editor& ed = *edp;
    scripts::current() = edp;
    ed.objectName = objectName;
    ed.objectFolder = objectFolder;
    ed.back = back;

    g.IDOBJECT = objectFolder;
    ed.object = openObject();
    if (ed.object) {
        // Every record shape is read; names the catalogue does not know are drawn as placeholders.
        auto list = funsL::readScripts(*ed.object);
        if (list) {
            ed.scriptList = std::move(list).value();
        } else if (list.error().kind == ErrorKind::Missing) {
            ed.scriptList.clear();  // written when the first block is added
        } else {
            ed.scriptsReadable = false;
            ed.readOnlyNotice = readOnlyNotice(list.error(), recordPath(*ed.object, Record::Scripts));
            funsL::notify(ed.readOnlyNotice);
        }
    } else {
        ed.scriptsReadable = false;
    }

    ed.keep(edp);
    ed.editorMode = scripts::EditorMode::Back;
    std::weak_ptr<Editor> weak = edp;
    ed.backCell->slot = [weak](std::optional<std::string>) { scripts::onBack(weak); };
    // The scroll view runs from under the tab bar to the screen's bottom, so every part of the
    // column can be scrolled into view and the tab bar stays uncovered.
    ed.topInset = scripts::tabBarHeight();
    ed.outerFirst = true;
    ed.dialogsInOuter = true;
    ed.build(objectName, true);
    ed.menuCell->slot = [weak](std::optional<std::string>) {
        auto e = weak.lock();
        if (e && !e->isBusy && e->currentTab == 0 && e->editorMode == scripts::EditorMode::Back) scripts::openTopMenu(*e);
    };
    ed.checkCell->slot = [weak](std::optional<std::string>) {
        auto e = weak.lock();
        using scripts::EditorMode;
        if (e && (e->editorMode == EditorMode::Delete || e->editorMode == EditorMode::Off)) scripts::finishSelection(*e);
    };
    // Block drags end with the screen: their timers and glides go with it. Leaving also silences
    // the sounds preview and drops a media row's long press that has not been released.
    ed.beforeLeave = [weak] {
        if (auto e = weak.lock()) {
            scripts::leaveMediaTab(*e);
            if (e->drag.dragTimer) e->e.timers().cancel(e->drag.dragTimer);
            e->drag.dragTimer = 0;
            for (auto& v : e->blockViews) e->e.transitions().cancelObject(v.group.handle());
        }
    };
    scripts::makeTabBar(edp);

    ed.scroll->setOnMove([weak](double) {
        if (auto e = weak.lock()) scripts::updateShownBlocks(*e);
    });
    ed.isBusy = false;
    scripts::buildScriptsTab(ed);
    ed.plus = scripts::circleButton(edp, 0, "scripts.plus", scripts::onPlus);
    ed.play = scripts::circleButton(edp, 1, "scripts.play", scripts::onPlay);
}

}  // namespace lurvando
