#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/testing/Harness.h"
#include "engine/widgets/TextEntry.h"
#include "lurvando/frame/ui/createTextField.h"
#include "lurvando/frame/ui/mouseWheel.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/words.h"

using namespace lurvando;
using namespace engine;
using namespace engine::testing;

class InputDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.ready());
        resetGlobals(h.engine().contentWidth(), h.engine().contentHeight());
        screen = h.stage().newGroup();
        g.SCENE = "scenes";
        g.SCENES["scenes"] = std::vector<std::uint64_t>{screen.handle().key()};
    }
    void typeKey(const std::string& name) { h.key(name, "down"); h.key(name, "up"); }
    Harness h;
    Display screen;
};

TEST_F(InputDialog, RenameOpensRefusedThenOkTrimmedAndOnce) {
    std::vector<InputResult> results;
    std::vector<std::string> seen;
    auto validator = [&](const std::string& t) {
        seen.push_back(t);
        if (t.empty()) return words(18);
        return t == "Сцена" ? words(15) : std::string();
    };
    newInputLine(h.engine(), words(31), words(27), validator, "Сцена", [&](InputResult r) { results.push_back(r); });
    h.step(10);
    Handle message = h.findByTag("input.message");
    EXPECT_EQ(h.stage().last(message)->text, words(15));
    EXPECT_EQ(h.stage().parent(h.findByTag("input.dim")), screen.handle());
    Handle ok = h.findByTag("input.ok");

    // The initial text is selected: typing replaces it.
    h.text("  Сцена 2 ");
    EXPECT_EQ(seen.back(), "Сцена 2");
    EXPECT_EQ(h.stage().last(message)->text, "");
    // A line inside stays; Backspace edits the box instead of going back.
    int backs = 0;
    h.engine().input().addKeyListener([&](const KeyEvent& k) { backs += k.name == "deleteBack"; return false; });
    typeKey("deleteBack");
    EXPECT_EQ(backs, 0);
    h.tap(ok);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].isOk);
    EXPECT_EQ(results[0].value, "Сцена 2");
    h.tap(ok);
    EXPECT_EQ(results.size(), 1u);
    h.step(15);
    EXPECT_FALSE(h.findByTag("input.dim"));
}

TEST_F(InputDialog, SpacesReachTheValidatorEmptyOutsideTapCancelsAndBoxGrows) {
    std::vector<InputResult> results;
    newInputLine(h.engine(), words(26), words(27),
                 [](const std::string& t) { return t.empty() ? words(18) : std::string(); }, "",
                 [&](InputResult r) { results.push_back(r); });
    h.step(10);
    h.text("   ");
    EXPECT_EQ(h.stage().last(h.findByTag("input.message"))->text, words(18));
    h.text("a");
    Handle box = h.findByTag("input.box");
    double T = g.W / 1.08 - 2 * g.W / 17;
    double oneLine = h.bounds(box).h;
    EXPECT_NEAR(oneLine, T / 10, 1e-6);
    typeKey("enter");
    h.text("b");
    EXPECT_NEAR(h.bounds(box).h, T / 12 * 2, 1e-6);
    typeKey("deleteBack");
    typeKey("deleteBack");
    EXPECT_NEAR(h.bounds(box).h, T / 12, 1e-6);  // back at one line: T / 12, not T / 10

    // A refused text disables OK: a press does nothing, not even the pressed colour.
    typeKey("deleteBack");  // the box is empty again
    EXPECT_EQ(h.stage().last(h.findByTag("input.message"))->text, words(18));
    Handle ok = h.findByTag("input.ok");
    Color before = h.fillColor(ok);
    h.touch(TouchPhase::Began, h.bounds(ok).centerX(), h.bounds(ok).centerY());
    EXPECT_EQ(h.fillColor(ok), before);
    h.touch(TouchPhase::Ended, h.bounds(ok).centerX(), h.bounds(ok).centerY());
    EXPECT_TRUE(results.empty());

    // A tap on the panel does nothing; a tap on the dimmed area cancels.
    Rect title = h.bounds(h.findByTag("input.title"));
    h.tap(title.x + 2, title.y - 5);
    EXPECT_TRUE(results.empty());
    h.tap(20, 20);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].isOk);
}

TEST_F(InputDialog, UntrimmedVariantKeepsTheText) {
    std::vector<InputResult> results;
    std::string seen;
    newInputLineUntrimmed(h.engine(), "t", "l", [&](const std::string& t) { seen = t; return std::string(); }, " x ",
                          [&](InputResult r) { results.push_back(r); });
    h.step(10);
    EXPECT_EQ(seen, " x ");
    h.tap(h.findByTag("input.ok"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].value, " x ");
}

TEST(MouseWheel, MovesOnlyTheRegisteredViewByTheRule) {
    Harness h;
    ASSERT_TRUE(h.ready());
    resetGlobals(h.engine().contentWidth(), h.engine().contentHeight());
    installWheelListener(h.engine().input());
    int passed = 0;
    h.engine().input().addWheelListener([&](const WheelEvent&) { ++passed; return true; });
    auto view = widgets::ScrollView::create(h.engine(), {{}, 0, 0, 720, 600, 3000});
    h.wheel(-100);
    EXPECT_DOUBLE_EQ(view->scrollY(), 0);  // not registered: passes on
    EXPECT_EQ(passed, 1);
    registerWheelScroll(view);
    h.wheel(100);  // at the top: stays
    EXPECT_DOUBLE_EQ(view->scrollY(), 0);
    h.wheel(-100);
    EXPECT_DOUBLE_EQ(view->scrollY(), -100);
    h.wheel(150);  // -100 + 75 is still below 0: applied (and kept at the top)
    EXPECT_DOUBLE_EQ(view->scrollY(), 0);
    view->setScrollY(-40);
    h.wheel(100);  // -40 + 50 is not below 0: stays
    EXPECT_DOUBLE_EQ(view->scrollY(), -40);
    EXPECT_EQ(passed, 1);
    view->view().remove();
    h.wheel(-100);
    EXPECT_EQ(passed, 2);
    registerWheelScroll(nullptr);
}

// The content begins W / 17 under the panel's top: with the title, or with the label when there
// is no title (no empty band above it).
TEST_F(InputDialog, ADialogWithoutATitleHasNoBandForIt) {
    const double W = 720;
    for (std::string title : {words(31), std::string()}) {
        newInputLine(h.engine(), title, words(27), nullptr, "Сцена", nullptr);
        h.step(10);
        double panelTop = h.bounds(h.findByTag("input.panel")).y;
        Handle first = title.empty() ? h.findByTag("input.label") : h.findByTag("input.title");
        EXPECT_NEAR(h.bounds(first).y - panelTop, W / 17, 2) << "title \"" << title << "\"";
        // The panel stays centred and the buttons under the message line.
        Rect panel = h.bounds(h.findByTag("input.panel"));
        EXPECT_NEAR(panel.centerY(), g.CENTER_Y, 1);
        EXPECT_GT(h.bounds(h.findByTag("input.ok")).y, h.bounds(h.findByTag("input.box")).bottom());
        h.tap(h.findByTag("input.cancel"));
        h.step(20);
    }
}
