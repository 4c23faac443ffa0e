// Camera and screen blocks in a running game: the follow and its dead zone in both orientations,
// the fixed layer, the colour behind the game and the orientation switch with its bars.

#include <gtest/gtest.h>

#include "blocks_fixture.h"

namespace lurvando {
namespace {

using namespace testing;

const char* kTap = R"(["touchScreen",[]])";
std::string focus(const std::string& x, const std::string& y) { return blk("focusCameraToObject", {num(x), num(y)}); }
std::string at(const std::string& x, const std::string& y) { return blk("setPosition", {num(x), num(y)}); }
std::string atX(const std::string& x) { return blk("setPositionX", {num(x)}); }

const char* kVertical = R"({"orientation":"vertical","aspectRatio":false,"displayWidth":720,"displayHeight":1440})";
const char* kHorizontal = R"({"orientation":"horizontal","aspectRatio":false,"displayWidth":720,"displayHeight":1440})";

class CameraBlocks : public BlocksFixture {
protected:
    void scene(const std::string& two, const std::string& three = "[]", const char* options = kVertical) {
        writeSimpleProject({{1, "[]"}, {2, two}, {3, three}}, options);
        writeFile(docs / "project_1/variables.txt", R"([[1,"a"],[2,"b"]])");
    }
    const engine::DisplayObject& layer(std::size_t i) {
        return *harness->stage().get(harness->stage().child(gameRoot(), i));
    }
    const engine::DisplayObject& root() { return *harness->stage().get(gameRoot()); }
    // The camera: the world layer's offset (display axes).
    std::pair<double, double> camera() { return {layer(0).x, layer(0).y}; }
    double screenX(engine::Handle h) { return harness->stage().worldTransform(h).apply(0, 0).x; }
};

// The followed object at game (x, y); the camera after the follow's first frame.
TEST_F(CameraBlocks, FollowHoldsTheObjectInItsDeadZoneInBothOrientations) {
    struct Case {
        const char* what;
        const char* options;
        const char* percent;
        const char *x, *y;
        double cx, cy;
    };
    const Case cases[] = {
        {"portrait 0/0: in the middle", kVertical, "0", "300", "500", -300, 500},
        {"portrait 100/100: inside the area", kVertical, "100", "300", "500", 0, 0},
        {"portrait 100/100: at the edge", kVertical, "100", "500", "800", -140, 80},
        {"landscape 0/0", kHorizontal, "0", "300", "500", -300, 500},
        {"landscape 100/100: inside the 1440 x 720 area", kHorizontal, "100", "500", "300", 0, 0},
        {"landscape 100/100: at the edge", kHorizontal, "100", "800", "500", -80, 140},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene(startScript({focus(c.percent, c.percent), at(c.x, c.y)}), "[]", c.options);
        play();
        harness->step(2);  // the block, then the follow's first frame
        EXPECT_NEAR(camera().first, c.cx, 1e-9);
        EXPECT_NEAR(camera().second, c.cy, 1e-9);
        runner->leave();
    }
}

// Object 2 starts the follow with 0/0; object 3 then takes it over with 100/100, which is not used.
// A tap stops the follow: the camera stays where it was.
TEST_F(CameraBlocks, ASecondFocusOnlySwitchesTheObjectAndStoppingKeepsTheOffset) {
    scene(startScript({focus("0", "0")}),
          scripts({startScript({atX("100"), focus("100", "100")}),
                   script(kTap, {blk("removeFocusCameraToObject"), atX("500")})}));
    play();
    harness->step(2);
    EXPECT_EQ(camera().first, -100);
    harness->tap(10, 10);
    harness->step(3);
    EXPECT_EQ(camera().first, -100);
}

// cancelAllTimers ends the follow: the object moves on and the camera stays. A focus after it
// starts a follow again; it waits on var_9, which the project does not have (nil) until the test
// sets it.
TEST_F(CameraBlocks, CancelAllTimersEndsTheFollowAndALaterFocusStartsAnother) {
    scene(scripts({startScript({focus("0", "0"), atX("100")}),
                   script(kTap, {blk("cancelAllTimers"), atX("200"), blk("waitIfTrue", {readVar(9)}),
                                 focus("0", "0"), blk("endWait")})}));
    play();
    harness->step(2);
    EXPECT_EQ(camera().first, -100);
    harness->tap(10, 10);
    harness->step(3);
    EXPECT_EQ(camera().first, -100);  // a follow that survived would have gone to -200
    lua("var_9 = true");
    harness->step(2);  // the wait's body focuses, then the new follow's first frame
    EXPECT_EQ(camera().first, -200);
}

// The camera follows object 3 to x 100, so the world shows 100 units to the left; object 2 at 50
// moves into the fixed layer and shows 100 further right, and stays there while the camera goes on.
TEST_F(CameraBlocks, TheFixedLayerIsNotMovedByTheCamera) {
    scene(scripts({startScript({atX("50"), blk("showVariable", {gvar(1), num("0"), num("0")})}),
                   script(kTap, {blk("removeObjectCamera"), blk("removeVariableCamera", {gvar(1)}),
                                 blk("removeVariableCamera", {gvar(2)})})}),
          startScript({atX("100"), focus("0", "0")}));
    play();
    harness->step(2);
    engine::Handle two = gameObjects().at(1), three = gameObjects().at(2);
    double before = screenX(two);
    EXPECT_EQ(before, g.CENTER_X + 50 - 100);
    harness->tap(10, 10);
    EXPECT_EQ(screenX(two), before + 100);
    EXPECT_EQ(harness->stage().get(two)->parent, &layer(1));
    ASSERT_EQ(harness->stage().numChildren(harness->stage().child(gameRoot(), 1)), 2u);  // the object, var 1's text
    harness->stage().get(three)->x = 400;  // the camera goes on with object 3
    harness->step(2);
    EXPECT_EQ(camera().first, -400);
    EXPECT_EQ(screenX(two), before + 100);
}

TEST_F(CameraBlocks, BackgroundColourTakesRedBlueGreenOrHexText) {
    struct Case {
        std::string block;
        engine::Color colour;
    };
    const Case cases[] = {
        {blk("setBackgroundColor", {num("255"), num("0"), num("51")}), {1, 0.2f, 0, 1}},
        {blk("setBackgroundColorHex", {text("#00FF33")}), {0, 1, 0.2f, 1}},
        {blk("setBackgroundColorHex", {text("green")}), {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        scene(startScript({c.block}));
        play();
        harness->step(1);
        engine::Color bg = harness->engine().backgroundColor();
        EXPECT_NEAR(bg.r, c.colour.r, 1e-6);
        EXPECT_NEAR(bg.g, c.colour.g, 1e-6);
        EXPECT_NEAR(bg.b, c.colour.b, 1e-6);
        runner->leave();
    }
}

// A portrait project of 360 x 1440 (sx 2, sy 1) switched to landscape and back, with and without
// its aspect ratio kept.
TEST_F(CameraBlocks, OrientationBlocksTurnTheScreenRescaleAndMoveTheBars) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "aspect ratio kept" : "stretched");
        std::string options = std::string(R"({"orientation":"vertical","aspectRatio":)") + (keep ? "true" : "false") +
                              R"(,"displayWidth":360,"displayHeight":1440})";
        scene(scripts({startScript({blk("setHorizontalOrientation")}), script(kTap, {blk("setVerticalOrientation")})}),
              "[]", options.c_str());
        play();
        harness->step(1);
        EXPECT_EQ(harness->engine().orientation(), engine::Orientation::Landscape);
        EXPECT_EQ(root().xScale, keep ? 2 : 1);
        EXPECT_EQ(root().yScale, 2);
        EXPECT_EQ(root().x, g.CENTER_Y);
        EXPECT_EQ(root().y, g.CENTER_X);
        std::size_t layers = harness->stage().numChildren(gameRoot());
        ASSERT_EQ(layers, keep ? 4u : 2u);
        if (keep) {
            const engine::DisplayObject &top = layer(2), &bottom = layer(3);
            EXPECT_EQ(top.x, -720);
            EXPECT_EQ(top.anchorX, 1);
            EXPECT_EQ(bottom.x, 720);
            EXPECT_EQ(bottom.anchorX, 0);
            EXPECT_EQ(top.width, harness->engine().contentHeight());
        }
        harness->tap(10, 10);
        EXPECT_EQ(harness->engine().orientation(), engine::Orientation::Portrait);
        EXPECT_EQ(root().xScale, 2);
        EXPECT_EQ(root().yScale, keep ? 2 : 1);
        EXPECT_EQ(root().x, g.CENTER_X);
        if (keep) {
            EXPECT_EQ(layer(2).y, -720);
            EXPECT_EQ(layer(2).anchorY, 1);
            EXPECT_EQ(layer(3).y, 720);
        }
        runner->leave();
        EXPECT_EQ(harness->engine().orientation(), engine::Orientation::Portrait);
    }
}

}  // namespace
}  // namespace lurvando
