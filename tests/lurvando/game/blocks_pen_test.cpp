// Pen and stamp blocks: lines in the pen layer with the pen of the moment they start, one line
// and one follow timer per lowered pen, lines started anew after clearPen, stamps beneath the
// background, and pens that draw again after cancelAllTimers.

#include <gtest/gtest.h>

#include "blocks_fixture.h"

namespace lurvando {
namespace {

using namespace testing;

// Plays scripts that lower, raise and clear the pen, then inspects the children of the pen layer
// and the number of running timers. A lowered pen draws through a repeating follow timer, so most
// tests step far enough for the delayed blocks made here to fire, and compare the layer before and
// after. The helper wraps blocks in a timer that runs once after the given seconds; at about 60
// frames a second, 0.2 is reached after some 12 steps.
std::string after(const char* seconds, const std::vector<std::string>& body) {
    std::string s = blk("timer", {num("1"), num(seconds)});
    for (const auto& b : body) s += "," + b;
    return s + "," + blk("endTimer");
}

class PenBlocks : public BlocksFixture {
protected:
    // The pen layer: the first child of the world group.
    std::vector<const engine::DisplayObject*> penLayer() {
        auto& st = harness->stage();
        // Two levels down: the world group is the root's first child, and the pen layer is the
        // first child of that.
        engine::Handle pen = st.child(st.child(gameRoot(), 0), 0);
        std::vector<const engine::DisplayObject*> out;
        for (std::size_t i = 0; i < st.numChildren(pen); ++i) out.push_back(st.get(st.child(pen, i)));
        return out;
    }
};

TEST_F(PenBlocks, ALineFollowsTheObjectWithThePenItStartedWith) {
    project(startScript({blk("lowerPen"), after("0.1", {blk("setPositionX", {num("100")})}),
                         after("0.3", {blk("raisePen")})}));
    play();
    // Past both timers: the object jumps to x 100 at 0.1 s and the pen is raised at 0.3 s.
    harness->step(40);
    auto layer = penLayer();
    ASSERT_EQ(layer.size(), 1u);
    const engine::DisplayObject& line = *layer[0];
    EXPECT_EQ(line.kind, engine::Kind::Line);
    EXPECT_EQ(line.points.front().x, 0);
    EXPECT_EQ(line.points.front().y, 0);
    EXPECT_EQ(line.points.back().x, 100);
    EXPECT_EQ(line.points.back().y, 0);
    // No pen block has run before lowerPen, so these are the starting settings: blue and 3.5 wide.
    EXPECT_TRUE(engine::testing::near(line.strokeColor, engine::Color{0, 0, 1, 1}));
    EXPECT_DOUBLE_EQ(line.strokeWidth, 3.5);
    // Copied as a number, because line refers to the live object and would show any later growth
    // on both sides of the comparison.
    std::size_t points = line.points.size();
    harness->step(10);
    EXPECT_EQ(penLayer()[0]->points.size(), points) << "a raised pen draws no more";
    EXPECT_EQ(runner->host()->timerCount(), 0u) << "the follow timer ends itself";
}

// The second lowerPen must find the pen already down. A second follow timer would double the work
// per frame.
TEST_F(PenBlocks, LoweringTwiceGivesOneLineAndOneTimer) {
    project(startScript({blk("lowerPen"), blk("lowerPen")}));
    play();
    harness->step(2);
    EXPECT_EQ(penLayer().size(), 1u);
    EXPECT_EQ(runner->host()->timerCount(), 1u);
}

TEST_F(PenBlocks, AColourSetWhileDownWaitsForTheNextLine) {
    project(startScript({blk("setSizePen", {num("6")}), blk("lowerPen"),
                         blk("setColorPen", {num("255"), num("0"), num("0")}), after("0.2", {blk("clearPen")})}));
    play();
    // Six frames are about 0.1 s, before clearPen at 0.2 s: the line still has the blue it started
    // with, although red is already set.
    harness->step(6);
    ASSERT_EQ(penLayer().size(), 1u);
    EXPECT_TRUE(engine::testing::near(penLayer()[0]->strokeColor, engine::Color{0, 0, 1, 1}));
    harness->step(20);
    auto layer = penLayer();
    ASSERT_EQ(layer.size(), 1u) << "the old line went with clearPen and one new line started";
    EXPECT_TRUE(engine::testing::near(layer[0]->strokeColor, engine::Color{1, 0, 0, 1}));
    // The new line takes the pen as it is now, so it is red and keeps the width of 6 set at the
    // start.
    EXPECT_DOUBLE_EQ(layer[0]->strokeWidth, 6);
}

TEST_F(PenBlocks, ClearPenWithThePenUpRemovesEverythingAndStartsNothing) {
    project(startScript({blk("stamp"), blk("lowerPen"), blk("raisePen"), after("0.2", {blk("clearPen")})}));
    images(2, {{40, 20}});
    play();
    harness->step(2);
    // The stamp and the finished line share the layer, which is why clearPen has to remove both.
    EXPECT_EQ(penLayer().size(), 2u);
    harness->step(30);
    EXPECT_TRUE(penLayer().empty());
}

TEST_F(PenBlocks, AStampTakesPlaceAndSizeAndLiesUnderTheBackground) {
    // The stamp should be 80 x 40, twice the 40 x 20 picture. The object hides itself afterwards,
    // so that the pixel read below can show only the stamp or the background.
    project(startScript({blk("setPositionX", {num("30")}), blk("setPositionY", {num("40")}), blk("setSize", {num("200")}),
                         blk("setRotate", {num("45")}), blk("stamp"), blk("hide")}));
    images(2, {{40, 20}});
    // A green background over the whole game area.
    ASSERT_TRUE(testsupport::writePng(docs / "project_1/scene_1/object_1/image_1.png", 720, 1440, 0, 200, 0, 255));
    writeFile(docs / "project_1/scene_1/object_1/images.txt", R"([["bg",1]])");
    play();
    harness->step(2);
    auto layer = penLayer();
    ASSERT_EQ(layer.size(), 1u);
    const engine::DisplayObject& s = *layer[0];
    EXPECT_EQ(s.kind, engine::Kind::Image);
    EXPECT_EQ(s.x, 30);
    EXPECT_EQ(s.y, -40);
    EXPECT_EQ(s.width, 80);
    EXPECT_EQ(s.height, 40);
    EXPECT_EQ(s.rotation, 0) << "rotation is not copied";
    EXPECT_LT(harness->zOrder(s.handle), harness->zOrder(gameObjects()[0]));
    // The pixel position counts from the top left corner, so the centre (360, 720) is added: the
    // stamp's middle at game (30, 40) is pixel (390, 680).
    EXPECT_TRUE(engine::testing::near(harness->pixel(360 + 30, 720 - 40), engine::Color::rgb255(0, 200, 0)))
        << "the background covers the stamp";
    // With the background hidden, the same pixel must show the picture's own colour, which proves
    // the stamp was drawn and merely covered.
    engine::Display(&harness->stage(), gameObjects()[0]).setVisible(false);
    EXPECT_TRUE(engine::testing::near(harness->pixel(360 + 30, 720 - 40), engine::Color::rgb255(200, 50, 50)))
        << "the stamp shows where the background leaves the view free";
}

TEST_F(PenBlocks, StampWithoutAnImageMakesNothing) {
    // Without a picture the stamp block adds nothing, and the variable set after it shows that the
    // script went on.
    project(startScript({blk("stamp"), blk("setVariable", {gvar(1), num("1")})}));
    play();
    harness->step(2);
    EXPECT_TRUE(penLayer().empty());
    EXPECT_EQ(var(1), 1);
}

// Cancelling takes away the follow timer, so the second lowerPen may not treat the pen as already
// drawing. The first line stays in the layer, which gives two lines but one timer.
TEST_F(PenBlocks, AfterCancelAllTimersLowerPenDrawsAgain) {
    project(startScript({blk("lowerPen"), blk("cancelAllTimers"), blk("lowerPen")}));
    play();
    harness->step(2);
    EXPECT_EQ(penLayer().size(), 2u);
    EXPECT_EQ(runner->host()->timerCount(), 1u);
}

}  // namespace
}  // namespace lurvando
