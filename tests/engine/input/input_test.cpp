/*
 * Feeds touches, keys, wheel turns and raw SDL mouse events to an engine running in a Harness,
 * then compares which listeners heard them, and in what order, with a written-out list. Each test
 * makes its own Harness, so no object, focus or listener carries over to the next. A touch goes
 * first to the object that has focus on its id, else to the objects under the point from the top
 * down, and to the global listeners when no object consumed it. The SDL tests take the longer way,
 * from window pixels through the letterbox to content points.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/EngineSdl.h"
#include "engine/render/Renderer.h"
#include "engine/testing/Harness.h"
#include "support/images.h"

using namespace engine;
using namespace engine::testing;

namespace {
// A listener that records "<name>:<phase>" and returns `consume`.
TouchListener recorder(std::vector<std::string>& log, std::string name, bool consume) {
    // The log is held by reference, so it must exist whenever an event is delivered. The name and
    // the answer are copied, because these parameters end with the call to recorder while the
    // listener stays on its object.
    return [&log, name, consume](const TouchEvent& e) {
        log.push_back(name + ":" + phaseName(e.phase));
        return consume;
    };
}
}  // namespace

TEST(HitTest, TopDownUntilConsumedThenGlobal) {
    Harness h;
    ASSERT_TRUE(h.ready());
    std::vector<std::string> log;
    auto bottom = h.stage().newRect({}, 100, 100, 100, 100);
    auto top = h.stage().newRect({}, 100, 100, 100, 100);
    bottom.addTouchListener(recorder(log, "bottom", true));
    top.addTouchListener(recorder(log, "top", false));
    h.engine().input().addTouchListener([&](const TouchEvent& e) {
        log.push_back(std::string("global:") + phaseName(e.phase));
        return false;
    });

    h.touch(TouchPhase::Began, 100, 100);
    // Positions are centres, so both rects cover 50 to 150 on each axis, the later one on top. It
    // returns false, which lets the event go on to the one below; that one returns true, so the
    // global listener is not called.
    EXPECT_EQ(log, (std::vector<std::string>{"top:began", "bottom:began"}));

    log.clear();
    h.touch(TouchPhase::Ended, 400, 400);  // nothing there: only the global listener
    EXPECT_EQ(log, (std::vector<std::string>{"global:ended"}));
}

TEST(HitTest, SkipsInvisibleAndTransparentButHitsAlphaOneTransparentPixels) {
    Harness h;
    ASSERT_TRUE(h.ready());
    std::vector<std::string> log;
    auto under = h.stage().newRect({}, 100, 100, 100, 100);
    under.addTouchListener(recorder(log, "under", true));

    auto group = h.stage().newGroup();
    auto hidden = h.stage().newRect(group.handle(), 100, 100, 100, 100);
    hidden.addTouchListener(recorder(log, "hidden", true));
    group.setAlpha(0);  // the whole subtree is skipped
    h.tap(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"under:began", "under:ended"}));

    log.clear();
    group.setAlpha(1);
    hidden.setVisible(false);
    h.tap(100, 100);
    EXPECT_EQ(log.front(), "under:began");

    // The invisible picture is fully transparent pixels, but its object is opaque: it takes touches.
    log.clear();
    ASSERT_TRUE(testsupport::writePng(Paths::temporaryDir() / "clear.png", 10, 10, 0, 0, 0, 0));
    auto clear = h.stage().newImage({}, "clear.png", BaseDir::Temporary);
    ASSERT_TRUE(clear);
    clear.setPosition(100, 100);
    clear.setScale(10, 10);
    clear.addTouchListener(recorder(log, "clear", true));
    h.tap(100, 100);
    EXPECT_EQ(log.front(), "clear:began");
}

TEST(HitTest, GroupsHearTouchesOnTheirChildrenAndTransformsMapPoints) {
    Harness h;
    ASSERT_TRUE(h.ready());
    std::vector<std::string> log;
    auto g = h.stage().newGroup();
    g.setPosition(300, 300);
    g.setRotation(90);
    g.setScale(2, 2);
    // Scaling comes first, then rotation, then position: (20, 0) becomes (40, 0), a quarter turn
    // makes it (0, 40), and adding (300, 300) gives the centre.
    auto child = h.stage().newRect(g.handle(), 20, 0, 10, 10);  // world centre (300, 340)
    g.addTouchListener(recorder(log, "group", true));
    h.tap(320, 300);  // where the child would be without the rotation
    EXPECT_TRUE(log.empty());
    h.tap(300, 340);
    EXPECT_EQ(log, (std::vector<std::string>{"group:began", "group:ended"}));
    Rect b = child.worldBounds();
    EXPECT_NEAR(b.centerX(), 300, 1e-9);
    EXPECT_NEAR(b.centerY(), 340, 1e-9);
    EXPECT_NEAR(b.w, 20, 1e-9);

    // A container clips hits to its area.
    log.clear();
    auto box = h.stage().newContainer({}, 50, 50);
    box.setPosition(600, 600);
    // The rect reaches from 400 to 800 across, so both taps below are inside it. The first is 100
    // away from the container's position, beyond its width of 50; the second is 10 away.
    auto wide = h.stage().newRect(box.handle(), 0, 0, 400, 20);
    wide.addTouchListener(recorder(log, "wide", true));
    h.tap(700, 600);
    EXPECT_TRUE(log.empty());
    h.tap(610, 600);
    EXPECT_EQ(log.size(), 2u);
}

TEST(Focus, PinsTheTouchAndEndsWithIt) {
    Harness h;
    ASSERT_TRUE(h.ready());
    std::vector<std::string> log;
    auto a = h.stage().newRect({}, 100, 100, 100, 100);
    auto b = h.stage().newRect({}, 400, 400, 100, 100);
    Input& in = h.engine().input();
    a.addTouchListener([&](const TouchEvent& e) {
        log.push_back(std::string("a:") + phaseName(e.phase));
        if (e.phase == TouchPhase::Began) in.setFocus(e.target, e.id);
        return true;
    });
    b.addTouchListener(recorder(log, "b", true));
    h.touch(TouchPhase::Began, 100, 100);
    h.touch(TouchPhase::Moved, 400, 400);  // over b, but focused on a
    h.touch(TouchPhase::Ended, 400, 400);
    EXPECT_EQ(log, (std::vector<std::string>{"a:began", "a:moved", "a:ended"}));
    log.clear();
    // The same point as the last move, but as a new touch. If focus had outlived Ended, rect a
    // would hear this instead of b.
    h.touch(TouchPhase::Began, 400, 400);
    EXPECT_EQ(log, (std::vector<std::string>{"b:began"}));
}

// Consuming Began does not tie a touch to the object; without setFocus a later event is looked up
// by its own position. Nothing lies under (500, 500), so a button that must learn of the release
// has to take focus.
TEST(Focus, WithoutFocusEachEventIsHitTestedAgain) {
    Harness h;
    ASSERT_TRUE(h.ready());
    std::vector<std::string> log;
    auto a = h.stage().newRect({}, 100, 100, 100, 100);
    a.addTouchListener(recorder(log, "a", true));
    h.touch(TouchPhase::Began, 100, 100);
    h.touch(TouchPhase::Moved, 500, 500);  // slid off: the button hears nothing more
    h.touch(TouchPhase::Ended, 500, 500);
    EXPECT_EQ(log, (std::vector<std::string>{"a:began"}));
}

TEST(Focus, TakeOverSilencesTheChild) {
    Harness h;
    ASSERT_TRUE(h.ready());
    std::vector<std::string> log;
    auto view = h.stage().newRect({}, 300, 300, 400, 400);
    // Made after the view, so the row is on top and gets Began. The two are siblings on the stage,
    // so the view hears nothing as a parent and depends on the takeover.
    auto row = h.stage().newRect({}, 300, 300, 300, 50);
    Input& in = h.engine().input();
    view.addTouchListener(recorder(log, "view", true));
    row.addTouchListener([&](const TouchEvent& e) {
        log.push_back(std::string("row:") + phaseName(e.phase));
        if (e.phase == TouchPhase::Began) in.setFocus(e.target, e.id);
        // yStart stays at the Began position: the move to 310 gives 10 and changes nothing, the
        // move to 340 gives 40, above 20, and hands the touch over.
        if (e.phase == TouchPhase::Moved && std::abs(e.y - e.yStart) > 20) in.takeOver(e.id, view.handle());
        return true;
    });
    h.touch(TouchPhase::Began, 300, 300);
    h.touch(TouchPhase::Moved, 300, 310);
    h.touch(TouchPhase::Moved, 300, 340);  // past the threshold: handed over
    h.touch(TouchPhase::Moved, 300, 380);
    h.touch(TouchPhase::Ended, 300, 380);
    // The row still logs the move that triggered the takeover, because that event is already being
    // delivered to it; the view hears from the next event on.
    EXPECT_EQ(log, (std::vector<std::string>{"row:began", "row:moved", "row:moved", "view:moved", "view:ended"}));
}

TEST(Focus, RemovingTheFocusedObjectMidTouchIsSafe) {
    Harness h;
    ASSERT_TRUE(h.ready());
    int calls = 0;
    auto a = h.stage().newRect({}, 100, 100, 100, 100);
    Input& in = h.engine().input();
    a.addTouchListener([&](const TouchEvent& e) {
        ++calls;
        // Focus is taken just before the object goes, so the Moved and Ended that follow belong to
        // a touch whose target no longer exists. They must reach neither listener.
        in.setFocus(e.target, e.id);
        a.remove();  // removes itself in the middle of delivery
        return true;
    });
    a.addTouchListener([&](const TouchEvent&) { ++calls; return true; });  // never reached
    h.touch(TouchPhase::Began, 100, 100);
    h.touch(TouchPhase::Moved, 120, 100);
    h.touch(TouchPhase::Ended, 120, 100);
    EXPECT_EQ(calls, 1);
}

TEST(GlobalListeners, KeysWheelInRegistrationOrderAndConsumption) {
    Harness h;
    ASSERT_TRUE(h.ready());
    std::vector<std::string> log;
    Input& in = h.engine().input();
    in.addKeyListener([&](const KeyEvent& k) { log.push_back("1:" + k.name + ":" + k.phase); return k.name == "back"; });
    auto second = in.addKeyListener([&](const KeyEvent& k) { log.push_back("2:" + k.name + ":" + k.phase); return false; });
    h.key("deleteBack", "up");
    h.key("back", "up");
    EXPECT_EQ(log, (std::vector<std::string>{"1:deleteBack:up", "2:deleteBack:up", "1:back:up"}));

    log.clear();
    in.removeListener(second);
    // The text widget with keyboard focus owns Backspace.
    in.setKeyboardOwner([&](const KeyEvent& k) { log.push_back("owner:" + k.name); return k.name == "deleteBack"; },
                        nullptr);
    // The owner is asked before the key listeners and its true ends the delivery, so listener 1
    // stays silent here. Once the owner is cleared, the same key reaches that listener again.
    h.key("deleteBack", "up");
    in.clearKeyboardOwner();
    h.key("deleteBack", "up");
    EXPECT_EQ(log, (std::vector<std::string>{"owner:deleteBack", "1:deleteBack:up"}));

    std::vector<double> wheel;
    in.addWheelListener([&](const WheelEvent& w) { wheel.push_back(w.dy); return true; });
    in.addWheelListener([&](const WheelEvent& w) { wheel.push_back(-999); return true; });
    h.wheel(-120);
    EXPECT_EQ(wheel, (std::vector<double>{-120}));
}

TEST(GlobalListeners, ListenerRemovedDuringDeliveryIsSkipped) {
    Harness h;
    ASSERT_TRUE(h.ready());
    Input& in = h.engine().input();
    int second = 0;
    // The first listener has to name one that is registered after it, so it captures this variable
    // by reference and reads the id at delivery time, when it has been filled in.
    Input::Id secondId = 0;
    in.addKeyListener([&](const KeyEvent&) { in.removeListener(secondId); return false; });
    secondId = in.addKeyListener([&](const KeyEvent&) { ++second; return false; });
    h.key("a", "down");
    h.key("a", "down");
    EXPECT_EQ(second, 0);
}

TEST(SdlEvents, LetterboxMapsWindowPixelsToContent) {
    // A window wider than the content's aspect: margins left and right.
    HarnessConfig cfg;
    cfg.windowWidth = 360;
    cfg.windowHeight = 720;
    Harness h(cfg);
    ASSERT_TRUE(h.ready());
    SDL_SetWindowSize(engine::EngineSdl::window(h.engine()), 720, 720);  // content stays 720 x 1440
    h.step();
    EXPECT_EQ(h.engine().contentHeight(), 1440);
    // The content is half as wide as it is high, so a height of 720 allows a width of 360, and the
    // other 360 pixels are split into two margins of 180.
    SDL_Rect lb = h.engine().renderer().letterbox();
    EXPECT_EQ(lb.w, 360);
    EXPECT_EQ(lb.x, 180);
    // One window pixel is two content points here (720 / 360). Taking off the margin leaves 90,
    // which gives x = 180, and 360 down gives y = 720.
    Vec2 p = h.engine().windowToContent(180 + 90, 360);
    EXPECT_NEAR(p.x, 180, 1e-9);
    EXPECT_NEAR(p.y, 720, 1e-9);

    std::vector<std::pair<double, double>> got;
    auto r = h.stage().newRect({}, 180, 720, 20, 20);
    r.addTouchListener([&](const TouchEvent& e) { got.push_back({e.x, e.y}); return true; });
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 270;
    down.button.y = 360;
    engine::EngineSdl::handleEvent(h.engine(), down);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    engine::EngineSdl::handleEvent(h.engine(), up);
    h.step();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[0].first, 180, 1e-9);
    EXPECT_NEAR(got[0].second, 720, 1e-9);
}

// A colour sampled where a click lands is the colour drawn under the finger, also when the window
// is letterboxed: the click maps window pixels to content points and the sample reads the content.
TEST(SdlEvents, AColourSampledAtAClickInALetterboxedWindowIsWhatIsDrawnThere) {
    Harness h;
    ASSERT_TRUE(h.ready());
    SDL_SetWindowSize(engine::EngineSdl::window(h.engine()), 720, 720);  // bars of 180 left and right
    h.engine().setBackgroundColor({0, 0, 1, 1});
    h.step();
    ASSERT_EQ(h.engine().renderer().letterbox().x, 180);
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1};
    // Green where the window's own pixel (230, 150) would be read, red where the click maps to.
    h.stage().newRect({}, 230, 150, 40, 40).setFillColor(green);
    auto target = h.stage().newRect({}, 100, 300, 40, 40);
    target.setFillColor(red);
    std::vector<Color> seen;
    target.addTouchListener([&](const TouchEvent& e) {
        h.engine().sampleColor(e.x, e.y, [&](bool ok, Color c) {
            if (ok) seen.push_back(c);
        });
        return true;
    });
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    // The mapping run backwards: content (100, 300) is halved to (50, 150) and moved right by the
    // margin, giving window pixel (230, 150).
    down.button.x = 180 + 100 / 2;
    down.button.y = 300 / 2;
    engine::EngineSdl::handleEvent(h.engine(), down);
    h.step();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(near(seen[0], red));
}

TEST(Multitouch, OffFollowsOneFingerOnFollowsAll) {
    Harness h;
    ASSERT_TRUE(h.ready());
    Input& in = h.engine().input();
    std::vector<std::int64_t> ids;
    in.addTouchListener([&](const TouchEvent& e) {
        if (e.phase == TouchPhase::Began) ids.push_back(e.id);
        return true;
    });
    h.touch(TouchPhase::Began, 10, 10, 1);
    h.touch(TouchPhase::Began, 20, 20, 2);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1}));
    // Finger 1 is lifted before the mode changes, so the second half starts with no touch down.
    // New ids keep its entries apart from the first half.
    h.touch(TouchPhase::Ended, 10, 10, 1);
    in.setMultitouch(true);
    h.touch(TouchPhase::Began, 10, 10, 3);
    h.touch(TouchPhase::Began, 20, 20, 4);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 3, 4}));
}
