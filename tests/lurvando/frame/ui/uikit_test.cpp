#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/testing/Harness.h"
#include "lurvando/frame/ui/createBannerQuestion.h"
#include "lurvando/frame/ui/createTopBar.h"
#include "lurvando/frame/ui/paletteAndHex.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/words.h"

using namespace lurvando;
using namespace engine;
using namespace engine::testing;

TEST(ColourTexts, HexChecksAndConversions) {
    struct Case {
        const char* text;
        bool ok;
        std::array<double, 4> rgb;
    };
    const double r = 26 / 255.0, gg = 43 / 255.0, b = 60 / 255.0;
    const Case cases[] = {
        {"#1A2B3C", true, {r, gg, b, 1}},  {"#1a2b3c", false, {0, 0, 0, 1}}, {"1A2B3C", false, {0, 0, 0, 1}},
        {"#1A2B3C4", false, {0, 0, 0, 1}}, {"##1A2B3", false, {0, 0, 0, 1}}, {"1A2#B3C", true, {r, gg, b, 1}},
        {"#FFFFFF", true, {1, 1, 1, 1}},   {"", false, {0, 0, 0, 1}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(isCorrectHex(c.text), c.ok) << c.text;
        auto got = hexToRgb(c.text);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[std::size_t(i)], c.rgb[std::size_t(i)], 1e-12) << c.text;
    }
    struct HexCase {
        std::vector<double> in;
        const char* out;
    };
    const HexCase hex[] = {{{255, 128, 0}, "#FF8000"}, {{0.5, 0.2, 1}, "#000001"}, {{15.9, 16, 0}, "#0F1000"},
                           {{256, 0, 0}, "#1000000"},  {{-3, 0, 255}, "#0000FF"}};
    for (auto& c : hex) EXPECT_EQ(rgbToHex(c.in), c.out);
}

class UiKit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.ready());
        resetGlobals(h.engine().contentWidth(), h.engine().contentHeight());
        installBackKeyListener(h.engine().input());
    }
    Harness h;
};

TEST_F(UiKit, TopBarTitlesButtonsAndBackKey) {
    std::vector<std::string> calls;
    auto cell = [&](std::string name) {
        auto c = std::make_shared<CallbackCell>();
        c->slot = [&calls, name](std::optional<std::string> arg) { calls.push_back(name + ":" + arg.value_or("")); };
        return c;
    };
    auto screen = h.stage().newGroup();
    auto bar = topBar(h.engine(), screen.handle(), 1, cell("menu"), cell("check"), cell("back"));
    EXPECT_EQ(bar.title.text(), words(1));
    EXPECT_EQ(words(1), "Проекты");
    EXPECT_NEAR(bar.bar.height(), 720 / 6.5, 1e-9);
    EXPECT_NEAR(bar.back.x(), 360 - 720 / 2.3, 1e-9);
    EXPECT_NEAR(h.bounds(bar.title.handle()).x, 360 - 720 / 2.3 + 720 / 6.5 / 1.5, 1e-6);

    // The back key: once, on release, with "systemBack"; the press does nothing.
    h.key("deleteBack", "down");
    EXPECT_TRUE(calls.empty());
    h.key("deleteBack", "up");
    h.key("back", "up");
    EXPECT_EQ(calls, (std::vector<std::string>{"back:systemBack", "back:systemBack"}));

    calls.clear();
    h.tap(bar.back.handle());
    EXPECT_EQ(calls, (std::vector<std::string>{"back:"}));

    // The hidden check button takes no touch; once visible it calls its cell.
    calls.clear();
    Rect cb = h.bounds(bar.check.handle());
    h.tap(cb.centerX(), cb.centerY());
    EXPECT_TRUE(calls.empty());
    bar.check.setAlpha(1);
    h.tap(cb.centerX(), cb.centerY());
    EXPECT_EQ(calls, (std::vector<std::string>{"check:"}));

    // A press that slides off the menu button calls nothing, and its ripple fades at the first
    // move though that move already lies off the button.
    calls.clear();
    Rect mb = h.bounds(bar.menu.handle());
    auto rippleAlpha = [&] { return h.alpha(h.findByTag("topBar.menu.ripple")); };
    h.touch(TouchPhase::Began, mb.centerX(), mb.centerY());
    h.step(10);
    EXPECT_GT(rippleAlpha(), 0.2);
    h.touch(TouchPhase::Moved, mb.centerX() - 200, mb.centerY() + 400);
    h.step(10);
    EXPECT_LT(rippleAlpha(), 0.01);
    h.touch(TouchPhase::Ended, mb.centerX() - 200, mb.centerY() + 400);
    h.step(2);
    EXPECT_TRUE(calls.empty());
    // Pressed and released on the button without a move: it acts.
    h.tap(mb.centerX(), mb.centerY());
    EXPECT_EQ(calls, (std::vector<std::string>{"menu:"}));
    calls.clear();

    // A touch on the bar between the buttons reaches nothing below.
    int below = 0;
    auto under = h.stage().newRect({}, 360, 55, 720, 200);
    under.toBack();
    under.addTouchListener([&](const TouchEvent&) { ++below; return true; });
    h.tap(300, 55);
    EXPECT_EQ(below, 0);
    EXPECT_TRUE(calls.empty());

    // A text title is shown unchanged; without a back cell the key passes on.
    auto other = topBar(h.engine(), screen.handle(), std::string("Сцена 1"), nullptr, nullptr, nullptr);
    EXPECT_EQ(other.title.text(), "Сцена 1");
    int passed = 0;
    h.engine().input().addKeyListener([&](const KeyEvent&) { ++passed; return true; });
    h.key("deleteBack", "up");
    EXPECT_EQ(passed, 1);
}

TEST_F(UiKit, QuestionDialogLabelsTapsAndOneCallback) {
    auto screen = h.stage().newGroup();
    g.SCENE = "options";
    g.SCENES["options"] = {screen.handle().key()};
    std::vector<bool> results;
    newBannerQuestion(h.engine(), words(54), [&](QuestionResult r) { results.push_back(r.isOk); }, std::string("Нет"));
    h.step(10);
    EXPECT_TRUE(h.findByText(words(55)));
    EXPECT_TRUE(h.findByText(words(56)));
    EXPECT_FALSE(h.findByText("Нет"));  // without a confirm label both come from words
    EXPECT_EQ(h.stage().parent(h.findByTag("question.dim")), screen.handle());

    Handle ok = h.findByTag("question.ok"), cancel = h.findByTag("question.cancel");
    EXPECT_LT(h.bounds(cancel).right(), h.bounds(ok).x);  // cancel left of confirm
    h.tap(40, 40);    // the dimmed area
    h.tap(360, h.bounds(h.findByTag("question.text")).y - 10);  // the panel's empty top
    EXPECT_TRUE(results.empty());
    h.tap(ok);
    h.tap(ok);  // during the fade: nothing
    EXPECT_EQ(results, (std::vector<bool>{true}));
    h.step(15);
    EXPECT_FALSE(h.findByTag("question.ok"));
    EXPECT_FALSE(h.findByTag("question.dim"));

    // Own labels, cancel answers false; a long question grows the panel.
    std::string longQ(400, 'a');
    for (std::size_t i = 5; i < longQ.size(); i += 7) longQ[i] = ' ';
    newBannerQuestion(h.engine(), longQ, [&](QuestionResult r) { results.push_back(r.isOk); }, std::string("Нет"),
                      std::string("Да"));
    h.step(10);
    EXPECT_TRUE(h.findByText("Да"));
    Rect text = h.bounds(h.findByTag("question.text"));
    EXPECT_GT(text.h, 3 * g.fontSize1);
    EXPECT_GT(h.bounds(h.findByTag("question.ok")).y, text.bottom());
    h.tap(h.findByTag("question.cancel"));
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
}

TEST_F(UiKit, ColourPickerReportsTheColourUnderTheAim) {
    std::vector<std::array<double, 3>> seen;
    auto picker = newPickerColor(h.engine(), {}, [&](std::array<double, 3> c) { seen.push_back(c); });
    picker.setPosition(360, 700);
    picker.setScale(0.9, 0.9);
    h.step();
    // A press alone reports nothing.
    h.touch(TouchPhase::Began, 360 + (-200.0 / 3) * 0.9, 700);
    h.step(2);
    EXPECT_TRUE(seen.empty());
    // Drag to the top-right corner of the square: the pure hue (red at first).
    h.touch(TouchPhase::Moved, 360 + (183.33 - 2) * 0.9, 700 - 248 * 0.9);
    h.step(2);
    ASSERT_FALSE(seen.empty());
    EXPECT_NEAR(seen.back()[0], 1, 0.06);
    EXPECT_LT(seen.back()[1], 0.1);
    // Far outside: the aim stays on the square's edge; bottom is black.
    h.touch(TouchPhase::Moved, 360, 2000);
    h.step(2);
    EXPECT_LT(seen.back()[0], 0.06);
    h.touch(TouchPhase::Ended, 360, 2000);
    // Pick blue on the bar (third band's start), then the aim's corner shows blue.
    seen.clear();
    h.touch(TouchPhase::Moved, 360 + 183.33 * 0.9, 700 - 248 * 0.9);  // no touch down: ignored
    double bandY = 700 + (-250 + 2 * 500.0 / 6) * 0.9;
    h.touch(TouchPhase::Began, 360 + 275 * 0.9, bandY);
    h.touch(TouchPhase::Ended, 360 + 275 * 0.9, bandY);
    h.step(4);
    ASSERT_FALSE(seen.empty());
}

#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/ui/mainScene.h"

TEST(MainScene, NoticeThenTheProjectListAnew) {
    std::vector<std::string> log;
    funsL::setNotifySink([&](const std::string& t) { log.push_back("notice:" + t); });
    setProjectsScreen([&] { log.push_back("projects"); });
    auto sceneBefore = g.SCENE;
    scene_main();
    EXPECT_EQ(log, (std::vector<std::string>{"notice:в процессе разработки", "projects"}));
    EXPECT_EQ(g.SCENE, sceneBefore);
    setProjectsScreen(nullptr);
    funsL::setNotifySink(nullptr);
}
