// The block touch handler: a press waits for its long press, then lifts the block (with its
// script or body) over a shade; the lifted block follows its finger, swaps places with the
// neighbours it passes and scrolls the column at the view's edges, and the release drops it and
// writes scripts.txt. A press released before the long press opens the block menu.

#include <algorithm>
#include <cmath>

#include "lurvando/frame/settings.h"
#include "lurvando/scripts/blockColumn.h"
#include "lurvando/scripts/screens.h"
#include "lurvando/scripts/scriptStructure.h"

namespace lurvando::scripts {

using namespace engine;
using namespace column;

namespace {

void lift(const std::weak_ptr<Editor>& weak);
void autoScroll(Editor& ed);
void follow(Editor& ed, double fingerY);
void drop(Editor& ed, double fingerY);

// A press: the block at i is held, and one that can be lifted waits for its long press (or lifts
// on the next frame when the editor made the press). A lifted block hears no new press.
void began(Editor& ed, const TouchEvent& ev, std::size_t i, bool autoMove) {
    auto& d = ed.drag;
    if (d.press == Press::Lifted) return;
    d.lastTouchY = ev.y;
    d.pressed = ev.target;
    d.autoMove = autoMove;
    d.touchId = autoMove ? -1 : ev.id;
    cancelTimer(ed);
    d.press = Press::Idle;
    if (isDraggableRecord(ed.scriptList[i])) {
        d.press = Press::Pending;
        std::weak_ptr<Editor> weak = weakOf(ed);
        d.dragTimer = ed.e.timers().add(autoMove ? 0 : kLongPressMs, [weak](const TimerEvent&) { lift(weak); });
    }
    if (!autoMove) ed.e.input().setFocus(ev.target, ev.id);
}

// A move past the slop: a held press hands its touch to the scroll view, a lifted block follows.
void moved(Editor& ed, const TouchEvent& ev, std::size_t i) {
    auto& d = ed.drag;
    BlockView& view = ed.blockViews[i];
    // A block the editor lifted takes the first finger that moves it.
    if (!view.isFocus) {
        view.isFocus = true;
        if (ev.id >= 0) ed.e.input().setFocus(ev.target, ev.id);
    }
    switch (d.press) {
        case Press::Pending:
            cancelTimer(ed);
            d.press = Press::Idle;
            ed.scroll->takeFocus(ev);
            return;
        case Press::Idle:
        case Press::Lifted:
            if (!isDraggableRecord(ed.scriptList[i])) ed.scroll->takeFocus(ev);
            else if (d.press == Press::Lifted && ev.target == d.pressed) follow(ed, ev.y);
            return;
    }
}

// A release, or a cancelled touch, which ends the same way: a press still waiting opens the block
// menu, a lifted block drops where its finger is.
void ended(Editor& ed, const TouchEvent& ev, std::size_t i) {
    auto& d = ed.drag;
    switch (d.press) {
        case Press::Pending:
            cancelTimer(ed);
            d.press = Press::Idle;
            if (ev.id >= 0) ed.e.input().setFocus({}, ev.id);
            ed.isBusy = false;
            openBlockMenu(ed, i);
            return;
        case Press::Lifted:
            drop(ed, ev.y);
            break;
        case Press::Idle:
            break;
    }
    if (ev.id >= 0) ed.e.input().setFocus({}, ev.id);
    if (!ed.isDragging()) ed.isBusy = false;
}

void lift(const std::weak_ptr<Editor>& weak) {
    auto edp = weak.lock();
    if (!edp || !edp->outer.alive()) return;
    Editor& ed = *edp;
    auto& d = ed.drag;
    d.dragTimer = 0;
    auto found = indexOf(ed, d.pressed);
    if (!found || d.press != Press::Pending) return;
    std::size_t i = *found;
    const double W = g.W, Vh = ed.scroll->height();
    Stage& st = ed.e.stage();
    d.shadeHeight = std::max(columnHeight(ed) + W / kTailRoomDivisor, Vh);
    d.shade = st.newRect(ed.content.handle(), 0, 0, W, d.shadeHeight);
    d.shade.setAnchor(0, 0).setPosition(0, 0).setFillColor({0, 0, 0, 1}).setAlpha(0.5).setTag("scripts.dragShade");
    d.shade.addTouchListener([](const TouchEvent&) { return true; });
    ed.blockViews[i].group.toFront();

    const BlockRecord& r = ed.scriptList[i];
    if (isEventRecord(r)) {
        if (!d.autoMove) {
            Range run = scriptRange(ed.scriptList, i);
            auto carried = takeOut(ed, i + 1, run.end);
            BlockView& v = ed.blockViews[i];
            v.carries = true;
            for (auto& c : carried) v.investBlocks.push_back(std::move(c));
        }
        // Every body folds, so the head can be dropped only between whole blocks of a script.
        for (std::size_t k = 0; k < ed.scriptList.size(); ++k) {
            if (nestingOf(ed.scriptList[k]) != Nesting::Opens) continue;
            Range body = bodyRange(ed.scriptList, k);
            auto carried = takeOut(ed, k + 1, body.end);
            BlockView& v = ed.blockViews[k];
            v.carries = true;
            for (auto& c : carried) v.investBlocks.push_back(std::move(c));
        }
        i = *indexOf(ed, d.pressed);
        double y = ed.blockViews[i].group.y();
        layoutFrom(ed, 0);
        ed.blockViews[i].group.setY(y);
        ed.scroll->setContentHeight(columnHeight(ed) + W / kTailRoomDivisor);
        d.shadeHeight = std::max(columnHeight(ed) + W / kTailRoomDivisor, Vh);
    } else if (nestingOf(r) == Nesting::Opens && !d.autoMove) {
        Range body = bodyRange(ed.scriptList, i);
        auto carried = takeOut(ed, i + 1, body.end);
        BlockView& v = ed.blockViews[i];
        v.carries = true;
        for (auto& c : carried) v.investBlocks.push_back(std::move(c));
        layoutFrom(ed, i + 1);
        double last = ed.yGoalPos.back() + ed.blockViews.back().height;
        ed.scroll->setContentHeight(last + W / kTailRoomDivisor);
        d.shadeHeight = std::max(last + W / kTailRoomDivisor, Vh);
    }
    d.shade.setHeight(d.shadeHeight);
    BlockView& v = ed.blockViews[i];
    if (d.autoMove && i > 0) v.group.setY(ed.yGoalPos[i - 1] + ed.blockViews[i - 1].height / 2 + v.height / 2);
    double goal = d.autoMove ? -v.group.y() + Vh / 2 : ed.scroll->scrollY();
    ed.scroll->setScrollY(std::clamp(goal, std::min(0.0, Vh - d.shadeHeight), 0.0));
    // A waiting block has no finger yet: the auto-scroll holds it where it now stands, not at the
    // screen point of the press made before the view moved (which may lie under the tab bar).
    if (d.autoMove) d.lastTouchY = v.group.y() + ed.scroll->scrollY() + viewTop(ed);
    d.press = Press::Lifted;
    refreshShown(ed);
    d.dragTimer = ed.e.timers().add(0, [weak](const TimerEvent&) {
        auto e = weak.lock();
        if (e && e->outer.alive()) autoScroll(*e);
    }, 0);
}

void autoScroll(Editor& ed) {
    auto i = indexOf(ed, ed.drag.pressed);
    if (!i || !ed.isDragging()) return;
    const double Vh = ed.scroll->height(), p = ed.scroll->scrollY(), m = -p + Vh / 2;
    double y = ed.blockViews[*i].group.y();
    const double band = Vh / kScrollBandDivisor;
    if (y >= m - band && y <= m + band) return;
    double o = y > m ? y - (m + band) : y - (m - band);
    ed.scroll->setScrollY(std::clamp(p - o / kAutoScrollDivisor, std::min(0.0, Vh - ed.drag.shadeHeight), 0.0));
    follow(ed, ed.drag.lastTouchY);
}

void follow(Editor& ed, double fingerY) {
    auto found = indexOf(ed, ed.drag.pressed);
    if (!found) return;
    std::size_t i = *found;
    const double W = g.W;
    ed.drag.lastTouchY = fingerY;
    BlockView& v = ed.blockViews[i];
    double y = fingerY - viewTop(ed) - ed.scroll->scrollY();
    v.group.setY(y);
    const std::size_t limit = isEventRecord(ed.scriptList[i]) ? 0 : 1;  // 0-based: only a head reaches 0
    int dir = 0;
    if (i + 1 < ed.blockViews.size() && y > ed.yGoalPos[i + 1]) dir = 1;
    else if (i > limit && y < ed.yGoalPos[i - 1]) dir = -1;
    if (!dir) return;
    std::size_t j = std::size_t(long(i) + dir);
    BlockView& nb = ed.blockViews[j];
    double nbGoal = ed.yGoalPos[j] - (v.height - W / kOverlapDivisor) * dir;
    double myGoal = ed.yGoalPos[i] + (nb.height - W / kOverlapDivisor) * dir;
    TransitionParams t;
    t.timeMs = kGlideMs;
    t.easing = Easing::InOutQuad;
    t.y = nbGoal;
    ed.e.transitions().cancelObject(nb.group.handle());
    ed.e.transitions().to(nb.group.handle(), t);
    std::swap(ed.scriptList[i], ed.scriptList[j]);
    std::swap(ed.blockViews[i], ed.blockViews[j]);
    ed.yGoalPos[i] = nbGoal;
    ed.yGoalPos[j] = myGoal;
    ed.blockViews[i].group.setTag("block:" + std::to_string(i + 1));
    ed.blockViews[j].group.setTag("block:" + std::to_string(j + 1));
}

void drop(Editor& ed, double fingerY) {
    auto& d = ed.drag;
    auto found = indexOf(ed, d.pressed);
    d.press = Press::Idle;
    cancelTimer(ed);
    if (d.shade) d.shade.remove();
    d.shade = {};
    if (!found) return;
    std::size_t i = *found;
    BlockView& v = ed.blockViews[i];
    v.group.setY(ed.yGoalPos[i]);
    const bool event = isEventRecord(ed.scriptList[i]);
    if (v.carries) {
        putBack(ed, i);
        if (event) {
            for (std::size_t k = 0; k < ed.blockViews.size(); ++k)
                if (ed.blockViews[k].carries) putBack(ed, k);
            layoutFrom(ed, 0);
        } else {
            layoutFrom(ed, i + 1);
        }
    } else {
        // A plain block only snaps; its former neighbours glide on.
        ed.columnBottom = ed.yGoalPos.back() + ed.blockViews.back().height / 2;
    }
    // Bodies put back above the block move it down the list: the view follows the block itself.
    i = *indexOf(ed, d.pressed);
    setScrollHeight(ed);
    ed.scroll->setScrollY(fingerY - viewTop(ed) - ed.yGoalPos[i]);
    refreshShown(ed);
    // A column that was not stored is drawn again from the file, without the copy's uses.
    if (writeList(ed) && !ed.pendingFunctionUses.empty()) {
        changeFunctionUses(ed, ed.pendingFunctionUses, 1);
        ed.pendingFunctionUses.clear();
    }
}

}  // namespace

void onBlockTouch(Editor& ed, const TouchEvent& ev, bool autoMove) {
    if (ed.editorMode != EditorMode::Back) return;
    if (ev.phase == TouchPhase::Moved && std::abs(ev.y - ev.yStart) <= kPressSlop) return;
    auto index = indexOf(ed, ev.target);
    if (!index) return;
    switch (ev.phase) {
        case TouchPhase::Began: return began(ed, ev, *index, autoMove);
        case TouchPhase::Moved: return moved(ed, ev, *index);
        case TouchPhase::Ended:
        case TouchPhase::Cancelled: return ended(ed, ev, *index);
    }
}

void attachBlockTouch(Editor& ed, BlockView& view) {
    std::weak_ptr<Editor> weak = weakOf(ed);
    view.group.addTouchListener([weak](const TouchEvent& ev) {
        if (auto e = weak.lock(); e && e->outer.alive()) onBlockTouch(*e, ev);
        return true;
    });
}

namespace column {

void carryFrom(Editor& ed, std::size_t i) {
    TouchEvent press;
    press.phase = TouchPhase::Began;
    press.id = -1;
    press.target = ed.blockViews[i].group.handle();
    press.y = press.yStart = ed.yGoalPos[i] + ed.scroll->scrollY() + viewTop(ed);
    onBlockTouch(ed, press, true);
}

}  // namespace column

}  // namespace lurvando::scripts
