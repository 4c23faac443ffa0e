#include <gtest/gtest.h>

#include "lurvando/frame/textSplit.h"

namespace lurvando {
namespace {

using Pieces = std::vector<std::string>;

struct SplitCase {
    const char* text;
    const char* pattern;
    Pieces pieces;
};

TEST(StringSplit, KeepsEmptyPiecesAndTheRest) {
    const SplitCase cases[] = {
        {"a\\b\\", "\\", {"a", "b", ""}},  // two backslashes, the second at the end: three pieces
        {"no separator", "\\", {"no separator"}},
        {"", "\\", {""}},
        {"\\\\", "\\", {"", "", ""}},
        {"a, b,,c", ",%s*", {"a", "b", "", "c"}},  // a pattern, not a plain text
        {"x1y22z", "%d+", {"x", "y", "z"}},
        {"a.b", ".", {"", "", "", ""}},           // "." is magic: every character matches
        {"a.b", "%.", {"a", "b"}},
        {"фото\\снимок", "\\", {"фото", "снимок"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        auto r = stringSplit(c.text, c.pattern);
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(*r, c.pieces);
    }
}

TEST(StringSplit, RefusesPatternsThatCannotMoveOn) {
    for (const char* pattern : {"", "x*", "[", "%"}) {
        SCOPED_TRACE(pattern);
        auto r = stringSplit("abc", pattern);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, ErrorKind::Refused);
    }
}

// A separator pattern that backtracks without end is stopped by the budget and refused; the
// same kind of pattern on a short text still splits.
TEST(StringSplit, RunawayPatternIsRefusedWithinTheBudget) {
    const std::string runaway = "a*a*a*a*a*a*a*a*a*b";
    auto r = stringSplit(std::string(300, 'a'), runaway);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Refused);
    auto shortText = stringSplit("xaabyab", runaway);
    ASSERT_TRUE(shortText.ok()) << shortText.error().message;
    EXPECT_EQ(*shortText, (Pieces{"x", "y", ""}));
    auto runs = utf8Split(std::string(300, 'a'), "b");
    ASSERT_TRUE(runs.ok());
    EXPECT_EQ(runs->size(), 1u);
}

TEST(Utf8Split, NonEmptyRunsBetweenSeparators) {
    const SplitCase cases[] = {
        {"\\folder\\\\picture.png", "\\", {"folder", "picture.png"}},  // leading and doubled separators
        {"\\\\", "\\", {}},
        {"", "\\", {}},
        {"C:\\Users\\Я\\кот.png", "\\", {"C:", "Users", "Я", "кот.png"}},
        {"a-b_c", "-_", {"a", "b", "c"}},
        {"a1b9c5", "0-9", {"a", "b", "c"}},  // a hyphen between two characters makes a range
        {"a%b", "%%", {"a", "b"}},          // a percent sign escapes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        auto r = utf8Split(c.text, c.pattern);
        ASSERT_TRUE(r.ok()) << r.error().message;
        EXPECT_EQ(*r, c.pieces);
    }
    EXPECT_FALSE(utf8Split("abc", "").ok());
}

}  // namespace
}  // namespace lurvando
