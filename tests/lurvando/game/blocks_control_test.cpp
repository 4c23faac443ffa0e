// Control flow blocks on the stepped clock: timed loops start in the next frame and the blocks
// after their closers run at once; counts never turn a finite loop endless.

#include <gtest/gtest.h>

#include "blocks_fixture.h"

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

}  // namespace
}  // namespace lurvando
