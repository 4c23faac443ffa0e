// The display text of formulas: numbers and operators glued, words spaced apart, the cursor mark,
// and variable and list names from the lists (a word for a name that is missing).

#include "lurvando/frame/formulaText.h"

#include <gtest/gtest.h>

#include "lurvando/frame/words.h"

namespace lurvando {
namespace {

// One token holds one digit, so 12 is written as num(1), num(2). The decimal point is a "number"
// token too, but with a text value.
FormulaToken num(int d) { return {"number", std::int32_t(d)}; }
FormulaToken fn(const char* v) { return {"function", std::string(v)}; }
// The kind and the value are the same text. A bracket can arrive this way or through fn, and the
// table covers both.
FormulaToken key(const char* v) { return {v, std::string(v)}; }
FormulaToken txt(const char* v) { return {"text", std::string(v)}; }
FormulaToken var(const char* kind, int id) { return {kind, std::int32_t(id)}; }

// Id 1 is both a global variable and a global array, so a lookup has to go by the kind of the
// token as well as its id. The local arrays stay empty, which makes any id there a missing name.
DrawLists sampleLists() {
    DrawLists d;
    d.globalVariables = {{*Id::make(1), "очки", std::nullopt}, {*Id::make(2), "жизни", std::nullopt}};
    d.localVariables = {{*Id::make(5), "скорость", std::nullopt}};
    d.globalArrays = {{*Id::make(1), "рекорды", std::nullopt}};
    return d;
}

TEST(LoadFormula, GluesNumbersAndOperatorsAndSpacesWordsApart) {
    const DrawLists d = sampleLists();
    const std::string q = "\"";
    // The cursor counts tokens from 1 and the mark goes before that token: with three tokens, 2
    // puts it before the second and 4, one past the end, puts it after the last. An empty formula
    // with cursor 1 is the mark alone.
    struct Case {
        Formula tokens;
        std::optional<std::size_t> cursor;
        std::string text;
    } cases[] = {
        {{num(1), num(2), key("+"), num(3)}, {}, "12+3"},
        {{num(1), fn("<"), num(2)}, {}, "1  <  2"},
        {{var("globalVariable", 1), key("+"), num(1)}, {}, q + "очки" + q + "  +1"},
        {{fn("sinus"), fn("("), num(3), num(0), key(")")}, {}, words(293) + "(30)"},
        {{}, 1, "│"},
        {{num(1), fn("<"), num(2)}, 2, "1  │<  2"},
        {{num(1), fn("<"), num(2)}, 4, "1  <  2│"},
        {{num(1), txt("")}, {}, "1''"},
        {{num(0), {"number", std::string(".")}, num(2)}, {}, "0.2"},
        {{key("("), num(1), key(")")}, {}, "(1)"},
        {{var("localVariable", 1)}, {}, q + words(380) + q},  // 1 exists only in the project's list
        {{var("localVariable", 5), fn("and"), var("globalArray", 1)}, {}, q + "скорость" + q + "  " + words(370) + "  *рекорды*"},
        {{var("localArray", 9)}, {}, "*" + words(381) + "*"},
        {{txt("a b"), fn("connect2"), txt("c")}, {}, "'a b'  " + words(318) + "  'c'"},
        {{key("-"), num(7), num(2), num(0)}, {}, "-720"},
    };
    for (const auto& c : cases) EXPECT_EQ(loadFormula(c.tokens, c.cursor, d), c.text);
}

}  // namespace
}  // namespace lurvando
