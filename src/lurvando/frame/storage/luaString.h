#pragma once
// The one way a stored text becomes part of generated Lua program text.
//
// luaString gives a double-quoted Lua literal that reads back as exactly the given bytes:
// backslash, both quotes, and every byte below 0x20 or equal to 0x7F are written as a three-digit
// decimal escape ("\010"), so no stored text can end the literal, start a comment or break a line
// of the program. The game builder and the formula check both use it; nothing else splices stored
// text into code.

#include <string>
#include <string_view>

namespace lurvando {

std::string luaString(std::string_view text);

// Line breaks as the editors store them: "\r\n" and "\n" become one "\n" (a lone "\r" is kept).
std::string normaliseLineBreaks(std::string_view text);

}  // namespace lurvando
