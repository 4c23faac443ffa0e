#pragma once
// The table of every text the system shows, addressed by number from 1 (index 0 is unused and
// empty). Entries never change at run time.
//
// A text may hold "<count>"; such texts come in pairs, the first for a count of exactly 1 and
// the second for every other count (countText picks and fills them).

#include <string>
#include <vector>

namespace lurvando {

// The highest index the table holds.
inline constexpr int kWordsLast = 476;

// The text at index i; the empty text for an index outside 1..kWordsLast.
const std::string& words(int i);

// The whole table, wordsTable()[i] == words(i); element 0 is the empty text.
const std::vector<std::string>& wordsTable();

// The pair starting at singularIndex, filled with count: words(singularIndex) for exactly 1,
// words(singularIndex + 1) otherwise, with every "<count>" replaced by the decimal count.
std::string countText(int singularIndex, long long count);

}  // namespace lurvando
