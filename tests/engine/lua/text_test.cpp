// The engine's pattern matcher against Lua 5.1's own string library, and the utf8 library.

#include <gtest/gtest.h>

#include <string>

#include "engine/lua/State.h"
#include "engine/lua/fixture.h"

using engine::lua::State;
using luatest::eval;

namespace {

// Serialises results and errors the same way in both states.
const char* kHelpers = R"(
function ser(...)
  local out = {}
  for i = 1, select('#', ...) do local v = select(i, ...) out[#out + 1] = type(v) .. ':' .. tostring(v) end
  return table.concat(out, '|')
end
function try(f, ...)
  local r = {pcall(f, ...)}
  if r[1] then return ser(unpack(r, 2, table.maxn(r))) end
  return 'error:' .. tostring(r[2])
end
function gm(s, p)
  local out = {}
  for a, b, c in string.gmatch(s, p) do out[#out + 1] = ser(a, b, c) end
  return table.concat(out, ';')
end
)";

// Wraps the expression in a function handed to try, so a runtime error inside it comes back as
// ordinary text and several results are joined into one string. For string.find('hello world',
// 'o') that is 'number:5|number:5'. The text keeps the type of each value, so 7 and '7' do not
// compare equal. kHelpers must have been run in L first, or try does not exist there.
std::string runIn(lua_State* L, const std::string& expr) {
    std::string code = "return try(function() return " + expr + " end)";
    // The leading '=' makes Lua use the rest of the chunk name as it is, so positions in error
    // messages read 'test:1:' in both states and the texts can be compared. Loading and calling
    // each leave one message on the stack when they fail, which is why one branch serves both.
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        // Copied into a std::string before the pop: the pointer is only good while the value is on
        // the Lua stack.
        std::string m = lua_tostring(L, -1);
        lua_pop(L, 1);
        // The prefix sets a failure to compile or start the expression apart from an error that
        // try caught, which begins with 'error:'.
        return "harness:" + m;
    }
    std::string out = lua_tostring(L, -1);
    lua_pop(L, 1);
    return out;
}

}  // namespace

// No expected values are written down here. Each expression runs in a plain Lua state with the
// standard string library and in the engine's State, and the first one's answer is what the second
// must give, error texts included.
TEST(Patterns, BehaveAsLuasOwnStringLibrary) {
    lua_State* ref = luaL_newstate();
    luaL_openlibs(ref);
    ASSERT_EQ(luaL_dostring(ref, kHelpers), 0);
    // The same helpers are loaded into both states, so a difference in the output can only come
    // from the functions under test.
    State ours;
    ASSERT_TRUE(ours.run(kHelpers).ok());

    // C++ removes one level of escapes before Lua sees the text: '\\200' arrives as the Lua escape
    // \200, a single byte, and '%' needs no doubling. A case using gm collects every match of a
    // gmatch loop, since an iterator cannot be compared by itself.
    const char* cases[] = {
        // find: plain, init, anchors, captures
        "string.find('hello world', 'o')", "string.find('hello world', 'o', 6)", "string.find('hello', 'l', -2)",
        "string.find('hello', 'l', -100)", "string.find('hello', '', 10)", "string.find('hello', '', 3)",
        "string.find('a.b', '.', 1, true)", "string.find('a.b', '%.')", "string.find('hello', '^h')",
        "string.find('hello', '^e')", "string.find('hello', 'o$')", "string.find('he$llo', 'e$l')",
        "string.find('key = value', '(%w+)%s*=%s*(%w+)')", "string.find('abc', '()b()')",
        "string.find(12345, 3)", "string.find('', '')", "string.find('abc', 'x*')",
        // classes and sets
        "string.match('  x1_Y2 ', '%S+')", "string.match('A-Z', '[%u-]+')", "string.match('a]b', '[]]')",
        "string.match('a]b', '[^]a]')", "string.match('x-y', '[a-]+')", "string.match('hello123', '[%a]+()')",
        "string.match('0x1F!', '%x+')", "string.match('tab\\there', '%c')", "string.match('a,b;c', '%p')",
        "string.match('\\200\\201abc', '%a+')", "string.match('abc', '[^%a]')", "string.match('[x]', '%[(.)%]')",
        // quantifiers
        "string.match('aaab', 'a-b')", "string.match('aaab', 'a*')", "string.match('aaab', 'a+')",
        "string.match('b', 'a?b')", "string.match('<a><b>', '<(.-)>')", "string.match('<a><b>', '<(.*)>')",
        "string.match('', 'a*')", "string.match('abc', '.-$')",
        // balance, frontier, back-references
        "string.match('f(a(b)c)d', '%b()')", "string.match('no parens', '%b()')", "string.match('THE (quick) fox', '%f[%a]%a+')",
        "string.find('THE (quick) fox', '%f[%l]%a+')", "string.match('hello hello', '(%a+) %1')",
        "string.match('say \"hi\" now', '([\"\\'])(.-)%1')", "gm('the quick brown fox', '%f[%w]%w+')",
        // gmatch
        "gm('one two  three', '%a+')", "gm('k1=v1, k2=v2', '(%w+)=(%w+)')", "gm('abc', '')", "gm('abc', 'x*')",
        "gm('^a^a', '^a')", "gm('a1b22c333', '()%d+()')",
        // gsub
        "string.gsub('hello world', 'o', '0')", "string.gsub('hello world', '(o)', '[%1]')",
        "string.gsub('hello', '', '-')", "string.gsub('abc', '%w', '%0%0')", "string.gsub('abc', 'b', '%%')",
        "string.gsub('hello world', '%w+', '<%0>', 1)", "string.gsub('hello', 'l', 'L', 2.7)",
        "string.gsub('a b c', '%a', {a = 1, b = true})", "string.gsub('a b', '%a', function(x) if x == 'a' then return 'A' end end)",
        "string.gsub('abc', '^a', 'x')", "string.gsub('aaa', '^a', 'x')", "string.gsub('x = 1', '(%w+) = (%w+)', '%2 = %1')",
        "string.gsub('abc', '.', {a = {}})", "string.gsub('abc', 'b', '%')", "string.gsub('abc', 'b', '%9')",
        "string.gsub('hello', 'l+', function() return 7 end)", "string.gsub('one', '()', '%1')",
        // errors
        "string.find('a', '%')", "string.find('a', '[a')", "string.find('a', '(')", "string.find('a', ')')",
        "string.find('a', '%1')", "string.find('a', '%f')", "string.find('a', '%b')", "string.find('a', '(()')",
        "string.gsub('a', '(a)', '%2')", "string.match('a', '(a%1)')",
    };
    // The expression is printed on a mismatch, and the loop goes on, so one run lists all
    // differing cases.
    for (const char* c : cases) EXPECT_EQ(runIn(ours.L(), c), runIn(ref, c)) << c;
    lua_close(ref);
}

// Positions and lengths are in characters, not bytes: the six letters of 'Привет' take 12 bytes,
// as the # case shows, and 'привет' in 'мир привет' is found at 5, after three letters and a
// space.
TEST(Utf8, CountsAndCutsCyrillicByCharacters) {
    State s;
    // Each pair is an expression and the text eval gives for it, with several results joined by a
    // comma and a space. In the 'мама мыла раму' case the four matches are ма, ма, мы and му,
    // hence the count 4.
    const std::pair<const char*, const char*> cases[] = {
        {"utf8.len('Привет')", "6"},
        {"#'Привет'", "12"},
        {"utf8.len('')", "0"},
        {"utf8.sub('Привет', 2, 4)", "рив"},
        {"utf8.sub('Привет', -3)", "вет"},
        {"utf8.sub('Привет', 5, 100)", "ет"},
        {"utf8.sub('Привет', 0)", "Привет"},
        {"utf8.sub('Привет', 4, 3)", ""},
        {"utf8.sub('Ёж и ёлка', 6, 6)", "ё"},
        {"utf8.upper('привет, мир! ёж')", "ПРИВЕТ, МИР! ЁЖ"},
        {"utf8.lower('ПРИВЕТ World ЁЖ')", "привет world ёж"},
        {"utf8.upper('straße ÿ')", "STRAßE Ÿ"},
        {"utf8.char(1055, 1088, 33)", "Пр!"},
        {"utf8.codepoint('Ёж', 1, -1)", "1025, 1078"},
        {"utf8.codepoint('Ёж')", "1025"},
        {"utf8.find('мир привет', 'привет')", "5, 10"},
        {"utf8.find('мир привет', 'и', 3)", "7, 7"},
        {"utf8.find('а.б', '.', 1, true)", "2, 2"},
        {"utf8.match('Цена: 150 руб.', '(%d+) (%a+)')", "150, руб"},
        {"utf8.match('Ёлка', '^%u%l+$')", "Ёлка"},
        {"utf8.match('привет', '()ив()')", "3, 5"},
        {"utf8.match('да нет', '[а-я]+', 3)", "нет"},
        {"utf8.gsub('ёлка', '.', '%0-')", "ё-л-к-а-, 4"},
        {"utf8.gsub('мама мыла раму', 'м(%a)', '<%1>')", "<а><а> <ы>ла ра<у>, 4"},
        {"utf8.gsub('кот', '.', {['к'] = 'К'})", "Кот, 3"},
        {"(function() local t = {} for w in utf8.gmatch('раз два  три', '%a+') do t[#t + 1] = w end return table.concat(t, '/') end)()", "раз/два/три"},
        // A byte that is not UTF-8 counts as one character and comes back unchanged.
        {"utf8.len('a\\255b')", "3"},
        {"utf8.gsub('a\\255b', '.', '%0') == 'a\\255b'", "true"},
        {"utf8.sub('\\208я', 2)", "я"},
    };
    for (auto& [expr, want] : cases) EXPECT_EQ(eval(s, expr), want) << expr;
    // 55296 is 0xD800, the first surrogate, which has no UTF-8 form of its own. 1114112 on the
    // next line is 0x110000, one past the last Unicode code point. Only part of each message is
    // compared, so the position in front of it does not matter.
    EXPECT_NE(eval(s, "utf8.char(55296)").find("is not a character"), std::string::npos);
    EXPECT_NE(eval(s, "utf8.char(1114112)").find("utf8.char"), std::string::npos);
    EXPECT_NE(eval(s, "utf8.len(nil)").find("utf8.len: text expected, got nil"), std::string::npos);
    EXPECT_NE(eval(s, "utf8.find('а', '[а')").find("malformed pattern"), std::string::npos);
}
