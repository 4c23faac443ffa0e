/*
 * Exercises the embedded Lua state through its public interface: what a script can reach, how its
 * errors come back, and how a runaway script is ended. Tests build a State, with Limits where a
 * budget matters, then either run a chunk and inspect the result's ok, stopped, message and
 * traceback, or use eval, which gives an expression's values as text joined by ", " and gives the
 * error text when the expression fails. Globals persist between calls on one State, so a later
 * eval can look at what an earlier run left behind. Several tests deliberately keep using a State
 * after a failure or a stop, because it has to stay usable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/lua/State.h"
#include "engine/lua/fixture.h"

using engine::lua::Limits;
using engine::lua::State;
using luatest::eval;

namespace {

// Bytecode of a small chunk, made in a plain Lua state (the sandbox has no string.dump).
std::string bytecode() {
    // No libraries are opened: the chunk is compiled and left on top of the stack for lua_dump,
    // and it is never called here. The global `leaked` can therefore appear in a sandbox only if
    // the sandbox ran the bytecode.
    lua_State* L = luaL_newstate();
    luaL_loadstring(L, "leaked = true return 42");
    std::string out;
    // Lua may hand over the dump in several pieces, so the writer appends; returning 0 tells
    // lua_dump to go on.
    lua_dump(L, [](lua_State*, const void* p, std::size_t n, void* ud) {
        static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
        return 0;
    }, &out);
    lua_close(L);
    return out;
}

// Passes the length explicitly because bytecode contains zero bytes, which would cut a C string
// short.
void setGlobalString(State& s, const char* name, const std::string& value) {
    s.protect([&](lua_State* L) {
        lua_pushlstring(L, value.data(), value.size());
        lua_setglobal(L, name);
    });
}

}  // namespace

TEST(Sandbox, DangerousGlobalsAreAbsentAndTheUsefulOnesPresent) {
    State s;
    // For the dotted names the enclosing table must still exist: if `os` itself were nil, indexing
    // it would raise an error and the answer would not be "nil".
    for (const char* name : {"io", "os.execute", "os.exit", "os.remove", "os.rename", "os.getenv", "os.tmpname",
                             "os.setlocale", "require", "package", "debug", "dofile", "loadfile", "load", "getfenv",
                             "setfenv", "newproxy", "module", "string.dump", "gcinfo"})
        EXPECT_EQ(eval(s, "type(" + std::string(name) + ")"), "nil") << name;
    for (const char* name : {"os.time", "os.date", "os.clock", "os.difftime", "math.pow", "math.log10", "math.fmod",
                             "math.round", "math.mod", "string.gfind", "loadstring", "pcall", "xpcall", "coroutine.resume", "string.format",
                             "table.concat", "utf8.len", "utf8.gsub", "json.encode", "json.decode", "print"})
        EXPECT_EQ(eval(s, "type(" + std::string(name) + ")"), "function") << name;
    // The calendar works without the rest of os.
    EXPECT_EQ(eval(s, "#os.date('%Y')"), "4");
    EXPECT_EQ(eval(s, "os.difftime(10, 4)"), "6");
}

TEST(Sandbox, BytecodeIsRefusedEverywhere) {
    State s;
    setGlobalString(s, "chunk", bytecode());
    // Byte 27 (ESC) opens Lua's binary signature. Without this check an empty or failed dump would
    // make the refusals below prove nothing.
    ASSERT_EQ(eval(s, "chunk:byte(1)"), "27");
    EXPECT_EQ(eval(s, "loadstring(chunk)"), "nil, loadstring: binary chunks are not accepted");
    // The C++ escape leaves `\27` for Lua to decode, so this is a bare signature with no valid
    // body: the refusal has to come from the opening bytes, not from a failed load.
    EXPECT_EQ(eval(s, "loadstring('\\27Lua')"), "nil, loadstring: binary chunks are not accepted");
    auto r = s.run(bytecode());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.message, "binary chunks are not accepted");
    // Checked after both routes, loadstring and State::run, so it shows that neither executed the
    // chunk before refusing it.
    EXPECT_EQ(eval(s, "leaked"), "nil");
}

TEST(Sandbox, LoadstringRunsInTheGameEnvironment) {
    State s;
    // `y` is assigned after the text is compiled, yet f sees 5, because globals are looked up when
    // f runs. `hidden` is a local of the chunk, so inside the text the name means a global that
    // does not exist.
    ASSERT_TRUE(s.run("x = 1 local hidden = 3 f = loadstring('x = x + 1 return y, hidden') y = 5").ok());
    EXPECT_EQ(eval(s, "f()"), "5, nil");  // globals yes, the caller's locals no
    // f's assignment must land in the same globals the game uses: 1 + 1 = 2.
    EXPECT_EQ(eval(s, "x"), "2");
    // A text that does not compile: nil and the message, nothing raised.
    EXPECT_EQ(eval(s, "select('#', loadstring('x ='))"), "2");
    EXPECT_NE(eval(s, "select(2, loadstring('x ='))").find("unexpected symbol"), std::string::npos);
}

TEST(Sandbox, ErrorsComeBackWithTheLineAndATraceback) {
    State s;
    auto r = s.run("\nlocal function inner() error('boom') end\nlocal function outer() inner() end\nouter()");
    EXPECT_FALSE(r.ok());
    // `stopped` is kept for calls ended by a limit; an ordinary error fails without setting it.
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.message, "game:2: boom");
    EXPECT_NE(r.traceback.find("in function 'inner'"), std::string::npos) << r.traceback;
    EXPECT_NE(r.traceback.find("in function 'outer'"), std::string::npos) << r.traceback;
    // Compile errors name the line too; non-text error values are described.
    EXPECT_EQ(s.run("\n\nx = = 1").message, "game:3: unexpected symbol near '='");
    EXPECT_EQ(s.run("error({})").message, "(error object is a table value)");
    // The state is still fine.
    EXPECT_TRUE(s.run("ok = 1").ok());
}

// What Lua 5.1 games use gives the same on both builds: each row is Lua 5.1's own result.
TEST(Sandbox, Lua51AsGamesExpectItOnBothBuilds) {
    State s;
    // The %q rows pin the zero byte as the three-digit escape \000. With a shorter \0, the string
    // 'a\0' followed by '1' would be written as a\01 and read back as a different character. The
    // math.mod rows give the result the sign of the dividend: -7 mod 3 is -1, where the % operator
    // gives 2.
    const std::pair<const char*, const char*> cases[] = {
        {"math.mod(7, 3), math.mod(-7, 3), math.mod(5.5, 2)", "1, -1, 1.5"},
        {"(function() local t = {} for w in string.gfind('one two', '%a+') do t[#t + 1] = w end "
         "return table.concat(t, ',') end)()", "one,two"},
        {"string.format('%q', '\\0')", "\"\\000\""},
        {"string.format('%q', 'a\\0' .. '1')", "\"a\\0001\""},
        {"string.format('%q', 'x\\r\\n\"\\\\')", "\"x\\r\\\n\\\"\\\\\""},
        {"string.format('%q', 12)", "\"12\""},
        {"string.format('%5.1f|%q|%%|%d|%s', 1.5, 'a\\0', 3, 'z')", "  1.5|\"a\\000\"|%|3|z"},
        {"string.format('%%q|%q', 'b')", "%q|\"b\""},
        {"select(2, pcall(string.format, '%q'))", "bad argument #2 to '?' (no value)"},
        // The implicit `arg` of a vararg function whose body does not use `...`.
        {"(function(...) return arg.n, arg[1], arg[3] end)('a', nil, 'c')", "3, a, c"},
        {"(function(a, ...) return arg.n, a, #arg end)(1)", "0, 1, 0"},
        {"(function(...) return (function() return arg[2] end)() end)('x', 'y')", "y"},
        {"(function(...) return (function(...) return arg[1] end)('inner') end)('outer')", "inner"},
        {"(function() local t = {} function t:m(...) return self == t, arg.n end return t:m(1, 2) end)()", "true, 2"},
        {"(function(...) return select('#', ...), arg end)(1, 2)", "2, nil"},
        {"(function() local t = {arg = 5} return t.arg end)()", "5"},
        {"(loadstring('return function(...) return arg[1] end'))()(7)", "7"},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(eval(s, in), out) << in;
}

// The traceback of an error keeps the innermost twelve levels and the outermost four, whatever
// the depth: it once grew by a "..." line per level it left out (gigabytes for a tail-call loop).
TEST(Sandbox, TracebacksStayShortAtAnyDepth) {
    State s;
    // The first function adds 1 after the call returns, so it holds 3000 real frames. The second
    // is a tail call, which reuses its frame and can go 200000 deep without filling the stack.
    const char* cases[] = {
        "local function f(n) if n == 0 then error('deep') end return 1 + f(n - 1) end f(3000)",
        "local function f(n) if n == 0 then error('deep') end return f(n - 1) end f(200000)",
    };
    for (const char* code : cases) {
        auto r = s.run(code);
        ASSERT_FALSE(r.ok()) << code;
        EXPECT_NE(r.message.find("deep"), std::string::npos) << r.message;
        EXPECT_LT(r.traceback.size(), 3000u) << code;
        std::size_t dots = 0;
        // Restarting one character past each match counts every left-out marker, so a marker
        // repeated per level would be noticed.
        for (std::size_t at = r.traceback.find("\n\t..."); at != std::string::npos; at = r.traceback.find("\n\t...", at + 1))
            ++dots;
        EXPECT_LE(dots, 1u) << code << r.traceback;
        // Twelve levels, the "...", four levels, and the heading.
        EXPECT_LE(std::count(r.traceback.begin(), r.traceback.end(), '\n'), 17) << r.traceback;
        // `error` is the innermost level, so it must survive the shortening.
        EXPECT_NE(r.traceback.find("in function 'error'"), std::string::npos) << r.traceback;
    }
    // With few levels nothing is left out, so no marker may appear.
    auto shallow = s.run("local function inner() error('x') end local function outer() inner() end outer()");
    EXPECT_EQ(shallow.traceback.find("..."), std::string::npos) << shallow.traceback;
}

TEST(Sandbox, MathRoundGoesHalvesUpwards) {
    State s;
    // Halves go towards positive infinity: 2.5 gives 3 but -2.5 gives -2. The value
    // 0.49999999999999994 is the largest double below one half; adding 0.5 to it rounds to exactly
    // 1, so a plain floor(x + 0.5) would wrongly answer 1. For -0.5 the text must be "0", not
    // "-0".
    const std::pair<const char*, const char*> cases[] = {
        {"2.5", "3"},   {"-2.5", "-2"}, {"1.5", "2"},     {"-1.5", "-1"},  {"0.49999999999999994", "0"},
        {"-0.5", "0"},  {"2.4", "2"},   {"-2.6", "-3"},   {"1e300", "1e+300"}, {"7", "7"}};
    for (auto& [in, out] : cases) EXPECT_EQ(eval(s, std::string("math.round(") + in + ")"), out) << in;
    EXPECT_EQ(eval(s, "math.pow(2, 10), math.log10(1000), math.fmod(-7, 3)"), "1024, 3, -1");
    EXPECT_NE(eval(s, "math.round('x')").find("number expected"), std::string::npos);
}

TEST(Sandbox, RandomIsTheStatesOwn) {
    State a, b;
    // Seeding with 7, drawing once and seeding again puts C's generator just before `first`. Any
    // use of it by the two states would make the next draw differ.
    std::srand(7);
    int first = std::rand();
    std::srand(7);
    std::string seq = "(function() math.randomseed(42) local t = {} for i = 1, 20 do t[i] = math.random(1, 6) end "
                      "return table.concat(t, ',') end)()";
    std::string sa = eval(a, seq), sb = eval(b, seq);
    EXPECT_EQ(std::rand(), first);  // C's generator was not reseeded or advanced
    EXPECT_EQ(sa, sb);              // a seed gives the same sequence in every state
    // The Lua function returns the first bad value instead of 'ok', so a failure shows which
    // number broke the range. Both bounds are included.
    EXPECT_EQ(eval(a, "(function() for i = 1, 1000 do local v = math.random(3, 5) "
                      "if v < 3 or v > 5 or v % 1 ~= 0 then return v end end return 'ok' end)()"),
              "ok");
    // Without arguments the range is half open: 0 may occur, 1 may not.
    EXPECT_EQ(eval(a, "(function() for i = 1, 1000 do local v = math.random() "
                      "if v < 0 or v >= 1 then return v end end return 'ok' end)()"),
              "ok");
    // One argument m means 1 to m, so 0 asks for the empty range 1 to 0.
    EXPECT_NE(eval(a, "math.random(0)").find("interval is empty"), std::string::npos);
    // Bounds with no int to stand for are refused, never cast; any number seeds.
    for (const char* call : {"math.random(1e300)", "math.random(0/0)", "math.random(-1/0, 1)", "math.random(1, 2^31)",
                             "math.random(-2^31 - 1, 1)"})
        EXPECT_NE(eval(a, call).find("no integer representation"), std::string::npos) << call;
    // The widest range allowed: its span, 2^32 - 1, does not fit a signed 32-bit int, so computing
    // it in that type would overflow. The remainder by 1 shows that the draw is a whole number.
    EXPECT_EQ(eval(a, "math.random(-2^31, 2^31 - 1) % 1"), "0");
    // Seeding twice with the same huge number must replay the same first draw, and NaN must be
    // accepted as a seed without raising.
    EXPECT_EQ(eval(a, "(function() math.randomseed(1e300) local x = math.random() math.randomseed(1e300) "
                      "return x == math.random(), pcall(math.randomseed, 0/0) end)()"),
              "true, true");
}

TEST(Sandbox, PrintWritesOneLineToTheLog) {
    std::vector<std::string> lines;
    engine::log::setSink([&](engine::log::Level, const std::string& m) { lines.push_back(m); });
    State s;
    EXPECT_TRUE(s.run("print('a', 1, nil, true)").ok());
    // The sink captures the local `lines` by reference, so it is removed before the ASSERT below,
    // which can leave the test early.
    engine::log::setSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "a\t1\tnil\ttrue");
}

// ---- Watchdog and memory cap ----

TEST(Limits, TheWatchdogStopsRunawayCodeThatTriesToCatchIt) {
    Limits lim;
    lim.callInstructions = 2'000'000;
    State s(lim);
    // Each row tries to outlive the stop by catching it and carrying on, through pcall, xpcall, a
    // coroutine or a message handler. The stop has to get past all of them and end the whole call.
    const char* cases[] = {
        "while true do end",
        "while true do pcall(function() while true do end end) end",
        "while true do xpcall(function() while true do end end, function(e) return e end) end",
        "local co = coroutine.create(function() while true do end end) while true do coroutine.resume(co) end",
        "local f = coroutine.wrap(function() while true do end end) while true do pcall(f) end",
        "while true do pcall(error, 'x') end",
        // A message handler runs from inside the watchdog's hook, where Lua switches the hook off.
        "xpcall(function() while true do end end, function() while true do end end)",
        "xpcall(function() error('x') end, function() while true do end end)",
        "coroutine.wrap(function() xpcall(function() while true do end end, function() while true do end end) end)()",
        "coroutine.resume(coroutine.create(function() xpcall(function() error('x') end, function() while true do end end) end))",
        "xpcall(function() while true do end end, function(e) xpcall(function() while true do end end, "
        "function() while true do end end) return e end)",
    };
    for (const char* code : cases) {
        auto r = s.run(code);
        EXPECT_FALSE(r.ok()) << code;
        EXPECT_TRUE(r.stopped) << code;
        EXPECT_EQ(r.message, "script stopped: it ran longer than 2000000 instructions") << code;
        // The same State serves all the rows, so a budget left exhausted or a hook left off by one
        // would show up here or in the next row.
        EXPECT_TRUE(s.run("after = 1").ok()) << "the state stays usable after: " << code;
    }
}

TEST(Limits, AMessageHandlerStillHandlesOrdinaryErrors) {
    State s;
    // Level 0 keeps the position out of the message, so the handler receives just 'x'.
    EXPECT_EQ(eval(s, "xpcall(function() error('x', 0) end, function(e) return 'handled ' .. e end)"), "false, handled x");
    // Without an error the handler is not called and the function's results follow `true`.
    EXPECT_EQ(eval(s, "xpcall(function() return 1, 2 end, print)"), "true, 1, 2");
    // A handler that fails itself gives Lua's own answer, as before.
    EXPECT_EQ(eval(s, "xpcall(function() error('x') end, function() error('y') end)"), "false, error in error handling");
}

// The library's loops in C spend the budget of the call as Lua code does: with a small budget
// each of these is stopped, where before it ran to its end however long that took.
TEST(Limits, LibraryWorkInCTicksTheWatchdog) {
    Limits roomy;
    roomy.callInstructions = 2'000'000'000;
    State s(roomy);
    // The inputs are built under the roomy budget so that only the operations tested later are
    // short of it. `needle` is 32768 a's and a 'b' that `big` lacks, so a naive search would
    // compare about 2^15 characters at each of some 2^21 positions. `nums` holds 4 * 65536 + 1 =
    // 262145 numbers.
    ASSERT_TRUE(s.run(R"(
        big = string.rep('a', 2^21)
        needle = string.rep('a', 2^15) .. 'b'
        wide = string.rep('я', 2^19)
        wideNeedle = string.rep('я', 2^12) .. 'b'
        nums = json.decode('[' .. string.rep('5,3,8,1,', 2^16) .. '0]')
        text = json.encode(nums)
        long = {} for i = 1, 2^20 do long[i] = i end
    )").ok());
    Limits small;
    small.callInstructions = 30'000;
    // Replaces the limits on the live state; the globals built above stay.
    s.setLimits(small);
    for (const char* code : {"string.find(big, needle, 1, true)", "string.find(big, needle)",
                             "utf8.find(wide, wideNeedle, 1, true)", "table.sort(nums)",
                             "table.sort(nums, function(a, b) return a > b end)", "json.encode(nums)",
                             "json.decode(text)", "for i = 1, 100 do table.insert(long, 1, i) end",
                             "for i = 1, 100 do table.remove(long, 1) end"}) {
        auto r = s.run(code);
        EXPECT_TRUE(r.stopped) << code << ": " << r.message;
    }
    // With room to finish they give the right answers, in time linear in the texts.
    s.setLimits(roomy);
    EXPECT_EQ(eval(s, "string.find(big, needle, 1, true)"), "nil");
    // The text is 2097153 long and the needle 32769, so the match starts at 2097153 - 32769 + 1 =
    // 2064385.
    EXPECT_EQ(eval(s, "string.find(big .. 'b', needle, 1, true)"), "2064385, 2097153");
    EXPECT_EQ(eval(s, "string.find('abcabd', 'abd', 1, true)"), "4, 6");
    // The attempt at 1 matches five characters, "aabaa", and fails on the sixth. Its last two are
    // also the needle's first two, so the search must resume at 4; skipping all that was matched
    // would miss the answer.
    EXPECT_EQ(eval(s, "string.find('aabaabaaab', 'aabaaab', 1, true)"), "4, 10");
    // An empty needle matches at the start position with an end one below it.
    EXPECT_EQ(eval(s, "string.find('abc', '', 3, true)"), "3, 2");
    EXPECT_EQ(eval(s, "string.find('', 'a', 1, true)"), "nil");
    // utf8.find counts characters, not bytes: the text has 524289 and the needle 4097, which gives
    // 524289 - 4097 + 1 = 520193.
    EXPECT_EQ(eval(s, "utf8.find(wide .. 'b', wideNeedle, 1, true)"), "520193, 524289");
    EXPECT_EQ(eval(s, "utf8.find('ёжик ёж', 'ёж', 2, true)"), "6, 7");
    // `sorted` rejects a pair only when the later item is strictly less than the earlier, so the
    // many equal numbers pass.
    EXPECT_TRUE(s.run(R"(
        local function sorted(t, less)
            for i = 2, #t do if less(t[i], t[i - 1]) then return false end end
            return true
        end
        table.sort(nums)
        up = sorted(nums, function(a, b) return a < b end)
        table.sort(nums, function(a, b) return a > b end)
        down = sorted(nums, function(a, b) return a > b end)
        words = {'щ', 'а', 'b', 'A'} table.sort(words)
    )").ok());
    // The words come out in byte order: 'A' and 'b' are single bytes below the lead bytes of the
    // Cyrillic letters.
    EXPECT_EQ(eval(s, "up, down, #nums, table.concat(words, ' ')"), "true, true, 262145, A b а щ");
    // The list grows to 0, 1, 2, 3; removing the last gives 3, removing the first gives 0, and 1,
    // 2 remain.
    EXPECT_EQ(eval(s, "(function() local t = {1, 2} table.insert(t, 3) table.insert(t, 1, 0) "
                      "return table.remove(t), table.remove(t, 1), #t, t[1], t[2] end)()"),
              "3, 0, 2, 1, 2");
    // A comparison that always says true is contradictory; the sort must end with an error,
    // neither looping nor running past the table.
    EXPECT_NE(eval(s, "table.sort({5, 1, 4, 2, 3, 9, 8, 7, 6, 10, 12, 11}, function() return true end)")
                  .find("invalid order function for sorting"),
              std::string::npos);
    EXPECT_NE(eval(s, "table.sort({1, {}, 2})").find("attempt to compare"), std::string::npos);
    // Nothing to repeat is no work, however often.
    s.setLimits(small);
    // The count of nearly 2^31 must not be charged to the small budget when the piece is empty.
    // Zero and negative counts give empty strings, hence the bare commas.
    EXPECT_EQ(eval(s, "#string.rep('', 2^31 - 1), ('ab'):rep(3), ('x'):rep(0), ('x'):rep(-5)"), "0, ababab, , ");
}

TEST(Limits, TheWatchdogReachesPatternMatching) {
    Limits lim;
    lim.callInstructions = 5'000'000;
    State s(lim);
    // Backtracking that Lua's own matcher would run for hours, inside one C call.
    auto r = s.run("string.find(string.rep('a', 40), string.rep('a*', 30) .. 'b')");
    // Thirty `a*` items can share out 40 letters in a huge number of ways, and all fail because
    // the text has no 'b'. Only a check inside the matcher can end this.
    EXPECT_TRUE(r.stopped) << r.message;
    r = s.run("utf8.find(string.rep('я', 40), string.rep('я*', 30) .. 'b')");
    EXPECT_TRUE(r.stopped) << r.message;
    // Deep patterns are refused instead of exhausting the C stack.
    EXPECT_NE(eval(s, "string.find(string.rep('a', 300), string.rep('a?', 300))").find("pattern too complex"), std::string::npos);
}

TEST(Limits, TheWatchdogMeasuresWallTimeByDefault) {
    Limits lim;
    // Only the time is set here; with no instruction budget given, the message speaks of
    // milliseconds.
    lim.callTime = std::chrono::milliseconds(100);
    State s(lim);
    auto t0 = std::chrono::steady_clock::now();
    auto r = s.run("while true do end");
    auto spent = std::chrono::steady_clock::now() - t0;
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.message, "script stopped: it ran longer than 100 ms");
    // Stopping early would be as wrong as not stopping, so the time is bounded on both sides.
    EXPECT_GE(spent, std::chrono::milliseconds(100));
    EXPECT_LT(spent, std::chrono::seconds(5));
}

TEST(Limits, TheMemoryCapEndsTheCallNotTheProcess) {
    Limits lim;
    lim.memoryBytes = std::size_t(32) << 20;
    lim.callTime = std::chrono::seconds(60);  // the cap, not the clock, must end these
    State s(lim);
    // The cap is reached in different ways: many small strings, one huge request, growth inside a
    // pcall, and a large concatenation on top of a table that is already big.
    const char* cases[] = {
        "local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 64) .. i end",
        "local s = string.rep('x', 1e9)",
        "local t = {} pcall(function() while true do t[#t + 1] = {} end end) survived = true",
        "local parts = {} for i = 1, 1e7 do parts[i] = tostring(i) end local s = table.concat(parts) .. table.concat(parts)",
    };
    for (const char* code : cases) {
        auto r = s.run(code);
        EXPECT_FALSE(r.ok()) << code;
        EXPECT_TRUE(r.stopped) << code;
        EXPECT_EQ(r.message, "script stopped: memory limit of 32 MB reached") << code;
        EXPECT_LE(s.memoryUsed(), lim.memoryBytes);
        // Had pcall caught the memory stop, the script would have gone on to set `survived`.
        EXPECT_EQ(eval(s, "survived"), "nil");
        // The stopped script's data may still await collection, so the collector runs before new
        // tables are made.
        EXPECT_TRUE(s.run("collectgarbage() after = {1, 2, 3}").ok()) << "usable again after: " << code;
    }
}
