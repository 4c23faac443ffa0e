/*
 * Draws one red rectangle over a coloured background and reads back two pixels, (100, 100) on the
 * shape and (300, 300) clear of it, so fill and background are each checked.
 */
#include <gtest/gtest.h>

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
