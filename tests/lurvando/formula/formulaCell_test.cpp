// The formula editor opened from a formula cell of the script editor: the tap, the editing on the
// real formula text, Back writing scripts.txt and the cell's new text.

#include <gtest/gtest.h>

#include "lurvando/browser/BrowserFixture.h"
#include "lurvando/formula/redactorFormulas.h"
#include "lurvando/scripts/screens.h"

namespace lurvando::testing {
namespace {

using engine::Rect;
using engine::TouchPhase;

class FormulaCell : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        auto w = [&](const std::string& rel, const std::string& text) { writeFile(docs / rel, text); };
        w("project_1/scenes.txt", R"([["Сцена",1]])");
        w("project_1/counter.txt", "[1,2,0,0]");
        w("project_1/options.txt", "[]");
        w("project_1/variables.txt", "[]");
        w("project_1/arrays.txt", "[]");
        w("project_1/scene_1/objects.txt", R"([["Фон",1],["Кот",2]])");
        w("project_1/scene_1/functions.txt", "[]");
        for (const char* f : {"images", "sounds", "variables", "arrays", "scripts"})
            w(std::string("project_1/scene_1/object_2/") + f + ".txt", "[]");
        w("project_1/scene_1/object_2/scripts.txt",
          R"([["start",[],"on"],["setPosition",[[["number",1]],[["-","-"],["number",2]]],"on"]])");
        g.IDPROJECT = "project_1";
        g.NMPROJECT = "Игра";
        g.IDSCENE = "project_1/scene_1";
        scene_scripts("Кот", "project_1/scene_1/object_2", {"project_1/scene_1/objects", "Игра", "Сцена", 1});
        h.step(2);
        editor = scripts::currentEditor();
        ASSERT_NE(editor, nullptr);
    }
    const scripts::ParamCell& cell(std::size_t block, std::size_t index) { return editor->blockViews[block].cells[index]; }
    void tapKey(const std::string& label) {
        Rect b = h.bounds(h.findByTag("formula.key." + label));
        h.touch(TouchPhase::Began, b.centerX(), b.centerY());
        h.touch(TouchPhase::Ended, b.centerX(), b.centerY());
    }
    std::string formulaShown() { return h.stage().last(h.findByTag("formula.text"))->text; }

    scripts::Editor* editor = nullptr;
};

TEST_F(FormulaCell, ATapOpensTheEditorAndBackWritesTheCell) {
    h.tap(cell(1, 0).hit.handle());
    h.step(2);
    ASSERT_EQ(g.SCENE, "formula_editor");
    EXPECT_EQ(editor->outer.alpha(), 0);
    EXPECT_EQ(formulaShown(), "1│");
    tapKey("2");
    tapKey(".");
    tapKey("5");
    EXPECT_EQ(formulaShown(), "12.5│");
    // The list in memory changes at once; the file only on Back.
    EXPECT_EQ(std::get<Formula>(editor->scriptList[1].params[0]).size(), 4u);
    EXPECT_EQ(json("project_1/scene_1/object_2/scripts.txt")[1][1][0].size(), 1u);
    shot("formula-editor");
    h.pressKey("deleteBack");
    h.step(2);
    EXPECT_EQ(g.SCENE, "scripts");
    EXPECT_EQ(g.funBack, editor->backCell);
    EXPECT_EQ(editor->outer.alpha(), 1);
    EXPECT_EQ(cell(1, 0).third.text(), "12.5");
    EXPECT_EQ(json("project_1/scene_1/object_2/scripts.txt")[1],
              Json::parse(R"(["setPosition",[[["number",1],["number",2],["number","."],["number",5]],
                              [["-","-"],["number",2]]],"on"])"));
    EXPECT_EQ(formula::currentFormulaEditor(), nullptr);
    // The device key is the editor's own Back again.
    h.pressKey("deleteBack");
    h.step(4);
    EXPECT_EQ(g.SCENE, "objects");
}

TEST_F(FormulaCell, AVerticalDragOnACellScrollsInstead) {
    Rect b = h.bounds(cell(1, 1).hit.handle());
    h.touch(TouchPhase::Began, b.centerX(), b.centerY());
    EXPECT_NEAR(cell(1, 1).second.yScale(), 2, 1e-9);
    h.touch(TouchPhase::Moved, b.centerX(), b.centerY() - 30);
    h.touch(TouchPhase::Ended, b.centerX(), b.centerY() - 30);
    h.step(2);
    EXPECT_EQ(g.SCENE, "scripts");
    EXPECT_NEAR(cell(1, 1).second.yScale(), 1, 1e-9);
    // A small move is still a tap, wherever it ends.
    h.touch(TouchPhase::Began, b.centerX(), b.centerY());
    h.touch(TouchPhase::Moved, b.centerX() + 200, b.centerY() + 15);
    h.touch(TouchPhase::Ended, b.centerX() + 200, b.centerY() + 15);
    h.step(2);
    EXPECT_EQ(g.SCENE, "formula_editor");
    EXPECT_EQ(formulaShown(), "-2│");
}

}  // namespace
}  // namespace lurvando::testing
