#pragma once
// The formula pads (`scene_arrayFormulas`): screens over the hidden formula editor that list
// ready-made pieces of formulas (snippets) in titled sections. Releasing a row inserts its
// snippet at the editor's cursor and returns to the editor with the cursor after it; a touch that
// moves hands itself to the list, which scrolls, and inserts nothing; Back returns unchanged.
//
// Kinds: "functions" (maths, texts, and the list functions on the default list), "properties",
// "device", "logics" (fixed tables) and "data" (the project's and the object's variables and
// lists, read at opening). A data row also has a menu area whose menu deletes the variable or
// list (after a question) or renames it (checked against every name the pad shows); either
// writes its file at once, lays the rows out again and redraws the formula under the pad. The
// pad's dialogs stand in its outer group, so a scrolled list shows them whole. While a row's menu
// is open the pad's mode is "block" and Back does nothing.
//
// The screen registers SCENES["arrayFormulas"] = {outer group, content group}; it leaves the
// mouse wheel's registration alone. Nothing here writes the formula: the editor does on leaving.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/scriptRecords.h"
#include "lurvando/frame/ui/createTopBar.h"

namespace lurvando::formula {

struct PadSection {
    std::string title;
    std::vector<Formula> snippets;
};

// The list the list snippets use: the object's last list (the oldest), else the project's last,
// else none.
std::optional<FormulaToken> defaultListToken(const std::vector<VariableEntry>& objectArrays,
                                             const std::vector<VariableEntry>& projectArrays);

// The sections of a fixed pad, made afresh at each call; none for "data" or an unknown kind.
// Without a list the functions pad's list section is its title words[326] alone.
std::vector<PadSection> fixedPadSections(std::string_view padKind, const std::optional<FormulaToken>& list);

// The editor's redraw: with a cursor it moves the cursor there first.
using RefreshFormula = std::function<void(std::optional<std::size_t> cursor)>;

// Opens a pad over the formula editor (SCENES["formula_editor"]), which it hides and, on
// closing, shows again with SCENE "formula_editor" and the back cell that was current at opening.
// `tokens` is the editor's formula, changed in place; it must outlive the pad (the editor stays
// open beneath it). `cursor` is clamped to 1 .. tokens + 1.
void scene_arrayFormulas(engine::Engine& e, const Title& title, const std::string& padKind, RefreshFormula refresh,
                         Formula& tokens, std::size_t cursor);

// The open pad, for tests; null when none is open.
class FormulaPad {
public:
    virtual ~FormulaPad() = default;
    virtual const std::string& kind() const = 0;
    virtual const std::string& mode() const = 0;  // "back" or "block"
    struct Item {
        bool header = false;
        std::string text;  // the header's title or the row's shown text
        double y = 0;      // the centre below the content's top, units
    };
    virtual std::vector<Item> items() const = 0;
    virtual void back() = 0;
};
FormulaPad* currentFormulaPad();

}  // namespace lurvando::formula
