#include <gtest/gtest.h>

#include "engine/render/Renderer.h"
#include "engine/testing/Harness.h"

using namespace engine;
using namespace engine::testing;

TEST(Render, RectPixelAndBackground) {
    Harness h;
    ASSERT_TRUE(h.ready());
    EXPECT_EQ(h.engine().contentWidth(), 720);
    EXPECT_EQ(h.engine().contentHeight(), 1440);
    h.engine().setBackgroundColor(Color::rgb255(4, 34, 44));
    auto r = h.stage().newRect({}, 100, 100, 50, 50);
    r.setFillColor(Color::rgb255(255, 0, 0));
    EXPECT_TRUE(near(h.pixel(100, 100), Color::rgb255(255, 0, 0)));
    EXPECT_TRUE(near(h.pixel(300, 300), Color::rgb255(4, 34, 44)));
    printf("renderer %s\n", h.engine().rendererName().c_str());
}

// What a clipping container hides, or what lies off the target, is skipped; a rotated object
// whose corner reaches into the view, and a stroke that does, are still drawn.
TEST(Render, ObjectsOutsideTheClipOrTheTargetAreSkipped) {
    Harness h;
    ASSERT_TRUE(h.ready());
    auto box = h.stage().newContainer({}, 200, 200);
    box.setPosition(360, 300);  // covers 260..460 x 200..400
    auto inside = h.stage().newRect(box.handle(), 0, 0, 50, 50);
    inside.setFillColor(Color::rgb255(255, 0, 0));
    auto below = h.stage().newRect(box.handle(), 0, 400, 50, 50);  // clipped away
    below.setFillColor(Color::rgb255(0, 255, 0));
    auto corner = h.stage().newRect(box.handle(), 130, 0, 40, 40);  // rotated: its corner reaches x 100
    corner.setRotation(45).setFillColor(Color::rgb255(0, 0, 255));
    auto ring = h.stage().newCircle(box.handle(), -110, 0, 8);  // its stroke reaches in from outside
    ring.setFillColor(Color::rgb255(0, 0, 255)).setStrokeWidth(6);
    auto offTarget = h.stage().newRect({}, 360, 5000, 50, 50);
    offTarget.setFillColor(Color::rgb255(0, 255, 0));
    TextOptions far;
    far.text = "far";
    far.x = 360;
    far.y = -900;
    h.stage().newText({}, far);
    h.step(1);
    const auto& stats = h.engine().renderer().stats();
    EXPECT_EQ(stats.culled, 3u) << "the clipped rect, the far rect and the far text";
    EXPECT_EQ(stats.objects, 3u);
    EXPECT_TRUE(near(h.pixel(360, 300), Color::rgb255(255, 0, 0)));
}

// A text cut at its height shows whole lines: nothing of the next line peeks in under the last.
TEST(Render, ATextCutAtItsHeightShowsWholeLines) {
    Harness h;
    ASSERT_TRUE(h.ready());
    h.engine().setBackgroundColor(Color::rgb255(0, 0, 0));
    TextOptions one;
    one.text = "█";
    one.fontSize = 40;
    const double line = h.stage().newText({}, one).setAlpha(0).height();
    TextOptions cut = one;
    cut.text = "███\n███\n███";
    cut.height = line * 1.6;
    auto t = h.stage().newText({}, cut);
    t.setAnchor(0, 0).setPosition(100, 100);
    h.step(1);
    const double x = h.bounds(t.handle()).centerX();
    EXPECT_FALSE(near(h.pixel(x, 100 + line * 0.5), Color::rgb255(0, 0, 0))) << "the first line shows";
    EXPECT_TRUE(near(h.pixel(x, 100 + line * 1.4), Color::rgb255(0, 0, 0))) << "no sliver of the second";
}
