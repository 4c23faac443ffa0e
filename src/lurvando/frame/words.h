#pragma once
// The table of every text the system shows, addressed by number from 1 (index 0 is unused and
// empty). Entries never change at run time.
//
// A text may hold "<count>"; such texts come in pairs, the first for a count of exactly 1 and
// the second for every other count (countText picks and fills them).

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lurvando {

// The highest index the table holds.
inline constexpr int kWordsLast = 512;

// The text at index i; the empty text for an index outside 1..kWordsLast.
const std::string& words(int i);

// The whole table, wordsTable()[i] == words(i); element 0 is the empty text.
const std::vector<std::string>& wordsTable();

// The pair starting at singularIndex, filled with count: words(singularIndex) for exactly 1,
// words(singularIndex + 1) otherwise, with every "<count>" replaced by the decimal count.
std::string countText(int singularIndex, long long count);

// words(i) with each mark replaced by its text ("<file>" by a path): for the texts that name
// what went wrong.
std::string wordsWith(int i, std::initializer_list<std::pair<std::string_view, std::string_view>> marks);

}  // namespace lurvando
