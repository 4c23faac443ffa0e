// Control flow blocks on the stepped clock: timed loops start in the next frame and the blocks
// after their closers run at once; counts never turn a finite loop endless.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "blocks_fixture.h"
#include "engine/core/Log.h"

namespace lurvando {
namespace {

using namespace testing;

class ControlBlocks : public BlocksFixture {};

std::string add1() { return blk("editVariable", {gvar(1), num("1")}); }

TEST_F(ControlBlocks, RepeatRunsOnePassPerFrameAfterTheBlocksThatFollow) {
    project(startScript({blk("repeat", {num("3")}), add1(), blk("endRepeat"), blk("setVariable", {gvar(2), num("7")})}));
    play();
    harness->step(1);  // the start body: the loop starts, the block after it runs
    EXPECT_EQ(var(1), 0);
    EXPECT_EQ(var(2), 7);
    harness->step(3);
    EXPECT_EQ(var(1), 3);
    harness->step(10);
    EXPECT_EQ(var(1), 3);
}

TEST_F(ControlBlocks, CountsAreReadWithoutTurningFiniteLoopsEndless) {
    struct Case {
        const char* count;
        double passes;  // after 100 frames
    };
    const Case cases[] = {{"0.4", 0}, {"2.7", 2}, {"-3", 0}, {"0", 100}, {"-1", 100}, {"1", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        project(startScript({blk("repeat", {num(c.count)}), add1(), blk("endRepeat"), blk("timer", {num(c.count), num("0")}),
                             blk("editVariable", {gvar(2), num("1")}), blk("endTimer")}));
        play();
        harness->step(101);
        EXPECT_EQ(var(1), c.passes);
        EXPECT_EQ(var(2), c.passes);
        runner->leave();
    }
}

TEST_F(ControlBlocks, TimerPassesComeEveryGivenSeconds) {
    project(startScript({blk("timer", {num("2"), num("0.5")}), add1(), blk("endTimer")}));
    play();
    harness->step(1);  // the block runs in this frame
    harness->step(29);
    EXPECT_EQ(var(1), 0);
    harness->step(1);  // 0.5 s after the block
    EXPECT_EQ(var(1), 1);
    harness->step(29);
    EXPECT_EQ(var(1), 1);
    harness->step(1);
    EXPECT_EQ(var(1), 2);
    harness->step(60);
    EXPECT_EQ(var(1), 2);
}

TEST_F(ControlBlocks, RepeatWhileTrueAndWaitUntilTrue) {
    // var 3 counts down from 3: the loop adds to var 1 while var 3 > 0 holds.
    const std::string gt0 = "[" + gvar(3) + R"(,[">",">"],["number",0]])";
    project(startScript({blk("setVariable", {gvar(3), num("3")}), blk("repeatIsTrue", {gt0}), add1(),
                         blk("editVariable", {gvar(3), num("-1")}), blk("endRepeat"),
                         blk("repeatIsTrue", {token("false")}), blk("setVariable", {gvar(4), num("1")}),
                         blk("endRepeat"), blk("waitIfTrue", {token("true")}), blk("editVariable", {gvar(5), num("1")}),
                         blk("endWait")}));
    play();
    harness->step(1);
    EXPECT_EQ(var(5), 0);  // the wait's body never runs in the block's frame
    harness->step(10);
    EXPECT_EQ(var(1), 3);
    EXPECT_EQ(var(4), 0);
    EXPECT_EQ(var(5), 1);
}

TEST_F(ControlBlocks, WaitEvaluatesItsConditionOncePerFrame) {
    // The condition reads the project variable 9, which the project does not have: every read
    // reaches the globals' __index, which counts them.
    project(startScript({blk("waitIfTrue", {readVar(9)}), add1(), blk("endWait")}));
    play();
    lua("reads = 0\nsetmetatable(_G, {__index = function(t, k) if k == 'var_9' then reads = reads + 1 return reads >= 5 or nil end end})");
    harness->step(1);
    harness->step(4);
    EXPECT_EQ(number("reads"), 4);
    EXPECT_EQ(var(1), 0);
    harness->step(1);
    EXPECT_EQ(number("reads"), 5);
    EXPECT_EQ(var(1), 1);
    harness->step(5);
    EXPECT_EQ(number("reads"), 5);
}

TEST_F(ControlBlocks, IfTakesZeroAndEmptyTextAsTrue) {
    project(startScript({blk("if", {num("0")}), blk("setVariable", {gvar(1), num("1")}), blk("else"),
                         blk("setVariable", {gvar(1), num("2")}), blk("endIf"),
                         blk("if", {token("false")}), blk("setVariable", {gvar(2), num("1")}), blk("else"),
                         blk("setVariable", {gvar(2), num("2")}), blk("endIf"),
                         blk("if", {readVar(9)}), blk("setVariable", {gvar(3), num("1")}), blk("else"),
                         blk("setVariable", {gvar(3), num("2")}), blk("endIf"),
                         blk("if", {text("")}), blk("setVariable", {gvar(4), num("1")}), blk("endIf"),
                         // The palette's name is still accepted as an `if`.
                         blk("ifElse (2)", {token("false")}), blk("setVariable", {gvar(5), num("1")}),
                         blk("else"), blk("setVariable", {gvar(5), num("2")}), blk("endIf")}));
    play();
    harness->step(1);
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(var(2), 2);
    EXPECT_EQ(var(3), 2);
    EXPECT_EQ(var(4), 1);
    EXPECT_EQ(var(5), 2);
}

TEST_F(ControlBlocks, ForRunsAtOnceWithFixedBoundsAndForeachWithoutAListNeverRuns) {
    project(startScript({blk("for", {num("1"), num("3"), gvar(1)}), blk("editVariable", {gvar(2), readVar(1)}),
                         blk("endFor"),
                         blk("for", {num("3"), num("1"), gvar(3)}), blk("setVariable", {gvar(4), num("9")}),
                         blk("endFor"),
                         blk("for", {num("0.5"), num("3"), gvar(5)}), blk("endFor"),
                         blk("foreach", {R"(["globalArray"])", gvar(1)}), blk("setVariable", {gvar(4), num("8")}),
                         blk("endForeach")}));
    play();
    harness->step(1);
    EXPECT_EQ(var(1), 3);
    EXPECT_EQ(var(2), 6);
    EXPECT_EQ(var(3), 0);
    EXPECT_EQ(var(4), 0);
    EXPECT_EQ(var(5), 2.5);
}

// The units of a `for` body (its blocks, and the bodies of an `if` or a `for` in it) are made once
// where the outermost `for` starts: a block that throws still skips only itself at every pass, in
// a nested `for` and an `if` too, an `if` whose condition fails skips only its body, and a `for`
// inside an `if` (whose units are made there) does the same.
TEST_F(ControlBlocks, ABlockThatThrowsInAForBodySkipsOnlyItself) {
    const std::string broken = blk("lua", {text("error('broken')")}),
                      notNumber = blk("setPositionX", {text("not a number")}),
                      // a text compared with a number: the condition fails, and with it the `if`
                      failingIf = blk("if", {R"([["text","abc"],["function",">"],["number",1]])"});
    project(startScript({blk("for", {num("1"), num("3"), gvar(1)}), blk("editVariable", {gvar(2), num("1")}), broken,
                         notNumber, failingIf, blk("editVariable", {gvar(3), num("1000")}), blk("endIf"),
                         blk("editVariable", {gvar(3), num("1")}),
                         blk("for", {num("1"), num("2"), gvar(5)}), broken, blk("editVariable", {gvar(4), num("1")}),
                         blk("endFor"),
                         blk("if", {num("1")}), notNumber, blk("editVariable", {gvar(4), num("10")}), blk("endIf"),
                         blk("endFor"),
                         blk("if", {num("1")}), blk("for", {num("1"), num("4"), gvar(5)}), broken,
                         blk("editVariable", {gvar(2), num("100")}), blk("endFor"), blk("endIf")}));
    play();
    harness->step(1);
    EXPECT_EQ(var(2), 403);
    EXPECT_EQ(var(3), 3);
    EXPECT_EQ(var(4), 36);
}

TEST_F(ControlBlocks, ForeachRefreshesTheShownTextAtEveryElementAndForWithoutVariableFails) {
    project(startScript({blk("showVariable", {gvar(1), num("0"), num("0")}), blk("addElementArray", {num("4"), garr(1)}),
                         blk("addElementArray", {num("5"), garr(1)}), blk("foreach", {garr(1), gvar(1)}),
                         blk("editVariable", {gvar(2), readVar(1)}), blk("endForeach")}));
    play();
    harness->step(1);
    EXPECT_EQ(var(2), 9);
    EXPECT_EQ(value("varText_1.text"), "5");
    runner->leave();

    project(startScript({blk("for", {num("1"), num("2"), R"(["globalVariable"])"}), blk("endFor")}));
    EXPECT_NE(buildError().find("for"), std::string::npos);
}

TEST_F(ControlBlocks, LuaRunsTextInTheGameGlobalsAndBadTextDoesNothing) {
    project(startScript({blk("lua", {text("made = 41 + 1")}), blk("lua", {text("this is not lua")}),
                         blk("lua", {text("seen = type(target)")}), blk("showToast", {text("hi")}),
                         blk("openLink", {text("https://example.com/x")}), blk("openLink", {text("file:///etc/passwd")}),
                         blk("setVariable", {gvar(1), num("1")})}));
    play();
    harness->step(1);
    EXPECT_EQ(number("made"), 42);
    EXPECT_EQ(value("seen"), "nil");
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(urls.opened(), std::vector<std::string>{"https://example.com/x"});
}

TEST_F(ControlBlocks, ExitLeavesNextFrameUnlessTimersAreCancelledFirst) {
    project(startScript({blk("exitGame"), blk("cancelAllTimers"), blk("setVariable", {gvar(1), num("1")})}));
    play();
    harness->step(3);
    EXPECT_TRUE(runner->running());
    EXPECT_EQ(var(1), 1);
    runner->leave();
    restored = 0;

    project(startScript({blk("exitGame"), blk("setVariable", {gvar(1), num("1")})}));
    play();
    harness->step(1);
    EXPECT_TRUE(runner->running());
    harness->step(1);
    EXPECT_FALSE(runner->running());
    EXPECT_EQ(restored, 1);
}

TEST_F(ControlBlocks, RunSceneStartsTheChosenSceneAndKeepsProjectVariables) {
    project(startScript({blk("setVariable", {gvar(1), num("5")}), blk("runScene", {R"(["scenes",2])"}),
                         blk("setVariable", {gvar(2), num("6")})}));
    writeFile(docs / "project_1/scenes.txt", R"([["one",1],["two",2]])");
    writeFile(docs / "project_1/scene_2/functions.txt", "[]");
    writeFile(docs / "project_1/scene_2/objects.txt", R"([["bg",7]])");
    for (const char* f : {"images.txt", "sounds.txt", "variables.txt", "arrays.txt"})
        writeFile(docs / "project_1/scene_2/object_7" / f, "[]");
    writeFile(docs / "project_1/scene_2/object_7/scripts.txt",
              startScript({blk("editVariable", {gvar(1), num("1")})}));
    play();
    harness->step(3);
    EXPECT_EQ(var(1), 6);
    EXPECT_EQ(var(2), 6);
    EXPECT_EQ(gameObjects().size(), 1u);
}

// --- the scheduler: every timed loop is a slot of one scheduler, run in one call per frame ------

std::string cycle(const std::vector<std::string>& body) {
    std::vector<std::string> blocks = {blk("cycleForever")};
    blocks.insert(blocks.end(), body.begin(), body.end());
    blocks.push_back(blk("endCycleForever"));
    return startScript(blocks);
}

class Scheduler : public ControlBlocks {
protected:
    void objects(const std::vector<std::string>& scripts) {
        std::map<int, std::string> all = {{1, "[]"}};
        for (std::size_t i = 0; i < scripts.size(); ++i) all[int(i) + 2] = scripts[i];
        writeSimpleProject(all);
        writeFile(docs / "project_1/variables.txt", R"([[1,"a"],[2,"b"],[3,"c"],[4,"d"],[5,"e"]])");
        writeFile(docs / "project_1/arrays.txt", R"([[1,"l1"]])");
    }
    engine::lua::State& state() { return runner->host()->state(); }
};

TEST_F(Scheduler, ThreeHundredLoopsRunInStartOrderInOneCallPerFrame) {
    std::vector<std::string> scripts;
    for (int i = 1; i <= 300; ++i)
        scripts.push_back(cycle({blk("addElementArray", {num(std::to_string(i)), garr(1)})}));
    objects(scripts);
    play();
    harness->step(1);  // the start bodies start the loops, in the objects' order
    EXPECT_EQ(runner->host()->loopCount(), 300u);
    std::uint64_t calls = state().calls();
    harness->step(1);
    EXPECT_EQ(state().calls() - calls, 1u);
    EXPECT_EQ(value("#list_1"), "300");
    lua("ordered = true for i = 1, 300 do ordered = ordered and list_1[i] == i end");
    EXPECT_EQ(value("ordered"), "true");
}

TEST_F(Scheduler, APassThatThrowsSkipsOnlyThatBlockAndGoesOnNextFrame) {
    objects({cycle({add1(), blk("lua", {text("error('broken')")}),
                    blk("setPositionX", {text("not a number")}), blk("editVariable", {gvar(2), num("1")})})});
    play();
    harness->step(4);
    EXPECT_EQ(var(1), 3);
    EXPECT_EQ(var(2), 3);
    EXPECT_EQ(runner->host()->loopCount(), 1u);
}

// A loop whose start fails (a count or seconds that are no number) is skipped with its body; the
// blocks after it run. Plain-number loops start without a unit of their own.
TEST_F(Scheduler, AFailingStartSkipsTheLoopWithItsBody) {
    objects({startScript({blk("setVariable", {gvar(5), text("word")}), blk("repeat", {readVar(5)}), add1(),
                          blk("endRepeat"), blk("timer", {num("2"), readVar(5)}), add1(), blk("endTimer"),
                          blk("repeat", {num("2")}), blk("editVariable", {gvar(2), num("1")}), blk("endRepeat"),
                          blk("editVariable", {gvar(3), num("1")})})});
    play();
    harness->step(40);
    EXPECT_EQ(var(1), 0);
    EXPECT_EQ(var(2), 2);
    EXPECT_EQ(var(3), 1);
}

// Each pass of the outer loop starts an inner loop of its own, made from the units the inner
// loop's start makes; the inner loops run side by side.
TEST_F(Scheduler, ALoopInsideALoopStartsANewInnerLoopAtEveryPass) {
    objects({startScript({blk("repeat", {num("2")}), blk("editVariable", {gvar(2), num("1")}), blk("repeat", {num("3")}),
                          add1(), blk("if", {token("true")}), blk("editVariable", {gvar(3), num("1")}), blk("endIf"),
                          blk("endRepeat"), blk("endRepeat")})});
    play();
    harness->step(2);  // frame 2: the first outer pass starts the first inner loop
    EXPECT_EQ(var(2), 1);
    EXPECT_EQ(var(1), 0);
    harness->step(1);  // frame 3: the second outer pass; the first inner loop's first pass
    EXPECT_EQ(var(2), 2);
    EXPECT_EQ(var(1), 1);
    harness->step(1);  // frame 4: both inner loops
    EXPECT_EQ(var(1), 3);
    harness->step(10);
    EXPECT_EQ(var(1), 6);
    EXPECT_EQ(var(3), 6);
    EXPECT_EQ(runner->host()->loopCount(), 0u);
}

TEST_F(Scheduler, ARunawayPassIsStoppedAndOnlyItsLoopEnds) {
    withInstructionBudget(1'000'000);
    objects({cycle({add1(), blk("lua", {text("while true do end")}), blk("editVariable", {gvar(2), num("1")})}),
             cycle({blk("editVariable", {gvar(3), num("1")})})});
    play();
    harness->step(4);
    EXPECT_EQ(var(1), 1);  // one pass, stopped in its second block
    EXPECT_EQ(var(2), 0);
    EXPECT_EQ(var(3), 2);  // the stop used up the frame: the loop after it waited a frame and goes on
    EXPECT_EQ(runner->host()->loopCount(), 1u);
    EXPECT_TRUE(runner->running());
}

TEST_F(Scheduler, CancelAllTimersInsideAPassEndsEveryLoopButTheRestOfThePass) {
    objects({cycle({add1()}),
             cycle({blk("editVariable", {gvar(2), num("1")}), blk("cancelAllTimers"),
                    blk("editVariable", {gvar(3), num("1")})}),
             cycle({blk("editVariable", {gvar(4), num("1")})})});
    play();
    harness->step(5);
    EXPECT_EQ(var(1), 1);  // ran before the cancelling pass in that frame
    EXPECT_EQ(var(2), 1);
    EXPECT_EQ(var(3), 1);  // the blocks after cancelAllTimers still run
    EXPECT_EQ(var(4), 0);  // its first pass was due after the cancelling one
    EXPECT_EQ(runner->host()->loopCount(), 0u);
}

TEST_F(Scheduler, ASceneChangeInsideAPassEndsTheOldLoopsAndStartsTheNewScene) {
    objects({cycle({add1(), blk("runScene", {R"(["scenes",2])"}), blk("editVariable", {gvar(2), num("1")})}),
             cycle({blk("editVariable", {gvar(4), num("1")})})});
    writeFile(docs / "project_1/scenes.txt", R"([["one",1],["two",2]])");
    writeFile(docs / "project_1/scene_2/functions.txt", "[]");
    writeFile(docs / "project_1/scene_2/objects.txt", R"([["bg",7]])");
    for (const char* f : {"images.txt", "sounds.txt", "variables.txt", "arrays.txt"})
        writeFile(docs / "project_1/scene_2/object_7" / f, "[]");
    writeFile(docs / "project_1/scene_2/object_7/scripts.txt", cycle({blk("editVariable", {gvar(3), num("1")})}));
    play();
    harness->step(2);  // frame 2: the first pass changes the scene
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(var(2), 1);
    EXPECT_EQ(var(4), 0);  // the old scene's later loop never ran
    harness->step(1);      // the new scene's start body starts its loop
    EXPECT_EQ(var(3), 0);
    harness->step(5);
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(var(3), 5);
    EXPECT_EQ(runner->host()->loopCount(), 1u);
    EXPECT_EQ(gameObjects().size(), 1u);
}

TEST_F(Scheduler, ATimerLoopMakesThreePassesEveryHalfSecond) {
    objects({startScript({blk("timer", {num("3"), num("0.5")}), add1(), blk("endTimer")})});
    play();
    harness->step(1);  // frame 1: the loop starts
    const std::pair<int, double> checks[] = {{30, 0}, {31, 1}, {60, 1}, {61, 2}, {90, 2}, {91, 3}, {200, 3}};
    int frame = 1;
    for (auto [at, passes] : checks) {
        harness->step(at - frame);
        frame = at;
        EXPECT_EQ(var(1), passes) << "frame " << at;
    }
    EXPECT_EQ(runner->host()->loopCount(), 0u);
}

TEST_F(Scheduler, RunningLoopsAllocateNothing) {
    // Bare blocks, units, a branch and a counted loop inside the body, over several objects.
    const std::vector<std::string> body = {
        blk("goSteps", {num("2")}),
        blk("editRotateRight", {num("3")}),
        blk("setPositionX", {"[" + gvar(1) + "]"}),
        add1(),
        blk("if", {"[" + gvar(1) + R"(,[">",">"],["number",0]])"}),
        blk("editVariable", {gvar(2), num("1")}),
        blk("else"),
        blk("hide"),
        blk("endIf"),
        blk("for", {num("1"), num("2"), gvar(3)}),
        blk("editVariable", {gvar(4), num("1")}),
        blk("endFor"),
    };
    objects({cycle(body), cycle(body), startScript({blk("repeat", {num("0")}), add1(), blk("endRepeat")})});
    play();
    // LuaJIT's compiler allocates while it compiles the passes (a trace is a collected object).
    // When it compiles the last of them is not fixed: its hot counters are shared by bytecodes
    // through a hash of their addresses and an aborted trace is retried after a random penalty,
    // so under load a trace now and then came after frame 400, one allocation in the window.
    // After the settling frames the compiler is switched off: the traces it made keep running,
    // the rest of the passes run interpreted (which allocates no less), nothing new is compiled.
    const int settle = LURVANDO_LUAJIT ? 400 : 3;
    harness->step(settle);
#if LURVANDO_LUAJIT
    luaJIT_setmode(state().L(), 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
#endif
    std::uint64_t allocations = state().allocations();
    harness->step(100);
#if LURVANDO_LUAJIT
    // One or two allocations of LuaJIT's own now and then fall into the window when the machine is
    // loaded, also with the compiler off. Never one per pass (300 here) or per frame (100).
    EXPECT_LT(state().allocations() - allocations, 10u);
#else
    EXPECT_EQ(state().allocations() - allocations, 0u);
#endif
    EXPECT_EQ(var(1), 3 * (settle + 99));
    EXPECT_EQ(var(4), 2 * 2 * (settle + 99));
}

namespace lurvando {
namespace {

using namespace testing;

class BuilderFaults : public BlocksFixture {};

// An "off" else inside an "on" if leaves the branch whole; "if (2)" builds as `if`.
TEST_F(BuilderFaults, AnOffElseGivesNoCodeAndIfTwoBuildsAsIf) {
    project(startScript({blk("if", {num("0")}), blk("setVariable", {gvar(1), num("1")}), blk("else", {}, false),
                         blk("setVariable", {gvar(2), num("2")}), blk("endIf"),
                         blk("if (2)", {token("false")}), blk("setVariable", {gvar(3), num("3")}), blk("endIf"),
                         blk("if (2)", {num("1")}), blk("setVariable", {gvar(4), num("4")}), blk("endIf")}));
    play();
    harness->step(2);
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(var(2), 2);  // the "off" else split nothing: both ran under the true condition
    EXPECT_EQ(var(3), 0);
    EXPECT_EQ(var(4), 4);
}

// A name this version does not translate gives no code, with one warning naming it however often
// it stands; the blocks around it run, its closer-less body included.
TEST_F(BuilderFaults, UnknownBlockNamesBuildAsNothingWithOneWarning) {
    std::vector<std::string> warnings;
    engine::log::setSink([&](engine::log::Level l, const std::string& m) {
        if (l == engine::log::Level::Warning) warnings.push_back(m);
    });
    project(startScript({blk("flyToTheMoon", {num("1")}), blk("setVariable", {gvar(1), num("5")}),
                         blk("flyToTheMoon", {}), blk("os.exit()")}));
    play();
    engine::log::setSink(nullptr);
    harness->step(2);
    EXPECT_EQ(var(1), 5);
    EXPECT_EQ(runner->lua()->find("flyToTheMoon"), std::string::npos);
    EXPECT_EQ(runner->lua()->find("os.exit()"), std::string::npos);
    int moon = 0, exitName = 0;
    for (const auto& w : warnings) {
        moon += w.find("\"flyToTheMoon\"") != std::string::npos;
        exitName += w.find("\"os.exit()\"") != std::string::npos;
    }
    EXPECT_EQ(moon, 1);
    EXPECT_EQ(exitName, 1);
}

// A changeBackground head whose stored choice is true or false builds and never matches.
TEST_F(BuilderFaults, ABackgroundHeadOfTrueOrFalseBuildsAndNeverMatches) {
    for (const char* value : {"true", "false"}) {
        SCOPED_TRACE(value);
        project(std::string(R"([["changeBackground",[["backgrounds",)") + value + R"(]]],)" +
                blk("setVariable", {gvar(1), num("1")}) + "]");
        play();
        harness->step(3);
        EXPECT_EQ(var(1), 0);
        runner->leave();
    }
}

}  // namespace
}  // namespace lurvando

// A game reads only its own project: every door that loads a file from the documents folder
// refuses another project's, also through a symbolic link inside its own folder.
TEST_F(ControlBlocks, AGameReadsOnlyItsOwnProjectsFiles) {
    const std::string own = "project_1/scene_1/object_2/";
    const std::string other = "project_2/scene_1/object_1/";
    const std::string code = R"(
        local r = gfx.rect(0, 0, 10, 10)
        local function loads(dir, picture, sound)
          local p, s = dir .. picture, dir .. sound
          local results = {
            pcall(gfx.image, p, 'documents'),
            (pcall(r.setFillImage, r, p, 'documents')) and r:setFillImage(p, 'documents'),
            pcall(gfx.emitter, {image = p, folder = 'documents'}),
            (pcall(physics.traceOutline, p, 'documents', 10)) and physics.traceOutline(p, 'documents', 10) ~= nil,
            (pcall(audio.loadStream, s, 'documents')),
          }
          local out = ''
          for i = 1, 5 do out = out .. (results[i] and '1' or '0') end
          return out
        end
        ownLoads = loads(')" + own + R"(', 'image_1.png', 'sound_1.mp3')
        otherLoads = loads(')" + other + R"(', 'image_1.png', 'sound_1.mp3')
        linkLoads = loads(')" + own + R"(', 'link.png', 'link.png')
        climbLoads = loads(')" + own + R"(../../../', 'project_2/scene_1/object_1/image_1.png', 'x')
    )";
    project(startScript({blk("lua", {"[[\"text\"," + nlohmann::json(code).dump() + "]]"})}));
    images(2, {{8, 8}});
    sounds(2, {1});
    auto wav = audiotest::makeWav(0.05);
    writeFile(docs / (other + "sound_1.mp3"), std::string(wav.begin(), wav.end()));
    ASSERT_TRUE(testsupport::writePng(docs / (other + "image_1.png"), 8, 8, 0, 0, 255, 255));
    std::filesystem::create_symlink(docs / (other + "image_1.png"), docs / (own + "link.png"));
    play();
    harness->step(1);
    EXPECT_EQ(value("ownLoads"), "11111");
    EXPECT_EQ(value("otherLoads"), "00000");
    EXPECT_EQ(value("linkLoads"), "00000");
    EXPECT_EQ(value("climbLoads"), "00000");
}

}  // namespace
}  // namespace lurvando
