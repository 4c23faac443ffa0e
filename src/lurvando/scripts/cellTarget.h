#pragma once
// What the choice cells' files share (the touch on a cell, the popup, the writes of a pick, the
// formula editor's cell): the tapped cell found again after the column changed, and the calls
// from one file to the next.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lurvando/scripts/cellTouch.h"
#include "lurvando/scripts/screens.h"

namespace lurvando::scripts::cells {

// What a pick acts on: the tapped cell, found again through its block's group, since the column
// may change while a dialog or a file pick is up.
struct CellTarget {
    std::weak_ptr<Editor> editor;
    engine::Handle block;
    int idParameter = 0;
    std::string kind;       // the layout's choice kind
    std::string blockName;
};

// The editor of the target with the index of its block, or null when the editor is gone, the
// block is no longer in the column or the parameter is no longer on its record.
Editor* editorOf(const CellTarget& t, std::size_t* index);
// The choice parameter idParameter (1-based) of the record at i, or null when it holds a formula.
ChoiceParam* paramOf(Editor& ed, std::size_t i, int idParameter);
// The cell of parameter idParameter on the view at i, or null.
ParamCell* cellOf(Editor& ed, std::size_t i, int idParameter);
// Sets the label a choice cell shows.
void setLabel(Editor& ed, std::size_t i, int idParameter, const std::string& label);

// The pick action of a kind; returns true when it opened a dialog, which then stands in the
// popup's place.
using Pick = std::function<bool(const ChoiceRow&)>;
// The pick action of a cell's kind over the rows as they were read at the release.
Pick pickFor(const CellTarget& t, const ObjectRef& open, const DrawLists& lists, const std::vector<ChoiceRow>& rows);

// Opens the popup of rows under the cell of the block at index; the editor is busy while it
// stands. A picked row closes it and runs `pick`; a release on the catcher closes it.
void openPopup(Editor& ed, std::size_t index, const ParamCell& cell, std::vector<ChoiceRow> rows, Pick pick);

// Opens the formula editor on a formula cell's parameter; it edits the record in the column in
// place, writes scripts.txt and sets the cell's text when it closes (and every cell that shows a
// variable or list when the editor's data pad changed one).
void openFormulaCell(Editor& ed, std::size_t blockIndex, std::size_t paramIndex, engine::Display cellText);

}  // namespace lurvando::scripts::cells
