// The formula editor opened from a formula cell of the script editor: the tap, the editing on the
// real formula text, Back writing scripts.txt and the cell's new text.

#include <gtest/gtest.h>

#include "lurvando/formula/FormulaFixture.h"

namespace lurvando::testing {
namespace {

using engine::Rect;
using engine::TouchPhase;

class FormulaCell : public FormulaOnScripts {
protected:
    void SetUp() override {
        FormulaOnScripts::SetUp();
        project(R"([["start",[],"on"],["setPosition",[[["number",1]],[["-","-"],["number",2]]],"on"]])");
        openScripts();
    }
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
