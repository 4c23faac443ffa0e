#include <gtest/gtest.h>

#include "lurvando/formula/EditorAloneFixture.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/words.h"

namespace lurvando::formula {
namespace {

using namespace engine;
using engine::testing::Harness;

class FormulaEditorScreen : public FormulaEditorAlone {
protected:
    void SetUp() override {
        FormulaEditorAlone::SetUp();
        scriptsBack->slot = [this](std::optional<std::string>) { ++scriptsBacks; };
        funsL::setNotifySink([this](const std::string& t) { notices.push_back(t); });
        script = {{"start", {}, true}, {"move", {Formula{}}, true}};
    }
    void TearDown() override {
        funsL::setNotifySink(nullptr);
        ScratchDocuments::TearDown();
    }

    void open(std::size_t block = 1, std::size_t param = 0) {
        FormulaEditorArgs a = argsFor(block, param);
        a.onClose = [this](const std::string& cell) { cellTexts.push_back(cell); };
        ASSERT_TRUE(openFormulaEditor(h.engine(), a));
        h.step(2);
    }
    Handle keyOf(const std::string& label) { return h.findByTag("formula.key." + label); }
    void press(const std::string& label) {
        Rect b = h.bounds(keyOf(label));
        h.touch(TouchPhase::Began, b.centerX(), b.centerY());
    }
    void release(const std::string& label) {
        Rect b = h.bounds(keyOf(label));
        h.touch(TouchPhase::Ended, b.centerX(), b.centerY());
    }
    void type(const std::vector<std::string>& labels) {
        for (const auto& l : labels) {
            press(l);
            release(l);
        }
    }
    Formula& formula() { return std::get<Formula>(script[1].params[0]); }
    void deviceBack() {
        h.key("deleteBack", "down");
        h.key("deleteBack", "up");
        h.step(1);
    }
    std::string storedScripts() { return lurvando::testing::readFile(docs / "project_1/scene_1/object_2/scripts.txt"); }

    int scriptsBacks = 0;
    std::vector<std::string> notices, cellTexts;
};

TEST_F(FormulaEditorScreen, OpensOverTheHiddenEditorAndTypesOnPress) {
    open();
    EXPECT_EQ(*g.SCENE, "formula_editor");
    EXPECT_EQ(h.stage().last(scriptsGroup.handle())->alpha, 0);
    EXPECT_EQ(shown(), "│");
    // A key acts when the touch begins.
    press("1");
    EXPECT_EQ(formula().size(), 1u);
    release("1");
    type({"2", ".", "5"});
    ASSERT_EQ(formula().size(), 4u);
    EXPECT_EQ(formula()[2], (FormulaToken{"number", std::string(".")}));
    EXPECT_EQ(formula()[3], (FormulaToken{"number", std::int32_t(5)}));
    EXPECT_EQ(shown(), "12.5│");
    EXPECT_EQ(currentFormulaEditor()->cursor(), 5u);

    // With the cursor in the middle a key goes before the cursor's token.
    type({"<-", "<-", "+"});
    EXPECT_EQ(shown(), "12+│.5");
    EXPECT_EQ(formula()[2], (FormulaToken{"+", "+"}));
    type({"->", "->", "->", "->"});  // the last one at the end does nothing
    EXPECT_EQ(currentFormulaEditor()->cursor(), 6u);
    for (int i = 0; i < 8; ++i) type({"<-"});
    EXPECT_EQ(currentFormulaEditor()->cursor(), 1u);
    type({"⌫"});  // at the start: nothing
    EXPECT_EQ(formula().size(), 5u);
    EXPECT_EQ(*g.SCENE, "formula_editor");
}

TEST_F(FormulaEditorScreen, HeldBackspaceRepeatsOnOneTimerUntilReleaseOrClose) {
    open();
    for (int i = 0; i < 30; ++i) type({"7"});
    ASSERT_EQ(formula().size(), 30u);
    press("⌫");  // the press is frame 0 of the hold
    EXPECT_EQ(formula().size(), 29u);
    h.step(29);  // 29 frames after the press: 483 ms
    EXPECT_EQ(formula().size(), 29u);
    h.step(1);  // 500 ms
    EXPECT_EQ(formula().size(), 28u);
    h.step(2);
    EXPECT_EQ(formula().size(), 28u);
    h.step(1);  // 550 ms
    EXPECT_EQ(formula().size(), 27u);
    h.step(3);  // 600 ms
    EXPECT_EQ(formula().size(), 26u);
    release("⌫");
    h.step(60);
    EXPECT_EQ(formula().size(), 26u);

    // Released before 500 ms, it removes one token only.
    press("⌫");
    h.step(20);
    release("⌫");
    h.step(60);
    EXPECT_EQ(formula().size(), 25u);

    // Held while the device back key closes the editor: the list is written and never edited
    // again.
    press("⌫");
    EXPECT_EQ(formula().size(), 24u);
    deviceBack();
    EXPECT_EQ(currentFormulaEditor(), nullptr);
    h.step(120);
    EXPECT_EQ(formula().size(), 24u);
    auto stored = parseScripts(storedScripts());
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(*stored, script);
    EXPECT_EQ(h.engine().timers().count(), 0u);
}

TEST_F(FormulaEditorScreen, BackStaysOnAnInvalidFormulaAndClosesOnAValue) {
    open();
    // Empty: the notice, and the editor stays; scripts.txt keeps what it held.
    deviceBack();
    EXPECT_EQ(notices, std::vector<std::string>{words(386)});
    EXPECT_EQ(*g.SCENE, "formula_editor");
    EXPECT_EQ(storedScripts(), "[]");

    type({"1", "="});
    h.tap(h.findByTag("topBar.back"));
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_NE(currentFormulaEditor(), nullptr);

    type({"2"});  // 1 = 2 is false, a value
    deviceBack();
    EXPECT_EQ(currentFormulaEditor(), nullptr);
    EXPECT_EQ(cellTexts, std::vector<std::string>{"1=2"});
    EXPECT_EQ(*g.SCENE, "scripts");
    EXPECT_EQ(g.funBack, scriptsBack);
    EXPECT_EQ(h.stage().last(scriptsGroup.handle())->alpha, 1);
    EXPECT_FALSE(h.findByTag("screen.formula_editor"));
    EXPECT_EQ(scriptsBacks, 0);
    auto stored = parseScripts(storedScripts());
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(*stored, script);

    // Unchanged and valid: still written.
    lurvando::testing::writeFile(docs / "project_1/scene_1/object_2/scripts.txt", "[]");
    open();
    deviceBack();
    EXPECT_EQ(currentFormulaEditor(), nullptr);
    EXPECT_EQ(*parseScripts(storedScripts()), script);
}

TEST_F(FormulaEditorScreen, ValueDisplayClosesOnATapOrBackAndOnlyThen) {
    open();
    type({"1", "÷", "3", words(279)});
    h.step(10);
    EXPECT_EQ(currentFormulaEditor()->mode(), "block");
    EXPECT_EQ(h.stage().last(h.findByTag("formula.value"))->text, "0.33333333333333");
    // Back closes the display alone: the editor stays open.
    deviceBack();
    EXPECT_NE(currentFormulaEditor(), nullptr);
    EXPECT_EQ(currentFormulaEditor()->mode(), "back");
    h.step(12);
    EXPECT_FALSE(h.findByTag("formula.valueLayer"));
    type({words(279)});
    h.step(10);
    // The layer takes every touch: the keypad under it hears nothing.
    Rect seven = h.bounds(keyOf("7"));
    h.tap(seven.centerX(), seven.centerY());
    EXPECT_EQ(formula().size(), 3u);
    EXPECT_EQ(currentFormulaEditor()->mode(), "back");
    h.step(12);
    EXPECT_FALSE(h.findByTag("formula.valueLayer"));
    // An invalid formula shows words[384].
    type({"+", words(279)});
    EXPECT_EQ(h.stage().last(h.findByTag("formula.value"))->text, words(384));
    h.tap(20, 20);
    h.step(12);
    deviceBack();
    EXPECT_EQ(*g.SCENE, "formula_editor");  // still invalid
}

TEST_F(FormulaEditorScreen, TextEntryKeepsTheTextAsTyped) {
    open();
    // OK on an empty box inserts the empty text.
    type({words(278)});
    h.step(10);
    EXPECT_EQ(h.stage().last(h.findByTag("input.title"))->text, words(280));
    h.tap(h.findByTag("input.ok"));
    h.step(15);
    ASSERT_EQ(formula().size(), 1u);
    EXPECT_EQ(formula()[0], (FormulaToken{"text", std::string()}));
    EXPECT_EQ(shown(), "''│");

    // Just after a text token the key edits it: blanks and line breaks stay, and Backspace edits
    // the box without closing the editor.
    type({words(278)});
    h.step(10);
    EXPECT_EQ(h.stage().last(h.findByTag("input.title"))->text, words(281));
    h.text("  одна");
    h.pressKey("enter");
    h.text("две x");
    h.pressKey("deleteBack");
    h.text(" ");
    EXPECT_NE(currentFormulaEditor(), nullptr);
    h.tap(h.findByTag("input.ok"));
    h.step(15);
    ASSERT_EQ(formula().size(), 1u);
    EXPECT_EQ(formula()[0], (FormulaToken{"text", std::string("  одна\nдве  ")}));
    EXPECT_EQ(currentFormulaEditor()->cursor(), 2u);

    // Before a token of another kind it inserts before the cursor's token; Cancel and a tap on the
    // dim layer change nothing.
    type({"<-", words(278)});
    h.step(10);
    EXPECT_EQ(h.stage().last(h.findByTag("input.title"))->text, words(280));
    h.text("x");
    h.tap(h.findByTag("input.cancel"));
    h.step(15);
    type({words(278)});
    h.step(10);
    h.text("y");
    h.tap(20, 20);
    h.step(15);
    EXPECT_EQ(formula().size(), 1u);
    type({"5", words(278)});  // cursor after the number 5
    h.step(10);
    h.text("z");
    h.tap(h.findByTag("input.ok"));
    h.step(15);
    ASSERT_EQ(formula().size(), 3u);
    EXPECT_EQ(formula()[1], (FormulaToken{"text", std::string("z")}));
    EXPECT_EQ(shown(), "5'z'│'  одна\nдве  '");
}

// The keypad fills the area from the formula view's bottom to 50 units above the screen's bottom
// in six rows of equal keys, every caption inside its key; the block box and the view take the
// upper half of the area under the bar.
TEST_F(FormulaEditorScreen, LayoutOfPreviewViewAndKeypad) {
    FormulaEditorArgs a = argsFor(1, 0);
    a.preview = [this] {
        Display block = h.stage().newGroup();
        h.stage().newRect(block.handle(), 0, 0, g.W, 300).setTag("test.block");
        return BlockPreview{block, 300};
    };
    ASSERT_TRUE(openFormulaEditor(h.engine(), a));
    h.step(2);
    const double H = h.engine().contentHeight(), barBottom = g.W / 6.5;
    Rect box = h.bounds(h.findByTag("formula.preview"));
    EXPECT_NEAR(box.y, barBottom, 1e-6);
    EXPECT_NEAR(box.h, H / 6, 1e-6);  // a taller block is cut at the box's bottom
    EXPECT_NEAR(h.bounds(h.findByTag("test.block")).y, barBottom, 1e-6);
    Rect view = h.bounds(h.findByTag("formula.view"));
    EXPECT_NEAR(view.y, box.bottom(), 1e-6);
    EXPECT_NEAR(view.bottom(), barBottom + (H - barBottom) / 2, 1e-6);

    const double rowH = (H - 50 - view.bottom()) / 6;
    const std::vector<std::vector<std::string>> rows = {
        {words(273), words(274)},
        {words(275), words(276), words(277)},
        {"(", "7", "8", "9", ")", "⌫"},
        {words(278), "4", "5", "6", "÷", "×"},
        {"color", "1", "2", "3", "-", "+"},
        {"<-", "->", "0", ".", "=", words(279)},
    };
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t k = 0; k < rows[r].size(); ++k) {
            SCOPED_TRACE(rows[r][k]);
            Handle key = keyOf(rows[r][k]);
            ASSERT_TRUE(key);
            Rect b = h.bounds(key);
            double keyW = g.W / double(rows[r].size());
            EXPECT_NEAR(b.centerX(), keyW * (double(k) + 0.5), 1.0);
            EXPECT_NEAR(b.centerY(), view.bottom() + rowH * (double(r) + 0.5), 1.0);
            Rect label = h.bounds(h.findByText(rows[r][k]));
            EXPECT_GE(label.x, b.x);
            EXPECT_LE(label.right(), b.right());
        }
    EXPECT_TRUE(engine::testing::near(h.fillColor(keyOf(words(273))), Color::rgb255(0, 71, 93)));
    EXPECT_TRUE(engine::testing::near(h.fillColor(keyOf("7")), Color{0.05f, 71 / 255.f + 0.05f, 93 / 255.f + 0.05f, 1}));
}

TEST_F(FormulaEditorScreen, RefusesWhatIsNoFormulaParameter) {
    script[1].params = {ChoiceParam{"objects", std::nullopt}};
    FormulaEditorArgs a = argsFor(1, 0);
    EXPECT_FALSE(openFormulaEditor(h.engine(), a));
    a.blockIndex = 7;
    EXPECT_FALSE(openFormulaEditor(h.engine(), a));
    EXPECT_EQ(*g.SCENE, "scripts");
}

}  // namespace
}  // namespace lurvando::formula
