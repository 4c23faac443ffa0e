/*
 * Runs json.encode and json.decode inside a Lua State and compares the text that eval gives for an
 * expression. Every test makes its own State, and globals set by s.run stay there for later eval
 * calls, so a setup chunk has to succeed first. Bad text makes json.decode give nil and a message,
 * for syntax errors with line and column, while a value that cannot be encoded is recognised by a
 * message naming json.encode.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/lua/State.h"
#include "engine/lua/fixture.h"

using engine::lua::State;
using luatest::eval;

TEST(Json, RoundTripsTheValuesGamesStore) {
    State s;
    ASSERT_TRUE(s.run(R"(
        original = {list = {1, 2.5, -3, 'текст "в кавычках"\n', true, false, {}, {a = {b = {c = 'deep'}}},
                            {10, 20, {30}}},
                    ids = {7, 8}, [100] = 'sparse'}
        text = json.encode(original)
        back = json.decode(text)
    )").ok());
    EXPECT_EQ(eval(s, "back.list[1], back.list[2], back.list[3], back.list[4], back.list[5], back.list[6]"),
              "1, 2.5, -3, текст \"в кавычках\"\n, true, false");
    // The outer table mixes names with the number 100, so it is written as an object and 100 comes
    // back as the text key '100'.
    EXPECT_EQ(eval(s, "back.list[8].a.b.c, back.list[9][3][1], back.ids[2], back['100'], #back.list[7]"), "deep, 30, 8, sparse, 0");
    // Mixed keys make an object whose number keys are numerals.
    EXPECT_EQ(eval(s, "json.encode({1, 2, x = 3})"), R"({"1":1,"2":2,"x":3})");
    // Whole numbers never get a fraction; other numbers keep every digit.
    EXPECT_EQ(eval(s, "json.encode({1, 1.0, -0, 2^53, 0.1, 1/3, 1e300})"),
              "[1,1,0,9007199254740992,0.1,0.3333333333333333,1e+300]");
    // Sixteen digits are enough here for the same double to come back, so == holds without a
    // tolerance.
    EXPECT_EQ(eval(s, "json.decode(json.encode(1/3)) == 1/3"), "true");
    // An empty table could be a list or an object; the writer picks the list.
    EXPECT_EQ(eval(s, "json.encode({}), json.encode({{}, {}})"), "[], [[],[]]");
    // A hole makes an object; json.null keeps the array.
    EXPECT_EQ(eval(s, "json.encode({1, nil, 3}), json.encode({1, json.null, 3})"), R"({"1":1,"3":3}, [1,null,3])");
    // null keeps its place in arrays and encodes back to null.
    EXPECT_EQ(eval(s, "json.decode('[1,null,3]')[2] == json.null, #json.decode('[1,null,3]')"), "true, 3");
    // A nil would delete the key k while decoding; json.null is a real value, so the key survives
    // the round trip.
    EXPECT_EQ(eval(s, "json.encode(json.decode('[1,null,{\"k\":null}]'))"), R"([1,null,{"k":null}])");
    // C++ halves the four backslashes and Lua halves them again, so the decoder sees one backslash
    // and has to resolve the escape itself.
    EXPECT_EQ(eval(s, "json.decode('\"\\\\u041f\"')"), "П");
}

TEST(Json, RefusesWhatJsonCannotHold) {
    State s;
    ASSERT_TRUE(s.run("cyclic = {} cyclic.self = cyclic  deep = {} local t = deep for i = 1, 300 do t[1] = {} t = t[1] end").ok());
    const std::pair<const char*, const char*> cases[] = {
        {"json.encode(1/0)", "json.encode: cannot encode infinity"},
        {"json.encode({x = -1/0})", "json.encode: cannot encode infinity"},
        {"json.encode({0/0})", "json.encode: cannot encode NaN"},
        {"json.encode(cyclic)", "json.encode: a table contains itself"},
        {"json.encode(deep)", "json.encode: nesting deeper than 200"},
        {"json.encode({print})", "json.encode: cannot encode a value of type function"},
        {"json.encode({[true] = 1})", "json.encode: cannot encode a key of type boolean"},
        {"json.encode('\\255')", "json.encode: text is not valid UTF-8"},
        {"json.encode(coroutine.create(function() end))", "json.encode: cannot encode a value of type thread"},
    };
    for (auto& [expr, want] : cases) {
        std::string got = eval(s, expr);
        EXPECT_NE(got.find(want), std::string::npos) << expr << " gave " << got;
    }
    // The text is built outside the state's allocator: its size counts against the memory cap.
    engine::lua::Limits small;
    // The table holds one 1 MB string a hundred times, so Lua's own heap stays small. Only the
    // finished text, about 100 MB, can pass the 16 MB cap.
    small.memoryBytes = std::size_t(16) << 20;
    State capped(small);
    EXPECT_NE(eval(capped, "(function() local s = string.rep('x', 1e6) local t = {} for i = 1, 100 do t[i] = s end "
                           "return json.encode(t) end)()")
                  .find("json.encode: the text would be larger than the memory limit"),
              std::string::npos);
    // 2^20 pairs of two characters plus the three around them make 2097155, three more than 2 *
    // 2^20.
    EXPECT_EQ(eval(capped, "json.decode('[' .. string.rep('1,', 2^20) .. '1]')"), "nil, json.decode: text longer than 2 MB");
    // A million characters, two quotes and two brackets.
    EXPECT_EQ(eval(capped, "#json.encode({string.rep('x', 1e6)})"), "1000004");
    // A table seen twice but not inside itself is fine.
    EXPECT_EQ(eval(s, "(function() local t = {1} return json.encode({t, t}) end)()"), "[[1],[1]]");
}

TEST(Json, DecodeErrorsGiveNilAndAMessage) {
    State s;
    // The last text is well formed and fails only by its depth of 300.
    for (const char* bad : {"'{'", "''", "'[1,]'", "'{\"a\" 1}'", "'nul'", "'[1] x'", "string.rep('[', 300) .. string.rep(']', 300)"}) {
        std::string got = eval(s, std::string("json.decode(") + bad + ")");
        EXPECT_EQ(got.rfind("nil, json.decode: ", 0), 0u) << bad << " gave " << got;
    }
    EXPECT_NE(eval(s, "json.decode('[1,]')").find("line 1, column 4"), std::string::npos);
    EXPECT_NE(eval(s, "json.decode(string.rep('[', 300) .. string.rep(']', 300))").find("nesting deeper than 200"),
              std::string::npos);
    EXPECT_NE(eval(s, "json.decode({})").find("json.decode: text expected, got table"), std::string::npos);
}

// The writer and reader work straight on Lua values; these pin the details a tree library gave.
TEST(Json, KeyOrderEscapesAndNumbersReadAndWrittenExactly) {
    State s;
    // Keys come out in byte order: '1' before 'B', capitals before small letters, and the UTF-8
    // lead byte of 'я' after all ASCII.
    EXPECT_EQ(eval(s, "json.encode({b = 1, a = 2, [1.5] = 3, ['я'] = 4, B = 5})"), R"({"1.5":3,"B":5,"a":2,"b":1,"я":4})");
    EXPECT_EQ(eval(s, R"(json.encode('\1\127"\\/	'))"), "\"\\u0001\x7f\\\"\\\\/\\t\"");
    EXPECT_EQ(eval(s, "json.encode({0.5, -1.25e-7, 123456789012345678, -2^53, 1e21})"),
              "[0.5,-1.25e-07,1.2345678901234568e+17,-9007199254740992,1e+21]");
    // Expected answers are whole, positions included. In "[1,\n 01]" the newline restarts the
    // columns: the space is 1, the 0 is 2 and already a complete number, so the 1 at column 3 is
    // the surprise. A repeated key keeps its last value, and '-0' reads as plain zero, since 1
    // divided by it gives inf and not -inf.
    const std::pair<const char*, const char*> reads[] = {
        {R"(json.decode('"\\ud83d\\ude00 \\u00e9\\/"'))", "😀 é/"},
        {R"(#json.decode('"a\\u0000b"'))", "3"},
        {R"(json.decode('\239\187\191 [1, 2] ')[2])", "2"},
        {R"(json.decode('{"a":1,"a":2}').a)", "2"},
        {R"(json.decode('12345678901234567890'))", "1.2345678901235e+19"},
        {R"(1 / json.decode('-0'))", "inf"},
        {R"(json.decode('-1.5E+2'), json.decode('1e-400'))", "-150, 0"},
        {R"(json.decode('1e400'))", "nil, json.decode: syntax error at line 1, column 1: number overflow parsing '1e400'"},
        {R"(json.decode('"\255"'))", "nil, json.decode: syntax error at line 1, column 2: ill-formed UTF-8 byte 0xFF"},
        {R"(json.decode('"a\nb"'))", "nil, json.decode: syntax error at line 1, column 3: control character byte 0x0A must be escaped"},
        {R"(json.decode('[1,\n 01]'))", "nil, json.decode: syntax error at line 2, column 3: unexpected '1'; expected ',' or ']'"},
        {R"(json.decode('"\\ud800"'))", "nil, json.decode: syntax error at line 1, column 8: invalid escape: a high surrogate without a low one"},
        {R"(json.decode('tru'))", "nil, json.decode: syntax error at line 1, column 1: invalid literal; expected true"},
        {R"(json.decode(12))", "12"},
    };
    for (auto& [expr, want] : reads) EXPECT_EQ(eval(s, expr), want) << expr;
}
