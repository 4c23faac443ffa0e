// What a game leaves when it ends: nothing, in time linear in what it held, whatever its shape.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

#include "engine/lua/fixture.h"

using namespace engine;
using luatest::Game;

namespace {

double processorSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

}  // namespace

// The bound is far above what the ending costs; it catches the sweeps per item that made Back
// take seconds (listeners removed one id at a time, objects erased from their parent one by one).
TEST_F(Game, BackIsFast) {
    lua::Limits roomy;
    roomy.callTime = std::chrono::milliseconds(120000);
    start(roomy);
    const std::size_t before = h.stage().liveCount();
    run(R"(
        local n = 100000
        local function nothing() return false end
        for i = 1, n do input.addKeyListener(nothing) end
        local r = gfx.rect(10, 10, 5, 5)
        for i = 1, n do r:addTouchListener(nothing) end
        local g = gfx.group()
        for i = 1, n do g:insert(gfx.rect(i % 700, 20, 2, 2)) end
        for i = 1, n do timer.start(100000, nothing) end
        for i = 1, n do transition.to(r, {time = 100000, x = i}) end
    )");
    h.step(1);
    ASSERT_GE(h.stage().liveCount(), before + 100000);
    const double t0 = processorSeconds();
    game->shutdown();
    const double spent = processorSeconds() - t0;
    EXPECT_LT(spent, 0.5);
    EXPECT_EQ(h.stage().liveCount(), before);
    h.step(1);  // the cancelled timers and transitions go without firing
}

// Drawing, hit testing and removing walk a tree a C frame per level: past the cap an insert is
// refused, and the deepest tree a game can make is drawn, touched and removed.
TEST_F(Game, TreesNestNoDeeperThanTheCap) {
    run(R"(
        top = gfx.group()
        last, made = top, 0
        function deeper(n)
            for i = 1, n do
                local g = gfx.group()
                last:insert(g)
                last, made = g, made + 1
            end
        end
    )");
    for (int frame = 0; frame < 30; ++frame) {
        auto r = game->run("deeper(1000)");
        if (!r.ok()) {
            EXPECT_NE(r.message.find("cannot nest more than"), std::string::npos) << r.message;
            break;
        }
        h.step(1);
    }
    EXPECT_EQ(eval("made"), std::to_string(Stage::kMaxDepth - 1));
    EXPECT_NE(game->run("last:insert(gfx.rect(0, 0, 1, 1))").message.find("cannot nest"), std::string::npos);
    run("local r = gfx.rect(360, 720, 100, 100) last.parent:insert(r) "
        "r:addTouchListener(function() touched = true return true end)");
    h.step(1);
    h.tap(360, 720);
    EXPECT_EQ(eval("touched"), "true");
    // A group moved under a deep one counts its own levels too.
    run("pair = gfx.group() pair:insert(gfx.group())");
    EXPECT_NE(game->run("last.parent:insert(pair)").message.find("cannot nest"), std::string::npos);
    run("top:remove()");
    h.step(1);
}
