#pragma once
// The touch of a block's parameter cells in the script editor's column (`onCellTouch`).
//
// A formula cell shows its press by a thicker underline, hands the touch to the column's scroll
// view after a vertical move of more than 20 units, and on release (or cancel) opens the formula
// editor on its parameter; the formula editor edits the record in scriptList in place, writes
// scripts.txt and sets the cell's text when it closes. While a block is dragged the cells ignore
// touches and do not consume them. Choice cells take no touches here.

#include "lurvando/scripts/createBlock.h"

namespace lurvando::scripts {

struct Editor;

// Attaches the touch listener to every formula cell of a view of the column. The record a cell
// edits is the one at the view's place in the column when the touch ends, so views that moved
// (dragged, added, copied) open their own record.
void attachCellTouch(Editor& ed, BlockView& view);

}  // namespace lurvando::scripts
