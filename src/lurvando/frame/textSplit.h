#pragma once
// The two text splitters the settings module adds to the text libraries.
//
// Both use the pattern language of the system's scripting language (Lua 5.1 patterns), run by
// the engine's matcher in an engine state as the generated games' patterns are, so "%" escapes,
// "-" between two characters makes a range, and "." and friends are magic exactly as they are for
// the games; a pattern that would backtrack without end is refused once the state's budget is spent.

#include <string>
#include <string_view>
#include <vector>

#include "lurvando/frame/storage/result.h"

namespace lurvando {

// string.split: the pieces of text between successive matches of pattern, searched from the
// first character and each time from just after the previous match. Empty pieces stay, and the
// piece after the last match is always appended: no match gives the text itself, the empty text
// gives one empty piece. Refused when the pattern is malformed or matches the empty text (it
// would never move on). Cost: one pattern search per piece.
Result<std::vector<std::string>> stringSplit(std::string_view text, std::string_view pattern);

// utf8.split: the maximal non-empty runs of text that hold none of the separator characters, in
// order; the separators are the contents of a pattern character set ("[^" + separators + "]+"),
// and the text is scanned byte by byte. Only separators, or the empty text, give an empty list.
// Refused when the set is malformed (an empty separator text included).
Result<std::vector<std::string>> utf8Split(std::string_view text, std::string_view separators);

}  // namespace lurvando
