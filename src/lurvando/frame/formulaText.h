#pragma once
// The text of formulas as the editors show them: `loadFormula` turns a formula into its display
// text, with the names of the variables and lists it uses.
//
// The names a block or a formula shows (variables, lists, functions, objects, scenes, images,
// sounds) come from the open project's list files. A caller that draws many blocks reads them
// once into DrawLists (readDrawLists) and hands them to every call, so a column of thousands of
// blocks costs the reads once, not once per cell; the lists are read again for every column
// drawn, never kept.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/scriptRecords.h"

namespace lurvando {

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
// Cost: one read of each list file above.
DrawLists readDrawLists(const ObjectRef& object);
// The lists of the open object (openObject); without one, the scenes, variables and lists of the
// open project (openProject); empty lists for whatever is not open.
DrawLists readOpenDrawLists();

// The display text of a formula, with the mark "│" before token `cursor` (1-based; tokens + 1 is
// the end) when one is given.
std::string loadFormula(const Formula& tokens, std::optional<std::size_t> cursor, const DrawLists& lists);

// The display text of a token value: its row's words entry (formulaTokens.h); the value itself
// for the symbols and for a value without a row.
std::string formulaName(std::string_view value);

}  // namespace lurvando
