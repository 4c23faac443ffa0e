// The game host: runaway callbacks, uncaught errors, shutdown, and what the system adds.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/lua/fixture.h"

using namespace engine;
using luatest::Game;

TEST_F(Game, RunawayCodeIsStoppedWhileTheEngineGoesOn) {
    lua::Limits lim;
    lim.callInstructions = 1'000'000;
    start(lim);
    int system = 0;
    h.engine().timers().add(0, [&](const TimerEvent&) { ++system; }, 0);

    auto r = game->run("while true do end");
    EXPECT_TRUE(r.stopped);
    h.step(2);
    EXPECT_EQ(system, 2);

    run(R"(
        ticks = 0
        timer.start(0, function() ticks = ticks + 1 end, 0)
        timer.start(0, function() while true do end end, 0)
    )");
    h.step(5);
    EXPECT_EQ(eval("ticks"), "5");
    EXPECT_EQ(system, 7);
    ASSERT_EQ(errors.size(), 1u);  // stopped once, then cancelled: it cannot stall every frame
    EXPECT_EQ(errors[0].rfind("timer: script stopped: it ran longer than 1000000 instructions", 0), 0u) << errors[0];
    EXPECT_EQ(game->timerCount(), 1u);
    run("after = 1");
}

TEST_F(Game, UncaughtErrorsGoToTheSinkAndTheGameGoesOn) {
    run(R"(
        timer.start(0, function() error('every frame') end, 0)
        r = gfx.rect(0, 0, 1, 1)
        transition.to(r, {time = 0, x = 1, onComplete = function() local t = nil; t.x = 1 end})
        input.addKeyListener(function() error({}) end)
    )");
    h.step(3);
    h.pressKey("x");
    ASSERT_EQ(errors.size(), 8u);  // five frames of timer errors, the completion, a key down and up
    EXPECT_EQ(errors[0].rfind("timer: game:2: every frame\nstack traceback:", 0), 0u) << errors[0];
    int timers = 0, completions = 0, keys = 0;
    for (auto& e : errors) {
        timers += e.rfind("timer: game:2: every frame", 0) == 0;
        completions += e.rfind("transition onComplete: game:4: attempt to index local 't'", 0) == 0;
        keys += e.rfind("input.addKeyListener: (error object is a table value)", 0) == 0;
    }
    EXPECT_EQ(timers, 5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(keys, 2);
    EXPECT_EQ(eval("r.x"), "1");
}

TEST_F(Game, ShutdownCancelsExactlyTheGamesWork) {
    int system = 0, systemKeys = 0, gameCalls = 0;
    h.engine().timers().add(0, [&](const TimerEvent&) { ++system; }, 0);
    h.engine().input().addKeyListener([&](const KeyEvent&) { return ++systemKeys, false; });
    Display sys = h.stage().newRect({}, 0, 0, 10, 10);
    TransitionParams p;
    p.timeMs = 500;
    p.x = 100;
    h.engine().transitions().to(sys.handle(), p);
    // Another game in its own host keeps running.
    lua::GameHost other(h.engine());
    other.setFunction("bump", [&](lua_State*) { return ++gameCalls, 0; });
    ASSERT_TRUE(other.run("timer.start(0, function() bump() end, 0)").ok());

    game->setFunction("bump", [&](lua_State*) { return ++gameCalls, 0; });
    run(R"(
        r = gfx.rect(360, 720, 100, 100)
        r:addTouchListener(function() bump() return true end)
        input.addTouchListener(function() bump() end)
        input.addKeyListener(function() bump() end)
        timer.start(0, function() bump() end, 0)
        timer.start(100, function() bump() end)
        transition.to(r, {time = 500, x = 0, onComplete = function() bump() end})
    )");
    h.step(6);
    Handle r = object("r");
    double xAtShutdown = Display(&h.stage(), r).x();
    EXPECT_EQ(game->listenerCount(), 3u);
    game->shutdown();
    EXPECT_TRUE(game->isShutDown());
    EXPECT_EQ(game->timerCount() + game->transitionCount() + game->listenerCount(), 0u);
    gameCalls = 0;
    int systemBefore = system;
    h.step(40);
    h.tap(360, 720);
    h.tap(10, 10);
    h.pressKey("a");
    EXPECT_EQ(gameCalls, 40 + 6);             // only the other game's timer (taps and key step 6 frames)
    EXPECT_EQ(system, systemBefore + 46);    // the system's timer...
    EXPECT_DOUBLE_EQ(sys.x(), 100);          // ...transition...
    EXPECT_EQ(systemKeys, 2);                // ...and key listener go on
    EXPECT_FALSE(h.stage().alive(r));        // the game's objects go with it, unmoved since
    EXPECT_DOUBLE_EQ(Display(&h.stage(), r).x(), xAtShutdown);
    EXPECT_TRUE(sys.alive());                // the system's stay
    EXPECT_FALSE(game->run("x = 1").ok());
    EXPECT_TRUE(errors.empty());
}

TEST_F(Game, ShutdownFromInsideTheGameWaitsForTheCallbackToReturn) {
    game->setFunction("leave", [this](lua_State*) {
        game->shutdown();
        return 0;
    });
    int later = 0;
    game->setFunction("later", [&](lua_State*) { return ++later, 0; });
    run(R"(
        timer.start(0, function()
            leave()
            afterwards = timer.start(0, function() later() end, 0)   -- refused: nil
            input.addKeyListener(function() later() end)
            local o = gfx.rect(0, 0, 1, 1)
            o.x = 5
            later()
        end)
        timer.start(0, function() later() end, 0)
    )");
    h.step(5);
    h.pressKey("b");
    EXPECT_EQ(later, 1);  // the rest of the callback ran; nothing it asked for afterwards
    EXPECT_TRUE(game->state().closed());
    EXPECT_TRUE(errors.empty());
}

TEST_F(Game, TheSystemAddsFunctionsAndObjectMembers) {
    game->setFunction("hexToRgb", [](lua_State* L) {
        std::string hex = lua::checkString(L, 1, "hexToRgb");
        if (hex.size() != 7 || hex[0] != '#') throw lua::Error("hexToRgb: '#RRGGBB' expected");
        for (int i = 0; i < 3; ++i) lua_pushnumber(L, std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16));
        return 3;
    });
    game->setFunction("funsL", "получить сохранение", [](lua_State*) -> int { throw std::runtime_error("disk on fire"); });
    EXPECT_EQ(eval("hexToRgb('#FF8000')"), "255, 128, 0");
    EXPECT_EQ(eval("pcall(hexToRgb, 'red')"), "false, hexToRgb: '#RRGGBB' expected");
    // Not a tail call: LuaJIT's tail calls leave no caller line for the message.
    EXPECT_EQ(eval("pcall(function() local v = funsL['получить сохранение']('x') return v end)"),
              "false, test:1: disk on fire");

    std::string material = "none";
    game->addObjectProperty(
        "material", [&](lua_State* L, Handle) { lua_pushstring(L, material.c_str()); },
        [&](lua_State* L, Handle, int v) { material = lua::checkString(L, v, "material"); });
    game->addObjectProperty("mass", [](lua_State* L, Handle) { lua_pushnumber(L, 3); });
    Handle pushed;
    game->addObjectMethod("applyForce", [&](lua_State* L) {
        pushed = lua::GameHost::checkObject(L, 1, "applyForce");
        return 0;
    });
    EXPECT_THROW(game->addObjectMethod("insert", [](lua_State*) { return 0; }), std::invalid_argument);
    EXPECT_THROW(game->addObjectProperty("x", {}), std::invalid_argument);
    run("r = gfx.rect(0, 0, 1, 1) r.material = 'wood' r:applyForce()");
    EXPECT_EQ(material, "wood");
    EXPECT_EQ(pushed, object("r"));
    EXPECT_EQ(eval("r.material, r.mass"), "wood, 3");
    EXPECT_NE(failure("r.mass = 4").find("this property is read-only"), std::string::npos);

    // A system function that hands a C++ object to the game gives the value the game already has.
    Display sys = h.stage().newGroup();
    game->setFunction("editorGroup", [&](lua_State* L) {
        lua::GameHost::pushObject(L, sys.handle());
        return 1;
    });
    EXPECT_EQ(eval("editorGroup() == gfx.stage:child(gfx.stage.numChildren), editorGroup() == r"), "true, false");
}

// All callbacks of one frame share one budget: a callback gets what the frame has left and is
// stopped past it, and the callbacks after it wait for the next frame, where they come first.
TEST_F(Game, TheCallbacksOfAFrameShareOneBudget) {
    lua::Limits lim;
    lim.callInstructions = 1'000'000;
    start(lim);
    std::vector<std::string> marks;
    game->setFunction("mark", [&](lua_State* L) { return marks.push_back(luaL_checkstring(L, 1)), 0; });
    run(R"(
        timer.start(0, function() mark('a') for i = 1, 600000 do end mark('a done') end, 0)
        timer.start(0, function() mark('b') for i = 1, 600000 do end mark('b done') end, 0)
        timer.start(0, function() mark('c') end, 0)
        once = timer.start(0, function() mark('once') end)
    )");
    h.step(1);
    EXPECT_EQ(marks, (std::vector<std::string>{"a", "a done", "b"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("timer: script stopped: it ran longer than 1000000 instructions", 0), 0u) << errors[0];
    marks.clear();
    h.step(1);  // the waiting ones first, then the frame's own timers; b was stopped and is gone
    EXPECT_EQ(marks, (std::vector<std::string>{"c", "once", "a", "a done", "c"}));
    EXPECT_FALSE(game->isShutDown());
    marks.clear();
    h.step(1);
    EXPECT_EQ(marks, (std::vector<std::string>{"a", "a done", "c"}));
    EXPECT_EQ(errors.size(), 1u);
}

// Five timers that each loop used to take five budgets per frame; now each frame stops one, the
// others wait, and after three frames used up in a row the game is ended with the place named.
TEST_F(Game, AGameThatUsesUpFrameAfterFrameIsEnded) {
    lua::Limits lim;
    lim.callInstructions = 1'000'000;
    start(lim);
    int ran = 0;
    game->setFunction("ran", [&](lua_State*) { return ++ran, 0; });
    run("for i = 1, 5 do timer.start(0, function() ran() while true do end end, 0) end");
    for (int frame = 1; frame <= 2; ++frame) {
        h.step(1);
        EXPECT_EQ(ran, frame);
        EXPECT_FALSE(game->isShutDown());
    }
    h.step(1);
    EXPECT_EQ(ran, 3);
    EXPECT_TRUE(game->isShutDown());
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors.back(),
              "game:1: script stopped: the game used up its time of 1000000 instructions per frame in 3 frames in a row");
    h.step(5);
    EXPECT_EQ(ran, 3);
}
