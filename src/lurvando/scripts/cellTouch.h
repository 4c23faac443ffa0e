#pragma once
// The parameter cells of the editor's blocks and the choice popup a choice cell opens: the rows of
// every choice kind, the pick actions that store a choice in the open object's scripts, and the
// creations offered from the lists (a new scene, an imported image or sound, a new or renamed
// scene function, a new variable or list).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lurvando/frame/storage/scriptRecords.h"
#include "lurvando/frame/storage/storePaths.h"
#include "lurvando/scripts/createBlock.h"

namespace lurvando::scripts {

struct Editor;

// What a row does when it is picked: store its choice, or ask for what the list creates (a new
// scene, an import, a new variable or list), a new function or a new name for the cell's function.
enum class RowAction { Store, Create, NewFunction, RenameFunction };

// One row of the popup: its label and its answer. `value` is the choice a Store row stores (for
// the no-object row of an `objects` list the bare ["objects"]); the other actions store nothing.
struct ChoiceRow {
    std::string label;
    RowAction action = RowAction::Store;
    ChoiceParam value;
    bool operator==(const ChoiceRow&) const = default;
};

// The rows of a choice cell of `kind` (the layout's kind: "variables", not "localVariable") on a
// block named blockName, from lists read for the open object `open`. An unknown kind has none.
std::vector<ChoiceRow> choiceRows(std::string_view kind, std::string_view blockName, const DrawLists& lists,
                                  const ObjectRef& open);

// The name a picked file is listed under: the file part of the path (after the last "/" or "\")
// up to its last "." when a character stands before it, else the whole file part; then made
// unique among `taken` with " (k)".
std::string importedName(std::string_view origFileName, const std::vector<std::string>& taken);

// Attaches onCellTouch to the hit box of every cell of a view of the editor's column.
void attachCellTouch(Editor& ed, BlockView& view);

// The variable and list dialog: the text dialog with the choice between the project ("global",
// selected at opening) and the object ("local"); the check and the result get the text as typed.
struct DataInputResult {
    bool isOk = false;
    std::string value;
    std::string locality;  // "global" or "local" when isOk
};
void inputLineData(engine::Engine& e, const std::string& title, const std::string& subtitle,
                   std::function<std::string(const std::string&)> check, const std::string& initial,
                   std::function<void(DataInputResult)> callback);

}  // namespace lurvando::scripts
