// The formula pads over the formula editor: inserting a snippet at the cursor, a moved touch, Back,
// the titles and the default list; the data pad's sections, deleting and renaming with their
// dialogs; ids after a deletion; and every fixed snippet checked and run in a game.

#include <gtest/gtest.h>

#include <functional>

#include "lurvando/formula/FormulaFixture.h"
#include "lurvando/formula/arrayFormulas.h"
#include "lurvando/formula/checkFormula.h"
#include "lurvando/frame/storage/fileOps.h"
#include "lurvando/frame/storage/formulaTokens.h"
#include "lurvando/game/blocks_fixture.h"

namespace lurvando::testing {
namespace {

using engine::Rect;
using engine::TouchPhase;
using formula::currentFormulaPad;
using formula::FormulaPad;

FormulaToken fn(const char* v) { return {"function", std::string(v)}; }
FormulaToken digit(int d) { return {"number", std::int32_t(d)}; }

class Pads : public FormulaOnScripts {
protected:
    // The cat's second block is setPosition(x, 0); the pads are opened from its x cell.
    void openOn(const std::string& x, const std::string& projectVariables = "[]",
                const std::string& projectArrays = "[]", const std::string& objectVariables = "[]",
                const std::string& objectArrays = "[]") {
        project(R"([["start",[],"on"],["setPosition",[)" + x + R"(,[["number",0]]],"on"]])", projectVariables,
                projectArrays, objectVariables, objectArrays);
        openScripts();
        openFormula(1, 0);
    }
    Formula& formula() { return std::get<Formula>(editor->scriptList[1].params[0]); }
    std::size_t cursor() { return formula::currentFormulaEditor()->cursor(); }
    void openPad(int keyWord) {
        tapKey(words(keyWord));
        h.step(2);
        ASSERT_NE(currentFormulaPad(), nullptr);
    }
    FormulaPad& pad() { return *currentFormulaPad(); }
    std::vector<std::string> itemTexts() {
        std::vector<std::string> out;
        for (const auto& i : pad().items()) out.push_back((i.header ? "# " : "") + i.text);
        return out;
    }
    double itemY(const std::string& text) {
        for (const auto& i : pad().items())
            if (i.text == text) return i.y;
        ADD_FAILURE() << "no item " << text;
        return -1;
    }
    // Opens a data row's menu and picks an entry.
    void rowMenu(const std::string& key, const std::string& action) {
        tapTag("padMenu:" + key);
        h.step(12);
        EXPECT_EQ(pad().mode(), "block");
        tapTag("menuItem:" + action);
        h.step(14);
    }
    std::string shownText(const std::string& tag) { return h.stage().last(tagged(tag))->text; }
    // A row's text: the row group holds its rectangle, then its text.
    std::string rowText(const std::string& tag) { return h.stage().last(h.stage().child(tagged(tag), 1))->text; }
    bool editorShown() { return h.alpha(tagged("screen.formula_editor")) > 0.99; }
    const double W = 720, R = 720 / 8.0;
};

TEST_F(Pads, ARowInsertsItsSnippetAtTheCursorAndReturnsWithTheCursorAfterIt) {
    openOn(R"([["number",7]])");
    tapKey("<-");
    ASSERT_EQ(cursor(), 1u);
    openPad(273);
    EXPECT_EQ(g.SCENE, "arrayFormulas");
    EXPECT_FALSE(editorShown());
    // The wheel stays with the script editor's list, which it cannot move while that is hidden.
    EXPECT_EQ(g.select_Scroll, editor->scroll->view().handle().key());
    h.tap(tagged("padRow:1.1"));
    h.step(2);
    const Formula expected{fn("sinus"), fn("("), digit(9), digit(0), fn(")"), digit(7)};
    EXPECT_EQ(formula(), expected);
    EXPECT_EQ(cursor(), 6u);
    EXPECT_EQ(formulaShown(), textOf(expected, 6));
    EXPECT_EQ(currentFormulaPad(), nullptr);
    EXPECT_FALSE(tagged("screen.arrayFormulas"));
    EXPECT_EQ(g.SCENE, "formula_editor");
    EXPECT_TRUE(editorShown());
    // The device key is the editor's Back again: the formula fails the check, so it stays.
    h.pressKey("deleteBack");
    h.step(2);
    EXPECT_EQ(g.SCENE, "formula_editor");
    EXPECT_EQ(notices, std::vector<std::string>{words(386)});
}

TEST_F(Pads, EachKeyOpensItsPadUnderItsTitleAndBackChangesNothing) {
    openOn(R"([["number",1],["+","+"],["number",2]])");
    tapKey("<-");
    struct Case {
        int key;
        const char* kind;
        int title;
        std::string first, last;  // the first and the last item
        bool deviceKey;
    };
    const Case cases[] = {
        {273, "functions", 273, "# " + words(292), "# " + words(326), true},
        {274, "properties", 291, "# " + words(327), words(346), false},
        {275, "device", 275, "# " + words(347), words(368), true},
        {276, "logics", 276, "# " + words(369), ",", false},
        {277, "data", 277, "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        openPad(c.key);
        EXPECT_EQ(pad().kind(), c.kind);
        EXPECT_EQ(h.stage().last(h.findAllByTag("topBar.title").back())->text, words(c.title));
        EXPECT_EQ(pad().mode(), "back");
        auto texts = itemTexts();
        if (c.first.empty()) {
            EXPECT_TRUE(texts.empty());  // no variables and no lists: the bar alone
        } else {
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.front(), c.first);
            EXPECT_EQ(texts.back(), c.last);
        }
        if (c.deviceKey) h.pressKey("deleteBack");
        else h.tap(tagged("topBar.back"));
        h.step(2);
        EXPECT_EQ(currentFormulaPad(), nullptr);
        EXPECT_EQ(g.SCENE, "formula_editor");
        EXPECT_TRUE(editorShown());
        EXPECT_EQ(formula().size(), 3u);
        EXPECT_EQ(cursor(), 3u);
    }
}

TEST_F(Pads, ATouchThatMovesInsertsNothingAndScrollsTheList) {
    openOn(R"([["number",1]])");
    openPad(273);
    Rect r = h.bounds(tagged("padRow:1.3"));
    h.touch(TouchPhase::Began, r.centerX(), r.centerY());
    EXPECT_TRUE(engine::testing::near(h.fillColor(h.stage().child(tagged("padRow:1.3"), 0)), engine::Color::rgb255(22, 92, 114)));
    h.touch(TouchPhase::Moved, r.centerX(), r.centerY() - 30);
    h.touch(TouchPhase::Moved, r.centerX(), r.centerY() - 90);
    h.touch(TouchPhase::Ended, r.centerX(), r.centerY() - 90);
    h.step(2);
    ASSERT_NE(currentFormulaPad(), nullptr);
    EXPECT_EQ(formula().size(), 1u);
    EXPECT_TRUE(engine::testing::near(h.fillColor(h.stage().child(tagged("padRow:1.3"), 0)), engine::Color::rgb255(0, 71, 93)));
    EXPECT_NEAR(h.bounds(tagged("padRow:1.3")).centerY(), r.centerY() - 60, 1);
}

TEST_F(Pads, TheListSnippetsUseTheObjectsOldestListElseTheProjectsElseThereAreNone) {
    auto entries = [](std::initializer_list<int> ids) {
        std::vector<VariableEntry> out;
        for (int id : ids) out.push_back({*Id::make(id), "l" + std::to_string(id), std::nullopt});
        return out;
    };
    EXPECT_EQ(formula::defaultListToken(entries({3, 1}), entries({5, 4})), (FormulaToken{"localArray", std::int32_t(1)}));
    EXPECT_EQ(formula::defaultListToken({}, entries({5, 4})), (FormulaToken{"globalArray", std::int32_t(4)}));
    EXPECT_EQ(formula::defaultListToken({}, {}), std::nullopt);

    // On the pad: the object's oldest list names every list snippet, list first in indexArray.
    openOn(R"([["number",1]])", "[]", R"([[9,"проектный"]])", "[]", R"([[3,"новый"],[1,"старый"]])");
    openPad(273);
    const FormulaToken L{"localArray", std::int32_t(1)};
    const Formula index{fn("indexArray"), fn("("), L, fn(","), digit(1), fn(")")};
    EXPECT_EQ(itemTexts().back(), textOf({fn("levelingArray"), fn("("), L, fn(")")}, std::nullopt));
    EXPECT_EQ(rowText("padRow:3.4"), textOf(index, std::nullopt));
    EXPECT_NE(rowText("padRow:3.4").find("*старый*"), std::string::npos);
    EXPECT_EQ(itemTexts()[itemTexts().size() - 6], "# " + words(321));
}

// Project variable 1, object variables 3 and 2 (3 holding a saved 42), project lists 2 and 1.
class DataPad : public Pads {
protected:
    void SetUp() override {
        Pads::SetUp();
        openOn(R"([["globalVariable",1],["+","+"],["localVariable",3]])", R"([[1,"очки"]])",
               R"([[2,"новый"],[1,"старый"]])", R"([[3,"x",42],[2,"y"]])");
        openPad(277);
    }
};

TEST_F(DataPad, DeletingTheLastRowOfASectionTakesItsHeaderAndTheItemsBelowMoveUp) {
    const std::vector<std::string> all = {"# " + words(376), "очки", "# " + words(377), "x", "y",
                                          "# " + words(378), "новый", "старый"};
    EXPECT_EQ(itemTexts(), all);
    EXPECT_DOUBLE_EQ(itemY("x"), R * 3.5);
    // While the menu is open Back does nothing; a tap beside it closes it.
    tapTag("padMenu:globalVariable:1");
    h.step(12);
    EXPECT_EQ(pad().mode(), "block");
    h.pressKey("deleteBack");
    h.step(2);
    ASSERT_NE(currentFormulaPad(), nullptr);
    h.tap(10, 600);
    h.step(14);
    EXPECT_EQ(pad().mode(), "back");
    EXPECT_FALSE(tagged("popupMenu"));

    // The question, cancelled: nothing changes.
    rowMenu("globalVariable:1", "delete");
    EXPECT_EQ(pad().mode(), "back");
    EXPECT_EQ(shownText("question.text"), words(382));
    EXPECT_TRUE(h.findByText(words(289)));
    EXPECT_TRUE(h.findByText(words(383)));
    tapTag("question.cancel");
    h.step(15);
    EXPECT_EQ(itemTexts(), all);
    EXPECT_EQ(json("project_1/variables.txt"), Json::parse(R"([[1,"очки"]])"));

    // Confirmed: the row and its header go, everything below moves up two places, the file is
    // written at once and the formula under the pad names a deleted variable.
    rowMenu("globalVariable:1", "delete");
    tapTag("question.ok");
    h.step(15);
    EXPECT_EQ(itemTexts(), (std::vector<std::string>{"# " + words(377), "x", "y", "# " + words(378), "новый", "старый"}));
    EXPECT_DOUBLE_EQ(itemY("x"), R * 1.5);
    EXPECT_DOUBLE_EQ(h.stage().last(tagged("padRow:localVariable:3"))->y, R * 1.5);
    EXPECT_EQ(json("project_1/variables.txt"), Json::parse("[]"));
    EXPECT_EQ(formulaShown(), textOf(formula(), formula().size() + 1));
    EXPECT_NE(formulaShown().find(words(380)), std::string::npos);

    // One of two lists: only its row goes, the one below moves up one place.
    rowMenu("globalArray:2", "delete");
    tapTag("question.ok");
    h.step(15);
    EXPECT_EQ(itemTexts(), (std::vector<std::string>{"# " + words(377), "x", "y", "# " + words(378), "старый"}));
    EXPECT_DOUBLE_EQ(itemY("старый"), R * 4.5);
    EXPECT_EQ(json("project_1/arrays.txt"), Json::parse(R"([[1,"старый"]])"));
    // The scripts are written only when the editor is left.
    EXPECT_EQ(json("project_1/scene_1/object_2/scripts.txt")[1][1][0].size(), 3u);
}

TEST_F(DataPad, ARenameIsCheckedAgainstEveryNameOfThePadAndWrittenAtOnce) {
    // Refused: the row's own name, a list's name, another variable's, and nothing.
    struct Refused {
        const char* text;
        int message;
    };
    for (const auto& c : {Refused{"", 15}, Refused{"старый", 15}, Refused{"очки", 15}, Refused{"   ", 18}}) {
        SCOPED_TRACE(c.text);
        rowMenu("localVariable:3", "rename");
        EXPECT_EQ(shownText("input.title"), words(6));
        EXPECT_EQ(shownText("input.label"), words(250));
        if (*c.text) h.text(c.text);
        h.step(2);
        EXPECT_EQ(shownText("input.message"), words(c.message));
        tapTag("input.ok");
        h.step(15);
        EXPECT_TRUE(tagged("input.ok")) << "OK is disabled";
        tapTag("input.cancel");
        h.step(15);
    }
    EXPECT_EQ(json("project_1/scene_1/object_2/variables.txt"), Json::parse(R"([[3,"x",42],[2,"y"]])"));

    // Accepted: trimmed, its line break a blank, the saved value kept, the row and the formula
    // under the pad showing the new name.
    rowMenu("localVariable:3", "rename");
    answerDialog("  новое\nимя ");
    EXPECT_EQ(json("project_1/scene_1/object_2/variables.txt"), Json::parse(R"([[3,"новое имя",42],[2,"y"]])"));
    EXPECT_EQ(rowText("padRow:localVariable:3"), "новое имя");
    EXPECT_NE(formulaShown().find("\"новое имя\""), std::string::npos);
    EXPECT_EQ(formulaShown(), textOf(formula(), formula().size() + 1));
    // The row inserts the same token as before.
    h.tap(tagged("padRow:localVariable:3"));
    h.step(2);
    EXPECT_EQ(formula().back(), (FormulaToken{"localVariable", std::int32_t(3)}));
    EXPECT_EQ(formulaShown(), textOf(formula(), 5));
}

TEST_F(DataPad, ARenameOrDeleteThatCannotBeWrittenSaysSoAndKeepsTheRow) {
    struct Case {
        const char* what;
        const char* row;
        const char* file;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"delete", "globalVariable:1", "project_1/variables.txt", [this] { tapTag("question.ok"); h.step(15); }},
        {"rename", "localVariable:3", "project_1/scene_1/object_2/variables.txt", [this] { answerDialog("новое"); }},
    };
    const auto items = itemTexts();
    const std::string formulaBefore = formulaShown();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notices.clear();
        const std::string before = file(c.file);
        rowMenu(c.row, c.what);
        lurvando::testing::setWriteFaultAfter(0);
        c.act();
        lurvando::testing::setWriteFaultAfter(std::nullopt);
        EXPECT_EQ(notices.size(), 1u);
        EXPECT_TRUE(!notices.empty() && notices[0].rfind(words(511), 0) == 0);
        EXPECT_EQ(file(c.file), before);
        EXPECT_EQ(itemTexts(), items);
        EXPECT_EQ(formulaShown(), formulaBefore);
        EXPECT_EQ(pad().mode(), "back");
    }
}

TEST_F(DataPad, ItsDialogsStandWholeOverAScrolledList) {
    // Enough variables for the list to scroll far.
    std::string many = "[";
    for (int i = 30; i >= 1; --i) many += (i < 30 ? "," : "") + std::string("[") + std::to_string(i) + ",\"v" + std::to_string(i) + "\"]";
    many += "]";
    writeFile(docs / "project_1/variables.txt", many);
    h.pressKey("deleteBack");
    h.step(2);
    openPad(277);
    const double top = g.CENTER_Y - h.engine().contentHeight() / 2;
    h.drag({360, top + 900}, {360, top + 300}, 6);
    h.step(2);
    Rect row = h.bounds(tagged("padRow:globalVariable:20"));
    ASSERT_LT(row.centerY(), top + 700) << "the list scrolled";
    tapTag("padMenu:globalVariable:20");
    h.step(12);
    EXPECT_NEAR(h.stage().last(tagged("popupMenu"))->y, row.centerY() + W / 24, 0.5);
    tapTag("menuItem:rename");
    h.step(14);
    Rect dim = h.bounds(tagged("input.dim"));
    EXPECT_NEAR(dim.y, top, 0.5);
    EXPECT_NEAR(dim.h, h.engine().contentHeight(), 0.5);
    Rect panel = h.bounds(tagged("input.panel"));
    EXPECT_GT(panel.y, top);
    EXPECT_LT(panel.y + panel.h, top + h.engine().contentHeight());
    tapTag("input.cancel");
    h.step(15);
    rowMenu("globalVariable:20", "delete");
    Rect q = h.bounds(tagged("question.dim"));
    EXPECT_NEAR(q.y, top, 0.5);
    tapTag("question.cancel");
    h.step(15);
}

// Variables that cannot be read are not shown as none: the data pad gives the lists' read-only
// notice, shows what it can read, and the file stays as it was.
TEST_F(Pads, TheDataPadSaysWhichFileItCannotRead) {
    const std::string damaged = R"([[1,"очки"],,])";
    openOn(R"([["number",1]])", damaged, "[]", R"([[3,"x"]])");
    notices.clear();
    openPad(277);
    EXPECT_EQ(notices, (std::vector<std::string>{wordsWith(476, {{"<file>", "project_1/variables.txt"},
                                                                 {"<copy>", "project_1/variables_damaged.txt"}}) +
                                                 "; " + words(478)}));
    EXPECT_EQ(itemTexts(), (std::vector<std::string>{"# " + words(377), "x"}));
    EXPECT_EQ(file("project_1/variables.txt"), damaged);
}

TEST_F(Pads, ANewIdSkipsTheDeletedNewestEntryThatABlockStillNames) {
    project(R"([["start",[],"on"],["setVariable",[["globalVariable",2],[["globalVariable",2]]],"on"]])",
            R"([[2,"b"],[1,"a"]])");
    openScripts();
    openFormula(1, 1);
    openPad(277);
    rowMenu("globalVariable:2", "delete");
    tapTag("question.ok");
    h.step(15);
    EXPECT_EQ(json("project_1/variables.txt"), Json::parse(R"([[1,"a"]])"));
    h.pressKey("deleteBack");  // the pad
    h.step(2);
    h.pressKey("deleteBack");  // the editor: a deleted variable still passes the check
    h.step(2);
    ASSERT_EQ(g.SCENE, "scripts");
    // A new variable from the block's choice list.
    h.tap(cell(1, 0).hit.handle());
    h.step(8);
    h.tap(tagged("choice.row:1"));
    h.step(15);
    answerDialog("c");
    EXPECT_EQ(json("project_1/variables.txt"), Json::parse(R"([[3,"c"],[1,"a"]])"));
    EXPECT_EQ(json("project_1/scene_1/object_2/scripts.txt")[1][1][0], Json::parse(R"(["globalVariable",3])"));
}

TEST_F(Pads, BackInTheScriptEditorEveryCellShowsTheNamesThePadLeft) {
    project(R"([["start",[],"on"],["setVariable",[["globalVariable",1],[["globalVariable",1]]],"on"],)"
            R"(["setPosition",[[["number",1]],[["number",0]]],"on"]])",
            R"([[1,"очки"]])");
    openScripts();
    const std::string before = h.stage().last(cell(1, 0).second.handle())->text;
    EXPECT_EQ(before, "очки");
    openFormula(2, 0);
    openPad(277);
    rowMenu("globalVariable:1", "rename");
    answerDialog("счёт");
    h.pressKey("deleteBack");  // the pad
    h.step(2);
    h.pressKey("deleteBack");  // the editor
    h.step(2);
    ASSERT_EQ(g.SCENE, "scripts");
    // The other block's choice and formula name the variable as it is now called.
    EXPECT_EQ(h.stage().last(cell(1, 0).second.handle())->text, "счёт");
    EXPECT_EQ(h.stage().last(cell(1, 1).third.handle())->text, "\"счёт\"");
}

// The pads make their snippets from the token table's names alone (besides numbers, texts and the
// list), with or without a list.
TEST(PadSnippets, UseOnlyNamesOfTheTokenTable) {
    const std::optional<FormulaToken> lists[] = {std::nullopt, FormulaToken{"globalArray", std::int32_t(1)}};
    for (const auto& list : lists)
        for (const char* kind : {"functions", "properties", "device", "logics"})
            for (const auto& section : formula::fixedPadSections(kind, list))
                for (const auto& snippet : section.snippets)
                    for (const auto& t : snippet) {
                        if (t.kind == "number" || t.kind == "text" || isDataKind(t.kind)) continue;
                        const auto* name = std::get_if<std::string>(&t.value);
                        ASSERT_NE(name, nullptr) << kind;
                        EXPECT_EQ(t.kind, "function") << *name;
                        EXPECT_TRUE(isFormulaTokenName(*name)) << kind << " pad: " << *name;
                    }
}

// Every snippet of the fixed pads, with a list: it has a value in the formula check, and the game
// built from a block that uses it runs that block to its end.
class FixedSnippets : public BlocksFixture {};

TEST_F(FixedSnippets, EachPassesTheCheckAndRunsInTheGame) {
    const FormulaToken L{"globalArray", std::int32_t(1)};
    formula::CheckSamples samples;
    samples.imageNames = {"кот"};
    int run = 0;
    for (const char* kind : {"functions", "properties", "device", "logics"})
        for (const auto& section : formula::fixedPadSections(kind, L))
            for (const auto& snippet : section.snippets) {
                const std::string shown = loadFormula(snippet, std::nullopt, {});
                SCOPED_TRACE(std::string(kind) + ": " + shown);
                // A lone word or sign of the logics pad is a formula only between values.
                Formula f = snippet;
                const FormulaToken& t = snippet[0];
                if (t == fn("and") || t == fn("or")) f = {fn("true"), t, fn("false")};
                else if (t == fn("not")) f = {t, fn("true")};
                else if (t == fn(",")) f = {fn("maximum"), fn("("), digit(1), t, digit(2), fn(")")};
                else if (section.title == words(375)) f = {digit(1), t, digit(2)};
                EXPECT_TRUE(formula::checkFormula(f, samples).has_value());

                std::vector<BlockRecord> script = {
                    {"start", {}, true},
                    {"addElementArray", {numberFormula("1"), ChoiceParam{"globalArray", Id::make(1).value()}}, true},
                    {"setVariable", {ChoiceParam{"globalVariable", Id::make(1).value()}, f}, true},
                    {"setVariable", {ChoiceParam{"globalVariable", Id::make(2).value()}, numberFormula("1")}, true},
                };
                project(encodeScripts(script));
                play();
                harness->step(2);
                EXPECT_EQ(value("var_2"), "1") << "the block with the snippet failed";
                if (snippet[0] == fn("indexArray")) {
                    EXPECT_EQ(value("var_1"), "1");
                }
                runner->leave();
                ++run;
            }
    EXPECT_EQ(run, 32 + 16 + 20 + 12);
}

}  // namespace
}  // namespace lurvando::testing
