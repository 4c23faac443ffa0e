#pragma once
// Names shown on one line: the list rows and the title bar never wrap a name onto a clipped
// second line (which hides the end that tells a copy from its source); a name too long for its
// line is cut and ends with "…", keeping a copy's number.

#include <functional>
#include <string>

#include "engine/display/Stage.h"

namespace lurvando {

// The name as shown on a line of the given width, measured by `measure` (the width of a text on
// one line): line breaks ("\r\n", "\n", "\r") become spaces; a name that fits stays as it is;
// otherwise it is cut at a character boundary, its trailing blanks dropped, and "…" follows,
// then a copy's suffix " (k)" when the name ends with one: "Мой проект Ёжик (1)" can show as
// "Мой проект Ёж… (1)". When not even "…" and the suffix fit, they are given anyway.
// Cost: one measure per character tried (a binary search over the characters).
std::string oneLineName(const std::string& name, double width, const std::function<double(const std::string&)>& measure);

// Sets a text object to name as shown on one line of `width`, measured in the object's own font
// and size.
void showOneLine(engine::Display text, const std::string& name, double width);

}  // namespace lurvando
