/*
 * Runs expression texts through checkFormula and compares the result, which show flattens to one
 * string, with an expected string. Ordinary expressions come first, then random draws and the
 * separation of one check from the next, escaped texts, names that must be out of reach, and
 * expressions that run into the limits. An empty result shows as "nothing" whatever its cause: bad
 * syntax, a runtime error, a value of an unusable kind or a spent limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "lurvando/frame/formulaCheck.h"
#include "lurvando/frame/storage/luaString.h"

namespace lurvando {
namespace {

using funsL::checkFormula;

// The kind of the value stays visible in the text: the number 5 shows as 5 and the text 5 as '5'.
// A text that reads nothing shows in quotes, so it cannot be mistaken for an empty result.
std::string show(const std::optional<FormulaValue>& v) {
    if (!v) return "nothing";
    if (auto b = std::get_if<bool>(&*v)) return *b ? "true" : "false";
    if (auto d = std::get_if<double>(&*v)) {
        char buf[64];
        // Fourteen significant digits hide the last-bit noise of floating point, so 0.1 + 0.2
        // would show as 0.3. Whole values print without a decimal point, and infinity prints as
        // inf.
        std::snprintf(buf, sizeof buf, "%.14g", *d);
        return buf;
    }
    if (auto s = std::get_if<std::string>(&*v)) return "'" + *s + "'";
    std::string out = "list:";
    // std::get relies on the three kinds above being ruled out; a further kind in FormulaValue
    // would throw std::bad_variant_access here until it gets a branch of its own. Elements are
    // joined with no separator, so an empty list shows as just "list:".
    for (const auto& e : std::get<FormulaList>(*v))
        out += std::holds_alternative<double>(e) ? std::to_string(std::get<double>(e)) : std::get<std::string>(e);
    return out;
}

// The value is written as show prints it, so an expected text carries its own single quotes inside
// the C++ string.
struct Case {
    const char* expression;
    const char* value;
};

TEST(FormulaCheck, ValuesOfTheEditorsExpressions) {
    // The rows fix several conventions. Angles are in degrees, so sin of 90 is 1 and atan2 ( 1 , 0
    // ) is 90. roundUp moves on even from a whole number: 2 gives 3, just as 2.4 does. A pattern
    // with captures yields its first capture, otherwise the whole match. characterFromText counts
    // letters and not bytes, so position 2 of 'мир' is 'и', and a position past the end gives an
    // empty text. The long sum is 3 + 8 + 2 + 1 = 14.
    const Case cases[] = {
        {"( 1 + 2 )", "3"},
        {"( 1 + )", "nothing"},
        {"()", "nothing"},
        {"( 5 0 )", "nothing"},
        {"( lurvandoFuns.sin ( 90 ) )", "1"},
        {"( lurvandoFuns.asin ( 1 ) )", "90"},
        {"( lurvandoFuns.atan2 ( 1 , 0 ) )", "90"},
        {"( lurvandoFuns.cos ( 180 ) )", "-1"},
        {"( allFunsRedRorms.random ( 5 , 5 ) )", "5"},
        {"( allFunsRedRorms.random ( '5' , 5.5 ) )", "5"},
        {"( allFunsRedRorms.random ( 1 , 'a' ) )", "nothing"},
        {"( allFunsRedRorms.random ( 'a' , 'b' ) )", "nothing"},
        {"( allFunsRedRorms.random ( 1 , nil ) )", "nothing"},
        {"( allFunsRedRorms.random ( 1 , 2 , 3 ) )", "nothing"},
        {"( allFunsRedRorms.random ( 0 , 1e10 ) )", "nothing"},
        {"( allFunsRedRorms.random ( -1 / 0 , 0 ) )", "nothing"},
        {"( lurvandoFuns.roundUp ( 2 ) )", "3"},
        {"( lurvandoFuns.roundUp ( 2.4 ) )", "3"},
        {"( lurvandoFuns.connect ( 'a' , 'b' ) )", "'ab'"},
        {"( lurvandoFuns.connect ( 'a' , 1 , 'c' ) )", "'a1c'"},
        {"( lurvandoFuns.connect ( 'a' , true ) )", "nothing"},
        {"( lurvandoFuns.ternaryExpression ( true , false , 7 ) )", "7"},
        {"( lurvandoFuns.ternaryExpression ( 1 , 'x' , 7 ) )", "'x'"},
        {"( false )", "false"},
        {"( 1 == 1 )", "true"},
        {"( 1 ~= 1 )", "false"},
        {"( {} )", "list:"},
        {"( # {} )", "0"},
        {"( lurvandoFuns.regularExpression ( '%d+' , 'abc' ) )", "nothing"},
        {"( lurvandoFuns.regularExpression ( '%d+' , 'ab12c' ) )", "'12'"},
        {"( lurvandoFuns.regularExpression ( 'a(%d)' , 'xa7' ) )", "'7'"},
        // Ordinary patterns with several quantifiers run, however many they hold.
        {"( lurvandoFuns.regularExpression ( '(%d+)-(%d+)-(%d+)' , 'Дата: 2024-01-15' ) )", "'2024'"},
        {"( lurvandoFuns.regularExpression ( '%a+%s*%d+%s*-%s*%d+%s*-%s*%d+' , 'since 2024 - 01 - 15, every day of "
         "the week and every week of the year' ) )",
         "'since 2024 - 01 - 15'"},
        {"( lurvandoFuns.characterFromText ( 2 , 'мир' ) )", "'и'"},
        {"( lurvandoFuns.characterFromText ( 9 , 'мир' ) )", "''"},
        {"( utf8.len ( 'мир' ) )", "3"},
        {"( math.round ( 2.5 ) + math.pow ( 2 , 3 ) + math.log10 ( 100 ) + math.fmod ( 7 , 3 ) )", "14"},
        {"( allFunsRedRorms.getHEX ( ) )", "'#FFFFFF'"},
        {"( allFunsRedRorms.getFalse ( ) )", "false"},
        {"( allFunsRedRorms.get0 ( ) )", "0"},
        {"( 'a' < 1 )", "nothing"},
        {"( 'x' + 1 )", "nothing"},
        {"( lurvandoFuns.sin )", "nothing"},  // a function value is invalid
        {"( 1 / 0 )", "inf"},
        {"( ' a\\'b ' )", "' a'b '"},
        {"( 'ends in \\' )", "nothing"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(checkFormula(c.expression)), c.value) << c.expression;
}

TEST(FormulaCheck, RandomStaysInItsBoundsAndEachCheckStartsAfresh) {
    // The bounds may come in either order, so both calls must draw from the same three numbers.
    for (const char* draw : {"( allFunsRedRorms.random ( 1 , 3 ) )", "( allFunsRedRorms.random ( 3 , 1 ) )"}) {
        std::set<double> seen;
        // With even draws, the chance that one of the three numbers is missing after 200 turns is
        // about 3 * (2/3)^200, far too small to fail the test by luck.
        for (int i = 0; i < 200; ++i) {
            auto v = checkFormula(draw);
            // ASSERT leaves the test here, since the std::get below would throw on another kind of
            // value.
            ASSERT_TRUE(v && std::holds_alternative<double>(*v)) << draw;
            seen.insert(std::get<double>(*v));
        }
        // Comparing whole sets checks both directions: a draw of 0, 4 or 1.5 would add an element,
        // and a bound that is never drawn would leave one out.
        EXPECT_EQ(seen, (std::set<double>{1, 2, 3})) << draw;
    }

    // Assignments are statements, so they are wrapped in a function that is called at once. The 1
    // shows that they ran without an error; the next check must still see neither the added field
    // nor the global. Function tables shared between checks would also lose sin for the later
    // call.
    EXPECT_EQ(show(checkFormula("(function() allFunsRedRorms.extra = 5; leaked = 1; return 1 end)()")), "1");
    EXPECT_EQ(show(checkFormula("( allFunsRedRorms.extra )")), "nothing");
    EXPECT_EQ(show(checkFormula("(function() lurvandoFuns.sin = nil; return 1 end)()")), "1");
    EXPECT_EQ(show(checkFormula("( lurvandoFuns.sin ( 90 ) )")), "1");
    EXPECT_EQ(show(checkFormula("( leaked )")), "nothing");
}

TEST(FormulaCheck, TextsBuiltWithTheEscaperCheckAsTheirOwnValue) {
    // The text holds what could end a Lua literal early: a single quote, a closing long bracket, a
    // line break, a double quote and a final backslash. If one of them got through unescaped, the
    // rest would be parsed as code and the value would differ.
    const std::string hostile = "']] os.exit() --\n\"\\";
    EXPECT_EQ(show(checkFormula("(" + luaString(hostile) + ")")), "'" + hostile + "'");
}

// Every way out of the sandbox gives nothing: the names are absent, texts have no metatable, and
// nothing reachable leads to a C function that touches the system.
TEST(FormulaCheck, EscapesReachNothing) {
    // An absent name reads as nil. Calling or indexing it is an error, and a bare nil such as _G
    // is no value either, so both forms end as nothing.
    const char* escapes[] = {
        "os.exit()",
        "io.open('/etc/passwd')",
        "loadstring('return 1')()",
        "load(function() return nil end)",
        "require('os')",
        "dofile('/etc/passwd')",
        "getmetatable('').__index",
        "('x'):rep(3)",
        "('').dump",
        "string.dump",
        "_G",
        "_G.os",
        "getfenv(1)",
        "setfenv(1, {})",
        "rawset(_G, 'x', 1)",
        "coroutine.create(function() end)",
        "debug.getregistry()",
        "package.loadlib('libc.so.6', 'system')",
        "math.randomseed(1)",
        "pcall(error)",
        "(function() return getmetatable end)()",
        "collectgarbage('count')",
        "newproxy(true)",
    };
    for (const char* e : escapes) EXPECT_EQ(show(checkFormula(e)), "nothing") << e;
    // What the expressions may use is still there.
    EXPECT_EQ(show(checkFormula("type(math.floor) == nil")), "nothing");  // no base library at all
    // A working call beside the refused ones shows that the results above do not come from a check
    // that refuses everything.
    EXPECT_EQ(show(checkFormula("math.floor(2.7)")), "2");
}

TEST(FormulaCheck, RunawayHugeAndCostlyExpressionsEndAsNothing) {
    // The empty loop allocates nothing, so it is the instruction budget that has to end it.
    EXPECT_EQ(show(checkFormula("(function() while true do end end)()")), "nothing");
    // The table gains one entry a turn, so this loop uses up memory as well as instructions.
    EXPECT_EQ(show(checkFormula("(function() local t = {} local i = 1 while true do t[i] = i i = i + 1 end end)()")),
              "nothing");
    // A text doubled until it passes the memory cap; the instruction budget alone would not stop it.
    EXPECT_EQ(show(checkFormula("(function() local s = 'x' for i = 1, 40 do s = s .. s end return #s end)()")),
              "nothing");
    // A pattern that backtracks without end on a long text ends within the budget.
    std::string text(200, 'a');
    // The text holds no 'b', so no match exists and each way of taking or skipping the ten
    // optional letters gets tried: 2^10 = 1024 ways from a single start.
    EXPECT_EQ(show(checkFormula("( lurvandoFuns.regularExpression ( '" + std::string(20, 'a') +
                                std::string("a?a?a?a?a?a?a?a?a?a?b") + "' , '" + text + "' ) )")),
              "nothing");
    // Here each further a* multiplies the ways of sharing out the 200 letters before the missing
    // 'b'.
    EXPECT_EQ(show(checkFormula("( lurvandoFuns.regularExpression ( 'a*a*a*a*a*a*a*a*a*b' , '" + text + "' ) )")),
              "nothing");
    // The grammar allows this and the value would be 1; the depth of 301 nested pairs is what must
    // turn it into nothing.
    EXPECT_EQ(show(checkFormula("(" + std::string(300, '(') + "1" + std::string(300, ')') + ")")), "nothing");
    // Small limits stop ordinary work too, and the check itself still returns.
    // (The budget is checked every thousand instructions.)
    FormulaCheckLimits tight{50'000, 8u << 20};
    // A loop of 100000 turns needs more than the 50000 instructions of the tight limits but fits
    // the default ones. Its sum is 100000 * 100001 / 2 = 5000050000.
    const std::string sum = "(function() local s = 0 for i = 1, 100000 do s = s + i end return s end)()";
    EXPECT_EQ(show(checkFormula(sum, tight)), "nothing");
    // The same text under the default limits shows that the limit, and not the expression, gave
    // nothing above.
    EXPECT_EQ(show(checkFormula(sum)), "5000050000");
}

}  // namespace
}  // namespace lurvando
