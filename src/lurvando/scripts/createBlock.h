#pragma once
// The drawing of blocks and formulas: `createBlock` turns a stored record into a BlockView (its
// picture across the full content width, captions, formula cells and choice boxes with their
// labels), and `loadFormula` turns a formula into its display text.
//
// The names a block shows (variables, lists, functions, objects, scenes, images, sounds) come from
// the open project's list files. A caller that draws many blocks reads them once into DrawLists
// (readDrawLists) and hands them to every call, so a column of thousands of blocks costs the
// reads once, not once per cell; the lists are read again for every column drawn, never kept.

#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "lurvando/frame/storage/blockCatalogue.h"
#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/scriptRecords.h"

namespace lurvando::scripts {

// The lists the labels and formula texts are looked up in. Missing or damaged files read as empty.
struct DrawLists {
    std::vector<FunctionEntry> functions;        // the scene's functions.txt
    std::vector<NamedId> objects;                // the scene's objects, group headers left out
    std::vector<NamedId> backgroundImages;       // images.txt of the scene's first object
    std::vector<NamedId> scenes;                 // the project's scenes.txt
    std::vector<NamedId> images, sounds;         // the open object's
    std::vector<VariableEntry> globalVariables, globalArrays;  // the project's
    std::vector<VariableEntry> localVariables, localArrays;    // the open object's
};
DrawLists readDrawLists(const ObjectRef& object);
// The lists of the open object (g.IDOBJECT, or IDSCENE and IDPROJECT for what they hold); empty
// lists for whatever is not set.
DrawLists readOpenDrawLists();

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

// The display text of a formula, with the mark "│" before token `cursor` (1-based; tokens + 1 is
// the end) when one is given.
std::string loadFormula(const Formula& tokens, std::optional<std::size_t> cursor, const DrawLists& lists);

// The display text of a token value: its row's words entry (formulaTokens.h); the value itself
// for the symbols and for a value without a row.
std::string formulaName(std::string_view value);

// The label a choice box shows for a choice of the record `blockName`.
std::string choiceLabel(std::string_view layoutKind, const ChoiceParam& choice, std::string_view blockName,
                        const DrawLists& lists);

}  // namespace lurvando::scripts
