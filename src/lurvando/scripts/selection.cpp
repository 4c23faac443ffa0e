// The selections the top menu starts: a checkbox beside every block that can be marked, a marked
// head or opener marking its script or body, and the marked blocks deleted or switched at once.

#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/ui/colors.h"
#include "lurvando/frame/words.h"
#include "lurvando/scripts/blockColumn.h"
#include "lurvando/scripts/screens.h"
#include "lurvando/scripts/scriptStructure.h"

namespace lurvando::scripts {

using namespace engine;
using namespace column;

namespace {

// Leaves a block without a checkbox alone. The accent tint is put on a marked box and not taken
// off here, so toggleMark sets the fill to white before each call.
void showCheckbox(BlockView& v, bool marked, double alpha) {
    if (!v.checkbox) return;
    v.checkbox.setFillImage(marked ? "images/checkbox_2.png" : "images/checkbox_1.png", BaseDir::Resource);
    if (marked) v.checkbox.setFillColor(colors::kAccent);
    v.checkbox.setAlpha(alpha);
}

// Ends a selection: the title, the buttons, the tab bar and the view go back as they were.
void endSelectionLook(Editor& ed) {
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

void startSelection(Editor& ed) {
    // The mode was set before this call. It has to return to Back here, or openTopMenu would
    // refuse to open again.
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
        v.group.setX(g.CENTER_X + W / 10);
        v.isCheck = false;
        // A record refused here gets no checkbox and cannot be tapped, yet it can still be marked
        // as part of a head's or opener's run.
        if (!isDraggableRecord(ed.scriptList[i])) continue;
        v.checkbox = st.newImage(ed.content.handle(), "images/checkbox_1.png", BaseDir::Resource, W / 20, W / 20);
        v.checkbox.setPosition(W / 20, ed.yGoalPos[i]).setTag("checkbox:" + std::to_string(i + 1));
        // The listener keeps the view's handle, not i, and looks up the current index when the
        // touch ends. The weak pointer keeps a checkbox from holding the editor alive.
        Handle view = v.group.handle();
        v.checkbox.addTouchListener([weak, view](const TouchEvent& ev) {
            auto e = weak.lock();
            if (!e) return true;
            if (ev.phase == TouchPhase::Began) {
                e->e.input().setFocus(ev.target, ev.id);
            } else if (ev.phase == TouchPhase::Moved) {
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
    // Free checkboxes have alpha 1 and locked ones 0.25, so the alpha itself is the lock, and
    // changing either value must respect the 0.9 limit.
    if (!v.checkbox || v.checkbox.alpha() <= 0.9) return;  // locked by a marked head or opener
    v.isCheck = !v.isCheck;
    v.checkbox.setFillColor({1, 1, 1, 1});
    showCheckbox(v, v.isCheck, 1);
    const BlockRecord& r = ed.scriptList[i];
    if (!isEventRecord(r) && nestingOf(r) != Nesting::Opens) return;
    Range run = blockRun(ed.scriptList, i);
    // The run's end is exclusive and its first block is already done: a run of 2 to 6 handles 3, 4
    // and 5. Members take the head's mark whatever they had, so unmarking the head also clears
    // marks set one by one.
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
    // Read before endSelectionLook, which sets the mode to Back.
    const EditorMode mode = ed.editorMode;
    if (mode != EditorMode::Delete && mode != EditorMode::Off) return;
    endSelectionLook(ed);
    std::vector<BlockRecord> removed;
    // Records and views are kept or dropped in the same pass, so an index names the same block in
    // both lists afterwards.
    std::vector<BlockRecord> keptRecords;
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
            // Copied because the function uses are counted from these records after the list has
            // been replaced.
            removed.push_back(ed.scriptList[i]);
            removeView(v);
            continue;
        }
        if (mode == EditorMode::Off && marked) {
            // Each marked block is flipped by itself: one on and one off become off and on.
            ed.scriptList[i].on = !ed.scriptList[i].on;
            setOff(v, !ed.scriptList[i].on);
        }
        keptRecords.push_back(std::move(ed.scriptList[i]));
        keptViews.push_back(std::move(v));
    }
    ed.scriptList = std::move(keptRecords);
    ed.blockViews = std::move(keptViews);
    // Sized to the remaining blocks before layoutFrom works through the column from index 0.
    ed.yGoalPos.assign(ed.blockViews.size(), 0.0);
    layoutFrom(ed, 0);
    // A column that was not stored is drawn again from the file by the write.
    if (!writeList(ed)) return;
    // Reached only when the write succeeded, so the function use counts do not change for a
    // deletion that was not stored.
    if (mode == EditorMode::Delete) {
        clampAfterShrink(ed);
        changeFunctionUses(ed, functionUses(removed), -1);
    }
    refreshShown(ed);
}

void cancelSelection(Editor& ed) {
    // With the marks cleared first, finishSelection finds nothing to delete or switch, even in
    // Delete mode. It still removes the checkboxes, lays out the column and writes the list.
    for (auto& v : ed.blockViews) {
        v.isCheck = false;
        v.group.setAlpha(1);
    }
    finishSelection(ed);
}

}  // namespace lurvando::scripts
