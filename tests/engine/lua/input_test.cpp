// Touch and key listeners from Lua.

#include <gtest/gtest.h>

#include <string>

#include "engine/lua/fixture.h"

using namespace engine;
using luatest::Game;

// Handlers read the global `handled` when they run, so the test switches top's answer between taps
// without registering it again. take() empties the log as it returns it, so each check sees only
// the events since the last one.
TEST_F(Game, ATouchListenerThatReturnsTrueKeepsTheTouch) {
    run(R"(
        log = {}
        bottom = gfx.rect(360, 720, 300, 300)
        top = gfx.rect(360, 720, 100, 100)
        bottom:addTouchListener(function(e) log[#log + 1] = 'bottom:' .. e.phase return true end)
        topId = top:addTouchListener(function(e)
            log[#log + 1] = 'top:' .. e.phase .. ':' .. tostring(e.target == top)
            return handled
        end)
        input.addTouchListener(function(e) log[#log + 1] = 'global:' .. e.phase .. '@' .. e.x .. ',' .. e.y end)
        function take() local s = table.concat(log, ' ') log = {} return s end
    )");
    run("handled = true");
    h.tap(360, 720);
    EXPECT_EQ(eval("take()"), "top:began:true top:ended:true");
    run("handled = false");
    h.tap(360, 720);
    // A false answer passes each phase on to the object beneath. Bottom answers true, so the
    // global listener still sees nothing; it logs only when no object has kept the touch, as at
    // 20,30 below.
    EXPECT_EQ(eval("take()"), "top:began:true bottom:began top:ended:true bottom:ended");
    h.tap(20, 30);
    EXPECT_EQ(eval("take()"), "global:began@20,30 global:ended@20,30");
    // An id is good for one removal; the second call finds nothing and gives false.
    EXPECT_EQ(eval("top:removeTouchListener(topId), top:removeTouchListener(topId)"), "true, false");
    h.tap(360, 720);
    EXPECT_EQ(eval("take()"), "bottom:began bottom:ended");
    // A listener that fails has not handled the touch; the error goes to the sink.
    run("top:addTouchListener(function(e) error('broken') end)");
    h.tap(360, 720);
    EXPECT_EQ(eval("take()"), "bottom:began bottom:ended");
    // One tap makes two errors, as the listener fails once for began and once for ended.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("touch listener: game:1: broken", 0), 0u) << errors[0];
}

TEST_F(Game, FocusKeepsATouchOnItsObjectWhereverItGoes) {
    run(R"(
        seen = {}
        r = gfx.rect(100, 100, 50, 50)
        r:addTouchListener(function(e)
            if e.phase == 'began' then input.setFocus(e.target, e.id) end
            seen[#seen + 1] = e.phase .. '@' .. e.x .. ',' .. e.y .. ' from ' .. e.xStart .. ',' .. e.yStart
            return true
        end)
    )");
    // Two steps split the move of 500,900 into halves, so the first stop is 100+250,100+450 =
    // 350,550. Both stops lie outside the 50 by 50 rectangle, so only the focus set in began
    // brings moved and ended to it.
    h.drag({100, 100}, {600, 1000}, 2);
    EXPECT_EQ(eval("table.concat(seen, '; ')"),
              "began@100,100 from 100,100; moved@350,550 from 100,100; moved@600,1000 from 100,100; "
              "ended@600,1000 from 100,100");
    run("input.setMultitouch(true)");
    EXPECT_TRUE(h.engine().input().multitouch());
    EXPECT_NE(failure("input.setFocus(5, 0)").find("input.setFocus: display object expected, got number"),
              std::string::npos);
}

TEST_F(Game, KeyListenersSeeNameAndPhaseAndCanConsume) {
    run(R"(
        keys = {}
        id = input.addKeyListener(function(e) keys[#keys + 1] = e.name .. ':' .. e.phase return e.name == 'a' end)
    )");
    std::vector<std::string> system;
    auto systemId = h.engine().input().addKeyListener([&](const KeyEvent& e) {
        system.push_back(e.name + ":" + e.phase);
        return false;
    });
    h.pressKey("deleteBack");
    h.pressKey("a");
    EXPECT_EQ(eval("table.concat(keys, ' ')"), "deleteBack:down deleteBack:up a:down a:up");
    // The game's listener returns true only for 'a', which keeps both of its phases from the
    // system's listener.
    EXPECT_EQ(system, (std::vector<std::string>{"deleteBack:down", "deleteBack:up"}));
    // The game can't remove a listener that was added directly on the engine, even with its valid
    // id.
    EXPECT_EQ(eval("input.removeListener(" + std::to_string(systemId) + "), input.removeListener(id), "
                   "input.removeListener(id)"),
              "false, true, false");
    h.pressKey("back");
    EXPECT_EQ(eval("#keys"), "4");
    // Two earlier deleteBack events plus back's down and up make 4.
    EXPECT_EQ(system.size(), 4u);  // the system's listener is still there
}
