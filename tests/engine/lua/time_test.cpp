// Timers and transitions from Lua on the stepped clock: 60 frames per second, so 500 ms is frame 30.

#include <gtest/gtest.h>

#include <string>

#include "engine/lua/fixture.h"

using namespace engine;
using luatest::Game;

namespace {

class Clock : public Game {
protected:
    void SetUp() override {
        Game::SetUp();
        addFrameNow();
    }
    void addFrameNow() {
        game->setFunction("frameNow", [this](lua_State* L) {
            lua_pushnumber(L, double(h.engine().frame()));
            return 1;
        });
    }
    // A fresh game, under a budget of a million instructions, whose error sink halts it.
    void restartHaltingAtAnError() {
        engine::lua::Limits lim;
        lim.callInstructions = 1'000'000;
        game.reset();
        errors.clear();
        engine::lua::GameHostConfig c;
        c.limits = lim;
        c.errorSink = [this](const std::string& m) {
            errors.push_back(m);
            game->halt();
        };
        game = std::make_unique<engine::lua::GameHost>(h.engine(), c);
    }
};

}  // namespace

TEST_F(Clock, TimersFireOnExactFrames) {
    run(R"(
        fired = {}
        local function recorder(name)
            fired[name] = {}
            return function(e) table.insert(fired[name], frameNow() .. '#' .. e.count) end
        end
        timer.start(500, recorder('once'))
        timer.start(100, recorder('three'), 3)
        timer.start(0, recorder('perFrame'), 3)
        timer.start(10, recorder('short'), 2)
        local n = 0
        timer.start(0, function(e)
            n = n + 1
            if e.count == 5 then endedAt = frameNow() timer.cancel(e.timer) end
        end, 0)
        timer.start(250, recorder('endless'), -1)
    )");
    h.step(40);
    EXPECT_EQ(eval("table.concat(fired.once, ' ')"), "30#1");
    EXPECT_EQ(eval("table.concat(fired.three, ' ')"), "6#1 12#2 18#3");
    EXPECT_EQ(eval("table.concat(fired.perFrame, ' ')"), "1#1 2#2 3#3");
    EXPECT_EQ(eval("table.concat(fired.short, ' ')"), "1#1 2#2");
    EXPECT_EQ(eval("table.concat(fired.endless, ' ')"), "15#1 30#2");
    EXPECT_EQ(eval("endedAt"), "5");
    EXPECT_EQ(game->timerCount(), 1u);  // only the endless one is left
}

TEST_F(Clock, PauseResumeAndCancelTouchOnlyTheGamesTimers) {
    int system = 0;
    auto systemTimer = h.engine().timers().add(0, [&](const TimerEvent&) { ++system; }, 0);
    run("t = timer.start(100, function() resumedAt = frameNow() end)");
    h.step(3);
    EXPECT_EQ(eval("timer.pause(t), timer.pause(t)"), "true, false");
    h.step(20);
    EXPECT_EQ(eval("timer.resume(t)"), "true");
    h.step(10);
    EXPECT_EQ(eval("resumedAt"), "26");  // 50 ms were left at the pause: 3 frames after the resume
    // The system's timer cannot be reached from the game, not even by its number.
    run("n = 0 timer.start(0, function() n = n + 1 end, 0) timer.start(0, function() n = n + 1 end, 0)");
    EXPECT_EQ(eval("timer.cancel(" + std::to_string(systemTimer) + "), timer.pause(" +
                   std::to_string(systemTimer) + "), timer.cancel(nil), timer.cancel(0.5)"),
              "false, false, false, false");
    EXPECT_NE(failure("timer.cancel('x')").find("timer.cancel: number expected, got string"), std::string::npos);
    h.step(2);
    run("timer.cancelAll()");
    int before = system;
    h.step(5);
    EXPECT_EQ(eval("n"), "4");
    EXPECT_EQ(system, before + 5);
    EXPECT_EQ(game->timerCount(), 0u);
    EXPECT_NE(failure("timer.start('soon', print)").find("timer.start (delay): number expected, got string"),
              std::string::npos);
    EXPECT_NE(failure("timer.start(10)").find("timer.start (function): function expected, got no value"),
              std::string::npos);
}

TEST_F(Clock, TransitionsMoveOnTheFrameClockAndComplete) {
    run(R"(
        r = gfx.rect(0, 0, 10, 10)
        transition.to(r, {time = 500, x = 100, alpha = 0, onComplete = function(o) done = frameNow() same = (o == r) end})
        late = gfx.rect(0, 0, 10, 10)
        transition.to(late, {delay = 200, time = 100, y = 10})
        eased = gfx.rect(0, 0, 10, 10)
        transition.to(eased, {time = 500, x = 100, easing = 'outQuad'})
    )");
    h.step(15);
    EXPECT_EQ(eval("r.x, eased.x, late.y"), "50, 75, 5");  // late started at frame 12
    h.step(14);
    EXPECT_EQ(eval("done, r.x < 100, late.y"), "nil, true, 10");
    h.step(1);
    EXPECT_EQ(eval("done, same, r.x, r.alpha"), "30, true, 100, 0");
    EXPECT_EQ(game->transitionCount(), 0u);
}

TEST_F(Clock, TransitionsCanBeCancelledByIdOrObjectButOnlyTheGames) {
    Display sys = h.stage().newRect({}, 0, 0, 10, 10);
    run("sys = gfx.stage:child(gfx.stage.numChildren)");
    TransitionParams p;
    p.timeMs = 100;
    p.y = 50;
    h.engine().transitions().to(sys.handle(), p);
    run(R"(
        a = gfx.rect(0, 0, 10, 10)
        ta = transition.to(a, {time = 100, x = 100, onComplete = function() aDone = true end})
        transition.to(sys, {time = 100, x = 100})
        gone = gfx.rect(0, 0, 10, 10)
        transition.to(gone, {time = 100, x = 100, onComplete = function() goneDone = true end})
    )");
    h.step(3);
    run("transition.cancel(ta) transition.cancel(sys) gone:remove()");
    h.step(10);
    EXPECT_EQ(eval("a.x, aDone, goneDone"), "50, nil, nil");
    EXPECT_DOUBLE_EQ(sys.x(), 50);  // the game's transition of the system's object stopped...
    EXPECT_DOUBLE_EQ(sys.y(), 50);  // ...the system's own did not
    run("transition.to(a, {time = 100, x = 0}) transition.cancelAll()");
    h.step(10);
    EXPECT_EQ(eval("a.x"), "50");
    const std::pair<const char*, const char*> bad[] = {
        {"transition.to(a, {time = 100, tim = 1})", "transition.to: unknown option 'tim'"},
        {"transition.to(a, {easing = 'bounce'})",
         "easing: unknown choice 'bounce' (valid: linear, inQuad, outQuad, inOutQuad, inSine, outSine, inOutSine)"},
        {"transition.to(nil, {})", "transition.to: display object expected, got nil"},
        {"transition.to(a, {x = 'far'})", "x: number expected, got string"},
        {"transition.to(a, {onComplete = 5})", "onComplete: function expected, got number"},
    };
    for (auto& [code, want] : bad) {
        std::string m = failure(code);
        EXPECT_NE(m.find(want), std::string::npos) << code << "\n  gave: " << m;
    }
    EXPECT_TRUE(errors.empty());
}

// timer.loop: the game's one scheduler. Loops keep the timers' clock and counts, run in start order
// in one call into Lua per frame, and end alone when their pass is stopped.
TEST_F(Clock, LoopsKeepTheTimersClockAndRunInStartOrder) {
    run(R"(
        log = {}
        local function pass(name) return function() log[#log + 1] = name .. frameNow() end end
        timer.loop(0, pass('a'), 3)
        timer.loop(500, pass('h'), 2)       -- every half second, twice
        b = timer.loop(0, function()
            log[#log + 1] = 'b' .. frameNow()
            if frameNow() == 2 then
                timer.loop(0, pass('n'), 1)  -- started in a pass: first pass next frame
                timer.cancel(b)              -- its own id, from inside: no pass after this one
            end
        end, 0)
        timer.loop(0, pass('c'), 0.5)       -- cut to 0: endless, as timer.start counts
        timer.start(0, function() log[#log + 1] = 't' .. frameNow() end, 2)
    )");
    run("b2 = timer.loop(0, function() log[#log + 1] = 'never' end)");
    EXPECT_EQ(eval("timer.pause(b2), timer.resume(b2), timer.cancel(b2), timer.cancel(b2)"), "false, false, true, false");
    h.step(4);
    // Loops run before the game's later timers, each frame in the order they started.
    EXPECT_EQ(eval("table.concat(log, ' ')"), "a1 b1 c1 t1 a2 b2 c2 t2 a3 c3 n3 c4");
    run("log = {}");
    h.step(56);
    // 56 passes of c and the two of h, which started before c.
    EXPECT_EQ(eval("#log, log[25], log[26], log[27], log[57]"), "58, c29, h30, c30, h60");
    EXPECT_EQ(game->loopCount(), 1u);
    run("timer.cancelAll()");
    EXPECT_EQ(game->loopCount(), 0u);
    run("log = {} timer.loop(0, function() log[#log + 1] = frameNow() end, 2)");  // the scheduler comes back
    h.step(3);
    EXPECT_EQ(eval("table.concat(log, ' ')"), "61 62");
    EXPECT_TRUE(errors.empty());
}

// One function runs several loops, each handing it its own argument (nil included; without one it
// gets none), and a loop that has ended lets go of its argument.
TEST_F(Clock, EachLoopHandsItsPassItsOwnArgument) {
    run(R"(
        log = {}
        held = setmetatable({}, {__mode = 'k'})
        local function pass(o) log[#log + 1] = type(o) == 'table' and o.name or tostring(o) end
        local a = {name = 'a'}
        held[a] = true
        timer.loop(0, pass, 2, a)
        timer.loop(0, pass, 1, nil)
        timer.loop(0, pass, 1, 7)
        timer.loop(0, function(...) log[#log + 1] = select('#', ...) end, 1)
    )");
    h.step(3);
    EXPECT_EQ(eval("table.concat(log, ' ')"), "a nil 7 0 a");
    EXPECT_EQ(game->loopCount(), 0u);
    run("collectgarbage() collectgarbage()");
    EXPECT_EQ(eval("next(held) == nil"), "true");
    EXPECT_TRUE(errors.empty());
}

TEST_F(Clock, ThreeHundredLoopsAreOneCallPerFrameAndAllocateNothing) {
    run(R"(
        order, x = {}, 0
        for i = 1, 300 do
            timer.loop(0, function()
                order[i] = frameNow()
                x = x + i
            end, 0)
        end
    )");
    // LuaJIT's compiler allocates while it compiles the passes (and the loop that runs them, whose
    // traces stop at the C function these passes call, over a hundred frames); once it has, a frame
    // allocates nothing.
    const int settle = LURVANDO_LUAJIT ? 200 : 2;
    h.step(settle);
    auto& s = game->state();
    std::uint64_t calls = s.calls(), allocations = s.allocations();
    h.step(100);
    EXPECT_EQ(s.calls() - calls, 100u);
    EXPECT_EQ(s.allocations() - allocations, 0u);
    const int frames = settle + 100;
    EXPECT_EQ(eval("x, order[1], order[300]"), std::to_string(45150 * frames) + ", " + std::to_string(frames) + ", " +
                                                   std::to_string(frames));  // 1 + ... + 300 a frame
    EXPECT_TRUE(errors.empty());
}

TEST_F(Clock, AFailingPassIsReportedAndItsLoopGoesOn) {
    run(R"(
        n, after = 0, 0
        timer.loop(0, function() n = n + 1 if n % 2 == 1 then error('odd pass') end end, 4)
        timer.loop(0, function() after = after + 1 end, 0)
    )");
    h.step(5);
    EXPECT_EQ(eval("n, after"), "4, 5");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("loop: game:3: odd pass\nstack traceback:", 0), 0u) << errors[0];
}

TEST_F(Clock, AStoppedPassEndsItsLoopOnlyAndTheLaterLoopsGoOnNextFrame) {
    engine::lua::Limits lim;
    lim.callInstructions = 1'000'000;
    start(lim);
    run(R"(
        before, after, spins = 0, 0, 0
        timer.loop(0, function() before = before + 1 end, 0)
        timer.loop(0, function()
            spins = spins + 1
            while true do end
        end, 0)
        timer.loop(0, function() after = after + 1 end, 0)
    )");
    // The stop uses up the frame's budget: the loop after it waits for the next frame, then goes on.
    h.step(1);
    EXPECT_EQ(eval("before, spins, after"), "1, 1, 0");
    h.step(2);
    EXPECT_EQ(eval("before, spins, after"), "3, 1, 2");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("loop: script stopped: it ran longer than 1000000 instructions", 0), 0u) << errors[0];
    EXPECT_EQ(game->loopCount(), 2u);
}

TEST_F(Clock, CancelAllAndShutdownInsideAPass) {
    run(R"(
        log = {}
        timer.loop(0, function() log[#log + 1] = 'a' .. frameNow() end, 0)
        timer.loop(0, function()
            log[#log + 1] = 'b' .. frameNow()
            timer.cancelAll()
            timer.loop(0, function() log[#log + 1] = 'new' .. frameNow() end, 2)
        end, 1)
        timer.loop(0, function() log[#log + 1] = 'c' .. frameNow() end, 0)
    )");
    h.step(4);
    EXPECT_EQ(eval("table.concat(log, ' ')"), "a1 b1 new2 new3");
    game->setFunction("quit", [this](lua_State*) {
        game->shutdown();
        return 0;
    });
    run("timer.loop(0, function() quit() log[#log + 1] = 'rest of the pass' end) timer.loop(0, function() log[#log + 1] = 'later' end)");
    std::size_t before = errors.size();
    h.step(2);
    EXPECT_TRUE(game->isShutDown());
    EXPECT_EQ(errors.size(), before);
    EXPECT_EQ(game->loopCount(), 0u);
}

// An error sink that halts the game at a stopped pass: the loops after it in that frame, the
// game's timers and its transitions run no more, and the state stays open for the caller.
TEST_F(Clock, HaltFromTheErrorSinkEndsTheRestOfTheFrame) {
    restartHaltingAtAnError();
    addFrameNow();
    run(R"(
        before, after, timed = 0, 0, 0
        box = gfx.rect(0, 0, 10, 10)
        timer.loop(0, function() before = before + 1 end, 0)
        timer.loop(0, function() if before == 2 then while true do end end end, 0)
        timer.loop(0, function() after = after + 1 end, 0)
        timer.start(0, function() timed = timed + 1 end, 0)
        transition.to(box, {time = 1000, x = 600})
    )");
    h.step(4);
    EXPECT_EQ(eval("before, after, timed"), "2, 1, 1");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(game->loopCount(), 0u);
    double x = std::stod(eval("box.x"));
    h.step(10);
    EXPECT_EQ(std::stod(eval("box.x")), x);
    EXPECT_FALSE(game->isShutDown());
}

// Loops and timers share the frame's budget: a pass that takes what is left is stopped, the loops
// after it and the timers of the frame wait, and three frames used up in a row end the game.
TEST_F(Clock, LoopsShareTheFrameBudgetWithTimers) {
    engine::lua::Limits lim;
    lim.callInstructions = 1'000'000;
    start(lim);
    run(R"(
        passes, ticks = 0, 0
        timer.start(0, function() for i = 1, 600000 do end end, 0)
        timer.loop(0, function() passes = passes + 1 for i = 1, 600000 do end end, 0)
        timer.loop(0, function() passes = passes + 1 end, 0)
        timer.start(0, function() ticks = ticks + 1 end, 0)
    )");
    h.step(1);  // the timer takes 600000, the first pass is stopped at the frame's end
    EXPECT_EQ(eval("passes, ticks"), "1, 0");
    h.step(1);  // the waiting timer first, then the first timer and the one loop left
    EXPECT_EQ(eval("passes, ticks"), "2, 2");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(game->loopCount(), 1u);

    start(lim);
    run("for i = 1, 4 do timer.loop(0, function() while true do end end, 0) end");
    h.step(3);
    EXPECT_TRUE(game->isShutDown());
    EXPECT_EQ(errors.back(),
              "game:1: script stopped: the game used up its time of 1000000 instructions per frame in 3 frames in a row");
}

// Each live loop slot is charged to the game's cap, like a timer: loops without end stop at the cap
// instead of taking the process's memory, and loops that end give their charge back.
TEST_F(Clock, LoopSlotsAreChargedToTheCapUntilTheyEnd) {
    engine::lua::Limits lim;
    lim.memoryBytes = std::size_t(8) << 20;
    start(lim);
    std::size_t before = game->state().memoryUsed();
    run("ids = {} for i = 1, 1000 do ids[i] = timer.loop(1e9, function() end) end");
    std::size_t held = game->state().memoryUsed();
    EXPECT_GT(held, before + 1000 * 192);
    run("for i = 1, 1000 do timer.cancel(ids[i]) end ids = nil collectgarbage()");
    h.step(1);
    EXPECT_LT(game->state().memoryUsed(), held - 1000 * 192);
    engine::lua::CallResult r = game->run("while true do timer.loop(1e9, function() end) end");
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.message.find("memory limit of 8 MB reached"), std::string::npos) << r.message;
    EXPECT_LE(game->state().memoryUsed(), lim.memoryBytes);
    EXPECT_LT(game->loopCount(), lim.memoryBytes / 192);
}

// A pass that fails skips only itself, whatever it raises and wherever its loop stands: its loop
// goes on, the loops before and after it run in the same frame, each failure is reported once.
TEST_F(Clock, AFailingPassSkipsOnlyItselfWhereverItStands) {
    struct Case {
        const char* raise;
        const char* reported;  // the start of each report
    } cases[] = {
        {"error('odd pass')", "loop: game:5: odd pass\nstack traceback:"},
        {"error({})", "loop: (error object is not a text)"},
        {"error()", "loop: (error object is not a text)"},
        {"error(42)", "loop: game:5: 42"},
        {"local t t.x = 1", "loop: game:5: attempt to index"},
        {"string.rep()", "loop: game:5: bad argument #1"},  // raised in a C function
        {"coroutine.wrap(function() error('inside') end)()", "loop: game:5: game:5: inside"},
    };
    for (const Case& c : cases) {
        for (int failing = 1; failing <= 3; ++failing) {
            SCOPED_TRACE(std::string(c.raise) + ", loop " + std::to_string(failing) + " of 3");
            errors.clear();
            run("runs = {0, 0, 0}\n"
                "for i = 1, 3 do\n"
                "timer.loop(0, function()\n"
                "runs[i] = runs[i] + 1\n"
                "if i == " + std::to_string(failing) + " and runs[i] % 2 == 1 then " + c.raise + " end\n"
                "end, 0)\n"
                "end");
            h.step(4);
            EXPECT_EQ(eval("runs[1], runs[2], runs[3]"), "4, 4, 4");
            ASSERT_EQ(errors.size(), 2u);
            for (const std::string& e : errors) EXPECT_EQ(e.rfind(c.reported, 0), 0u) << e;
            EXPECT_EQ(game->loopCount(), 3u);
            run("timer.cancelAll()");
        }
    }
}

// A runaway pass is stopped and only its loop ends. A stop at the memory cap leaves the frame's
// time: the loop after it runs in the same frame. A stop of the watchdog has used the frame up:
// the loop after it runs in the next one. Neither the game's pcall, xpcall nor a coroutine keeps
// the pass going.
TEST_F(Clock, ARunawayPassEndsOnlyItsLoopAndTheNextLoopRunsWithWhatIsLeft) {
    struct Case {
        const char* name;
        const char* runaway;
        const char* stop;  // the start of the report
        int afterInTheSameFrame;
    } cases[] = {
        {"endless", "while true do end", "loop: script stopped: it ran longer than 1000000 instructions", 0},
        {"in pcall", "pcall(function() while true do end end) x = 1", "loop: script stopped: it ran longer", 0},
        {"looping handler", "xpcall(function() error('x') end, function() while true do end end)",
         "loop: script stopped: it ran longer", 0},
        {"in a coroutine",
         "local co = coroutine.wrap(function() while true do pcall(coroutine.yield) end end) while true do co() end",
         "loop: script stopped: it ran longer", 0},
        {"memory", "local t = {} while true do t[#t + 1] = {} end", "loop: script stopped: memory limit of 8 MB reached", 1},
        {"memory in pcall", "pcall(function() local t = {} while true do t[#t + 1] = {} end end) x = 1",
         "loop: script stopped: memory limit of 8 MB reached", 1},
    };
    engine::lua::Limits lim;
    lim.callInstructions = 1'000'000;
    lim.memoryBytes = std::size_t(8) << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(lim);
        errors.clear();
        run(std::string("before, spins, after = 0, 0, 0\n"
                        "timer.loop(0, function() before = before + 1 end, 0)\n"
                        "timer.loop(0, function() spins = spins + 1 ") +
            c.runaway +
            " end, 0)\n"
            "timer.loop(0, function() after = after + 1 end, 0)");
        h.step(1);
        EXPECT_EQ(eval("before, spins, after"), "1, 1, " + std::to_string(c.afterInTheSameFrame));
        h.step(2);
        EXPECT_EQ(eval("before, spins, after"), "3, 1, " + std::to_string(c.afterInTheSameFrame + 2));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.stop), std::string::npos) << errors[0];
        EXPECT_LE(game->state().memoryUsed(), lim.memoryBytes);
        EXPECT_FALSE(game->isShutDown());
    }
}

// Loops cancelled and started by passes of the same frame: a loop cancelled before its pass in
// the frame does not run, in that frame or later (on its last pass too); one that already ran does
// not run again; a loop cancels itself on its last pass only as a loop already ended; a loop
// started in a pass, cancelled in the same pass, never runs.
TEST_F(Clock, LoopsCancelledAndStartedByPassesOfTheSameFrame) {
    struct Case {
        const char* name;
        const char* code;  // `log` and `said` are the test's; f() is the frame, 1 for the first pass
        int frames;
        std::string log;
        const char* said;  // what the calls of timer.cancel gave
    } cases[] = {
        {"a later loop",
         "timer.loop(0, function() log[#log + 1] = 'a' if f() == 2 then said[#said + 1] = timer.cancel(b) end end, 0)\n"
         "b = timer.loop(0, function() log[#log + 1] = 'b' end, 0)",
         3, "a b a a", "true"},
        {"a later loop on its last pass",
         "timer.loop(0, function() log[#log + 1] = 'a' said[#said + 1] = timer.cancel(b) end, 1)\n"
         "b = timer.loop(0, function() log[#log + 1] = 'b' end, 1)",
         2, "a", "true"},
        {"an earlier loop that ran",
         "a = timer.loop(0, function() log[#log + 1] = 'a' end, 0)\n"
         "timer.loop(0, function() log[#log + 1] = 'b' said[#said + 1] = timer.cancel(a) end, 2)",
         3, "a b b", "true false"},
        {"itself before its last pass",
         "a = timer.loop(0, function() log[#log + 1] = 'a' said[#said + 1] = timer.cancel(a) end, 2)\n"
         "timer.loop(0, function() log[#log + 1] = 'b' end, 2)",
         3, "a b b", "true"},
        {"itself on its only pass",
         "a = timer.loop(0, function() log[#log + 1] = 'a' said[#said + 1] = timer.cancel(a) end, 1)",
         2, "a", "false"},
        {"one it started",
         "timer.loop(0, function() log[#log + 1] = 'a' local n = timer.loop(0, function() log[#log + 1] = 'n' end, 0) "
         "said[#said + 1] = timer.cancel(n) end, 1)\n"
         "timer.loop(0, function() log[#log + 1] = 'b' end, 2)",
         3, "a b b", "true"},
        {"a later timed loop",
         "timer.loop(0, function() log[#log + 1] = 'a' if f() == 30 then said[#said + 1] = timer.cancel(h) end end, 0)\n"
         "h = timer.loop(500, function() log[#log + 1] = 'h' end, 0)\n"
         "timer.loop(0, function() if f() >= 30 then log[#log + 1] = 'c' end end, 0)",
         31, [] {
             std::string s;
             for (int i = 1; i < 30; ++i) s += "a ";
             return s + "a c a c";
         }(), "true"},
        {"every loop, then one started",
         "timer.loop(0, function() log[#log + 1] = 'a' end, 0)\n"
         "timer.loop(0, function() log[#log + 1] = 'b' timer.cancelAll() timer.loop(0, function() log[#log + 1] = 'n' end, 1) end, 0)\n"
         "timer.loop(0, function() log[#log + 1] = 'c' end, 0)",
         3, "a b n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        run("timer.cancelAll() log, said = {}, {}\n"
            "local t0 = frameNow() function f() return frameNow() - t0 end\n" + std::string(c.code));
        const std::uint64_t start = h.engine().frame();
        h.step(c.frames);
        ASSERT_EQ(h.engine().frame() - start, std::uint64_t(c.frames));
        EXPECT_EQ(eval("table.concat(log, ' ')"), c.log);
        EXPECT_EQ(eval("#said == 0 and '' or tostring(said[1]) .. (said[2] ~= nil and ' ' .. tostring(said[2]) or '')"), c.said);
        EXPECT_TRUE(errors.empty()) << errors[0];
    }
}

// An error sink that halts the game at a failed pass, stopped or not: no pass after it runs, in
// that frame or later.
TEST_F(Clock, HaltFromTheErrorSinkAtAFailedPassEndsTheRestOfTheFrame) {
    for (const char* failure : {"error('x')", "while true do end"}) {
        SCOPED_TRACE(failure);
        restartHaltingAtAnError();
        run(std::string("before, after = 0, 0\n"
                        "timer.loop(0, function() before = before + 1 end, 0)\n"
                        "timer.loop(0, function() if before == 2 then ") +
            failure +
            " end end, 0)\n"
            "timer.loop(0, function() after = after + 1 end, 0)");
        h.step(4);
        EXPECT_EQ(eval("before, after"), "2, 1");
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(game->loopCount(), 0u);
    }
}
