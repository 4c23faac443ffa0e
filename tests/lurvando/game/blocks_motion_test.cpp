// Motion and layer blocks in a running game: positions in game units (y up), directions kept as
// written, glides on the engine's transitions.

#include <gtest/gtest.h>

#include "lurvando/frame/words.h"

#include "blocks_fixture.h"

namespace lurvando {
namespace {

using namespace testing;

// Builds small projects out of block records, plays them in the harness and compares the resulting
// object state with numbers worked out by hand. A test writes its scripts, calls play and then
// steps at least one frame before it reads anything, because the start blocks act during the step.
// Indices count from 0, so obj(1) is object 2, the one that project gives its script to. Stored y
// grows downwards while the blocks count it upwards, hence the changed signs. A test that plays
// several projects leaves the running game before it writes the next one.
class MotionBlocks : public BlocksFixture {};

TEST_F(MotionBlocks, PlacingMovingAndTurningInGameUnits) {
    struct Case {
        const char* what;
        std::vector<std::string> blocks;
        double x, gameY, rotation;
    };
    // The expected values are in game units. In the second row x is 5 - 3 = 2 and y is 7 + 2 = 9;
    // in the last one the text given for y must not undo the x already set to 4.
    const std::vector<Case> cases = {
        {"setPosition", {blk("setPosition", {num("10"), num("20")})}, 10, 20, 0},
        {"x then relative moves", {blk("setPositionX", {num("5")}), blk("editPositionX", {num("-3")}),
                                   blk("setPositionY", {num("7")}), blk("editPositionY", {num("2")})}, 2, 9, 0},
        {"left from 0 is negative", {blk("editRotateLeft", {num("90")})}, 0, 0, -90},
        {"steps at 90 go right", {blk("setRotate", {num("90")}), blk("goSteps", {num("10")})}, 10, 0, 90},
        {"steps at 0 go up", {blk("goSteps", {num("10")})}, 0, 10, 0},
        {"a bad y keeps the x", {blk("setPosition", {num("4"), text("word")})}, 4, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project(startScript(c.blocks));
        play();
        harness->step(1);
        EXPECT_NEAR(obj(1).x, c.x, 1e-9);
        // The minus turns the stored y, which grows downwards, back into the y of the blocks.
        EXPECT_NEAR(-obj(1).y, c.gameY, 1e-9);
        EXPECT_NEAR(obj(1).rotation, c.rotation, 1e-9);
        runner->leave();
    }
}

// Ten turns of 90 degrees must add up to 900; wrapping into one full turn would give 180 instead.
TEST_F(MotionBlocks, TenTurnsRightAreNeverNormalised) {
    std::vector<std::string> b(10, blk("editRotateRight", {num("90")}));
    project(startScript(b));
    play();
    harness->step(1);
    EXPECT_EQ(obj(1).rotation, 900);
}

TEST_F(MotionBlocks, FacingAndGoingOntoAnotherObject) {
    // Object 3 stands below object 2; object 2 faces it, then object 4 goes onto it.
    writeSimpleProject({{1, "[]"},
                        {2, startScript({blk("setRotateToObject", {R"(["objects",3])"})})},
                        {3, R"([["touchObject",[]]])"},
                        {4, startScript({blk("goTo", {R"(["goTo",3])"})})}});
    play();
    // The move has to come after play, which creates the object, and before the first step, in
    // which the start scripts read its place. With 0 pointing up, an object straight below is
    // faced at 180.
    harness->stage().get(gameObjects()[2])->y = 200;  // object 3, 200 below on the display
    harness->step(1);
    EXPECT_NEAR(obj(1).rotation, 180, 1e-9);
    EXPECT_EQ(obj(3).y, 200);
}

// The object first goes to (50, 50), so that ending at (0, 0) shows goTo really moved it and did
// not merely leave it at its starting place.
TEST_F(MotionBlocks, GoToTouchBeforeAnyTouchAndRandomStaysInTheDisplaySize) {
    std::vector<std::string> b = {blk("setPosition", {num("50"), num("50")}), blk("goTo", {R"(["goTo","touch"])"})};
    project(startScript(b) );
    play();
    harness->step(1);
    EXPECT_EQ(obj(1).x, 0);
    EXPECT_EQ(obj(1).y, 0);
    runner->leave();

    // The script hangs on touchScreen instead of start, so each tap in the loop asks for one new
    // random place within a single game.
    project(R"([["touchScreen",[]],)" + blk("goTo", {R"(["goTo","random"])"}) + "]");
    play();
    // Starting far outside the range lets the first draw replace both values.
    double minX = 1e9, maxX = -1e9;
    for (int i = 0; i < 200; ++i) {
        harness->tap(100 + i, 300);
        harness->step(1);
        minX = std::min(minX, obj(1).x);
        maxX = std::max(maxX, obj(1).x);
        // Equal to its own floor means a whole number. The limits are half of the 720 x 1440 game
        // area, 360 to either side and 720 up or down.
        EXPECT_EQ(obj(1).x, std::floor(obj(1).x));
        EXPECT_LE(std::fabs(obj(1).y), 720);
    }
    EXPECT_GE(minX, -360);
    EXPECT_LE(maxX, 360);
    // The two range checks above would also pass for an object that stays at 0; these two demand
    // places on both sides of the centre.
    EXPECT_LT(minX, 0);
    EXPECT_GT(maxX, 0);
}

// The glide takes 2 seconds to reach x 100. The rotation is already 90 after one frame, about a
// second later x is near 50, and after another 60 frames it must be exactly 100.
TEST_F(MotionBlocks, GlideDoesNotHoldUpTheBlocksAfterIt) {
    project(startScript({blk("transitionPosition", {num("2"), num("100"), num("0")}), blk("setRotate", {num("90")})}));
    play();
    harness->step(1);
    EXPECT_EQ(obj(1).rotation, 90);
    harness->step(60);
    EXPECT_GT(obj(1).x, 40);
    EXPECT_LT(obj(1).x, 60);
    harness->step(60);
    EXPECT_EQ(obj(1).x, 100);
}

TEST_F(MotionBlocks, BackLayerGoesBeneathTheBackgroundAndFrontOnTop) {
    // Object 4 has no blocks and lies above object 3 at first, so toFrontLayer has something to
    // pass.
    writeSimpleProject({{1, "[]"}, {2, startScript({blk("toBackLayer")})}, {3, startScript({blk("toFrontLayer")})},
                        {4, "[]"}});
    play();
    auto objs = gameObjects();
    harness->step(1);
    auto& st = harness->stage();
    // The parent of the background holds the layers in drawing order: child 0 is the lowest and
    // the last child the topmost.
    engine::Handle camera = st.parent(objs[0]);
    EXPECT_EQ(st.child(camera, 0), objs[1]);  // beneath stampsGroup and the background
    EXPECT_EQ(st.child(camera, st.numChildren(camera) - 1), objs[2]);
}

// A goTo without its second entry ends the build with a message made of two texts, the second
// filled in with the block, object and scene names.
TEST_F(MotionBlocks, GoToWithoutAChoiceStopsTheBuildNamingBlockAndObject) {
    project(startScript({blk("goTo", {R"(["goTo"])"})}));
    std::string e = buildError();
    EXPECT_EQ(e, "Ошибка: " + words(493) + " — " + wordsWith(504, {{"<block>", "goTo"}, {"<object>", "obj2"}, {"<scene>", "Сцена"}}));
    EXPECT_EQ(restored, 1);
}

// Unlike goTo, this block is left out when its choice is empty. The rotation of 5 shows that the
// block after it still ran.
TEST_F(MotionBlocks, FacingAnObjectNotChosenGivesNoCode) {
    project(startScript({blk("setRotateToObject", {R"(["objects"])"}), blk("setRotate", {num("5")})}));
    play();
    harness->step(1);
    EXPECT_EQ(obj(1).rotation, 5);
}

// A block given a plain number stands bare or is a protected call without a function of its own;
// given a formula it keeps its unit. Both forms leave the object alike, and a formula that fails
// skips only its block.
TEST_F(MotionBlocks, PlainNumbersAndFormulasActAlike) {
    struct Case {
        const char* block;
        const char* value;
    };
    const Case cases[] = {
        {"setPositionX", "7"}, {"setPositionY", "7"},   {"editPositionX", "3"},   {"editPositionY", "3"},
        {"goSteps", "10"},     {"setRotate", "30"},     {"editRotateLeft", "15"}, {"editRotateRight", "15"},
        {"setSize", "50"},     {"editSize", "-20"},     {"setAlpha", "30"},       {"editAlpha", "30"},
        {"setBrightness", "150"}, {"editBrightness", "-40"}, {"setColor", "90"}, {"editColor", "45"},
    };
    // Looks the object up anew at each call, since the games compared below each have their own.
    // Brightness is taken twice, from the fill's filter and from the Lua field, so that a
    // difference in either shows.
    auto state = [this] {
        const auto& o = obj(1);
        return std::vector<double>{o.x, o.y, o.rotation, o.width, o.height, o.alpha, o.fill.color.r, o.fill.color.g,
                                   o.fill.filter.intensity, objectField(1, "property_brightness")};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        // A turn first, so that goSteps goes along both axes.
        project(startScript({blk("setRotate", {num("60")}), blk(c.block, {num(c.value)})}));
        play();
        harness->step(1);
        // Copied before leave, while the object still exists. For goSteps with 10 at 60 degrees, x
        // is about 8.66 and the stored y about -5.
        auto plain = state();
        runner->leave();
        // The number goes through variable 5, so the tested block gets a value to be read at run
        // time instead of a plain number.
        project(startScript({blk("setRotate", {num("60")}), blk("setVariable", {gvar(5), num(c.value)}),
                             blk(c.block, {readVar(5)})}));
        play();
        harness->step(1);
        auto formula = state();
        runner->leave();
        ASSERT_EQ(plain.size(), formula.size());
        for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_NEAR(plain[i], formula[i], 1e-9) << i;
        // The word cannot serve as a number for the tested block. Variable 4 is set after it, so a
        // 1 there proves that the script went on.
        project(startScript({blk("setRotate", {num("60")}), blk(c.block, {text("word")}),
                             blk("setVariable", {gvar(4), num("1")})}));
        play();
        harness->step(1);
        EXPECT_EQ(var(4), 1);
        runner->leave();
    }
}

}  // namespace
}  // namespace lurvando
