/*
 * Checks timers, transitions and the order of work within a frame. Some tests feed a bare Timers
 * object with frame numbers and times of their own; the others step a whole engine through the
 * Harness. Expected values follow from 60 frames a second, so 100 ms is 6 frames. Callbacks write
 * into locals captured by reference, which must outlive the stepping.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/testing/Harness.h"

using namespace engine;
using namespace engine::testing;

// Frames at which a timer fires, for a table of delays and iteration counts.
TEST(Timers, FireOnTheFrameClock) {
    struct Case {
        double delay;
        int iterations;
        std::vector<std::uint64_t> frames;  // expected firing frames within the first 40
    };
    // A frame lasts 16.67 ms. The 10 ms timer is due at 10 and 20 ms, which frames 1 and 2 (16.7
    // and 33.3 ms) are the first to reach. The 1000 ms timer is due at frame 60, past the 40
    // frames that are run, so it expects nothing.
    const Case cases[] = {
        {500, 1, {30}},                 // 0.5 s is exactly frame 30
        {0, 3, {1, 2, 3}},              // delay 0: once per frame from the next frame
        {100, 3, {6, 12, 18}},
        {10, 2, {1, 2}},                // shorter than a frame: at most once per frame
        {1000, 1, {}},
    };
    for (const auto& c : cases) {
        Timers t;
        std::vector<std::uint64_t> fired;
        std::uint64_t frame = 0;
        t.setClock(0, 0);
        t.add(c.delay, [&](const TimerEvent&) { fired.push_back(frame); }, c.iterations);
        // The loop advances the outer frame variable because the callback records it by reference.
        // Computing each time from the frame number avoids accumulated rounding: 30 * 1000 / 60 is
        // exactly 500, so the 500 ms timer is not pushed to frame 31.
        for (frame = 1; frame <= 40; ++frame) t.fire(frame, frame * 1000.0 / 60.0);
        EXPECT_EQ(fired, c.frames) << "delay " << c.delay << " iterations " << c.iterations;
    }
}

TEST(Timers, EndlessCancelAndOwners) {
    // Both 0 and -1 mean no limit on the iterations, so only the cancel at the fiftieth call ends
    // the timer, although 100 frames are run.
    for (int endless : {0, -1}) {
        Timers t;
        int count = 0;
        t.setClock(0, 0);
        auto id = t.add(0, [&](const TimerEvent& e) {
            ++count;
            if (e.count == 50) t.cancel(e.id);  // a timer may cancel itself
        }, endless);
        for (std::uint64_t f = 1; f <= 100; ++f) t.fire(f, f * 1000.0 / 60.0);
        EXPECT_EQ(count, 50);
        EXPECT_FALSE(t.active(id));
    }

    Timers t;
    int game = 0, editor = 0;
    t.setClock(0, 0);
    t.add(0, [&](const TimerEvent&) { ++game; }, 0, /*owner*/ 7);
    t.add(0, [&](const TimerEvent&) { ++game; }, 0, 7);
    t.add(0, [&](const TimerEvent&) { ++editor; }, 0, 0);
    t.fire(1, 16.7);
    t.cancelOwner(7);
    t.fire(2, 33.3);
    // Two timers of owner 7 fire once each before the cancel; the single timer of owner 0 fires in
    // both frames. Both totals are therefore 2, and one timer remains.
    EXPECT_EQ(game, 2);
    EXPECT_EQ(editor, 2);
    EXPECT_EQ(t.count(), 1u);
}

TEST(Timers, CreatedInAFrameNeverFiresInThatFrameAndOrderIsCreationOrder) {
    Harness h;
    ASSERT_TRUE(h.ready());
    std::vector<std::string> log;
    auto& timers = h.engine().timers();
    // Without an iteration count a timer fires once, so "a" is logged in frame 1 only. The timer
    // it adds has delay 0 but waits for frame 2, behind "b", which was already due in frame 1.
    timers.add(0, [&](const TimerEvent&) {
        log.push_back("a@" + std::to_string(h.engine().frame()));
        timers.add(0, [&](const TimerEvent&) { log.push_back("c@" + std::to_string(h.engine().frame())); });
    });
    timers.add(0, [&](const TimerEvent&) { log.push_back("b@" + std::to_string(h.engine().frame())); });
    h.step(3);
    EXPECT_EQ(log, (std::vector<std::string>{"a@1", "b@1", "c@2"}));
}

TEST(Timers, CancelOfALaterTimerFromAnEarlierCallbackStopsIt) {
    Timers t;
    t.setClock(0, 0);
    int fired = 0;
    Timers::Id second = 0;
    // second is captured by reference because its id is assigned only after this timer has been
    // added. Both timers are due in the same fire call, so the cancel has to take effect while
    // that pass is still running.
    t.add(0, [&](const TimerEvent&) { t.cancel(second); });
    second = t.add(0, [&](const TimerEvent&) { ++fired; });
    t.fire(1, 16.7);
    EXPECT_EQ(fired, 0);
}

TEST(Transitions, MoveWithEasingAndComplete) {
    Harness h;
    ASSERT_TRUE(h.ready());
    auto r = h.stage().newRect({}, 0, 0, 10, 10);
    int completed = 0;
    TransitionParams p;
    p.timeMs = 200;  // 12 frames
    p.x = 120;
    p.alpha = 0.5;
    p.onComplete = [&](Handle target) {
        EXPECT_EQ(target, r.handle());
        ++completed;
    };
    h.engine().transitions().to(r.handle(), p);
    h.step(6);  // time counts from creation
    // Six of twelve frames is half the way: x from 0 to 120 gives 60, alpha from 1 to 0.5 gives
    // 0.75.
    EXPECT_NEAR(r.x(), 60, 1e-6);
    EXPECT_NEAR(r.alpha(), 0.75, 1e-6);
    // Frame 11 is at 183.3 ms, still short of 200, so completion must wait for one more frame.
    h.step(5);
    EXPECT_EQ(completed, 0);
    h.step(1);  // frame 12: 200 ms
    EXPECT_EQ(completed, 1);
    EXPECT_DOUBLE_EQ(r.x(), 120);
    EXPECT_DOUBLE_EQ(r.alpha(), 0.5);
    h.step(5);
    EXPECT_EQ(completed, 1);
}

TEST(Transitions, EasingCurves) {
    struct Case {
        Easing e;
        double at, expect;
    };
    // Worked values: OutQuad at 0.5 is 1 - 0.5² = 0.75; InOutQuad at 0.25 is 2 * 0.25² = 0.125 and
    // mirrors to 0.875 at 0.75; OutSine at 0.5 is sin 45°, and InSine is 1 - cos 45°.
    const Case cases[] = {
        {Easing::Linear, 0.25, 0.25},   {Easing::OutQuad, 0.5, 0.75},   {Easing::InOutQuad, 0.25, 0.125},
        {Easing::InOutQuad, 0.75, 0.875}, {Easing::OutSine, 0.5, 0.70710678}, {Easing::InSine, 0.5, 0.29289322},
        {Easing::InOutSine, 0.5, 0.5},
    };
    for (auto& c : cases) {
        EXPECT_NEAR(ease(c.e, c.at), c.expect, 1e-6);
        EXPECT_DOUBLE_EQ(ease(c.e, 0), 0);
        EXPECT_DOUBLE_EQ(ease(c.e, 1), 1);
    }
    // Left unset until easingByName succeeds; for an unknown name only the return value is looked
    // at.
    Easing e;
    EXPECT_TRUE(easingByName("inOutSine", e));
    EXPECT_EQ(e, Easing::InOutSine);
    EXPECT_FALSE(easingByName("bounce", e));
}

TEST(Transitions, CancelPerObjectAndRemovedTargetEndSilently) {
    Harness h;
    ASSERT_TRUE(h.ready());
    auto a = h.stage().newRect({}, 0, 0, 10, 10);
    auto b = h.stage().newRect({}, 0, 0, 10, 10);
    int completed = 0;
    TransitionParams p;
    p.timeMs = 100;
    p.y = 100;
    p.onComplete = [&](Handle) { ++completed; };
    h.engine().transitions().to(a.handle(), p);
    h.engine().transitions().to(a.handle(), p);
    h.engine().transitions().to(b.handle(), p);
    h.step(2);
    // One call ends both transitions started on a, and neither runs onComplete.
    h.engine().transitions().cancelObject(a.handle());
    double frozen = a.y();
    // Removing the target while its transition runs ends that transition without a callback.
    // Twenty more frames are well past the 100 ms, so a leftover would have completed or still be
    // counted.
    b.remove();
    h.step(20);
    EXPECT_DOUBLE_EQ(a.y(), frozen);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(h.engine().transitions().count(), 0u);
}

TEST(Transitions, DelayAndRotationWidthHeight) {
    Harness h;
    ASSERT_TRUE(h.ready());
    auto r = h.stage().newRect({}, 0, 0, 10, 20);
    TransitionParams p;
    p.timeMs = 100;
    p.delayMs = 100;
    p.rotation = 450;  // not normalised
    p.width = 30;
    p.height = 40;
    h.engine().transitions().to(r.handle(), p);
    // The 100 ms delay takes these 6 frames, so the rotation has not started; the next 6 carry the
    // move to its end. The angle arrives as 450, not wrapped to 90.
    h.step(6);
    EXPECT_DOUBLE_EQ(r.rotation(), 0);
    h.step(6);
    EXPECT_DOUBLE_EQ(r.rotation(), 450);
    EXPECT_DOUBLE_EQ(r.width(), 30);
    EXPECT_DOUBLE_EQ(r.height(), 40);
}

TEST(FrameOrder, InputThenTasksThenTimersThenTransitionsThenStages) {
    Harness h;
    ASSERT_TRUE(h.ready());
    std::vector<std::string> order;
    auto& e = h.engine();
    auto r = e.stage().newRect({}, 100, 100, 50, 50);
    r.addTouchListener([&](const TouchEvent&) { order.push_back("input"); return true; });
    e.tasks().post([&] { order.push_back("task"); });
    e.timers().add(0, [&](const TimerEvent&) { order.push_back("timer"); });
    // A time of 0 lets the transition complete in the single step, just as the timer's delay of 0
    // makes it due at once, so every kind of work falls into one frame.
    TransitionParams p;
    p.timeMs = 0;
    p.onComplete = [&](Handle) { order.push_back("transition"); };
    e.transitions().to(r.handle(), p);
    // The hooks are added in a different order from the one expected, and the touch is queued last
    // of all, so the log reflects the engine's frame order rather than the order of registration.
    e.addStageHook(FrameStage::Particles, [&](double) { order.push_back("particles"); });
    e.addStageHook(FrameStage::Physics, [&](double) { order.push_back("physics"); });
    e.addStageHook(FrameStage::Collisions, [&](double) { order.push_back("collisions"); });
    e.input().queueTouch(TouchPhase::Began, 0, 100, 100);
    h.step(1);
    EXPECT_EQ(order, (std::vector<std::string>{"input", "task", "timer", "transition", "physics", "collisions",
                                               "particles"}));
}
