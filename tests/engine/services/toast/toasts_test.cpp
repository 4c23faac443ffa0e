#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/services/toast/Toasts.h"
#include "engine/testing/Harness.h"

using namespace engine;
using namespace engine::testing;
using engine::services::InAppToasts;
using engine::services::ToastLength;

namespace {
struct ToastFixture : ::testing::Test {
    Harness h;
    Display screen;
    int screenTouches = 0;
    void SetUp() override {
        ASSERT_TRUE(h.ready());
        // A screen that covers everything and takes every touch.
        screen = h.stage().newRect({}, 360, 720, 720, 1440);
        screen.setFillColor(Color::rgb255(4, 34, 44));
        screen.addTouchListener([this](const TouchEvent& e) {
            if (e.phase == TouchPhase::Began) ++screenTouches;
            return true;
        });
    }
};
}  // namespace

TEST_F(ToastFixture, LongToastShowsAboveTheScreenAndGoesAfterItsTime) {
    InAppToasts toasts(h.engine());
    toasts.show("Копирована 1 сцена", ToastLength::Long);
    h.step(15);  // past the fade-in
    Handle text = h.findByText("Копирована 1 сцена");
    ASSERT_TRUE(text);
    EXPECT_GT(h.zOrder(text), h.zOrder(screen.handle()));
    EXPECT_NEAR(h.alpha(text), 1.0, 1e-9);
    Rect b = h.bounds(toasts.current());
    EXPECT_NEAR(b.centerX(), 360, 1);
    EXPECT_GT(b.y, 720);  // in the lower half
    EXPECT_LT(b.bottom(), 1440);
    // Drawn over the screen: its panel is lighter than the screen's colour.
    Color under = h.pixel(b.x + 4, b.centerY());
    EXPECT_FALSE(near(under, Color::rgb255(4, 34, 44), 0.05f));

    // It takes no touches: the screen still gets them.
    h.tap(b.centerX(), b.centerY());
    EXPECT_EQ(screenTouches, 1);

    // A game cancelling every timer and transition does not hold it on the screen.
    h.engine().timers().cancelAll();
    h.engine().transitions().cancelAll();
    auto stepTo = [&](std::uint64_t frame) { h.step(int(frame - h.engine().frame())); };
    stepTo(180);  // 3 s
    EXPECT_NEAR(h.alpha(toasts.current()), 1.0, 1e-9);
    stepTo(200);
    EXPECT_LT(h.alpha(toasts.current()), 1.0);  // fading out over the last 400 ms
    EXPECT_GT(h.alpha(toasts.current()), 0.0);
    stepTo(209);
    EXPECT_TRUE(h.findByText("Копирована 1 сцена"));
    stepTo(210);  // 3.5 s
    EXPECT_FALSE(h.findByText("Копирована 1 сцена"));
    EXPECT_FALSE(toasts.current());
}

TEST_F(ToastFixture, ToastsQueueOneAfterAnother) {
    InAppToasts toasts(h.engine());
    toasts.show("первый", ToastLength::Short);
    toasts.show("второй", ToastLength::Long);
    toasts.show("", ToastLength::Long);  // nothing to show
    EXPECT_EQ(toasts.waiting(), 1u);
    h.step(60);
    EXPECT_TRUE(h.findByText("первый"));
    EXPECT_FALSE(h.findByText("второй"));
    h.step(60);  // 2 s: the short one ends, the next begins
    EXPECT_FALSE(h.findByText("первый"));
    EXPECT_TRUE(h.findByText("второй"));
    h.step(209);
    EXPECT_TRUE(h.findByText("второй"));
    h.step(1);
    EXPECT_FALSE(h.findByText("второй"));
    EXPECT_EQ(toasts.waiting(), 0u);

    // A toast removed from outside (a screen that clears everything) lets the next one show.
    toasts.show("третий", ToastLength::Short);
    toasts.show("четвёртый", ToastLength::Short);
    h.stage().clear();
    h.step(1);
    h.step(1);
    EXPECT_TRUE(h.findByText("четвёртый"));
}

TEST_F(ToastFixture, TheWaitingLineIsBounded) {
    InAppToasts toasts(h.engine());
    int warnings = 0;
    log::setSink([&](log::Level level, const std::string&) { warnings += level == log::Level::Warning; });
    for (std::size_t i = 0; i < InAppToasts::kMaxWaiting + 21; ++i) toasts.show("спам", ToastLength::Short);
    log::setSink(nullptr);
    EXPECT_EQ(toasts.waiting(), InAppToasts::kMaxWaiting);  // one shows, fifty wait
    EXPECT_EQ(warnings, 20);
}
