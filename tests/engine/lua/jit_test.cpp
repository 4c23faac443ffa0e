// The watchdog under a compiling Lua: budget counters in every text the state compiles, loadstring
// texts kept out of the compiler, the closed LuaJIT libraries, and errors crossing C++ frames.
// Every case runs on both Lua builds unless marked.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/lua/State.h"
#include "engine/lua/Support.h"
#include "engine/lua/fixture.h"

using engine::lua::Limits;
using engine::lua::State;
using luatest::eval;

namespace {

int lines(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }
int counters(const std::string& s) {
    int n = 0;
    for (std::size_t at = 0; (at = s.find("__budget_tick(", at)) != std::string::npos; ++at) ++n;
    return n;
}

}  // namespace

TEST(BudgetCounters, GoAtFunctionEntriesLoopTopsAndJumpsOnly) {
    struct Case {
        const char* code;
        int counters;
    } cases[] = {
        {"x = 1", 0},
        {"while true do end", 1},
        {"for i = 1, 10 do\nfor k, v in pairs(t) do end\nend", 2},
        {"repeat x = x + 1 until x > 3", 1},
        {"local function f(a, ...) return a end\nt.m = function() end\nfunction t.a.b:c(x) end", 3},
        {"::top:: x = x + 1 if x < 3 then goto top end", 1},
        // Texts, comments and long brackets hold no code.
        {"s = 'while true do end' .. \"function() \\\" do\" .. [[do]] .. [==[ ]] repeat ]==]", 0},
        {"-- do repeat function()\n--[[ do\nfunction() ]] x = 1 --[=[ do ]=]", 0},
        {"x = 1e-5 + 0x1p+4 do end", 1},
        {"s = '__budget_n' -- __budget_tick", 0},
    };
    for (const Case& c : cases) {
        std::string refused;
        std::optional<std::string> out = engine::lua::withBudgetCounters(c.code, refused);
        ASSERT_TRUE(out) << c.code << ": " << refused;
        EXPECT_EQ(counters(*out), c.counters) << c.code << "\n" << *out;
        // One line more: the end of the function around the text.
        EXPECT_EQ(lines(*out), lines(c.code) + 1) << "lines move: " << c.code;
    }
    // A text that names the counter's locals could reset its own counter.
    for (const char* code : {"__budget_n = 1e300 while true do end", "local __budget_tick = function() return 1e300 end",
                             "x = 1\nt.__budget_n = 2"}) {
        std::string refused;
        EXPECT_FALSE(engine::lua::withBudgetCounters(code, refused)) << code;
        EXPECT_NE(refused.find("is reserved"), std::string::npos) << refused;
    }
    std::string refused;
    engine::lua::withBudgetCounters("x = 1\nt.__budget_n = 2", refused);
    EXPECT_EQ(refused, "line 2: the name '__budget_n' is reserved");
}

// The counters cut a text where Lua does: every row compiles alone, compiles counted, and the
// loop in it is stopped by the budget. Rows marked jitOnly compile alone on LuaJIT only.
TEST(BudgetCounters, FollowLuasTokensSoEveryLoopIsCounted) {
    struct Row {
        const char* name;
        std::string code;
        bool jitOnly = false;
    } rows[] = {
        {"comment ended by CR", "-- a comment\rwhile true do end"},
        {"comment ended by CR LF", "-- a comment\r\nwhile true do end"},
        {"comment ended by LF CR", "-- a comment\n\rwhile true do end"},
        {"CR lines", "x = 1\rlocal function f() end\rwhile true do f() end"},
        {"not a long comment, then CR", "--[=\rwhile true do end"},
        {"not a long comment, then CR LF", "--[==x\r\nwhile true do end"},
        {"escaped CR LF in a string", "s = 'a\\\r\nb' while true do end"},
        {"escaped LF CR in a string", "s = \"a\\\n\rb\" while true do end"},
        {"escaped quote and backslash", "s = 'it\\'s \\\\' t = \"\\\"\" while true do end"},
        {"long string level 0", "s = [[ ]=] ]==] ]] while true do end"},
        {"long string level 1", "s = [=[ ]] ]==] ]=] while true do end"},
        {"long string level 3", "s = [===[ ]] ]=] ]==] \r ]===] while true do end"},
        {"long comment level 0", "--[[ ]=] \r ]] while true do end"},
        {"long comment level 2", "--[==[ ]] ]=] \r\n ]==] while true do end"},
        {"closing run after a longer one", "s = [=[ ]==]=] while true do end"},
        {"hex number then plus", "local function f() return 1 end x = 0x1e+f() while true do end"},
        {"exponent signs", "x = 1e-5 + 2E+3 + .5e-1 while true do end"},
        {"hexadecimal exponent sign", "x = 0x1p+4 + 0x1P-2 while true do end", true},
        {"concatenated numbers", "x = 1 ..2 while true do end"},
        {"goto as a name", "local goto = 1 local t = {goto = 2} t.goto = goto\nwhile true do goto = goto + 1 end"},
        {"goto as a field then a statement", "local t = {} x = t.goto\nwhile true do end"},
        {"high-byte name", "local \xc3\xa9" "do = 1 while true do \xc3\xa9" "do = \xc3\xa9" "do + 1 end", true},
        {"high-byte name ending in a keyword", "local x\xc3\xa9" "function = 1 repeat until x\xc3\xa9" "function > 2", true},
        {"repeat", "local i = 0 repeat i = i + 1 until false"},
        {"for", "for i = 1, 1e300 do end"},
        {"recursion", "local function f(n) return f(n + 1) end f(1)"},
        {"first line skipped", "#!/usr/bin/env lua while true do end\nwhile true do end", true},
        {"goto loop", "local x = 0 ::again:: x = x + 1 goto again", true},
        {"goto right after its label", "local goto = 1 t = {} t.goto = goto\n::again:: goto again", true},
        {"goto loop after CR", "local x = 0 ::again:: x = x + 1 --\rgoto again", true},
    };
    Limits lim;
    lim.callTime = std::chrono::milliseconds(50);
    State s(lim);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        bool alone = luaL_loadbuffer(s.L(), r.code.data(), r.code.size(), "=alone") == 0;
        lua_settop(s.L(), 0);
        if (r.jitOnly && !LURVANDO_LUAJIT) {
            EXPECT_FALSE(alone);
            continue;
        }
        ASSERT_TRUE(alone) << "the row must compile alone";
        std::string refused;
        std::optional<std::string> counted = engine::lua::withBudgetCounters(r.code, refused);
        ASSERT_TRUE(counted) << refused;
        EXPECT_EQ(lines(*counted), lines(r.code) + 1);
        // Every row holds a loop: without a counter it would never end on LuaJIT.
        ASSERT_GT(counters(*counted), 0) << *counted;
        EXPECT_EQ(luaL_loadbuffer(s.L(), counted->data(), counted->size(), "=counted"), 0) << lua_tostring(s.L(), -1);
        lua_settop(s.L(), 0);
        auto t0 = std::chrono::steady_clock::now();
        auto result = s.run(r.code);
        EXPECT_TRUE(result.stopped) << result.message;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    }
}

// Names of the counter hidden from a cruder cut of the text are found and refused, with the line
// Lua would give.
TEST(BudgetCounters, RefuseTheCountersNamesWhereverLuaSeesThem) {
    struct Row {
        const char* code;
        int line;
    } rows[] = {
        {"-- a comment\r__budget_n = -1e300 while true do end", 2},
        {"-- a\r\n__budget_n = 0", 2},
        {"x = 1\n\r\n\r__budget_tick = nil", 3},
        {"x = 0x1e+__budget_n", 1},
        {"s = [==[ ]] ]==] __budget_n = 1", 1},
        {"--[=[ ]] ]=] local __budget_x", 1},
        {"s = 'a\\'' __budget_n = 1", 1},
        {"s = 'a\\\r\n' __budget_n = 1", 2},
    };
    for (const Row& r : rows) {
        std::string refused;
        EXPECT_FALSE(engine::lua::withBudgetCounters(r.code, refused)) << r.code;
        EXPECT_EQ(refused.rfind("line " + std::to_string(r.line) + ": the name '__budget_", 0), 0u) << r.code << ": " << refused;
    }
}

TEST(BudgetCounters, KeepTheMeaningAndTheLinesOfTheText) {
    State s;
    // Error lines are those of the text as written.
    auto r = s.run("local t = {}\nfor i = 1, 3 do\nt[i] = i * i\nend\nlocal function f(a)\nreturn a.x\nend\nf(nil)");
    EXPECT_EQ(r.message, "game:6: attempt to index local 'a' (a nil value)");
    ASSERT_TRUE(s.run("total = 0 for i = 1, 10 do local j = 0 repeat j = j + 1 until j >= i total = total + j end\n"
                      "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
                      "total = total + fib(15)").ok());
    EXPECT_EQ(eval(s, "total"), "665");
}

TEST(Limits, TheWatchdogStopsCompiledLoopsAndLoadedTexts) {
    // Wall time is the budget that counts in a game; a compiled loop never calls the count hook.
    Limits lim;
    lim.callTime = std::chrono::milliseconds(50);
    State s(lim);
    const char* cases[] = {
        "local x = 0 while true do x = x + 1 end",
        "local t = {1, 2, 3} local n = 0 for i = 1, 1e300 do n = n + t[i % 3 + 1] end",
        "local function f(n) return f(n + 1) end f(1)",
        "local function f(n) if n > 1e300 then return end return f(n + 1) + 1 end while true do pcall(f, 1) end",
        "loadstring('local x = 0 while true do x = x + 1 end')()",
        "local f = loadstring('return function(n) return n + 1 end')() local x = 0 while true do x = f(x) end",
        "local g = loadstring('return function() local i = 0 while true do i = i + 1 end end')() while true do pcall(g) end",
        "local co = coroutine.wrap(function() local x = 0 while true do x = x + 1 end end) co()",
        "local co = coroutine.wrap(loadstring('local x = 0 while true do x = x + 1 end')) while true do pcall(co) end",
        "while true do xpcall(function() local i = 0 repeat i = i + 1 until false end, function(e) return e end) end",
        // Texts that would close the function they are compiled in are refused, as PUC Lua refuses them.
        "local f = loadstring('end and function() local x = 0 while true do x = x + 1 end') if f then f() end "
        "while true do end",
        "local f = loadstring('end, function() while true do end') if f then f() end while true do end",
    };
    for (const char* code : cases) {
        auto t0 = std::chrono::steady_clock::now();
        auto r = s.run(code);
        auto spent = std::chrono::steady_clock::now() - t0;
        EXPECT_TRUE(r.stopped) << code << ": " << r.message;
        EXPECT_EQ(r.message, "script stopped: it ran longer than 50 ms") << code;
        EXPECT_LT(spent, std::chrono::seconds(2)) << code;
        EXPECT_TRUE(s.run("after = 1").ok()) << "the state stays usable after: " << code;
    }
#if LURVANDO_LUAJIT
    auto r = s.run("local x = 0 ::again:: x = x + 1 goto again");
    EXPECT_TRUE(r.stopped) << r.message;
#endif
}

// A pass spends the work of its body: a loop over a long straight-line body is stopped after a few
// passes (counting passes alone, it took a hundred thousand, hours of work, before its first stop).
TEST(Limits, ALongBodySpendsInProportionToItsLength) {
    Limits lim;
    lim.callInstructions = 100'000;
    State s(lim);
    std::string body;
    for (int i = 0; i < 5000; ++i) body += "x = x + 1 ";
    ASSERT_TRUE(s.run("x = 0 passes = 0").ok());
    for (const std::string& code : {"while true do passes = passes + 1 " + body + "end",
                                    "repeat passes = passes + 1 " + body + "until false",
                                    "local function f() passes = passes + 1 " + body + "end while true do f() end"}) {
        ASSERT_TRUE(s.run("passes = 0").ok());
        auto r = s.run(code);
        EXPECT_TRUE(r.stopped) << r.message;
        EXPECT_LT(std::stoi(eval(s, "passes")), 100) << code.substr(0, 40);
    }
}

#if LURVANDO_LUAJIT
TEST(Limits, TheCompilerIsOnAndOnlyCountedTextsAreWatched) {
    // A loop compiled without budget counters (luaL_loadbuffer, not loadText) is not watched on
    // LuaJIT: it runs to its end past an instruction budget. This is why every text goes through
    // loadText.
    Limits lim;
    lim.callInstructions = 2'000'000;
    State s(lim);
    const std::string raw = "local x = 0 for i = 1, 1e7 do x = x + i % 7 end return x";
    double result = 0;
    auto r = s.call(
        [&](lua_State* L) {
            if (luaL_loadbuffer(L, raw.data(), raw.size(), "=raw") != 0) lua_error(L);
            return 0;
        },
        1, [&](lua_State* L) { result = lua_tonumber(L, -1); });
    EXPECT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(result, 29999997);
    // The same loop through run() stops, and so does the same text given to loadstring.
    EXPECT_TRUE(s.run("local x = 0 for i = 1, 1e7 do x = x + i % 7 end").stopped);
    EXPECT_EQ(eval(s, "pcall(loadstring('local x = 0 for i = 1, 1e7 do x = x + i % 7 end'))"),
              "error: script stopped: it ran longer than 2000000 instructions");
}

TEST(BudgetCounters, KeepGotoAndTrailingLabels) {
    State s;
    // The usual "continue": a jump past a local to a label at the end of its block.
    ASSERT_TRUE(s.run("n = 0 for i = 1, 10 do if i % 2 == 0 then goto continue end local x = i n = n + x "
                      "::continue:: end").ok());
    EXPECT_EQ(eval(s, "n"), "25");
    EXPECT_EQ(eval(s, "loadstring('local k = 0 ::again:: k = k + 1 if k < 5 then goto again end return k')()"), "5");
}
#endif

TEST(Sandbox, TheCompilerLibrariesAndBytecodeStayClosed) {
    State s;
    for (const char* name : {"jit", "ffi", "bit", "string.dump", "require", "package", "load", "debug"})
        EXPECT_EQ(eval(s, "type(" + std::string(name) + ")"), "nil") << name;
    // Texts that name the counter's locals are refused on both builds alike.
    EXPECT_EQ(eval(s, "select(2, loadstring('__budget_n = 0'))"), "line 1: the name '__budget_n' is reserved");
    EXPECT_EQ(eval(s, "loadstring('end, function() while true do end') == nil"), "true");
    EXPECT_EQ(eval(s, "loadstring('end and function() while true do end') == nil"), "true");
    // LuaJIT's own bytecode header is refused like PUC Lua's.
    EXPECT_EQ(eval(s, "loadstring('\\27LJ\\2')"), "nil, loadstring: binary chunks are not accepted");
    EXPECT_EQ(s.run("\x1bLJ\x02").message, "binary chunks are not accepted");
}

TEST(Binding, ErrorsCrossCppFramesBothWays) {
    State s;
    static int alive = 0;
    struct Guard {
        Guard() { ++alive; }
        ~Guard() { --alive; }
    };
    ASSERT_TRUE(s.protect([&](lua_State* L) {
        // A C++ exception becomes a Lua error with the calling line.
        engine::lua::pushFunction(L, [](lua_State*) -> int { throw std::runtime_error("bad thing"); });
        lua_setglobal(L, "throwsCpp");
        // A Lua error raised under C++ frames unwinds them (their destructors run).
        engine::lua::pushFunction(L, [](lua_State* L) -> int {
            Guard g;
            std::string big(100, 'x');
            return luaL_error(L, "lua error %d", 7);
        });
        lua_setglobal(L, "throwsLua");
        // A Lua error from a nested call into Lua passes through the C++ frames around it.
        engine::lua::pushFunction(L, [](lua_State* L) -> int {
            Guard g;
            lua_pushvalue(L, 1);
            lua_call(L, 0, 0);
            return 0;
        });
        lua_setglobal(L, "callsBack");
    }).ok());
    EXPECT_EQ(eval(s, "pcall(function() throwsCpp() end)"), "false, test:1: bad thing");
    EXPECT_EQ(eval(s, "pcall(function() throwsLua() end)"), "false, test:1: lua error 7");
    EXPECT_EQ(eval(s, "pcall(callsBack, function() error('inner', 0) end)"), "false, inner");
    EXPECT_EQ(eval(s, "pcall(callsBack, function() throwsCpp() end)"), "false, test:1: bad thing");
    EXPECT_EQ(alive, 0);
    // The error reaches C++ as a failed call, and a stop passes through the same frames.
    auto r = s.run("callsBack(function() error('out', 0) end)");
    EXPECT_EQ(r.message, "out");
    Limits lim;
    lim.callInstructions = 100'000;
    s.setLimits(lim);
    r = s.run("while true do pcall(callsBack, function() while true do end end) end");
    EXPECT_TRUE(r.stopped) << r.message;
    EXPECT_EQ(alive, 0);
}
