#pragma once
// What the block column's files share (adding, dragging, the block menu, the selections): the
// views and records kept in step, the function use counts, and scripts.txt written whole. Every
// change keeps the list's structure: a head first, every opener followed by its closer, `else`
// and closers moving only with their opener.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "lurvando/scripts/screens.h"

namespace lurvando::scripts::column {

// The index of the view whose group is `view`, or none.
std::optional<std::size_t> indexOf(const Editor& ed, engine::Handle view);
// Writes the whole list to scripts.txt; a list that could not be read is never written over.
// A failed write is shown in a notice and the column is drawn again from the file, so the screen
// shows what is stored; returns whether the write landed (false also when nothing may be written).
// Cost: one write of the file, and on a failure one read and the column's drawing.
bool writeList(Editor& ed);
// Reads scripts.txt again and draws the column from it: the stored list replaces the one in
// memory. A file that cannot be read makes the column read-only, with a notice.
void reloadColumn(Editor& ed);
// The function named by a record's first function choice, which is what counts as its use.
std::optional<Id> functionUse(const BlockRecord& r);
// The uses of the records, one id per record that names a function.
std::vector<Id> functionUses(const std::vector<BlockRecord>& records);
// Raises (delta 1) or lowers (delta -1) the use counts of the functions the ids name in
// functions.txt; a count never falls below 0 and no entry is removed here, since other blocks of
// the scene may name it. Reads and writes the file once; a failed write is shown in a notice.
void changeFunctionUses(Editor& ed, const std::vector<Id>& ids, int delta);
// Shows the views near the view's window again after the lists changed shape; a lifted block
// stays in sight wherever it is.
void refreshShown(Editor& ed);
// The scroll view's top in content units.
double viewTop(const Editor& ed);
// Draws a record's view in the column's content, centred, its touches attached; not yet placed.
BlockView drawView(Editor& ed, const BlockRecord& r, const DrawLists& lists);
// The names the open object's blocks show, read from its files (empty without an object).
DrawLists openLists(const Editor& ed);
// Inserts a record with its view at `at`; its resting place is set by the next layout.
void insertAt(Editor& ed, std::size_t at, BlockRecord r, BlockView v);
// Takes the records [begin, end) with their views out of the lists; the views are hidden.
std::vector<CarriedBlock> takeOut(Editor& ed, std::size_t begin, std::size_t end);
// Puts a block's carried records back right after it, in order; returns how many went in.
std::size_t putBack(Editor& ed, std::size_t i);
// Removes a view with the views it carries and its checkbox.
void removeView(BlockView& v);
// The scroll height: the column and the room under it.
void setScrollHeight(Editor& ed);
// After the column got shorter: no room past the scroll height stays in view.
void clampAfterShrink(Editor& ed);
// Stops the drag's timer (the long press or the auto-scroll).
void cancelTimer(Editor& ed);
// The editor as its listeners hold it: empty unless ed is the editor on screen.
std::weak_ptr<Editor> weakOf(Editor& ed);
// A press made by the editor on the block at i, as if a finger held it where it stands: the block
// is lifted on the next frame and carried until the next release.
void carryFrom(Editor& ed, std::size_t i);

}  // namespace lurvando::scripts::column
