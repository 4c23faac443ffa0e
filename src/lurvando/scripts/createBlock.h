#pragma once
// The drawing of blocks: `createBlock` turns a stored record into a BlockView (its picture across
// the full content width, captions, formula cells and choice boxes with their labels). The names
// it shows come from DrawLists (frame/formulaText.h), read once for a whole column.

#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "lurvando/frame/formulaText.h"
#include "lurvando/frame/storage/blockCatalogue.h"
#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/scriptRecords.h"

namespace lurvando::scripts {

// One parameter's parts: a formula cell {"cell", hit box, underline, text} or a choice box
// {"function", hit box, label, glyph}. The hit box is an invisible picture that takes touches.
struct ParamCell {
    std::string tag;            // "cell" or "function"
    engine::Display hit, second, third;
    int idParameter = 0;        // 1-based index into the record's params
    std::string typeParameter;  // "cell", or the layout's choice kind ("variables", not "localVariable")
    double heightParameters = 0;  // height of the block's content group
};

struct CarriedBlock;

// A drawn block: a group at (CENTER_X, CENTER_Y), in no parent, holding the picture (image1), the
// stretched last column (image2) and the content group.
struct BlockView {
    engine::Display group, image1, image2, content;
    std::vector<ParamCell> cells;
    double height = 0;         // the group's height (the picture's, for a known block)
    bool placeholder = false;  // the catalogue could not draw the record
    // The editor's marks: the records (with their views, hidden) that the block carries while it
    // is lifted or waits for its drop (`carries` tells an empty carried list from none); false
    // `isFocus` on an added block until its first move takes the touch; the selection checkbox.
    std::vector<CarriedBlock> investBlocks;
    bool carries = false;
    bool isFocus = true;
    bool isCheck = false;
    engine::Display checkbox;
};

// A record carried by a lifted block, out of the editor's lists, with its hidden view.
struct CarriedBlock {
    BlockRecord record;
    BlockView view;
};

// Draws a record. A record the catalogue does not know, or whose params are fewer than its
// template's parameter items (or of the wrong sort), is drawn as a grey placeholder block that
// shows its name; it never fails. The record's state is not looked at (see setOff).
BlockView createBlock(engine::Engine& e, const BlockRecord& record, const DrawLists& lists);

// Desaturates (true) or restores (false) both picture parts of a view.
void setOff(BlockView& view, bool off);

// The label a choice box shows for a choice of the record `blockName`.
std::string choiceLabel(std::string_view layoutKind, const ChoiceParam& choice, std::string_view blockName,
                        const DrawLists& lists);

}  // namespace lurvando::scripts
