#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/EngineSdl.h"
#include "engine/testing/Harness.h"

using namespace engine;
using namespace engine::testing;

namespace {
SDL_Event mouseDown(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = x;
    e.button.y = y;
    return e;
}
}  // namespace

TEST(Orientation, LandscapeSwapsTheContentAndTheWindowAndTouchesFollow) {
    Harness h;  // a 360 x 720 window: content 720 x 1440
    ASSERT_TRUE(h.ready());
    Engine& e = h.engine();
    EXPECT_EQ(e.orientation(), Orientation::Portrait);

    e.setOrientation(Orientation::Landscape);
    EXPECT_EQ(e.orientation(), Orientation::Landscape);
    EXPECT_EQ(e.contentWidth(), 1440);
    EXPECT_EQ(e.contentHeight(), 720);
    EXPECT_EQ(e.centerX(), 720);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(engine::EngineSdl::window(e), &ww, &wh);
    EXPECT_EQ(ww, 720);
    EXPECT_EQ(wh, 360);

    // A window pixel maps to the same place of the turned content.
    Vec2 p = e.windowToContent(540, 90);
    EXPECT_NEAR(p.x, 1080, 1);
    EXPECT_NEAR(p.y, 180, 1);
    double tx = -1, ty = -1;
    Display target = h.stage().newRect({}, 1080, 180, 100, 100);
    target.addTouchListener([&](const TouchEvent& t) {
        tx = t.x, ty = t.y;
        return true;
    });
    engine::EngineSdl::handleEvent(e, mouseDown(540, 90));
    h.step();
    EXPECT_NEAR(tx, 1080, 1);
    EXPECT_NEAR(ty, 180, 1);
    // The whole width is drawn: the far right edge of the content is on the picture.
    target.setPosition(1400, 700);
    target.setFillColor(Color::rgb255(255, 0, 0));
    EXPECT_TRUE(near(h.pixel(1430, 710), Color::rgb255(255, 0, 0)));

    e.setOrientation(Orientation::Landscape);  // already: nothing changes
    EXPECT_EQ(e.contentWidth(), 1440);

    e.setOrientation(Orientation::Portrait);
    EXPECT_EQ(e.contentWidth(), 720);
    EXPECT_EQ(e.contentHeight(), 1440);
    SDL_GetWindowSize(engine::EngineSdl::window(e), &ww, &wh);
    EXPECT_EQ(ww, 360);
    EXPECT_EQ(wh, 720);
    p = e.windowToContent(180, 540);
    EXPECT_NEAR(p.x, 360, 1);
    EXPECT_NEAR(p.y, 1080, 1);
}

// When the window keeps its shape (the user made it square), the content is letterboxed in it.
TEST(Orientation, AWindowThatKeepsItsShapeIsLetterboxed) {
    Harness h(HarnessConfig{400, 400});
    ASSERT_TRUE(h.ready());
    Engine& e = h.engine();
    e.setContentSize(720, 1440);
    e.setOrientation(Orientation::Landscape);
    EXPECT_EQ(e.contentWidth(), 1440);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(engine::EngineSdl::window(e), &ww, &wh);
    EXPECT_EQ(ww, 400);
    EXPECT_EQ(wh, 400);
    // 1440 x 720 in 400 x 400: 400 x 200, bars of 100 above and below.
    Vec2 top = e.windowToContent(0, 100), bottom = e.windowToContent(400, 300);
    EXPECT_NEAR(top.x, 0, 1);
    EXPECT_NEAR(top.y, 0, 1);
    EXPECT_NEAR(bottom.x, 1440, 1);
    EXPECT_NEAR(bottom.y, 720, 1);
}
