// The physics binding: mistakes named at the boundary, a ball that falls and bounces with its
// collisions heard after the step, bodies gone with physics.stop, and listeners that end the
// world or the game from inside a delivery.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Paths.h"
#include "engine/lua/fixture.h"
#include "support/images.h"

using namespace engine;
using luatest::Game;
namespace fs = std::filesystem;

// Each row runs one faulty call on the same rectangle, which never gets a body. The property rows
// therefore also show that a wrong type is refused before it matters whether there is a body.
TEST_F(Game, PhysicsMistakesAreNamed) {
    run("physics.start(false) r = gfx.rect(0, 0, 10, 10)");
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"physics.addBody(r, 'kinematic')", "physics.addBody (type): unknown choice 'kinematic' (valid: dynamic, static)"},
        {"physics.addBody(nil, 'static')", "physics.addBody: display object expected, got nil"},
        {"physics.addBody(r, 'static', {densty = 1})", "physics.addBody: unknown option 'densty'"},
        {"physics.addBody(r, 'static', {outline = {}})", "physics.addBody (outline): outline expected, got table"},
        {"physics.addBody(r, 'static', {bounce = 'high'})", "physics.addBody (bounce): number expected, got string"},
        {"physics.traceOutline('../x.png', 'documents', 10)", "physics.traceOutline: the path '../x.png' leaves its folder"},
        {"physics.traceOutline('x.png', 'documents', 0/0)", "physics.traceOutline (coarseness): a finite number expected"},
        {"physics.traceOutline('x.png', 'desktop', 10)", "unknown choice 'desktop' (valid: resource, documents, temporary)"},
        {"r:setLinearVelocity(1)", "setLinearVelocity: number expected"},
        {"r.gravityScale = 'x'", "gravityScale: number expected, got string"},
        {"r.isFixedRotation = 1", "isFixedRotation: boolean expected, got number"},
        {"r.bodyType = 'static'", "read-only"},
        {"r:addCollisionListener(5)", "addCollisionListener: function expected, got number"},
    };
    // Looks for the message anywhere in the error, so whatever stands before or after it does not
    // matter.
    for (const auto& c : cases) EXPECT_NE(failure(c.code).find(c.message), std::string::npos) << c.code;
}

TEST_F(Game, ABallFallsBouncesAndHearsItsCollisionsAfterTheStep) {
    fs::path docs = Paths::temporaryDir() / "lua_physics";
    fs::create_directories(docs);
    // The documents folder is one setting for the whole process, so the old one is kept and put
    // back at the end for the tests that follow.
    fs::path before = Paths::documentsDir();
    Paths::setDocumentsDir(docs);
    ASSERT_TRUE(testsupport::writePng(docs / "ball.png", 40, 40, 255, 0, 0, 255));
    // The listener writes ' ?' when the other object is not the floor and ' !' when the target is
    // not the ball, so a wrong event shows up in the text compared below. The second trace of the
    // same file checks that asking again also gives an outline.
    run(R"(
        physics.start(false)
        floor = gfx.rect(360, 1000, 600, 40)
        ball = gfx.image('ball.png', 'documents')
        ball.x, ball.y = 360, 800
        outline = physics.traceOutline('ball.png', 'documents', 10)
        assert(physics.traceOutline('ball.png', 'documents', 10) ~= nil)
        assert(physics.addBody(floor, 'static'))
        assert(physics.addBody(ball, 'dynamic', {density = 3, friction = 0.3, bounce = 0.8, outline = outline}))
        heard = {}
        ball:addCollisionListener(function(event)
          heard[#heard + 1] = event.phase .. (event.other == floor and ' floor' or ' ?') .. (event.target == ball and '' or ' !')
        end)
    )");
    // A picture that is not there gives nil from traceOutline, not an error.
    EXPECT_EQ(eval("ball.bodyType, floor.bodyType, physics.traceOutline('missing.png', 'documents', 10)"),
              "dynamic, static, nil");
    EXPECT_EQ(eval("tostring(outline):match('^outline')"), "outline");
    // y grows downwards, so the lowest point of the fall is the largest y.
    double lowest = 0;
    for (int i = 0; i < 120; ++i) {
        h.step(1);
        lowest = std::max(lowest, std::stod(eval("ball.y")));
    }
    // The floor's centre is at 1000 and its half height 20, so its top is at 980. The ball's half
    // height is 20 too, so its centre can get no lower than 960, give or take 3 for the solver.
    EXPECT_NEAR(lowest, 1000 - 20 - 20, 3);
    EXPECT_LT(std::stod(eval("ball.y")), lowest - 20);  // bounced back up
    EXPECT_EQ(eval("heard[1], heard[2]"), "began floor, ended floor");
    // The vertical speed is not zero, so the ball is still moving. It fell straight onto a flat
    // floor, so it has no spin.
    EXPECT_EQ(eval("select(2, ball:getLinearVelocity()) ~= 0, ball.angularVelocity"), "true, 0");
    EXPECT_TRUE(errors.empty()) << errors.front();

    // Settings of a body, and what an object without one reads.
    run("ball.isFixedRotation = true ball.gravityScale = 0 ball:setLinearVelocity(12, -34) ball.angularVelocity = 90");
    EXPECT_EQ(eval("ball.isFixedRotation, ball.gravityScale, (function(x, y) return math.round(x), math.round(y) end)(ball:getLinearVelocity())"),
              "true, 0, 12, -34");
    // Without a body the setters raise nothing and keep nothing: gravityScale is set to 3 here and
    // still reads 1 below.
    run("r = gfx.rect(0, 0, 5, 5) r:setLinearVelocity(1, 1) r:applyTorque(5) r.gravityScale = 3");
    EXPECT_EQ(eval("r:getLinearVelocity()"), "0, 0");
    EXPECT_EQ(eval("r.gravityScale, r.isFixedRotation, r.angularVelocity, r.bodyType, physics.removeBody(r)"),
              "1, false, 0, nil, false");
    // Stopping removes every body; the objects stay where they are.
    run("physics.stop() y = ball.y");
    h.step(10);
    // With the world stopped addBody returns false and does not raise.
    EXPECT_EQ(eval("ball.bodyType, ball.y == y, physics.addBody(ball, 'dynamic')"), "nil, true, false");
    EXPECT_EQ(eval("ball:addCollisionListener(function() end)"), "nil");
    // Gravity set while the world is stopped is kept and holds once it starts.
    run("physics.setGravity(0, -2) physics.start()");
    EXPECT_EQ(eval("physics.getGravity()"), "0, -2");
    Paths::setDocumentsDir(before);
    fs::remove_all(docs);
}

// A contact has two sides, and here all three boxes listen, so the first listener to run takes
// away bodies, objects or the whole game while the delivery is still under way. Each ending gets a
// fresh game.
TEST_F(Game, ListenersMayEndTheWorldOrTheGameWhileCollisionsAreDelivered) {
    const char* endings[] = {"physics.stop()", "a:remove() b:remove()", "physics.removeBody(a) physics.removeBody(b)",
                             "showOff()"};
    for (const char* ending : endings) {
        start();
        bool ended = false;
        // Shuts the game down from inside a Lua call that the collision delivery made. The flag
        // lives outside Lua because the script's own counter cannot be asked for afterwards.
        game->setFunction("showOff", [&](lua_State*) {
            ended = true;
            game->shutdown();
            return 0;
        });
        // The boxes are 40 high with centres 60 apart, so gaps of 20 separate them at the start.
        // Contacts therefore begin during a step, not when the bodies are made: b lands on c, and
        // a comes down on b.
        run(std::string(R"(
            physics.start(false)
            a = gfx.rect(300, 500, 40, 40) b = gfx.rect(300, 560, 40, 40) c = gfx.rect(300, 620, 600, 40)
            physics.addBody(a, 'dynamic') physics.addBody(b, 'dynamic') physics.addBody(c, 'static')
            calls = 0
            local function hear(event) calls = calls + 1 )") + ending + R"( end
            a:addCollisionListener(hear) b:addCollisionListener(hear) c:addCollisionListener(hear)
        )");
        h.step(60);
        // If showOff was never called, ended is still false and the check on calls fails, so a run
        // in which nothing was heard cannot pass.
        if (!ended) {
            EXPECT_EQ(eval("calls >= 1"), "true") << ending;
        }
        EXPECT_TRUE(errors.empty()) << ending << ": " << errors.front();
        // The function set above refers to this round's ended, so the game must go before the
        // round does.
        game.reset();
        h.stage().clear();
    }
}

// Bodies are refused past the world's bound and past the game's memory cap, which counts what the
// world holds; removing bodies or stopping the world gives it back.
TEST_F(Game, BodiesPastTheBoundOrTheCapAreRefused) {
    // Static boxes of 10 on a grid of 30 never touch, so only their number counts. For i = 41 the
    // place is x = 30, y = 30. The objects table keeps them for the steps below.
    run("physics.start(false) objects = {} "
        "for i = 1, 1000 do objects[i] = gfx.rect(i % 40 * 30, math.floor(i / 40) * 30, 10, 10) "
        "assert(physics.addBody(objects[i], 'static')) end");
    EXPECT_NE(failure("physics.addBody(gfx.rect(0, 0, 1, 1), 'dynamic')")
                  .find("physics.addBody: too many bodies (at most 1000 at once)"),
              std::string::npos);
    // objects[1] already has a body, which the new one replaces, so the count stays at 1000 and
    // the bound does not refuse it.
    EXPECT_EQ(eval("physics.addBody(objects[1], 'dynamic')"), "true") << "a rebuild at the bound";
    // Removing one leaves 999, so one more is accepted.
    run("physics.removeBody(objects[2]) assert(physics.addBody(gfx.rect(0, 0, 1, 1), 'dynamic'))");
    run("physics.stop() physics.start(false)");

    std::size_t before = game->state().memoryUsed();
    engine::lua::Limits tight;
    // Room for 256 KiB over 1000 bodies is about 262 bytes each. Bodies charged at more than that
    // reach the cap before the loop ends.
    tight.memoryBytes = before + (std::size_t(256) << 10);
    game->state().setLimits(tight);
    // Calls the host directly because the failed result itself is examined.
    engine::lua::CallResult r = game->run("for i = 1, 1000 do physics.addBody(objects[i], 'static') end");
    EXPECT_TRUE(r.stopped);
    EXPECT_NE(r.message.find("memory limit of"), std::string::npos) << r.message;
    EXPECT_LE(game->state().memoryUsed(), tight.memoryBytes);
    std::size_t held = game->state().memoryUsed();
    // The rectangles exist already and the loop makes no new ones, so the growth comes from the
    // bodies.
    EXPECT_GT(held, before + (std::size_t(128) << 10)) << "the bodies made are charged";
    run("physics.stop()");
    EXPECT_LT(game->state().memoryUsed(), held - (std::size_t(128) << 10)) << "and given back with the world";
}

// The step cannot be cut short, so one that takes longer than a call may, or whose contacts take
// the world past the cap, stops the world and ends the game with the reason: a pile of bodies on
// one point took 16 s a frame.
TEST_F(Game, AStepPastTheBudgetOrTheCapEndsTheGame) {
    struct Case {
        const char* what;
        bool tightTime;  // else a tight cap
        const char* message;
    } cases[] = {
        {"time", true, "script stopped: the physics step took "},
        {"memory", false, "script stopped: memory limit of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        // The round before left its one error here, and each round must count only its own.
        errors.clear();
        // All 500 boxes share one centre, so every pair overlaps: 500 * 499 / 2 = 124750 pairs for
        // the first step to deal with.
        run("physics.start(false) for i = 1, 500 do physics.addBody(gfx.rect(360, 300, 20, 20), 'dynamic') end");
        engine::lua::Limits limits;
        if (c.tightTime) limits.callTime = std::chrono::milliseconds(1);
        else limits.memoryBytes = game->state().memoryUsed() + (std::size_t(1) << 20);
        // Set only after the bodies are made, so that building the pile passes and the step is
        // what breaks the limit.
        game->state().setLimits(limits);
        // More steps than one, to show that the end is reported once and later frames add no
        // second error.
        h.step(3);
        EXPECT_TRUE(game->isShutDown());
        ASSERT_EQ(errors.size(), 1u);
        // Only the start is compared, since the rest holds figures that can differ from run to
        // run.
        EXPECT_EQ(errors[0].rfind(c.message, 0), 0u) << errors[0];
        // A closed state has no memory to ask about, so it counts as 0.
        EXPECT_LE(game->state().closed() ? 0 : game->state().memoryUsed(), limits.memoryBytes);
    }
}
