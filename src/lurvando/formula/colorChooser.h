#pragma once
// The formula editor's colour chooser: a modal panel behind the keypad's "color" key that picks a
// colour from twenty swatches, from the hue and saturation picker, or from red, green and blue
// sliders with a colour-text field, and writes it into the formula as a "#RRGGBB" text token.
//
// The target is the token just before the cursor when it is a text; the chooser starts from its
// colour (black for a text that is no valid colour text, lower-case digits included). Apply
// replaces the target's text, or inserts ["text", "#RRGGBB"] at the cursor and moves the cursor
// past it; Cancel, or a touch that ends on the dark layer around the panel, changes nothing. The
// editor's mode is "block" from opening until closing, so Back does nothing meanwhile.
//
// A component is shown and written as the same whole number: the fraction times 255, rounded
// (halves up). A slider in the middle of its track shows 128 and writes 80; the swatches and the
// colours read from the screen, which are whole numbers over 255, come back exactly.
//
// Nothing is written to a file here; the editor writes the scripts when it is left.

#include <array>

#include "engine/Engine.h"
#include "lurvando/formula/redactorFormulas.h"

namespace lurvando::formula {

// Opens the chooser over the editor's screen group. Does nothing while the editor is in mode
// "block" (another modal panel, or a chooser, is open).
void openColorChooser(engine::Engine& e, FormulaEditor& editor);

// The open chooser, for tests; null when none is open.
class ColorChooser {
public:
    virtual ~ColorChooser() = default;
    // The colour that Apply writes, fractions 0..1.
    virtual std::array<double, 3> chosen() const = 0;
    // 1 swatches ("colors"), 2 picker ("palette"), 3 sliders ("rgb").
    virtual int tab() const = 0;
};
ColorChooser* currentColorChooser();

}  // namespace lurvando::formula
