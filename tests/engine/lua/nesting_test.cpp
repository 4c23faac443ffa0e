// C functions that call back into Lua cannot nest without a bound: each path ends in an error at a
// bounded depth, and the state goes on working after it.

#include <gtest/gtest.h>

#include <string>

#include "engine/lua/Reentry.h"
#include "engine/lua/State.h"
#include "engine/lua/fixture.h"

using engine::lua::State;
using luatest::eval;

namespace {

struct Path {
    const char* name;
    const char* code;  // defines f, which counts its depth in d and passes an error upwards
};

// Each row re-enters through one path until something refuses. A failure below is passed up with
// error(e, 0), so the message that reaches the top is the one raised at the deepest level.
const Path kPaths[] = {
    {"coroutine.resume",
     "local function f() d = d + 1 local co = coroutine.create(f) local ok, e = coroutine.resume(co) "
     "if not ok then error(e, 0) end end f()"},
    {"coroutine.wrap", "local function f() d = d + 1 coroutine.wrap(f)() end f()"},
    {"string.gsub", "local function f() d = d + 1 return (string.gsub('a', 'a', f)) end f()"},
    {"string.gsub with a table",
     "local t t = setmetatable({}, {__index = function() d = d + 1 return (string.gsub('a', '.', t)) end}) "
     "string.gsub('a', '.', t)"},
    {"utf8.gsub", "local function f() d = d + 1 return (utf8.gsub('я', 'я', f)) end f()"},
    {"table.sort", "local function f() d = d + 1 table.sort({1, 2}, function() f() return false end) end f()"},
    {"pcall", "local function f() d = d + 1 local ok, e = pcall(f) if not ok then error(e, 0) end end f()"},
    {"xpcall",
     "local function f() d = d + 1 local ok, e = xpcall(f, function(m) return m end) if not ok then error(e, 0) end "
     "end f()"},
    {"__tostring",
     "local t = setmetatable({}, {__tostring = function(t) d = d + 1 return tostring(t) .. '' end}) tostring(t)"},
    {"string.format",
     "local t t = setmetatable({}, {__tostring = function() d = d + 1 return string.format('%s', t) .. '' end}) "
     "string.format('%s', t)"},
    // string.format calls __tostring in C without a holder, as deep as one coroutine's Lua stack
    // allows; each 5000 levels start a coroutine, which needs one, with a new Lua stack.
    {"string.format and coroutines",
     "local t t = setmetatable({}, {__tostring = function() d = d + 1 "
     "if d % 5000 > 0 then return string.format('%s', t) .. '' end "
     "local ok, e = coroutine.resume(coroutine.create(function() return string.format('%s', t) end)) "
     "if not ok then error(e, 0) end return e end}) string.format('%s', t)"},
    {"print", "local t = setmetatable({}, {__tostring = function(t) d = d + 1 print(t) return '' end}) print(t)"},
    {"mixed",
     "local g local function f() d = d + 1 local ok, e = pcall(g) if not ok then error(e, 0) end end "
     "function g() local ok, e = coroutine.resume(coroutine.create(f)) if not ok then error(e, 0) end end f()"},
};

}  // namespace

TEST(Nesting, EveryReentryPathEndsInAnErrorAtABoundedDepth) {
    State s;
    // LuaJIT's string.format calls __tostring; Lua 5.1's refuses a table.
    const bool formatCallsTostring =
        eval(s, "pcall(string.format, '%s', setmetatable({}, {__tostring = function() return 'x' end}))") == "true, x";
    for (const Path& p : kPaths) {
        SCOPED_TRACE(p.name);
        if (!formatCallsTostring && std::string(p.name).find("format") != std::string::npos) continue;
        auto r = s.run(std::string("d = 0 ") + p.code);
        ASSERT_TRUE(r.failed);
        SCOPED_TRACE(r.message);
        EXPECT_NE(r.message.find("stack overflow"), std::string::npos) << r.message;
        double depth = std::stod(eval(s, "d"));
        EXPECT_GT(depth, 10);
        // tostring and format nest in one Lua stack and stop at its limit, or at the C stack bound;
        // so does pcall on LuaJIT, where the game's pcall is the built-in one in a Lua function
        // (compiled code runs through it) and takes no C stack at all.
        const bool oneStack = std::string(p.name).find("tostring") != std::string::npos ||
                              std::string(p.name).find("format") != std::string::npos ||
                              (LURVANDO_LUAJIT && std::string(p.name) == "pcall");
        EXPECT_LE(depth, oneStack ? 100000 : engine::lua::kMaxReentry + 1);
        EXPECT_EQ(engine::lua::Reentry::depth(), 0);
        EXPECT_EQ(eval(s, "select(2, pcall(function() return 1 + 1 end))"), "2");
    }
}

TEST(Nesting, ACoroutineNestThatSwallowsItsErrorsEndsQuietly) {
    State s;
    auto r = s.run("d = 0 local function f() d = d + 1 local co = coroutine.create(f) coroutine.resume(co) end f()");
    EXPECT_TRUE(r.ok()) << r.message;
    // The outermost call holds a level of its own.
    EXPECT_EQ(eval(s, "d"), std::to_string(engine::lua::kMaxReentry));
}

TEST(Nesting, WrapBehavesAsLuasOwn) {
    State s;
    EXPECT_EQ(eval(s, "(function() local g = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) "
                      "return b * 2 end) return g(1), g(5) end)()"),
              "2, 10");
    EXPECT_EQ(eval(s, "select(2, pcall(coroutine.wrap(function() error('boom') end)))"), "test:1: boom");
    EXPECT_EQ(eval(s, "(function() local g = coroutine.wrap(function() end) g() "
                      "return select(2, pcall(g)) end)()"),
              "cannot resume dead coroutine");
    EXPECT_EQ(eval(s, "select(2, pcall(coroutine.wrap, 1))"), "bad argument #1 to '?' (function expected, got number)");
}
