/*
 * Checks how formula tokens become Lua code, mostly by running the code and looking at the result.
 * Helpers build the tokens, `translateFormula` turns them into an expression on `target`, and
 * `eval` runs it behind the text of `formulaFunctionsText`. Other tests cover the string literals,
 * `modulo`, the names the import accepts and the tokens that must throw `BuildError`. The language
 * set by `setFormulaLanguage` outlives the call, so the order of the steps in its test matters.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/core/Log.h"
#include "lurvando/frame/storage/formulaTokens.h"
#include "lurvando/frame/storage/luaString.h"
#include "lurvando/frame/words.h"
#include "lurvando/game/formula.h"

using namespace lurvando;
using namespace lurvando::game;

namespace {

// One digit per token: 12.5 is written `num(1), num(2), dot(), num(5)`. A digit holds an integer,
// while `dot` holds a text under the same kind.
FormulaToken num(int d) { return {"number", std::int32_t(d)}; }
FormulaToken dot() { return {"number", std::string(".")}; }
FormulaToken fn(const std::string& v) { return {"function", v}; }
// Kind and value are the same word, the second form in which a named token may come; `fn` builds
// the first.
FormulaToken key(const std::string& v) { return {v, v}; }
FormulaToken text(const std::string& v) { return {"text", v}; }

// Silences the log for one scope, also when an ASSERT returns early. The destructor sets a null
// sink and not the one set before, so an inner `Quiet` would end the outer one's silence.
struct Quiet {
    Quiet() { engine::log::setSink([](engine::log::Level, const std::string&) {}); }
    ~Quiet() { engine::log::setSink(nullptr); }
};

// Evaluates an expression in a plain Lua state with `target` and a few globals set.
std::string eval(const std::string& expr) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Numbers in the names are the token values: `localVariable` 3 reads `var_3` of the target
    // (7), `globalVariable` 1 reads the global `var_1` (5), and 9 is left unset to give nil.
    std::string prelude =
        "target = { x = 10, y = -20, rotation = 90, var_3 = 7, list_2 = {'a','b'}, property_size = 100 }\n"
        "var_1 = 5; list_4 = {1,2,3}\n";
    luaL_dostring(L, prelude.c_str());
    // The type goes before the value so that the number 5 and the text "5" give different results.
    std::string chunk = std::string(formulaFunctionsText()) + "\nlocal v = " + expr + "\nreturn type(v) .. ':' .. tostring(v)";
    std::string out;
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) out = std::string("error:") + lua_tostring(L, -1);
    else out = lua_tostring(L, -1);
    // The text behind `lua_tostring` belongs to the state, so it is copied into `out` before the
    // state closes.
    lua_close(L);
    return out;
}

}  // namespace

TEST(LuaString, EveryByteRoundTripsAndNothingEscapesTheLiteral) {
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(char(c));
    const std::string cases[] = {"", "plain", "it's", "say \"hi\"", "back\\slash", "a\nb\r\nc", "]]--[[", all,
                                 "\"); os.exit() --", "\\\"", "\xd0\x9f\xd1\x80\xd0\xb8"};
    for (const auto& s : cases) {
        std::string lit = luaString(s);
        // Where `char` is signed, bytes from 0x80 up are negative and would count as control bytes
        // without the cast.
        for (char c : lit) EXPECT_FALSE((unsigned char)c < 0x20 || c == 0x7F) << "raw control byte in " << lit;
        lua_State* L = luaL_newstate();
        std::string chunk = "return " + lit;
        ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "=t"), 0) << lit;
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
        // The length is needed because `all` starts with a zero byte, where a C string would end.
        std::size_t n = 0;
        const char* back = lua_tolstring(L, -1, &n);
        EXPECT_EQ(std::string(back, n), s);
        lua_close(L);
    }
    EXPECT_EQ(normaliseLineBreaks("a\r\nb\nc\rd"), "a\nb\nc\rd");
}

TEST(Formula, TranslatesAndEvaluates) {
    Quiet q;
    struct Case {
        Formula f;
        std::string expect;  // type:value of the evaluated expression
    };
    // Digits join into one number also after a comma: `degree(2, 1 0)` is 2 to the power 10, 1024.
    const Case cases[] = {
        {{num(1), num(2), dot(), num(5)}, "number:12.5"},
        {{num(0), dot(), num(5)}, "number:0.5"},
        {{key("-"), num(5)}, "number:-5"},
        {{num(1), key("+"), num(2)}, "number:3"},
        {{num(7), fn("÷"), num(2)}, "number:3.5"},
        {{num(3), fn("×"), num(4)}, "number:12"},
        {{num(1), fn("≤"), num(1), fn("and"), num(2), fn("≠"), num(3)}, "boolean:true"},
        {{num(2), fn("="), num(3)}, "boolean:false"},
        {{fn("modulo"), fn("("), key("-"), num(7), fn(","), num(3), fn(")")}, "number:-1"},
        {{fn("degree"), fn("("), num(2), fn(","), num(1), num(0), fn(")")}, "number:1024"},
        {{fn("lengthArray"), {"globalArray", std::int32_t(4)}}, "number:3"},
        {{{"localVariable", std::int32_t(3)}}, "number:7"},
        {{{"globalVariable", std::int32_t(1)}}, "number:5"},
        {{{"globalVariable", std::int32_t(9)}}, "nil:nil"},
        {{fn("positionX")}, "number:10"},
        {{fn("positionY")}, "number:20"},
        {{fn("directionView")}, "number:45"},
        {{text("it's a \\ \"test\"\r\nline")}, "string:it's a \\ \"test\"\nline"},
        {{text("'); os.exit(1) --")}, "string:'); os.exit(1) --"},
        {{}, "error:"},  // an empty formula does not compile
    };
    for (const auto& c : cases) {
        std::string expr = translateFormula(c.f, "target");
        // The brackets are there for the empty formula too; it passes both checks and fails only
        // when Lua compiles it.
        ASSERT_EQ(expr.front(), '(');
        ASSERT_EQ(expr.back(), ')');
        std::string got = eval(expr);
        if (c.expect == "error:") EXPECT_EQ(got.rfind("error:", 0), 0u) << expr;
        else EXPECT_EQ(got, c.expect) << expr;
    }
}

// `modulo` gives math.fmod's results: the dividend's sign, NaN for a zero divisor or an infinite
// dividend, the dividend for an infinite divisor, numeral texts read as numbers.
TEST(Formula, ModuloKeepsTheSignRuleOfFmod) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // All 196 pairs of the 14 values are compared with `math.fmod`. `same` needs two special
    // rules: NaN differs from itself, and 0 equals -0, so the signs are told apart by 1 / a, which
    // is inf or -inf.
    std::string chunk = std::string(formulaFunctionsText()) + R"LUA(
local inf, nan = 1 / 0, 0 / 0
local values = {7, -7, 3, -3, 6.5, -6.5, 0, -0.0, 1, 2.25, inf, -inf, nan, 1e15 + 1}
local function same(a, b)
  if a ~= a then return b ~= b end
  return a == b and 1 / a == 1 / b
end
local bad = {}
for _, a in ipairs(values) do
  for _, b in ipairs(values) do
    local got, want = lurvandoFuns.modulo(a, b), math.fmod(a, b)
    if not same(got, want) then bad[#bad + 1] = a .. " mod " .. b .. " = " .. got .. ", not " .. want end
  end
end
if lurvandoFuns.modulo("-7", "3") ~= -1 then bad[#bad + 1] = "texts" end
if pcall(lurvandoFuns.modulo, "seven", 3) then bad[#bad + 1] = "a word" end
if pcall(lurvandoFuns.modulo, nil, 3) then bad[#bad + 1] = "nothing" end
return table.concat(bad, "; "))LUA";
    ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "=modulo"), 0) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    // The script returns its mismatches joined into one text, so a failure prints each wrong pair.
    EXPECT_STREQ(lua_tostring(L, -1), "");
    lua_close(L);
}

TEST(Formula, LocalArraysAndLanguageAndRows) {
    Quiet q;
    EXPECT_NE(translateFormula({{"localArray", std::int32_t(2)}}, "target").find("target.list_2"), std::string::npos);
    setFormulaLanguage("ru");
    EXPECT_EQ(eval(translateFormula({fn("language")}, "target")), "string:ru-RU");
    setFormulaLanguage("x\"); os.exit() --");
    // Only the type is compared: the quote in the language must not end the literal, or `os.exit`
    // would run and end the test program.
    EXPECT_EQ(eval(translateFormula({fn("language")}, "target")).substr(0, 7), "string:");
    setFormulaLanguage("");
    EXPECT_EQ(eval(translateFormula({fn("language")}, "target")), "string:en-EN");
    // Only the text of the translation is searched here; nothing is run.
    EXPECT_NE(translateFormula({fn("countTouch")}, "target").find("getCountTouch()"), std::string::npos);
    EXPECT_TRUE(isFormulaTokenName("sinus"));
    EXPECT_FALSE(isFormulaTokenName("indexThisTouch"));
}

// The import lets in exactly the tokens the builder can write: every row the import accepts
// translates, as a function token and under its own kind; a row shown but not accepted stops the
// build with the words of an unknown token.
TEST(Formula, EveryAcceptedRowTranslates) {
    Quiet q;
    for (const auto& row : formulaTokenRows()) {
        std::string name(row.name);
        if (isFormulaTokenName(row.name)) {
            EXPECT_NO_THROW(translateFormula({fn(name)}, "target")) << name;
            EXPECT_NO_THROW(translateFormula({key(name)}, "target")) << name;
        } else {
            try {
                translateFormula({fn(name)}, "target");
                // Reached only when the translation did not throw.
                ADD_FAILURE() << name << " translates but the import refuses it";
            } catch (const BuildError& e) {
                EXPECT_EQ(e.shown.rfind(words(501), 0), 0u) << e.shown;
            }
        }
    }
}

TEST(Formula, HostileOrUnknownTokensStopTheBuild) {
    Quiet q;
    // Each formula has a single token, so nothing else in it can cause the throw. The last one has
    // equal kind and value, as `key` builds them, so a matching kind alone must not let a name in.
    const Formula bad[] = {
        {{"number", std::string("1) os.exit(1) (")}},  // a number token holding code
        {{"number", std::int32_t(10)}},
        {{"number", std::int32_t(-1)}},
        {{"globalVariable", std::string("1 + os.exit()")}},
        {{"localArray", std::int32_t(0)}},
        {{"text", std::int32_t(3)}},
        {fn("indexThisTouch")},
        {fn("touchesEdge")},
        {fn("os.exit")},
        {{"function2", std::string("sinus")}},  // kind neither "function" nor the value
        {key(")) os.execute('x') ((")},
    };
    for (const auto& f : bad) EXPECT_THROW(translateFormula(f, "target"), BuildError);
    // The formula is valid here; the target's name is what must be refused, since it is written
    // into the code as well.
    EXPECT_THROW(translateFormula({num(1)}, "target; os.exit()"), BuildError);
}
