#pragma once
// The formula editor opened the way the user opens it: a one-scene project whose object 2 ("Кот")
// is edited in the real script editor, a tap on one of its formula cells, and keys and screens
// found by their tags and texts.

#include <gtest/gtest.h>

#include <string>

#include "lurvando/browser/BrowserFixture.h"
#include "lurvando/formula/redactorFormulas.h"
#include "lurvando/frame/formulaText.h"
#include "lurvando/scripts/createBlock.h"
#include "lurvando/scripts/screens.h"
#include "lurvando/scripts/CatScripts.h"

namespace lurvando::testing {

class FormulaOnScripts : public BrowserTest {
protected:
    // Writes the project: the cat's scripts, and the project's and the cat's variables and lists.
    void project(const std::string& scripts, const std::string& projectVariables = "[]",
                 const std::string& projectArrays = "[]", const std::string& objectVariables = "[]",
                 const std::string& objectArrays = "[]") {
        writeCatProject(docs, {scripts, projectVariables, projectArrays, objectVariables, objectArrays});
    }
    // Opens the cat in the script editor, its Back wired to the objects list.
    void openScripts() {
        wireScriptsEditor();
        openCatScripts(h);
        editor = scripts::currentEditor();
        ASSERT_NE(editor, nullptr);
    }
    const scripts::ParamCell& cell(std::size_t block, std::size_t index) { return editor->blockViews[block].cells[index]; }
    // Taps a formula cell, which opens the formula editor on it.
    void openFormula(std::size_t block, std::size_t index) {
        h.tap(cell(block, index).hit.handle());
        h.step(2);
        ASSERT_EQ(g.SCENE, "formula_editor");
    }
    void tapKey(const std::string& label) {
        engine::Rect b = h.bounds(h.findByTag("formula.key." + label));
        h.touch(engine::TouchPhase::Began, b.centerX(), b.centerY());
        h.touch(engine::TouchPhase::Ended, b.centerX(), b.centerY());
    }
    std::string formulaShown() { return h.stage().last(h.findByTag("formula.text"))->text; }
    // The text the editor shows for a formula and a cursor, named from the stored lists now.
    std::string textOf(const Formula& f, std::optional<std::size_t> cursor) {
        return loadFormula(f, cursor, readOpenDrawLists());
    }

    scripts::Editor* editor = nullptr;
};

}  // namespace lurvando::testing
