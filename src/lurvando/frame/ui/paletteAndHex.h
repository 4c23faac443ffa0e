#pragma once
// Colour texts ("#RRGGBB") and the colour picker widget.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"

namespace lurvando {

// True for a text of 7 bytes that leaves 6 characters 0-9 or A-F once every "#" is removed.
bool isCorrectHex(std::string_view text);
// {red, green, blue, 1} as fractions; opaque black for any text isCorrectHex refuses.
std::array<double, 4> hexToRgb(std::string_view text);
// "#" and, per value, the upper-case hex digits of its whole part ("00" for 0 or less, a leading
// "0" below 16, three or more digits from 256). Values must be finite.
std::string rgbToHex(const std::vector<double>& values);

// The picker: a saturation/value square and a hue bar in one group whose origin is its centre,
// 633.33 x 500 group units. callback gets {red, green, blue} fractions each time the aim or the hue
// changes (sampled from the rendered screen, so it arrives after the next frame is drawn).
engine::Display newPickerColor(engine::Engine& e, engine::Handle parent,
                               std::function<void(std::array<double, 3>)> callback);

}  // namespace lurvando
