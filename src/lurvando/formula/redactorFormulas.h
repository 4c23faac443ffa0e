#pragma once
// The formula editor (`scene_formula_editor`): one formula parameter of one block, edited in place
// in the script editor's list on a keypad, over the hidden script editor.
//
// The screen holds one group (SCENES["formula_editor"]) with the title bar, a preview of the block
// as it was when the editor opened, the formula text with its "│" cursor in a scroll view, and a
// keypad of six rows. Keys act when the touch begins; ⌫, <- and -> repeat after 450 ms and then
// every 50 ms on one timer handle, which a release, and the screen's closing, cancel. Back (the
// bar's button or the device key) is ignored while the value display or the colour chooser is
// open (mode "block"); otherwise it checks the formula and, when it has a value (false counts),
// writes the whole script list to IDOBJECT/scripts.txt, puts the saved back cell back into
// funBack, removes the screen and shows the script editor again; a formula without a value shows
// the notice words[386] and the editor stays; so does one whose write failed, with the notice
// that the change was not stored (the cell keeps showing what it showed). The colour key opens the colour chooser (colorChooser.h),
// which holds the mode at "block" while it is open. The pad keys open the formula pads over the
// editor (arrayFormulas.h).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "lurvando/frame/storage/scriptRecords.h"

namespace lurvando::formula {

// A drawn block for the preview: a group in no parent whose origin is the block's centre.
struct BlockPreview {
    engine::Display group;
    double height = 0;
};

struct FormulaEditorArgs {
    std::vector<BlockRecord>* script = nullptr;  // the script editor's list, edited in place
    std::size_t blockIndex = 0;                  // 0-based position of the block's record
    std::size_t paramIndex = 0;                  // 0-based position of the formula in its params
    std::function<BlockPreview()> preview;       // draws the block; none: no preview
    // loadFormula: the display text, with the cursor mark before token `cursor` (1-based).
    std::function<std::string(const Formula&, std::optional<std::size_t> cursor)> formulaText;
    // Runs after a valid Back has written the list, with the cell's new text (no cursor mark).
    std::function<void(const std::string& cellText)> onClose;
};

// Opens the editor. Refused (false, nothing shown) when the arguments do not name a formula
// parameter of the list or give no formulaText.
bool openFormulaEditor(engine::Engine& e, FormulaEditorArgs args);

// The open editor, for the pads and tests; null when none is open.
class FormulaEditor {
public:
    virtual ~FormulaEditor() = default;
    virtual Formula& formula() = 0;
    virtual std::size_t cursor() const = 0;  // 1 .. tokens + 1
    virtual const std::string& mode() const = 0;  // "back" or "block"
    // "block" while a modal panel of the editor (the value display, the colour chooser) is open:
    // Back then does nothing. "back" again when it closes.
    virtual void setMode(const std::string& mode) = 0;
    // Sets the cursor when one is given, redraws the formula text and the view's scroll height.
    virtual void refreshFormula(std::optional<std::size_t> cursor = std::nullopt) = 0;
    // The keypad token of a key's symbol at the cursor ("0".."9", ".", "(", ")", "÷", "×", "-",
    // "+", "="), the cursor after it.
    virtual void insertToken(const std::string& symbol) = 0;
    // The back action (the device key's "systemBack" or the on-screen button).
    virtual void back() = 0;
};
FormulaEditor* currentFormulaEditor();

}  // namespace lurvando::formula
