/*
 * Runs a table of token lists through checkFormula and compares the text that formulaValueText
 * makes of the result with the expected one; a row without an expected text must give no value and
 * show words(384). One CheckSamples object supplies the language tag and image names for the whole
 * table, then loses its images for two last checks. Small builders make the tokens, so a row reads
 * much like its formula. A second test covers how encodeList joins list elements.
 */
#include <gtest/gtest.h>

#include "lurvando/formula/checkFormula.h"
#include "lurvando/frame/words.h"
#include "support/formulas.h"

namespace lurvando::formula {
namespace {

using formulatest::call;
using formulatest::fn;

// One token carries one digit, so 12.5 is built as num(1), num(2), point(), num(5). The cast picks
// the integer form of the token's value.
FormulaToken num(int d) { return {"number", std::int32_t(d)}; }
// The point shares the kind "number" with the digits; only its string value sets it apart.
FormulaToken point() { return {"number", std::string(".")}; }
FormulaToken key(const std::string& s) { return {s, s}; }
FormulaToken text(const std::string& s) { return {"text", s}; }
// The kind and id go in unchecked, which lets the table build malformed tokens too, such as
// var("number", 12) and var("globalVariable", 0).
FormulaToken var(const char* kind, int id) { return {kind, std::int32_t(id)}; }

// The number 1 inside `depth` brackets.
Formula brackets(int depth) {
    // Round brackets pick the count constructor: depth copies of one token. brackets(2) gives
    // ((1)), five tokens.
    Formula f(std::size_t(depth), fn("("));
    f.push_back(num(1));
    f.insert(f.end(), std::size_t(depth), fn(")"));
    return f;
}

struct Case {
    const char* what;
    Formula formula;
    // An empty string is still a value: a list alone is valid and shows "".
    std::optional<std::string> shown;  // nothing: the formula is invalid
};

TEST(FormulaEditorCheck, ValuesAndValidity) {
    CheckSamples samples;
    samples.languageTag = "ru-RU";
    // The quotes in the first name check that nameImage returns it unaltered; the two entries are
    // what countImages reports.
    samples.imageNames = {"кот 'рыжий'", "пёс"};
    // There is no b in this text, so the chained a* of the runaway row can split the letters in a
    // vast number of ways before the match fails.
    const std::string runaway(200, 'a');
    // The random rows with a result have bounds that leave one possible outcome, so the expected
    // text is fixed. The two bracket rows sit on either side of the limit, kFormulaLevels - 1
    // being the deepest accepted.
    const Case cases[] = {
        {"empty", {}, std::nullopt},
        {"sinus alone is a function value", {fn("sinus")}, std::nullopt},
        {"sinus(90)", call("sinus", {{num(9), num(0)}}), "1"},
        {"digits and the point make one numeral", {num(1), num(2), point(), num(5)}, "12.5"},
        {"1 ÷ 3", {num(1), key("÷"), num(3)}, "0.33333333333333"},
        {"1 ÷ 0", {num(1), key("÷"), num(0)}, "inf"},
        {"1 = 1", {num(1), key("="), num(1)}, words(373)},
        {"1 = 2 is a value: false", {num(1), key("="), num(2)}, words(374)},
        {"1 ≠ 1", {num(1), fn("≠"), num(1)}, words(374)},
        {"a variable alone", {var("localVariable", 3)}, "0"},
        {"a number beside a variable", {num(5), var("globalVariable", 1)}, std::nullopt},
        {"a list alone", {var("globalArray", 2)}, ""},
        {"length of a list", {fn("lengthArray"), var("localArray", 1)}, "0"},
        {"random(3, 3)", call("random", {{num(3)}, {num(3)}}), "3"},
        {"random of one bound 1", call("random", {{num(1)}}), "1"},
        {"random of two equal numeral texts", call("random", {{text("2")}, {text("2")}}), "2"},
        {"random of a bound beyond whole numbers", call("random", {{num(1)}, {num(3), num(0), num(0), num(0), num(0),
                                                                    num(0), num(0), num(0), num(0), num(0)}}),
         std::nullopt},
        {"the most brackets a game compiles", brackets(kFormulaLevels - 1), "1"},
        {"brackets deeper than a game compiles", brackets(kFormulaLevels), std::nullopt},
        {"random of texts", call("random", {{text("a")}, {text("b")}}), std::nullopt},
        {"unbalanced", {fn("("), num(1)}, std::nullopt},
        {"an operator without operand", {num(1), key("+")}, std::nullopt},
        {"a text with a quote", {text("it's")}, "it's"},
        {"a text with a backslash", {text("a\\nb")}, "a\\nb"},
        {"a text ending in a backslash", {text("C:\\")}, "C:\\"},
        {"a text with CR LF", {text("one\r\ntwo")}, "one\ntwo"},
        {"a text with LF and blanks", {text("  one\ntwo ")}, "  one\ntwo "},
        {"the text nan", {text("nan")}, words(385)},
        {"text arithmetic", {text("x"), key("+"), num(1)}, std::nullopt},
        {"connect", call("connect", {{text("a")}, {num(7)}}), "a7"},
        {"a date pattern", call("regularExpression", {{text("(%d+)-(%d+)-(%d+)")}, {text("Дата: 2024-01-15")}}), "2024"},
        {"a pattern without a match", call("regularExpression", {{text("%d")}, {text("abc")}}), std::nullopt},
        {"a runaway pattern", call("regularExpression", {{text("a*a*a*a*a*a*a*a*a*b")}, {text(runaway)}}), std::nullopt},
        {"positionX", {fn("positionX")}, "0"},
        {"size", {fn("size")}, "100"},
        {"direction", {fn("direction")}, "90"},
        {"numberImage", {fn("numberImage")}, "1"},
        {"touchesFinger", {fn("touchesFinger")}, words(374)},
        {"a value without a row", {fn("angularVelocity")}, "0"},
        {"language", {fn("language")}, "ru-RU"},
        {"countImages", {fn("countImages")}, "2"},
        {"nameImage", {fn("nameImage")}, "кот 'рыжий'"},
        {"displayPositionColor", call("displayPositionColor", {}), "#FFFFFF"},
        {"an element of the sample list", call("elementArray", {{num(1)}, {var("globalArray", 2)}}), ""},
        {"the sample list does not hold 1", call("containsArray", {{var("localArray", 2)}, {num(1)}}), words(374)},
        // What a game cannot translate does not pass the check.
        {"a token name no table knows", {fn("os.exit()")}, std::nullopt},
        {"the index of this touch, which no game keeps", {fn("indexThisTouch")}, std::nullopt},
        {"touching the edge, which no game knows", {fn("touchesEdge")}, std::nullopt},
        {"a number token of two digits", {var("number", 12)}, std::nullopt},
        {"a number token holding code", {{"number", std::string("1) (")}}, std::nullopt},
        {"a text token holding a number", {{"text", std::int32_t(3)}}, std::nullopt},
        {"a variable without an id", {var("globalVariable", 0)}, std::nullopt},
        {"a token whose kind is neither function nor its value", {{"sinus2", std::string("pi")}}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A failure prints the row's name with the expression built for it, or "(refused)" when
        // there is none.
        SCOPED_TRACE(std::string(c.what) + ": " + checkExpression(c.formula, samples).value_or("(refused)"));
        auto value = checkFormula(c.formula, samples);
        // Compared apart from the text, since a valid formula could show the same words as a
        // refused one. EXPECT lets the remaining rows run after a failure.
        EXPECT_EQ(value.has_value(), c.shown.has_value());
        if (c.shown) EXPECT_EQ(formulaValueText(value), *c.shown);
        else EXPECT_EQ(formulaValueText(value), words(384));
    }
    // Has to come after the loop, whose rows count on two images.
    samples.imageNames.clear();
    EXPECT_EQ(formulaValueText(checkFormula({fn("nameImage")}, samples)), "");
    EXPECT_EQ(formulaValueText(checkFormula({fn("countImages")}, samples)), "0");
}

TEST(FormulaEditorCheck, ListsAreShownOneElementALine) {
    EXPECT_EQ(encodeList({}), "");
    EXPECT_EQ(encodeList({FormulaScalar(std::string("a"))}), "a");
    // Line breaks stand only between elements, two for three elements, and the whole number 1.0 is
    // written without a fraction.
    EXPECT_EQ(encodeList({FormulaScalar(1.0), FormulaScalar(std::string("б")), FormulaScalar(2.5)}), "1\nб\n2.5");
}

}  // namespace
}  // namespace lurvando::formula
