/*
 * Checks that a screen built on ScreenShell, and overlays stacked over it, take over the shared
 * globals when they open and give them back when they close. SCENE and SCENES say which screen is
 * on top and which groups it shows, funBack holds the cell that answers the back key, and
 * select_Scroll names the list the wheel moves. A back key press runs from funBack through the
 * cell's slot to leave or close, which restores what lay below. Two further tests cover tweens
 * that replace one another. The fixture resets the globals before a screen is built, and h.step
 * moves time on at 60 frames a second.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/testing/Harness.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/createTopBar.h"
#include "lurvando/frame/ui/mouseWheel.h"
#include "lurvando/frame/ui/screenShell.h"
#include "lurvando/frame/ui/tweens.h"
#include "lurvando/frame/words.h"

using namespace lurvando;
using namespace engine;
using namespace engine::testing;

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.ready());
        resetGlobals(h.engine().contentWidth(), h.engine().contentHeight());
        installBackKeyListener(h.engine().input());
        installWheelListener(h.engine().input());
    }
    // The globals outlive the fixture, and the cell in funBack may hold callbacks that point into
    // this test's objects, so both registrations are dropped before h is destroyed.
    void TearDown() override {
        registerWheelScroll(nullptr);
        g.funBack.reset();
        h.stage().clear();
    }
    struct State {
        explicit State(Engine& e, const std::string& name) : shell(e, name) {}
        ScreenShell shell;
    };
    Harness h;
};

TEST_F(Shell, BuildRegistersTheScreenAndLeaveLetsGoOnlyAfterNext) {
    auto state = std::make_shared<State>(h.engine(), "probe");
    std::weak_ptr<State> weak = state;
    // The shell now holds the state that contains it, an ownership cycle that lasts until leave
    // breaks it. The callbacks below capture weak for the same reason: a shared pointer stored
    // inside the state would keep it alive after leave.
    state->shell.keep(state);
    std::vector<std::string> order;
    state->shell.beforeLeave = [&order, weak] {
        auto s = weak.lock();
        order.push_back(s && s->shell.outer.alive() ? "before, shown" : "before, gone");
    };
    state->shell.backCell->slot = [&order, weak](std::optional<std::string> arg) {
        order.push_back("back " + arg.value_or(""));
        if (auto s = weak.lock())
            s->shell.leave([&order, weak] {
                auto s2 = weak.lock();
                order.push_back(s2 && !s2->shell.outer.alive() ? "next, state kept, groups gone" : "next, wrong");
            });
    };
    state->shell.build(9);
    ScreenShell& shell = state->shell;
    state.reset();  // only the kept entry holds the state now

    EXPECT_EQ(g.SCENE, "probe");
    // Content comes first and outer last unless outerFirst is set. The order matters because
    // dialogHost takes the last group of the entry.
    EXPECT_EQ(g.SCENES["probe"], (std::vector<std::uint64_t>{shell.content.handle().key(), shell.outer.handle().key()}));
    EXPECT_EQ(h.findByTag("screen.probe"), shell.outer.handle());
    EXPECT_EQ(Display(&h.stage(), h.findByTag("topBar.title")).text(), words(9));
    EXPECT_EQ(g.funBack, shell.backCell);
    EXPECT_EQ(g.select_Scroll, shell.scroll->view().handle().key());
    // The list starts under the bar and fills the display.
    EXPECT_NEAR(h.bounds(shell.scroll->view().handle()).y, h.bounds(h.findByTag("topBar")).bottom(), 0.5);
    // The view loses exactly the bar's height: with a width of 720 that is 720 / 6.5, about 110.8
    // units.
    EXPECT_NEAR(shell.contentBottom() - shell.viewTop(), h.engine().contentHeight() - g.W / 6.5, 1e-9);

    // This one key press runs the whole chain and destroys the state, so the reference shell
    // dangles afterwards. The checks below use only order, weak and a lookup by tag.
    h.pressKey("deleteBack");
    EXPECT_EQ(order, (std::vector<std::string>{"back systemBack", "before, shown", "next, state kept, groups gone"}));
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(h.findByTag("screen.probe"));
}

TEST_F(Shell, TheWheelMovesOnlyAScreenThatAskedForIt) {
    auto a = std::make_shared<State>(h.engine(), "a");
    a->shell.build(std::string("A"));
    // Content much taller than the display leaves room to scroll, so a wheel step of -100 shows up
    // in full as scrollY -100.
    a->shell.setContentHeight(5000);
    h.wheel(-100);
    EXPECT_NEAR(a->shell.scroll->scrollY(), -100, 1e-9);

    auto b = std::make_shared<State>(h.engine(), "b");
    // With false the build also drops the previous screen's wheel registration. Otherwise the
    // second wheel step would take the covered list a to -200.
    b->shell.build(std::string("B"), false);
    b->shell.setContentHeight(5000);
    EXPECT_FALSE(g.select_Scroll);
    h.wheel(-100);
    EXPECT_NEAR(a->shell.scroll->scrollY(), -100, 1e-9);
    EXPECT_NEAR(b->shell.scroll->scrollY(), 0, 1e-9);
}

TEST_F(Shell, FadeOutStopsARunningFadeInAndRemoves) {
    Display d = h.stage().newRect({}, 100, 100, 50, 50);
    d.setAlpha(0);
    TransitionParams in;
    in.timeMs = 500;
    in.alpha = 1;
    h.engine().transitions().to(d.handle(), in);
    h.step(15);  // a quarter second: half way in
    double start = d.alpha();
    // Makes sure the fade-in has really got going; with a start near 0 the check for half of it
    // below would prove nothing.
    ASSERT_GT(start, 0.3);
    fadeOutAndRemove(h.engine(), d);
    h.step(6);  // 0.1 s of the 0.2 s fade
    EXPECT_TRUE(d.alive());
    EXPECT_NEAR(d.alpha(), start / 2, 0.05);
    // Together 13 frames, about 0.217 s, which is just past the 0.2 s after which the object is
    // removed.
    h.step(7);
    EXPECT_FALSE(d.alive());
}

TEST_F(Shell, HaloToReplacesTheTweenStillRunning) {
    Display halo = h.stage().newCircle({}, 100, 100, 40);
    halo.setAlpha(0);
    halo.setScale(0.5, 0.5);
    haloTo(h.engine(), halo, 1, 1, 500);
    h.step(2);
    haloTo(h.engine(), halo, 0.25, 0, 50);  // released long before the press animation ends
    // With the 2 frames before, 42 frames or 0.7 s have passed, more than the first tween's 500
    // ms. Had that one survived, it would have ended at alpha 1 and scale 1.
    h.step(40);
    EXPECT_NEAR(halo.alpha(), 0, 1e-9);
    EXPECT_NEAR(halo.xScale(), 0.25, 1e-9);
    EXPECT_NEAR(halo.yScale(), 0.25, 1e-9);
}

// The screen below every overlay: a shell screen with its own back cell.
class ShellOverlay : public Shell {
protected:
    void SetUp() override {
        // Has to come first, since it resets the globals that build then fills in.
        Shell::SetUp();
        below = std::make_shared<State>(h.engine(), "below");
        below->shell.backCell->slot = [this](std::optional<std::string>) { ++belowBacks; };
        below->shell.build(std::string("Below"));
    }
    bool belowShown() { return below->shell.outer.alpha() == 1 && below->shell.content.alpha() == 1; }
    // Not the negation of belowShown: a screen with one group hidden, or halfway through a fade,
    // satisfies neither.
    bool belowHidden() { return below->shell.outer.alpha() == 0 && below->shell.content.alpha() == 0; }
    // A named overlay with one group, closed by its back cell.
    struct Plain {
        explicit Plain(Engine& e) : overlay(e) {}
        ScreenShell::Overlay overlay;
        CallbackCellPtr back = std::make_shared<CallbackCell>();
        Display group;
    };
    std::unique_ptr<Plain> openPlain(const std::string& name, bool hideBelow = true) {
        auto p = std::make_unique<Plain>(h.engine());
        Plain* raw = p.get();
        // The raw pointer stays valid when the unique_ptr is returned, because the Plain itself
        // does not move. The caller must hold the result for as long as the back cell can be
        // called.
        p->back->slot = [raw](std::optional<std::string>) { raw->overlay.close(); };
        p->overlay.open(name, p->back, hideBelow);
        p->group = h.stage().newGroup();
        p->overlay.add(p->group);
        return p;
    }
    std::shared_ptr<State> below;
    int belowBacks = 0;
};

TEST_F(ShellOverlay, HidesTheScreenBelowAndBackGivesItAllBack) {
    g.SCENES["over"] = {42};  // an earlier entry under the overlay's name comes back too
    // Copied after the planted entry, so the comparison at the end also proves that {42} returns.
    // While the overlay is open its own group replaces that entry instead of joining it.
    const auto scenesBefore = g.SCENES;
    auto over = openPlain("over");
    EXPECT_TRUE(belowHidden());
    EXPECT_EQ(g.SCENE, "over");
    EXPECT_EQ(g.SCENES["over"], (std::vector<std::uint64_t>{over->group.handle().key()}));
    EXPECT_EQ(g.SCENES["below"], scenesBefore.at("below"));
    EXPECT_EQ(g.funBack, over->back);

    h.pressKey("deleteBack");
    EXPECT_FALSE(over->group.alive());
    EXPECT_FALSE(over->overlay.isOpen());
    EXPECT_TRUE(belowShown());
    EXPECT_EQ(g.SCENE, "below");
    EXPECT_EQ(g.SCENES, scenesBefore);
    EXPECT_EQ(g.funBack, below->shell.backCell);
    EXPECT_EQ(belowBacks, 0) << "the key closed the overlay only";
    // A second close must not restore the saved values again, as they could overwrite what a later
    // screen has set.
    over->overlay.close();  // closing twice changes nothing
    EXPECT_EQ(g.SCENE, "below");
    h.pressKey("deleteBack");
    EXPECT_EQ(belowBacks, 1);
}

TEST_F(ShellOverlay, TwoStackedOverlaysUnwindInOrder) {
    const auto scenesBefore = g.SCENES;
    auto first = openPlain("first");
    // The second stands in the shell, as the formula pads do.
    auto second = std::make_shared<State>(h.engine(), "second");
    second->shell.overlay = true;
    second->shell.outerFirst = true;
    second->shell.keep(second);
    std::weak_ptr<State> weak = second;
    // The state owns this cell through its shell, so the slot holds it weakly; otherwise weak
    // could never expire after leave.
    second->shell.backCell->slot = [weak](std::optional<std::string>) {
        if (auto s = weak.lock()) s->shell.leave(nullptr);
    };
    second->shell.build(std::string("Second"), false);
    second.reset();
    EXPECT_EQ(first->group.alpha(), 0);
    EXPECT_TRUE(belowHidden());
    EXPECT_EQ(g.SCENE, "second");

    h.pressKey("deleteBack");
    EXPECT_TRUE(weak.expired()) << "the second left and let go of its state";
    EXPECT_FALSE(h.findByTag("screen.second"));
    // Asked with count because operator[] would insert an empty entry, and the comparison with
    // scenesBefore further down would then fail.
    EXPECT_EQ(g.SCENES.count("second"), 0u);
    EXPECT_EQ(first->group.alpha(), 1);
    // Below was already at alpha 0 when the second overlay opened, so closing that one leaves it
    // at 0. Only closing the first brings it back.
    EXPECT_TRUE(belowHidden()) << "only the top overlay closed";
    EXPECT_EQ(g.SCENE, "first");
    EXPECT_EQ(g.funBack, first->back);

    h.pressKey("deleteBack");
    EXPECT_FALSE(first->group.alive());
    EXPECT_TRUE(belowShown());
    EXPECT_EQ(g.SCENE, "below");
    EXPECT_EQ(g.SCENES, scenesBefore);
    EXPECT_EQ(g.funBack, below->shell.backCell);
    EXPECT_EQ(belowBacks, 0);
}

TEST_F(ShellOverlay, WithoutANameItRegistersNothingAndCanLeaveTheScreenBelowInSight) {
    const auto scenesBefore = g.SCENES;
    auto dialog = openPlain("", false);
    EXPECT_TRUE(belowShown());
    EXPECT_EQ(g.SCENE, "below");
    EXPECT_EQ(g.SCENES, scenesBefore);
    EXPECT_EQ(g.funBack, dialog->back);
    // The back cell is restored at once, while the group lives on for the 150 ms fade. That is 9
    // frames, so the 10 stepped below are enough.
    dialog->overlay.close(150);
    EXPECT_EQ(g.funBack, below->shell.backCell);
    EXPECT_TRUE(dialog->group.alive()) << "it fades out before it goes";
    h.step(10);
    EXPECT_FALSE(dialog->group.alive());
    EXPECT_EQ(g.SCENES, scenesBefore);
}

TEST_F(ShellOverlay, DialogsGoWhereTheScreenOnTopSaysAndBackWhenItCloses) {
    // A list screen: its last SCENES group, the outer one.
    EXPECT_EQ(dialogHost(h.engine()), below->shell.outer.handle());
    // A screen whose content is listed last asks for its outer group, and has it while on top.
    auto pad = std::make_shared<State>(h.engine(), "pad");
    pad->shell.overlay = true;
    pad->shell.outerFirst = true;
    // Overrides the usual choice of the last group, which would be the content here because
    // outerFirst lists outer before it.
    pad->shell.dialogsInOuter = true;
    pad->shell.build(std::string("Pad"), false);
    EXPECT_EQ(dialogHost(h.engine()), pad->shell.outer.handle());
    // A nameless overlay over it leaves the question to the pad; a named one answers with its group.
    auto viewer = openPlain("");
    // Having no name, the viewer left SCENE at "pad", so the pad's own setting still decides.
    EXPECT_EQ(dialogHost(h.engine()), pad->shell.outer.handle());
    auto editor = openPlain("editor");
    EXPECT_EQ(dialogHost(h.engine()), editor->group.handle());
    editor->overlay.close();
    viewer->overlay.close();
    EXPECT_EQ(dialogHost(h.engine()), pad->shell.outer.handle());
    pad->shell.leave(nullptr);
    // Leaving must erase the request too, or a later screen of the same name would inherit it.
    EXPECT_EQ(g.dialogHosts.count("pad"), 0u);
    EXPECT_EQ(dialogHost(h.engine()), below->shell.outer.handle());
    // A screen that lists its content last and did not ask (the block categories) has its content.
    auto categories = std::make_shared<State>(h.engine(), "categories");
    categories->shell.overlay = true;
    categories->shell.outerFirst = true;
    categories->shell.build(std::string("Categories"), false);
    EXPECT_EQ(dialogHost(h.engine()), categories->shell.content.handle());
    categories->shell.leave(nullptr);
    // Only the group goes, without the shell leaving, so the host lookup meets a screen whose last
    // group no longer exists and falls back to the stage root.
    below->shell.outer.remove();
    EXPECT_EQ(dialogHost(h.engine()), h.stage().root()) << "a group that is gone is no host";
}
