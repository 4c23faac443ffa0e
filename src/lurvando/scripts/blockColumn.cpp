// The block column's shared parts: the views and records kept in step, the layout by the column
// rule, the function use counts and the write of scripts.txt.

#include "lurvando/scripts/blockColumn.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/scripts/cellTouch.h"
#include "lurvando/scripts/scriptStructure.h"

namespace lurvando::scripts {

using namespace engine;

namespace column {

// The index holds only until the lists are next changed, so lift and drop search again by handle
// after folding or unfolding blocks.
std::optional<std::size_t> indexOf(const Editor& ed, Handle view) {
    for (std::size_t i = 0; i < ed.blockViews.size(); ++i)
        if (ed.blockViews[i].group.handle() == view) return i;
    return std::nullopt;
}

bool writeList(Editor& ed) {
    if (!ed.scriptsReadable || !ed.object) return false;
    if (funsL::landed(funsL::writeScripts(*ed.object, ed.scriptList))) return true;
    // From here the caller's indexes and references into the lists are stale, because the records
    // and views are replaced by the stored ones.
    reloadColumn(ed);
    return false;
}

void reloadColumn(Editor& ed) {
    if (!ed.object) return;
    auto list = funsL::readScripts(*ed.object);
    if (list) {
        ed.scriptList = std::move(list).value();
    } else if (list.error().kind == ErrorKind::Missing) {
        // A file that does not exist yet counts as an empty column and leaves scriptsReadable
        // alone, so the first write can still go through.
        ed.scriptList.clear();
    } else {
        ed.scriptList.clear();
        // With this flag off, writeList and addBlock refuse, which keeps the empty list from
        // replacing the unread file.
        ed.scriptsReadable = false;
        log::warning("scripts cannot be read: " + list.error().message);
        funsL::notify(list.error().message);
    }
    // These uses belong to a copy that the stored list does not hold, so they must not be counted
    // by a later drop.
    ed.pendingFunctionUses.clear();
    const double scrollY = ed.scroll->scrollY();
    buildScriptsTab(ed);
    // The column stays where the user was, as far as the stored column reaches.
    ed.scroll->setScrollY(scrollY);
    clampAfterShrink(ed);
    refreshShown(ed);
}

std::optional<Id> functionUse(const BlockRecord& r) {
    for (const auto& p : r.params)
        if (const auto* c = std::get_if<ChoiceParam>(&p); c && c->kind == "function") {
            // The first function choice decides: if it is unset or holds something other than an
            // Id, later parameters are not looked at.
            if (c->value && std::holds_alternative<Id>(*c->value)) return std::get<Id>(*c->value);
            return std::nullopt;
        }
    return std::nullopt;
}

void changeFunctionUses(Editor& ed, const std::vector<Id>& ids, int delta) {
    if (ids.empty() || !ed.object) return;
    auto functions = funsL::readFunctions(ed.object->sceneRef());
    if (!functions) return;
    bool changed = false;
    // An id listed twice counts twice, so a script with two calls of one function moves its count
    // by 2. Only the sign of delta matters, as each step is one.
    for (Id id : ids)
        for (auto& f : *functions)
            if (f.id == id) {
                if (delta > 0 && f.useCount < Id::kMax) ++f.useCount, changed = true;
                if (delta < 0 && f.useCount > 0) --f.useCount, changed = true;
                break;
            }
    if (!changed) return;
    funsL::landed(funsL::writeFunctions(ed.object->sceneRef(), *functions));
}

std::vector<Id> functionUses(const std::vector<BlockRecord>& records) {
    std::vector<Id> ids;
    for (const auto& r : records)
        if (auto id = functionUse(r)) ids.push_back(*id);
    return ids;
}

void refreshShown(Editor& ed) {
    for (auto& v : ed.blockViews) v.group.setVisible(false);
    // The shown range is emptied to match the views just hidden, so updateShownBlocks starts from
    // nothing shown.
    ed.shownBegin = ed.shownEnd = 0;
    updateShownBlocks(ed);
    // The lifted block stays in sight wherever it is.
    if (auto i = indexOf(ed, ed.drag.pressed); i && ed.isDragging()) ed.blockViews[*i].group.setVisible(true);
}

double viewTop(const Editor& ed) { return ed.scroll->view().y(); }

BlockView drawView(Editor& ed, const BlockRecord& r, const DrawLists& lists) {
    BlockView v = createBlock(ed.e, r, lists);
    if (!r.on) setOff(v, true);
    ed.e.stage().insert(ed.content.handle(), v.group.handle());
    v.group.setPosition(g.W / 2, 0);
    attachBlockTouch(ed, v);
    attachCellTouch(ed, v);
    return v;
}

DrawLists openLists(const Editor& ed) { return ed.object ? readDrawLists(*ed.object) : DrawLists{}; }

void insertAt(Editor& ed, std::size_t at, BlockRecord r, BlockView v) {
    // The three lists share one index and must change together. The 0.0 is a placeholder, so
    // layoutFrom has to run from this index or an earlier one before the positions are used.
    ed.scriptList.insert(ed.scriptList.begin() + long(at), std::move(r));
    ed.blockViews.insert(ed.blockViews.begin() + long(at), std::move(v));
    ed.yGoalPos.insert(ed.yGoalPos.begin() + long(at), 0.0);
}

std::vector<CarriedBlock> takeOut(Editor& ed, std::size_t begin, std::size_t end) {
    std::vector<CarriedBlock> out;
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

std::size_t putBack(Editor& ed, std::size_t i) {
    BlockView& v = ed.blockViews[i];
    // The carried blocks are moved out first because insertAt can reallocate blockViews, after
    // which v no longer refers to a view. With i = 2 and three carried blocks, they land at 3, 4
    // and 5.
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

void removeView(BlockView& v) {
    for (auto& c : v.investBlocks) removeView(c.view);
    // The checkbox is placed and removed apart from the group, so removing the group is not relied
    // on to take it along.
    if (v.checkbox) v.checkbox.remove();
    v.group.remove();
}

void setScrollHeight(Editor& ed) { ed.scroll->setContentHeight(columnHeight(ed) + g.W / kTailRoomDivisor); }

void clampAfterShrink(Editor& ed) {
    const double tail = g.W / kTailRoomDivisor, Hc = columnHeight(ed), Vh = ed.scroll->height();
    setScrollHeight(ed);
    // With a column of 1000, a tail of 100 and a view of 600, a scroll of -700 reaches 1300, past
    // 1100, and is pulled back to -500. A column shorter than the view goes to 0.
    if (-ed.scroll->scrollY() + Vh > Hc + tail) ed.scroll->setScrollY(-std::max(Hc - Vh + tail, 0.0));
}

void cancelTimer(Editor& ed) {
    if (ed.drag.dragTimer) ed.e.timers().cancel(ed.drag.dragTimer);
    ed.drag.dragTimer = 0;
}

std::weak_ptr<Editor> weakOf(Editor& ed) {
    std::weak_ptr<Editor> w = currentEditorWeak();
    // For an editor that is not the current one, the empty pointer makes the listeners' lock fail,
    // so their touches do nothing.
    return w.lock().get() == &ed ? w : std::weak_ptr<Editor>{};
}

}  // namespace column

bool isDraggableRecord(const BlockRecord& record) {
    Nesting n = nestingOf(record);
    // Only these records start the long press; holding any other hands a move to the scroll view.
    return n == Nesting::Plain || n == Nesting::Opens;
}

double columnHeight(const Editor& ed) { return ed.blockViews.empty() ? 0 : ed.columnBottom + g.W / kOverlapDivisor; }

void layoutFrom(Editor& ed, std::size_t k) {
    const double W = g.W;
    // r is the lower edge of the last placed block, so the blocks before k must already have
    // correct goals and heights.
    double r = k == 0 || k > ed.blockViews.size() ? 0 : ed.yGoalPos[k - 1] + ed.blockViews[k - 1].height / 2;
    if (k > ed.blockViews.size()) k = ed.blockViews.size(), r = ed.columnBottom;
    for (std::size_t i = k; i < ed.blockViews.size(); ++i) {
        BlockView& v = ed.blockViews[i];
        // A neighbour may still be gliding from a swap, and that transition would go on moving it
        // away from the place set below.
        ed.e.transitions().cancelObject(v.group.handle());
        // Each block overlaps the one above. With an overlap of 10 and two blocks of height 100, r
        // goes 90, 180, the centres are 40 and 130, and the column's bottom is 180.
        r += v.height - W / kOverlapDivisor;
        ed.yGoalPos[i] = r - v.height / 2;
        v.group.setY(ed.yGoalPos[i]);
        v.group.setTag("block:" + std::to_string(i + 1));
        if (v.checkbox) v.checkbox.setY(ed.yGoalPos[i]);
    }
    ed.columnBottom = ed.blockViews.empty() ? 0 : ed.yGoalPos.back() + ed.blockViews.back().height / 2;
}

}  // namespace lurvando::scripts
