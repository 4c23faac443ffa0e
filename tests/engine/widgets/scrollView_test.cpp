#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/testing/Harness.h"
#include "engine/widgets/ScrollView.h"

using namespace engine;
using namespace engine::testing;
using engine::widgets::ScrollView;
using engine::widgets::ScrollViewOptions;

namespace {

// A 720 x 600 view 100 units below the top, over 20 rows of 100 units (content 2000 high).
struct ScrollFixture : ::testing::Test {
    Harness h;
    std::shared_ptr<ScrollView> view;
    std::vector<Display> rows;

    void SetUp() override {
        ASSERT_TRUE(h.ready());
        ScrollViewOptions o;
        o.top = 100;
        o.width = 720;
        o.height = 600;
        o.contentHeight = 2000;
        view = ScrollView::create(h.engine(), o);
        for (int i = 0; i < 20; ++i) {
            Display r = h.stage().newRect(view->content().handle(), 360, 50 + 100 * i, 720, 98);
            r.setFillColor(i % 2 ? Color::rgb255(0, 71, 93) : Color::rgb255(23, 91, 114));
            rows.push_back(r);
        }
    }
};

}  // namespace

// A row keeps its touch; once the finger has moved more than 20 units vertically it hands the
// touch to the view, hears nothing more of it, and the view drags on from that point.
TEST_F(ScrollFixture, ChildHandsTheTouchOverAfterAVerticalMove) {
    std::vector<std::string> log;
    Input& in = h.engine().input();
    rows[4].addTouchListener([&](const TouchEvent& e) {
        log.push_back(phaseName(e.phase));
        if (e.phase == TouchPhase::Began) in.setFocus(e.target, e.id);
        if (e.phase == TouchPhase::Moved && std::abs(e.y - e.yStart) > 20) view->takeFocus(e);
        return true;
    });
    // Row 4 spans content y 400..500, screen y 500..600.
    h.touch(TouchPhase::Began, 360, 550);
    h.touch(TouchPhase::Moved, 360, 560);
    h.touch(TouchPhase::Moved, 360, 530);  // 20 away: still the row's
    EXPECT_EQ(view->scrollY(), 0);
    EXPECT_EQ(view->draggingTouch(), -1);
    h.touch(TouchPhase::Moved, 360, 520);  // 30 away: handed over, nothing jumps
    EXPECT_EQ(view->scrollY(), 0);
    EXPECT_EQ(view->draggingTouch(), 0);
    h.touch(TouchPhase::Moved, 360, 450);
    EXPECT_EQ(view->scrollY(), -70);
    h.touch(TouchPhase::Moved, 360, 300);  // the finger may leave the view: the view keeps the touch
    h.touch(TouchPhase::Ended, 360, 20);
    EXPECT_EQ(view->scrollY(), -220);
    EXPECT_EQ(view->draggingTouch(), -1);
    EXPECT_EQ(log, (std::vector<std::string>{"began", "moved", "moved", "moved"}));
    // The rows moved with the content.
    EXPECT_NEAR(h.bounds(rows[4].handle()).y, 100 + 400 + 1 - 220, 1e-9);
}

// A row that does not keep its touch (each event hit-tested again) can hand over too.
TEST_F(ScrollFixture, ChildWithoutTouchFocusHandsOver) {
    int rowEvents = 0;
    rows[2].addTouchListener([&](const TouchEvent& e) {
        ++rowEvents;
        if (e.phase == TouchPhase::Moved && std::abs(e.y - e.yStart) > 20) view->takeFocus(e);
        return true;
    });
    // Row 2 covers screen y 301..399. Moves of 50: the first one (still on the row) hands over.
    h.drag({360, 380}, {360, 180}, 4);
    EXPECT_EQ(rowEvents, 2);  // began, and the move that handed over
    EXPECT_EQ(view->scrollY(), -150);
}

TEST_F(ScrollFixture, DragOnTheViewScrollsAndStaysInRange) {
    h.drag({360, 650}, {360, 150});  // nothing takes touches: the view does
    EXPECT_EQ(view->scrollY(), -500);
    h.drag({360, 650}, {360, -5000});
    EXPECT_EQ(view->scrollY(), -1400);  // 600 - 2000
    EXPECT_EQ(view->minScrollY(), -1400);
    h.drag({360, 150}, {360, 5000});
    EXPECT_EQ(view->scrollY(), 0);

    // A touch that begins outside the view does not move it.
    h.drag({360, 50}, {360, -400});
    EXPECT_EQ(view->scrollY(), 0);

    // Content shorter than the view does not scroll at all.
    view->setContentHeight(300);
    h.drag({360, 650}, {360, 150});
    EXPECT_EQ(view->scrollY(), 0);
}

// The system's wheel rule lives outside the view: it reads the position and sets it at once.
TEST_F(ScrollFixture, WheelStylePositionSettingIsClamped) {
    h.engine().input().addWheelListener([&](const WheelEvent& e) {
        double y = view->scrollY();
        if (e.dy < 0 || y + e.dy / 2 < 0) view->setScrollY(y + e.dy);
        return true;
    });
    h.wheel(120);  // at the top a positive amount does nothing
    EXPECT_EQ(view->scrollY(), 0);
    h.wheel(-120);
    EXPECT_EQ(view->scrollY(), -120);
    h.wheel(200);  // -120 + 100 is below 0: applied, and clamped at the top (not +80)
    EXPECT_EQ(view->scrollY(), 0);
    h.wheel(-5000);
    EXPECT_EQ(view->scrollY(), -1400);
    h.wheel(-120);  // already at the end
    EXPECT_EQ(view->scrollY(), -1400);

    struct Case {
        double set, expected;
    } cases[] = {{-300, -300}, {250, 0}, {-1e9, -1400}, {NAN, -1400}, {INFINITY, -1400}, {-1399.5, -1399.5}};
    for (auto& c : cases) {
        view->setScrollY(-1400);
        view->setScrollY(c.set);
        EXPECT_EQ(view->scrollY(), c.expected) << "set " << c.set;
        EXPECT_EQ(view->content().y(), c.expected);
    }

    // A shorter content pulls the position back into the new range at once.
    view->setContentHeight(800);
    EXPECT_EQ(view->scrollY(), -200);
    view->setContentHeight(-1);
    EXPECT_EQ(view->contentHeight(), 0);
    EXPECT_EQ(view->scrollY(), 0);
}

TEST_F(ScrollFixture, ScrollToRunsItsCallbackOnceAtTheEnd) {
    int done = 0;
    view->scrollTo(-500, 500, [&] { ++done; });  // 500 ms = 30 frames
    EXPECT_TRUE(view->scrolling());
    h.step(15);
    EXPECT_EQ(done, 0);
    EXPECT_LT(view->scrollY(), -250);  // out-quad: more than half way at half time
    EXPECT_GT(view->scrollY(), -500);
    h.step(14);
    EXPECT_EQ(done, 0);
    h.step(1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(view->scrollY(), -500);
    EXPECT_FALSE(view->scrolling());
    h.step(30);
    EXPECT_EQ(done, 1);

    // A goal beyond the range is clamped; time 0 moves and calls back at once.
    view->scrollTo(-9000, 0, [&] { ++done; });
    EXPECT_EQ(done, 2);
    EXPECT_EQ(view->scrollY(), -1400);

    // The content shrinking under a running scroll ends it at the new limit, with its callback.
    view->setScrollY(0);
    view->scrollTo(-1400, 500, [&] { ++done; });
    h.step(5);
    view->setContentHeight(700);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(view->scrollY(), -100);
    h.step(40);
    EXPECT_EQ(done, 3);
}

TEST_F(ScrollFixture, ASupersededOrRemovedScrollDropsItsCallback) {
    int first = 0, second = 0;
    view->scrollTo(-800, 500, [&] { ++first; });
    h.step(10);
    view->setScrollY(-10);  // a jump drops the running scroll
    h.step(40);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(view->scrollY(), -10);

    view->scrollTo(-800, 500, [&] { ++first; });
    h.step(5);
    h.touch(TouchPhase::Began, 360, 400);  // a drag that begins on the view stops it
    h.touch(TouchPhase::Ended, 360, 400);
    double stopped = view->scrollY();
    h.step(40);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(view->scrollY(), stopped);

    view->scrollTo(-300, 500, [&] { ++second; });
    h.step(5);
    view->view().remove();
    h.step(40);
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(view->alive());
    // Everything on a removed view is a harmless no-op.
    view->setScrollY(-100);
    view->scrollTo(-100, 0, [&] { ++second; });
    view->setContentHeight(5000);
    EXPECT_EQ(second, 0);
}

// The view lives while its container does, even when nobody keeps the pointer.
TEST(ScrollView, LivesWithItsContainer) {
    Harness h;
    ASSERT_TRUE(h.ready());
    Handle box;
    {
        ScrollViewOptions o;
        o.width = 400;
        o.height = 400;
        o.contentHeight = 1000;
        box = ScrollView::create(h.engine(), o)->view().handle();
    }
    h.drag({200, 350}, {200, 50});
    Handle content = h.stage().child(box, 1);
    EXPECT_EQ(Display(&h.stage(), content).y(), -300);
}
