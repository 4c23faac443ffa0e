// The block column's interactions: adding a picked block, pressing, lifting and dragging blocks
// with their scripts or bodies, the block menu (copy, delete, switch) and the top menu's
// selections. Every change keeps the list's structure: a head first, every opener followed by its
// closer, `else` and closers moving only with their opener; and every finished change writes the
// whole list to scripts.txt.

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/ui/popupMenu.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/words.h"
#include "lurvando/scripts/cellTouch.h"
#include "lurvando/scripts/palettes.h"
#include "lurvando/scripts/screens.h"
#include "lurvando/scripts/scriptStructure.h"

namespace lurvando::scripts {

using namespace engine;

namespace {

// A block-menu entry under the finger: a shade lighter than the panel, the block menu's own.
const Color kMenuEntryPressed = Color::rgb255(72, 72, 72);

// Blocks are identified by the handle of their group, since swaps, folding and deletion change
// their positions. Code that keeps a block across events stores the handle and asks here again; an
// empty result means the block is not in the column, which includes blocks another one carries.
std::optional<std::size_t> indexOf(const Editor& ed, Handle view) {
    for (std::size_t i = 0; i < ed.blockViews.size(); ++i)
        if (ed.blockViews[i].group.handle() == view) return i;
    return std::nullopt;
}

// A failed write is only logged: the lists in memory keep the change and the next successful write
// stores it, as the whole list goes out each time.
void writeList(Editor& ed) {
    if (!ed.scriptsReadable || !ed.object) return;
    if (auto r = funsL::writeScripts(*ed.object, ed.scriptList); !r) log::warning("scripts not stored: " + r.error().message);
}

// The function named by a record's first function choice, which is what counts as its use.
std::optional<Id> functionUse(const BlockRecord& r) {
    // The first choice of kind "function" settles the answer even when nothing is chosen in it;
    // later parameters are not searched.
    for (const auto& p : r.params)
        if (const auto* c = std::get_if<ChoiceParam>(&p); c && c->kind == "function") {
            if (c->value && std::holds_alternative<Id>(*c->value)) return std::get<Id>(*c->value);
            return std::nullopt;
        }
    return std::nullopt;
}

// Raises (delta 1) or lowers (delta -1) the use counts of the functions the ids name; a count
// never falls below 0 and no entry is removed here, since other blocks of the scene may name it.
void changeFunctionUses(Editor& ed, const std::vector<Id>& ids, int delta) {
    if (ids.empty() || !ed.object) return;
    // The counts are read anew from the scene for each change, and if that fails nothing is
    // written.
    auto functions = funsL::readFunctions(ed.object->sceneRef());
    if (!functions) return;
    bool changed = false;
    // An id listed twice counts twice. With ids {4, 4}, delta -1 and a count of 1, the first pass
    // makes it 0 and the second leaves it there. Ids without an entry are skipped.
    for (Id id : ids)
        for (auto& f : *functions)
            if (f.id == id) {
                if (delta > 0 && f.useCount < Id::kMax) ++f.useCount, changed = true;
                if (delta < 0 && f.useCount > 0) --f.useCount, changed = true;
                break;
            }
    if (changed) (void)funsL::writeFunctions(ed.object->sceneRef(), *functions);
}

// Duplicates are kept on purpose of the count: two blocks using the same function give its id
// twice.
std::vector<Id> functionUses(const std::vector<BlockRecord>& records) {
    std::vector<Id> ids;
    for (const auto& r : records)
        if (auto id = functionUse(r)) ids.push_back(*id);
    return ids;
}

// Shows the views near the view's window again after the lists changed shape.
void refreshShown(Editor& ed) {
    // Everything is hidden and the shown range emptied first, because the old range speaks of
    // positions that may now hold other blocks.
    for (auto& v : ed.blockViews) v.group.setVisible(false);
    ed.shownBegin = ed.shownEnd = 0;
    updateShownBlocks(ed);
    // The lifted block stays in sight wherever it is.
    if (auto i = indexOf(ed, ed.drag.pressed); i && ed.isDragging()) ed.blockViews[*i].group.setVisible(true);
}

// The view's present y, which differs between normal editing and a selection, when the view is
// moved to the tab bar's place. Conversions between finger and column positions must use this one.
double viewTop(const Editor& ed) { return ed.scroll->view().y(); }

// Gives a view that is in the scrolled content and listens to touches, but stands at y 0 and is in
// none of the lists. The caller has to insert it or hang it on a carrying block, and lay it out.
BlockView drawView(Editor& ed, const BlockRecord& r, const DrawLists& lists) {
    BlockView v = createBlock(ed.e, r, lists);
    if (!r.on) setOff(v, true);
    ed.e.stage().insert(ed.content.handle(), v.group.handle());
    v.group.setPosition(g.W / 2, 0);
    attachBlockTouch(ed, v);
    attachCellTouch(ed, v);
    return v;
}

// Without an object the lists are empty, so a block can still be drawn.
DrawLists openLists(const Editor& ed) { return ed.object ? readDrawLists(*ed.object) : DrawLists{}; }

// scriptList, blockViews and yGoalPos are parallel: index k means the same block in each, so they
// must grow and shrink together. The goal is 0 until layoutFrom runs, and references into the
// lists do not survive the call.
void insertAt(Editor& ed, std::size_t at, BlockRecord r, BlockView v) {
    ed.scriptList.insert(ed.scriptList.begin() + long(at), std::move(r));
    ed.blockViews.insert(ed.blockViews.begin() + long(at), std::move(v));
    ed.yGoalPos.insert(ed.yGoalPos.begin() + long(at), 0.0);
}

// Takes the records [begin, end) with their views out of the lists; the views are hidden.
std::vector<CarriedBlock> takeOut(Editor& ed, std::size_t begin, std::size_t end) {
    std::vector<CarriedBlock> out;
    // An end past the list is cut back, and an empty range takes nothing. The caller must lay out
    // the remaining blocks afterwards, as the goals behind the gap still count the removed
    // heights.
    end = std::min(end, ed.scriptList.size());
    for (std::size_t k = begin; k < end; ++k) {
        ed.blockViews[k].group.setVisible(false);
        out.push_back({std::move(ed.scriptList[k]), std::move(ed.blockViews[k])});
    }
    if (begin < end) {
        ed.scriptList.erase(ed.scriptList.begin() + long(begin), ed.scriptList.begin() + long(end));
        ed.blockViews.erase(ed.blockViews.begin() + long(begin), ed.blockViews.begin() + long(end));
        ed.yGoalPos.erase(ed.yGoalPos.begin() + long(begin), ed.yGoalPos.begin() + long(end));
    }
    return out;
}

// Puts a block's carried records back right after it, in order; returns how many went in.
std::size_t putBack(Editor& ed, std::size_t i) {
    BlockView& v = ed.blockViews[i];
    // The carried blocks are moved out before the first insertAt, which may reallocate blockViews
    // and leave v dangling.
    std::vector<CarriedBlock> carried = std::move(v.investBlocks);
    v.investBlocks.clear();
    v.carries = false;
    std::size_t at = i + 1;
    for (auto& c : carried) {
        c.view.group.setVisible(true);
        c.view.group.setAlpha(1);
        insertAt(ed, at++, std::move(c.record), std::move(c.view));
    }
    return carried.size();
}

// Carried views and the checkbox are not children of the block's group, so removing the group
// alone would leave them on the stage.
void removeView(BlockView& v) {
    for (auto& c : v.investBlocks) removeView(c.view);
    if (v.checkbox) v.checkbox.remove();
    v.group.remove();
}

void setScrollHeight(Editor& ed) { ed.scroll->setContentHeight(columnHeight(ed) + g.W / kTailRoomDivisor); }

// After the column got shorter: no room past the scroll height stays in view.
void clampAfterShrink(Editor& ed) {
    // With a column of 1000, a tail of 100 and a view of 800, a scroll of -500 shows down to 1300,
    // past 1100, so it becomes -300. A column shorter than the view gives a negative value, which
    // max turns into scroll 0.
    const double tail = g.W / kTailRoomDivisor, Hc = columnHeight(ed), Vh = ed.scroll->height();
    setScrollHeight(ed);
    if (-ed.scroll->scrollY() + Vh > Hc + tail) ed.scroll->setScrollY(-std::max(Hc - Vh + tail, 0.0));
}

// One field serves both the long-press wait and the auto-scroll, which follow each other and never
// run together; 0 means no timer is set.
void cancelTimer(Editor& ed) {
    if (ed.drag.dragTimer) ed.e.timers().cancel(ed.drag.dragTimer);
    ed.drag.dragTimer = 0;
}

// These four are defined further down, after the public functions they call, but began and its
// neighbours need their names earlier.
void lift(const std::weak_ptr<Editor>& weak);
void autoScroll(Editor& ed);
void follow(Editor& ed, double fingerY);
void drop(Editor& ed, double fingerY);

// Listeners and timers hold this weak pointer so that they do not keep a closed editor alive. For
// an editor that is not the current one it is empty, and whatever captured it then does nothing.
std::weak_ptr<Editor> weakOf(Editor& ed) {
    std::weak_ptr<Editor> w = currentEditorWeak();
    return w.lock().get() == &ed ? w : std::weak_ptr<Editor>{};
}

// A press made by the editor on the block at i, as if a finger held it where it stands: the block
// is carried until the next release.
void carryFrom(Editor& ed, std::size_t i) {
    TouchEvent press;
    press.phase = TouchPhase::Began;
    press.id = -1;
    press.target = ed.blockViews[i].group.handle();
    // This is the reverse of the conversion in follow: a goal of 700 with scroll -300 and the
    // view's top at 100 gives a finger at 500.
    press.y = press.yStart = ed.yGoalPos[i] + ed.scroll->scrollY() + viewTop(ed);
    onBlockTouch(ed, press, true);
}

}  // namespace

// The names also serve as the action strings of the top menu, where openTopMenu compares the
// chosen string with them, so each mode needs its own.
std::string_view name(EditorMode mode) {
    switch (mode) {
        case EditorMode::Back: return "back";
        case EditorMode::StartMenu: return "startmenu";
        case EditorMode::Delete: return "delete";
        case EditorMode::Off: return "off";
        case EditorMode::Block: return "block";
    }
    return "back";
}

// `else` and closers fail this test. They get no long press and no checkbox, and are copied,
// deleted or switched just as part of their opener's run.
bool isDraggableRecord(const BlockRecord& record) {
    Nesting n = nestingOf(record);
    return n == Nesting::Plain || n == Nesting::Opens;
}

// The bottom edge is measured from 0, but the first block begins one overlap above it, so the
// overlap is added. Blocks of 110 and 60 with an overlap of 10 end at 150 and are 160 high
// together.
double columnHeight(const Editor& ed) { return ed.blockViews.empty() ? 0 : ed.columnBottom + g.W / kOverlapDivisor; }

// Places the blocks from k on, each overlapping the one before by W / kOverlapDivisor, and trusts
// the goals before k. With an overlap of 10, heights 110 and 60 from k = 0 get centres 45 and 120
// and a bottom of 150. A k at or past the end just refreshes the bottom.
void layoutFrom(Editor& ed, std::size_t k) {
    const double W = g.W;
    double r = k == 0 || k > ed.blockViews.size() ? 0 : ed.yGoalPos[k - 1] + ed.blockViews[k - 1].height / 2;
    if (k > ed.blockViews.size()) k = ed.blockViews.size(), r = ed.columnBottom;
    for (std::size_t i = k; i < ed.blockViews.size(); ++i) {
        BlockView& v = ed.blockViews[i];
        // A glide started by follow may still be running and would pull the block away from the
        // position set here.
        ed.e.transitions().cancelObject(v.group.handle());
        r += v.height - W / kOverlapDivisor;
        ed.yGoalPos[i] = r - v.height / 2;
        v.group.setY(ed.yGoalPos[i]);
        v.group.setTag("block:" + std::to_string(i + 1));
        if (v.checkbox) v.checkbox.setY(ed.yGoalPos[i]);
    }
    ed.columnBottom = ed.blockViews.empty() ? 0 : ed.yGoalPos.back() + ed.blockViews.back().height / 2;
}

// The listener returns true even when the editor is gone, so the touch goes no further than the
// block.
void attachBlockTouch(Editor& ed, BlockView& view) {
    std::weak_ptr<Editor> weak = weakOf(ed);
    view.group.addTouchListener([weak](const TouchEvent& ev) {
        if (auto e = weak.lock(); e && e->outer.alive()) onBlockTouch(*e, ev);
        return true;
    });
}

// ---- Adding a block ----

void addBlock(Editor& ed, const BlockRecord& picked) {
    // A scripts file that could not be read is never written over.
    if (!ed.scriptsReadable || !ed.object) return;
    BlockRecord rec = picked;
    rec.on = true;
    // The use is counted as soon as the block is picked, before it is placed; copied blocks are
    // counted at their drop instead, through pendingFunctionUses.
    if (auto id = functionUse(rec)) changeFunctionUses(ed, {*id}, 1);
    // The first expanded record is the block itself; the others are the companions that must
    // follow it, such as an opener's closer.
    std::vector<BlockRecord> expanded = expandPaletteRecord(rec);
    if (expanded.empty()) return;
    BlockRecord block = expanded.front();
    block.on = true;
    std::vector<BlockRecord> companions(expanded.begin() + 1, expanded.end());
    const bool event = isEventRecord(block);
    DrawLists lists = openLists(ed);

    // A column has to begin with a head, so a first block that is not an event gets a "start" head
    // put in front of it.
    if (ed.blockViews.empty() && !event) {
        insertAt(ed, 0, BlockRecord{"start", {}, true}, drawView(ed, BlockRecord{"start", {}, true}, lists));
        layoutFrom(ed, 0);
    }
    BlockView view = drawView(ed, block, lists);
    const std::size_t n = ed.blockViews.size();
    // With nothing but a head in the column, or an event going into an empty one, there is just
    // one possible place. The block goes there and the list is stored without any dragging.
    if ((n == 1 && !event) || (n == 0 && event)) {
        insertAt(ed, n, block, std::move(view));
        for (auto& c : companions) insertAt(ed, ed.scriptList.size(), c, drawView(ed, c, lists));
        layoutFrom(ed, n);
        setScrollHeight(ed);
        refreshShown(ed);
        writeList(ed);
        return;
    }
    // The placement walk: the first block at depth 0 whose centre is at or below the view's
    // middle, never before the first block, never inside a body.
    const double m = -ed.scroll->scrollY() + ed.scroll->height() / 2;
    std::size_t p = 0;
    int depth = 0;
    // With m at 500 and centres 45, 300, 480 and 620, all at depth 0, the walk stops at index 3.
    // If the block at 300 opens a body that ends at 620, depth holds the walk until it has passed
    // the closer, giving 4.
    while (p < n && (p == 0 || ed.yGoalPos[p] < m || depth != 0)) {
        Nesting f = nestingOf(ed.scriptList[p]);
        if (f == Nesting::Opens) ++depth;
        else if (f == Nesting::Closes && depth > 0) --depth;
        ++p;
    }
    // An event is marked as carrying even with no companions. Its lift folds every body in the
    // column, and drop unfolds them only for a block that carries.
    if (event || !companions.empty()) view.carries = true;
    for (auto& c : companions) {
        BlockView cv = drawView(ed, c, lists);
        cv.group.setVisible(false);
        view.investBlocks.push_back({c, std::move(cv)});
    }
    view.isFocus = false;
    insertAt(ed, p, block, std::move(view));
    layoutFrom(ed, p);
    setScrollHeight(ed);
    ed.isBusy = true;
    refreshShown(ed);
    // The list is not written yet: the new block now hangs in the air, and drop stores it with its
    // companions put back.
    carryFrom(ed, p);
}

// ---- The block touch handler ----

namespace {

// A press: the block at i is held, and one that can be lifted waits for its long press (or lifts
// on the next frame when the editor made the press). A lifted block hears no new press.
void began(Editor& ed, const TouchEvent& ev, std::size_t i, bool autoMove) {
    auto& d = ed.drag;
    // A block lifted by the editor waits for a finger, and that finger's press arrives here;
    // starting over would cancel the auto-scroll timer and lose the lifted state.
    if (d.press == Press::Lifted) return;
    d.lastTouchY = ev.y;
    d.pressed = ev.target;
    d.autoMove = autoMove;
    d.touchId = autoMove ? -1 : ev.id;
    // A timer left from an earlier press must go first, or it could lift the newly pressed block
    // too early.
    cancelTimer(ed);
    d.press = Press::Idle;
    // Other records stay Idle: pressing them lifts nothing, opens no menu, and moving them
    // scrolls.
    if (isDraggableRecord(ed.scriptList[i])) {
        d.press = Press::Pending;
        std::weak_ptr<Editor> weak = weakOf(ed);
        d.dragTimer = ed.e.timers().add(autoMove ? 0 : kLongPressMs, [weak](const TimerEvent&) { lift(weak); });
    }
    // Focus keeps the finger's later events coming to this block after it leaves the block's
    // bounds. The editor's own press has no finger to focus.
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
            // Cancelling before the scroll view takes over makes sure the long press cannot lift a
            // block in the middle of a scroll.
            cancelTimer(ed);
            d.press = Press::Idle;
            ed.scroll->takeFocus(ev);
            return;
        case Press::Idle:
        case Press::Lifted:
            // A draggable block in Idle does nothing here, as its touch was already handed to the
            // scroll view.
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
            // The finger is released before the menu is built, so the next touch can reach the
            // shade and the entries.
            if (ev.id >= 0) ed.e.input().setFocus({}, ev.id);
            ed.isBusy = false;
            openBlockMenu(ed, i);
            return;
        case Press::Lifted:
            // drop works on the block remembered in drag.pressed, not on i, so the lifted block
            // lands even if the release came through another view.
            drop(ed, ev.y);
            break;
        case Press::Idle:
            break;
    }
    if (ev.id >= 0) ed.e.input().setFocus({}, ev.id);
    // isBusy holds the top menu back while a block is being added, copied or dragged, and is
    // cleared once no drag remains.
    if (!ed.isDragging()) ed.isBusy = false;
}

}  // namespace

void onBlockTouch(Editor& ed, const TouchEvent& ev, bool autoMove) {
    // During a selection or while the top menu is open, blocks ignore touches; the checkboxes have
    // their own listeners.
    if (ed.editorMode != EditorMode::Back) return;
    // The distance is taken from where the touch began, so the small trembling of a resting finger
    // does not end its long press.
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

namespace {

void lift(const std::weak_ptr<Editor>& weak) {
    auto edp = weak.lock();
    if (!edp || !edp->outer.alive()) return;
    Editor& ed = *edp;
    auto& d = ed.drag;
    // This timer has fired, so its id is dropped before the field is used again for the
    // auto-scroll.
    d.dragTimer = 0;
    auto found = indexOf(ed, d.pressed);
    if (!found || d.press != Press::Pending) return;
    std::size_t i = *found;
    const double W = g.W, Vh = ed.scroll->height();
    Stage& st = ed.e.stage();
    // The shade is at least as high as the view, so a short column does not leave a strip
    // uncovered. That also keeps the lower scroll limit below at or under 0, as std::clamp needs.
    d.shadeHeight = std::max(columnHeight(ed) + W / kTailRoomDivisor, Vh);
    d.shade = st.newRect(ed.content.handle(), 0, 0, W, d.shadeHeight);
    d.shade.setAnchor(0, 0).setPosition(0, 0).setFillColor({0, 0, 0, 1}).setAlpha(0.5).setTag("scripts.dragShade");
    // The shade takes the touches meant for the blocks under it; the lifted block is brought in
    // front of it and still hears its own.
    d.shade.addTouchListener([](const TouchEvent&) { return true; });
    ed.blockViews[i].group.toFront();

    // This reference points into scriptList and must not be read after takeOut, which moves and
    // erases records.
    const BlockRecord& r = ed.scriptList[i];
    if (isEventRecord(r)) {
        // A head lifted by the editor already has its script hanging on it, from addBlock or
        // copyBlock. What follows it in the list belongs to another script and must not be taken
        // along.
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
            // Outer openers come first in the loop, so an inner one leaves as an ordinary carried
            // record with its body flat behind it, and a single putBack restores the whole nest.
            Range body = bodyRange(ed.scriptList, k);
            auto carried = takeOut(ed, k + 1, body.end);
            BlockView& v = ed.blockViews[k];
            v.carries = true;
            for (auto& c : carried) v.investBlocks.push_back(std::move(c));
        }
        // Bodies folded above the head have shortened the list in front of it, so its old index no
        // longer fits.
        i = *indexOf(ed, d.pressed);
        // layoutFrom would snap the head to its goal; its present y is kept so it does not jump
        // under the finger.
        double y = ed.blockViews[i].group.y();
        layoutFrom(ed, 0);
        ed.blockViews[i].group.setY(y);
        ed.scroll->setContentHeight(columnHeight(ed) + W / kTailRoomDivisor);
        d.shadeHeight = std::max(columnHeight(ed) + W / kTailRoomDivisor, Vh);
    } else if (nestingOf(r) == Nesting::Opens && !d.autoMove) {
        // The body is carried, hidden, by the opener for the length of the drag, so no block can
        // be dropped between the opener and its closer.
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
    // A block the editor lifted is scrolled to the middle of the view; one lifted by a finger
    // keeps the scroll, within the limits of the possibly shorter column.
    double goal = d.autoMove ? -v.group.y() + Vh / 2 : ed.scroll->scrollY();
    ed.scroll->setScrollY(std::clamp(goal, std::min(0.0, Vh - d.shadeHeight), 0.0));
    d.press = Press::Lifted;
    refreshShown(ed);
    // The id goes into dragTimer so that cancelTimer, called by drop, stops the auto-scroll
    // together with the drag.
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
    // Around the middle of the view lies a band where nothing scrolls. With a view of 800, scroll
    // -200 and a band of 100, it runs from 500 to 700 in the column; a block at 760 is 60 over,
    // and the scroll moves on by a fraction of that 60.
    if (y >= m - band && y <= m + band) return;
    double o = y > m ? y - (m + band) : y - (m - band);
    ed.scroll->setScrollY(std::clamp(p - o / kAutoScrollDivisor, std::min(0.0, Vh - ed.drag.shadeHeight), 0.0));
    // The finger may rest while the content slides, so the block is placed anew under its last
    // position, which can also make it pass another neighbour.
    follow(ed, ed.drag.lastTouchY);
}

void follow(Editor& ed, double fingerY) {
    auto found = indexOf(ed, ed.drag.pressed);
    if (!found) return;
    std::size_t i = *found;
    const double W = g.W;
    ed.drag.lastTouchY = fingerY;
    BlockView& v = ed.blockViews[i];
    // From screen to column: a finger at 500, the view's top at 100 and scroll -300 give 700.
    double y = fingerY - viewTop(ed) - ed.scroll->scrollY();
    v.group.setY(y);
    const std::size_t limit = isEventRecord(ed.scriptList[i]) ? 0 : 1;  // 0-based: only a head reaches 0
    int dir = 0;
    // A swap needs the block's centre to pass the neighbour's resting centre, and each call makes
    // one at most. With goals 45 and 120 it happens past 120; the goals then are 95 and 20, so
    // going back needs a centre under 20 and the pair does not flicker.
    if (i + 1 < ed.blockViews.size() && y > ed.yGoalPos[i + 1]) dir = 1;
    else if (i > limit && y < ed.yGoalPos[i - 1]) dir = -1;
    if (!dir) return;
    std::size_t j = std::size_t(long(i) + dir);
    BlockView& nb = ed.blockViews[j];
    // Each block shifts by the other's height less the overlap. Heights 110 and 60 with overlap 10
    // and goals 45 and 120: the neighbour goes to 120 - 100 = 20 and the dragged one to 45 + 50 =
    // 95, just as layoutFrom would place them.
    double nbGoal = ed.yGoalPos[j] - (v.height - W / kOverlapDivisor) * dir;
    double myGoal = ed.yGoalPos[i] + (nb.height - W / kOverlapDivisor) * dir;
    TransitionParams t;
    t.timeMs = kGlideMs;
    t.easing = Easing::InOutQuad;
    t.y = nbGoal;
    ed.e.transitions().cancelObject(nb.group.handle());
    ed.e.transitions().to(nb.group.handle(), t);
    // From here on v and nb name the slots, not the blocks they stood for, so the glide and both
    // goals had to be worked out before. The dragged block keeps its y at the finger and only gets
    // a new goal.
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
    // The drag is closed before the lookup is tested, so the shade and the timer go away even when
    // the block is no longer in the column.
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
            // The list grows during this loop, so its size is read on each pass. Records just put
            // back are visited as well and passed over, as they carry nothing.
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
    setScrollHeight(ed);
    ed.scroll->setScrollY(fingerY - viewTop(ed) - ed.yGoalPos[i]);
    refreshShown(ed);
    writeList(ed);
    if (!ed.pendingFunctionUses.empty()) {
        // Uses of a copied run are counted now that the copy has its place; clearing them keeps
        // the next drop from counting them again.
        changeFunctionUses(ed, ed.pendingFunctionUses, 1);
        ed.pendingFunctionUses.clear();
    }
}

}  // namespace

// ---- The block menu ----

void copyBlock(Editor& ed, std::size_t i) {
    if (i >= ed.scriptList.size() || !isDraggableRecord(ed.scriptList[i])) return;
    ed.isBusy = true;
    DrawLists lists = openLists(ed);
    Range run = blockRun(ed.scriptList, i);
    const bool carries = isEventRecord(ed.scriptList[i]) || nestingOf(ed.scriptList[i]) == Nesting::Opens;
    std::vector<BlockRecord> copies(ed.scriptList.begin() + long(run.begin), ed.scriptList.begin() + long(run.end));
    BlockView view = drawView(ed, copies.front(), lists);
    // For a head this must be true even when its script is empty, since drop unfolds the other
    // bodies just for a head that carries.
    view.carries = carries;
    for (std::size_t k = 1; k < copies.size(); ++k) {
        BlockView cv = drawView(ed, copies[k], lists);
        cv.group.setVisible(false);
        view.investBlocks.push_back({copies[k], std::move(cv)});
    }
    ed.pendingFunctionUses = functionUses(copies);
    double y = ed.yGoalPos[i];
    insertAt(ed, i, copies.front(), std::move(view));
    ed.yGoalPos[i] = y;
    ed.blockViews[i].group.setY(y);
    layoutFrom(ed, i);
    setScrollHeight(ed);
    refreshShown(ed);
    carryFrom(ed, i);
}

void deleteBlock(Editor& ed, std::size_t i) {
    if (i >= ed.scriptList.size() || !isDraggableRecord(ed.scriptList[i])) return;
    Range run = blockRun(ed.scriptList, i);
    auto removed = takeOut(ed, run.begin, run.end);
    std::vector<BlockRecord> records;
    for (auto& c : removed) {
        // The record is kept before its view goes, because its function uses are still needed for
        // the counts below.
        records.push_back(c.record);
        removeView(c.view);
    }
    layoutFrom(ed, i);
    clampAfterShrink(ed);
    refreshShown(ed);
    writeList(ed);
    changeFunctionUses(ed, functionUses(records), -1);
}

void switchBlock(Editor& ed, std::size_t i) {
    if (i >= ed.scriptList.size() || !isDraggableRecord(ed.scriptList[i])) return;
    const bool on = !ed.scriptList[i].on;
    Range run = blockRun(ed.scriptList, i);
    // The blocks keep their heights and places, so redrawing the off state is enough and no layout
    // follows.
    for (std::size_t k = run.begin; k < run.end; ++k) {
        ed.scriptList[k].on = on;
        setOff(ed.blockViews[k], !on);
    }
    writeList(ed);
}

namespace {

void dismissBlockMenu(Editor& ed) {
    for (Display d : {ed.blockMenuShade, ed.blockMenuPanel}) fadeOutAndRemove(ed.e, d, 200);
    ed.blockMenuShade = {};
    ed.blockMenuPanel = {};
}

}  // namespace

// Builds the menu on the editor's outer group, not in the scrolled content, so it stays put. All
// its listeners share one flag, and the first choice or dismissal clears it for the rest.
void openBlockMenu(Editor& ed, std::size_t i) {
    if (i >= ed.scriptList.size()) return;
    Stage& st = ed.e.stage();
    const double W = g.W, H = ed.e.contentHeight();
    std::weak_ptr<Editor> weak = weakOf(ed);
    // Whether the menu is still the open one: its listeners act only then.
    auto alive = std::make_shared<bool>(true);
    Display shade = st.newRect(ed.outer.handle(), g.CENTER_X, g.CENTER_Y, W, H);
    shade.setFillColor({0, 0, 0, 0.5}).setAlpha(0).setTag("blockMenu.shade");
    Display panel = st.newGroup(ed.outer.handle());
    panel.setAlpha(0);
    Display bg = st.newRect(panel.handle(), g.CENTER_X, g.CENTER_Y, W / 1.1, 10);
    bg.setAnchor(0.5, 0).setFillColor(colors::kPanel);
    // A separate picture is drawn with createBlock, without the touch listeners drawView would
    // add, so the column's own view stays where it is.
    BlockView picture = createBlock(ed.e, ed.scriptList[i], openLists(ed));
    const double scale = 1 / 1.1, ph = std::min(picture.height * scale, H / 5);
    Display clip = st.newContainer(panel.handle(), W, ph);
    clip.setPosition(g.CENTER_X, g.CENTER_Y + ph / 2);  // children sit around its centre
    st.insert(clip.handle(), picture.group.handle());
    // For a picture 200 high in a clip of 160, y is -80 + 100 = 20: the picture runs from -80 to
    // 120 and the clip from -80 to 80, so the tops meet and the lower 40 are cut.
    picture.group.setScale(scale, scale).setPosition(0, -ph / 2 + picture.height * scale / 2);  // its top on the top
    const double entryTop = g.CENTER_Y + ph;
    const int labels[3] = {261, 262, ed.scriptList[i].on ? 263 : 264};
    const char* actions[3] = {"copy", "delete", "off"};
    for (int k = 0; k < 3; ++k) {
        Display entry = st.newRect(panel.handle(), g.CENTER_X, entryTop + W / 8 * (k + 0.5), W / 1.1, W / 8);
        entry.setFillColor(colors::kPanel).setTag(std::string("blockMenu.") + actions[k]);
        TextOptions o;
        o.text = words(labels[k]);
        o.fontSize = g.fontSize1 / 1.1;
        o.align = TextAlign::Left;
        Display label = st.newText(panel.handle(), o);
        label.setAnchor(0, 0.5).setPosition(g.CENTER_X - W / 1.1 / 2.3, entryTop + W / 8 * (k + 0.5));
        std::string action = actions[k];
        Handle viewHandle = ed.blockViews[i].group.handle();
        entry.addTouchListener([weak, alive, entry, action, viewHandle](const TouchEvent& ev) {
            auto ed = weak.lock();
            if (!ed || !*alive) return true;
            Display e = entry;
            if (ev.phase == TouchPhase::Began) {
                e.setFillColor(kMenuEntryPressed);
                ed->e.input().setFocus(ev.target, ev.id);
                return true;
            }
            e.setFillColor(colors::kPanel);
            // Any movement takes the pressed colour away, but the entry keeps the focus and still
            // acts on release.
            if (ev.phase == TouchPhase::Moved) return true;
            ed->e.input().setFocus({}, ev.id);
            *alive = false;
            dismissBlockMenu(*ed);
            auto at = indexOf(*ed, viewHandle);
            if (!at) return true;
            if (action == "copy") {
                // The copy is lifted once the menu has begun to fade.
                std::weak_ptr<Editor> w = weak;
                std::size_t idx = *at;
                // Set before the timer fires, so that the top menu cannot open between this tap
                // and the lifting of the copy.
                ed->isBusy = true;
                ed->e.timers().add(0, [w, idx](const TimerEvent&) {
                    if (auto e = w.lock(); e && e->outer.alive()) copyBlock(*e, idx);
                });
            } else if (action == "delete") {
                deleteBlock(*ed, *at);
            } else {
                switchBlock(*ed, *at);
            }
            return true;
        });
    }
    // The height is the picture, three entries of W / 8 each and a margin of W / 40 at the bottom.
    const double contentH = ph + 3 * W / 8 + W / 40;
    bg.setHeight(contentH);
    panel.setY(-contentH / 2);
    auto dismissOnEnd = [weak, alive](const TouchEvent& ev) {
        auto ed = weak.lock();
        if (!ed || !*alive) return true;
        if (ev.phase == TouchPhase::Ended) {
            *alive = false;
            dismissBlockMenu(*ed);
        }
        return true;
    };
    shade.addTouchListener(dismissOnEnd);
    bg.addTouchListener([](const TouchEvent&) { return true; });
    clip.addTouchListener([](const TouchEvent&) { return true; });
    ed.blockMenuShade = shade;
    ed.blockMenuPanel = panel;
    for (Display d : {shade, panel}) fadeIn(ed.e, d, 100);
}

// ---- The top menu and the selections ----

namespace {

// The accent colour is set for a marked box but not taken off for an unmarked one; callers reset
// the fill to white first.
void showCheckbox(BlockView& v, bool marked, double alpha) {
    if (!v.checkbox) return;
    v.checkbox.setFillImage(marked ? "images/checkbox_2.png" : "images/checkbox_1.png", BaseDir::Resource);
    if (marked) v.checkbox.setFillColor(colors::kAccent);
    v.checkbox.setAlpha(alpha);
}

// Ends a selection: the title, the buttons, the tab bar and the view go back as they were.
void endSelectionLook(Editor& ed) {
    // With the mode at Back, onBlockTouch accepts presses again.
    ed.editorMode = EditorMode::Back;
    ed.bar.title.setText(ed.objectName);
    ed.bar.menu.setAlpha(1);
    ed.bar.check.setAlpha(0);
    ed.tabBar.setVisible(true);
    ed.indicator.setVisible(true);
    for (auto& t : ed.tabCaptions) t.setVisible(true);
    ed.scroll->view().setY(ed.viewTop());
}

}  // namespace

void openTopMenu(Editor& ed) {
    if (ed.isBusy || ed.editorMode != EditorMode::Back || ed.currentTab != 0) return;
    // The mode is changed before the popup opens, which stops block presses and a second top menu;
    // choosing or dismissing moves it on.
    ed.editorMode = EditorMode::StartMenu;
    const double W = g.W, top = g.CENTER_Y - ed.e.contentHeight() / 2;
    std::weak_ptr<Editor> weak = weakOf(ed);
    PopupMenuOptions o;
    // An entry's action is the name of the selection mode it starts.
    o.entries = {{5, std::string(name(EditorMode::Delete))}, {265, std::string(name(EditorMode::Off))}};
    o.rightX = W / 1.02;
    // The top margin equals the right one: with W at 1020 the right edge is at 1000, and the menu
    // begins 20 below the top.
    o.topY = top + (W - W / 1.02);
    o.itemWidth = W / 1.5;
    o.chosen = [weak](const std::string& action) {
        auto e = weak.lock();
        if (!e) return;
        e->editorMode = action == name(EditorMode::Delete) ? EditorMode::Delete : EditorMode::Off;
        startSelection(*e);
    };
    o.dismissed = [weak] {
        if (auto e = weak.lock()) e->editorMode = EditorMode::Back;
    };
    openPopupMenu(ed.e, std::move(o));
}

// Needs editorMode to be Delete or Off already, as the title depends on it. An empty column has
// nothing to mark, so a notice is shown and the mode falls back.
void startSelection(Editor& ed) {
    if (ed.scriptList.empty()) {
        funsL::notify(words(12));
        ed.editorMode = EditorMode::Back;
        return;
    }
    const double W = g.W;
    Stage& st = ed.e.stage();
    ed.bar.title.setText(words(ed.editorMode == EditorMode::Delete ? 5 : 265));
    ed.bar.menu.setAlpha(0);
    ed.bar.check.setAlpha(1);
    ed.bar.check.setX(ed.bar.menu.x());
    ed.tabBar.setVisible(false);
    ed.indicator.setVisible(false);
    for (auto& t : ed.tabCaptions) t.setVisible(false);
    ed.scroll->view().setY(ed.tabBar.y());
    std::weak_ptr<Editor> weak = weakOf(ed);
    for (std::size_t i = 0; i < ed.blockViews.size(); ++i) {
        BlockView& v = ed.blockViews[i];
        // The blocks move right to make room for the boxes at the left edge; finishSelection moves
        // them back.
        v.group.setX(g.CENTER_X + W / 10);
        v.isCheck = false;
        // Closers and `else` get no box of their own and take their mark from the opener or head
        // above them.
        if (!isDraggableRecord(ed.scriptList[i])) continue;
        v.checkbox = st.newImage(ed.content.handle(), "images/checkbox_1.png", BaseDir::Resource, W / 20, W / 20);
        v.checkbox.setPosition(W / 20, ed.yGoalPos[i]).setTag("checkbox:" + std::to_string(i + 1));
        Handle view = v.group.handle();
        v.checkbox.addTouchListener([weak, view](const TouchEvent& ev) {
            auto e = weak.lock();
            if (!e) return true;
            if (ev.phase == TouchPhase::Began) {
                e->e.input().setFocus(ev.target, ev.id);
            } else if (ev.phase == TouchPhase::Moved) {
                // A finger that starts on a box and moves scrolls the column instead of marking.
                e->scroll->takeFocus(ev);
            } else {
                e->e.input().setFocus({}, ev.id);
                if (auto at = indexOf(*e, view)) toggleMark(*e, *at);
            }
            return true;
        });
    }
    updateShownBlocks(ed);
}

void toggleMark(Editor& ed, std::size_t i) {
    if (i >= ed.blockViews.size()) return;
    BlockView& v = ed.blockViews[i];
    // The alpha doubles as the lock: boxes covered by a marked head or opener stand at 0.25 and
    // are refused here, while free ones stand at 1.
    if (!v.checkbox || v.checkbox.alpha() <= 0.9) return;  // locked by a marked head or opener
    v.isCheck = !v.isCheck;
    v.checkbox.setFillColor({1, 1, 1, 1});
    showCheckbox(v, v.isCheck, 1);
    const BlockRecord& r = ed.scriptList[i];
    if (!isEventRecord(r) && nestingOf(r) != Nesting::Opens) return;
    Range run = blockRun(ed.scriptList, i);
    // The mark spreads over the rest of the run, including records without a box, so an opener is
    // never deleted without its closer. Unmarking clears marks set on inner blocks earlier, too.
    for (std::size_t k = run.begin + 1; k < run.end; ++k) {
        BlockView& m = ed.blockViews[k];
        m.isCheck = v.isCheck;
        m.group.setAlpha(v.isCheck ? 0.75 : 1);
        if (m.checkbox) {
            m.checkbox.setFillColor({1, 1, 1, 1});
            showCheckbox(m, v.isCheck, v.isCheck ? 0.25 : 1);
        }
    }
}

void finishSelection(Editor& ed) {
    // The mode is saved first because endSelectionLook resets it to Back.
    const EditorMode mode = ed.editorMode;
    if (mode != EditorMode::Delete && mode != EditorMode::Off) return;
    endSelectionLook(ed);
    std::vector<BlockRecord> removed;
    std::vector<BlockRecord> keptRecords;
    // The kept blocks are gathered in new lists, so nothing is erased from the lists while the
    // loop walks them, and records and views stay in step.
    std::vector<BlockView> keptViews;
    for (std::size_t i = 0; i < ed.blockViews.size(); ++i) {
        BlockView& v = ed.blockViews[i];
        v.group.setX(g.CENTER_X);
        v.group.setAlpha(1);
        if (v.checkbox) v.checkbox.remove();
        v.checkbox = {};
        const bool marked = v.isCheck;
        v.isCheck = false;
        if (mode == EditorMode::Delete && marked) {
            removed.push_back(ed.scriptList[i]);
            removeView(v);
            continue;
        }
        if (mode == EditorMode::Off && marked) {
            // Each marked block flips its own state here: a marked pair of on and off becomes off
            // and on.
            ed.scriptList[i].on = !ed.scriptList[i].on;
            setOff(v, !ed.scriptList[i].on);
        }
        keptRecords.push_back(std::move(ed.scriptList[i]));
        keptViews.push_back(std::move(v));
    }
    ed.scriptList = std::move(keptRecords);
    ed.blockViews = std::move(keptViews);
    // The goals are just sized to the kept views; layoutFrom from 0 fills in every one.
    ed.yGoalPos.assign(ed.blockViews.size(), 0.0);
    layoutFrom(ed, 0);
    writeList(ed);
    if (mode == EditorMode::Delete) {
        clampAfterShrink(ed);
        changeFunctionUses(ed, functionUses(removed), -1);
    }
    refreshShown(ed);
}

// Clearing the marks first lets finishSelection do the whole tidying, boxes, positions and title,
// without deleting or switching anything.
void cancelSelection(Editor& ed) {
    for (auto& v : ed.blockViews) {
        v.isCheck = false;
        v.group.setAlpha(1);
    }
    finishSelection(ed);
}

}  // namespace lurvando::scripts
