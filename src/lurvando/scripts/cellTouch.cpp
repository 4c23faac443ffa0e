// The touch on a parameter cell: a formula cell opens the formula editor, a choice cell its popup;
// a finger that moves past the slop hands the touch to the column's scroll view.

#include "lurvando/scripts/cellTouch.h"

#include <cmath>
#include <memory>

#include "lurvando/scripts/cellTarget.h"
#include "lurvando/scripts/screens.h"

namespace lurvando::scripts {

using namespace engine;
using namespace cells;

namespace {

// The block comes as a handle and its place in the column is looked up anew on each event: an
// index kept since attaching would point at another block once the column changes.
void onCellTouch(const std::weak_ptr<Editor>& weak, Handle block, int idParameter, const TouchEvent& ev) {
    auto ed = weak.lock();
    if (!ed) return;
    std::size_t index = 0;
    bool found = false;
    for (std::size_t i = 0; i < ed->blockViews.size(); ++i)
        if (ed->blockViews[i].group.handle() == block) index = i, found = true;
    if (!found || index >= ed->scriptList.size()) return;
    ParamCell* cell = cellOf(*ed, index, idParameter);
    if (!cell) return;
    const bool formula = cell->tag == "cell";
    Input& in = ed->e.input();
    if (ev.phase == TouchPhase::Began) {
        if (formula) cell->second.setYScale(2);
        in.setFocus(ev.target, ev.id);
        return;
    }
    if (ev.phase == TouchPhase::Moved) {
        if (std::abs(ev.y - ev.yStart) > kPressSlop) {
            // The press stretched the second part to a y scale of 2; it goes back here, since the
            // scroll view takes the rest of this touch.
            if (formula) cell->second.setYScale(1);
            in.setFocus({}, ev.id);
            ed->scroll->takeFocus(ev);
        }
        return;
    }
    in.setFocus({}, ev.id);
    if (formula) {
        cell->second.setYScale(1);
        // Parameter ids count from 1 and the formula editor's index from 0, so id 1 opens
        // params[0]; an id below 1 opens nothing.
        if (idParameter >= 1) openFormulaCell(*ed, index, std::size_t(idParameter - 1), cell->third);
        return;
    }
    if (!ed->object) return;
    CellTarget t{weak, block, idParameter, cell->typeParameter, ed->scriptList[index].name};
    DrawLists lists = readDrawLists(*ed->object);
    auto rows = choiceRows(t.kind, t.blockName, lists, *ed->object);
    if (rows.empty()) return;
    // The pick action is built before the popup, because the rows it reads are moved away in the
    // next call.
    Pick pick = pickFor(t, *ed->object, lists, rows);
    openPopup(*ed, index, *cell, std::move(rows), std::move(pick));
}

}  // namespace

void attachCellTouch(Editor& ed, BlockView& view) {
    std::weak_ptr<Editor> weak = currentEditorWeak();
    // The listeners find the editor through the weak pointer, so a view of an editor that is not
    // the current one gets none.
    if (weak.lock().get() != &ed) return;
    Handle block = view.group.handle();
    for (auto& cell : view.cells) {
        int id = cell.idParameter;
        cell.hit.addTouchListener([weak, block, id](const TouchEvent& ev) {
            auto ed = weak.lock();
            if (!ed || ed->isDragging()) return false;
            onCellTouch(weak, block, id, ev);
            return true;
        });
    }
}

}  // namespace lurvando::scripts
