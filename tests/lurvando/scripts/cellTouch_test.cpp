// Parameter cells of the script editor: the touch hand-over, the choice popup, the rows of the
// choice kinds, and what picks, new scenes, imports, functions, variables and lists store.

#include <gtest/gtest.h>

#include "lurvando/browser/BrowserFixture.h"
#include "lurvando/scripts/cellTouch.h"
#include "lurvando/scripts/screens.h"
#include "lurvando/scripts/CatScripts.h"

namespace lurvando::testing {
namespace {

using engine::TouchPhase;

class Cells : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        wireScriptsEditor();
    }
    // A project of two scenes; scene 1 holds the background 1, the cat 2 (edited) and the dog 3,
    // with a group header between them.
    void project(const std::string& scripts, const std::string& functions = "[]") {
        auto w = [&](const std::string& rel, const std::string& text) { writeFile(docs / rel, text); };
        w("project_1/scenes.txt", R"j([["Сцена",1],["Сцена (1)",2]])j");
        w("project_1/counter.txt", "[2,3,4,7]");
        w("project_1/options.txt", "[]");
        w("project_1/variables.txt", R"([[1,"очки"]])");
        w("project_1/arrays.txt", "[]");
        w("project_1/scene_1/objects.txt", R"([["Фон",1],["Группа","open"],["Кот",2],["Пёс",3]])");
        w("project_1/scene_1/functions.txt", functions);
        for (const char* o : {"object_1", "object_2", "object_3"})
            for (const char* f : {"images", "sounds", "variables", "arrays", "scripts"})
                w(std::string("project_1/scene_1/") + o + "/" + f + ".txt", "[]");
        w("project_1/scene_1/object_1/images.txt", R"([["небо",4]])");
        w("project_1/scene_1/object_2/scripts.txt", scripts);
        w("project_1/scene_1/object_3/scripts.txt", "[]");
    }
    void openCat() {
        openCatScripts(h);
    }
    scripts::Editor& ed() { return *scripts::currentEditor(); }
    engine::Rect cellBox(std::size_t block, int param) {
        for (auto& c : ed().blockViews[block].cells)
            if (c.idParameter == param) return h.bounds(c.hit.handle());
        ADD_FAILURE() << "no cell";
        return {};
    }
    std::string label(std::size_t block, int param) {
        for (auto& c : ed().blockViews[block].cells)
            if (c.idParameter == param) return c.second.text();
        return "?";
    }
    // Releases on a cell, opening its popup.
    void tapCell(std::size_t block, int param) {
        auto b = cellBox(block, param);
        h.touch(TouchPhase::Began, b.centerX(), b.centerY());
        h.touch(TouchPhase::Ended, b.centerX(), b.centerY());
        h.step(8);
    }
    void pickRow(int k) {
        h.tap(tagged("choice.row:" + std::to_string(k)));
        h.step(15);
    }
    Json stored() { return json("project_1/scene_1/object_2/scripts.txt"); }
    ObjectRef cat() { return {*Id::make(1), *Id::make(1), *Id::make(2)}; }
};

std::vector<std::string> labels(const std::vector<scripts::ChoiceRow>& rows) {
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r.label);
    return out;
}

TEST_F(Cells, AMoveOfTwentyUnitsKeepsTheCellAndOneMoreHandsTheTouchToTheColumn) {
    project(R"([["start",[],"on"],["goTo",[["goTo","touch"]],"on"]])");
    openCat();
    auto b = cellBox(1, 1);
    const double x = b.centerX(), y = b.centerY();
    // 20 units down and a long sideways move: the release still opens the popup.
    h.touch(TouchPhase::Began, x, y);
    h.touch(TouchPhase::Moved, x + 150, y + 20);
    h.touch(TouchPhase::Ended, x + 150, y + 20);
    h.step(8);
    EXPECT_TRUE(tagged("choice.popup"));
    EXPECT_TRUE(ed().isBusy);
    // A release on the catcher closes it with nothing stored; the editor is free again.
    h.tap(10, 10);
    h.step(10);
    EXPECT_FALSE(tagged("choice.popup"));
    EXPECT_FALSE(ed().isBusy);
    EXPECT_EQ(stored()[1][1][0], Json::parse(R"(["goTo","touch"])"));
    // 21 units: the column takes the touch and the release does nothing.
    h.touch(TouchPhase::Began, x, y);
    h.touch(TouchPhase::Moved, x, y - 21);
    h.touch(TouchPhase::Ended, x, y - 21);
    h.step(8);
    EXPECT_FALSE(tagged("choice.popup"));
    EXPECT_FALSE(ed().isBusy);
}

// The popup of the lowest cell on the screen is lifted to stand wholly on it, as is the highest's.
TEST_F(Cells, APopupLiesWhollyOnTheScreen) {
    std::string list = R"([["start",[],"on"])";
    for (int k = 0; k < 14; ++k) list += R"(,["goTo",[["goTo","touch"]],"on"])";
    project(list + "]");
    openCat();
    const double H = h.engine().contentHeight();
    std::size_t lowest = 1, highest = 0;
    for (std::size_t i = 1; i < ed().blockViews.size(); ++i) {
        double y = cellBox(i, 1).centerY();
        if (y < H - 10 && y > cellBox(lowest, 1).centerY()) lowest = i;
        if (!highest && y > h.bounds(tagged("scripts.tabBar")).bottom()) highest = i;
    }
    ASSERT_GT(cellBox(lowest, 1).centerY(), H - H / 6) << "the fixture needs a cell near the bottom";
    for (std::size_t i : {lowest, highest}) {
        SCOPED_TRACE("block " + std::to_string(i));
        tapCell(i, 1);
        h.step(10);
        ASSERT_TRUE(tagged("choice.popup"));
        auto box = h.bounds(tagged("choice.popup"));
        EXPECT_GE(box.y, 0);
        EXPECT_LE(box.bottom(), H);
        h.tap(10, 10);
        h.step(10);
        ASSERT_FALSE(tagged("choice.popup"));
    }
}

TEST_F(Cells, APickStoresTheChoiceRelabelsTheCellAndAMovedRowOnlyScrolls) {
    project(R"([["start",[],"on"],["goTo",[["goTo","touch"]],"on"]])");
    openCat();
    tapCell(1, 1);
    // A touch that moves on a row picks nothing.
    auto r = h.bounds(tagged("choice.row:3"));
    h.touch(TouchPhase::Began, r.centerX(), r.centerY());
    h.touch(TouchPhase::Moved, r.centerX(), r.centerY() + 3);
    h.touch(TouchPhase::Ended, r.centerX(), r.centerY() + 3);
    h.step(4);
    EXPECT_TRUE(tagged("choice.popup"));
    EXPECT_TRUE(ed().isBusy);
    pickRow(3);  // the dog: the background and the cat itself are not offered
    EXPECT_FALSE(tagged("choice.catcher"));
    EXPECT_FALSE(ed().isBusy);
    EXPECT_EQ(stored()[1][1][0], Json::parse(R"(["goTo",3])"));
    EXPECT_EQ(label(1, 1), "Пёс");
}

TEST_F(Cells, TheRowsOfEachKind) {
    project("[]");
    DrawLists lists = readDrawLists(cat());
    struct Case {
        const char* kind;
        const char* block;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // A collision lists the background and the edited object; other blocks neither; the
        // group header never shows.
        {"objects", "collision", {words(85), "Фон", "Кот", "Пёс"}},
        {"objects", "endedCollision", {words(90), "Пёс"}},
        {"objects", "broadcastFun>object", {words(90), "Пёс"}},
        {"goTo", "goTo", {words(123), words(124), "Пёс"}},
        {"scenes", "runScene", {words(87), "Сцена (1)"}},
        {"backgrounds", "changeBackground", {words(87), "небо"}},
        {"sounds", "playSound", {words(87)}},
        {"typeRotate", "", {words(134), words(135)}},
        {"variables", "setVariable", {words(87), "очки"}},
        {"function", "function", {words(87), words(256)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels(scripts::choiceRows(c.kind, c.block, lists, cat())), c.rows) << c.kind << " " << c.block;
    auto gl = scripts::choiceRows("GL", "", lists, cat());
    ASSERT_EQ(gl.size(), 10u);
    EXPECT_EQ(gl[1].label, "GL_ZERO");
    EXPECT_EQ(gl[1].value, (ChoiceParam{"GL", std::string("GL_ZERO")}));
    EXPECT_EQ(gl[8].value, (ChoiceParam{"GL", std::string("SRC_COLOR")}));
    // The no-object row stores the bare kind; the first scenes row is a marker.
    auto objects = scripts::choiceRows("objects", "collision", lists, cat());
    EXPECT_EQ(objects[0].action, scripts::RowAction::Store);
    EXPECT_EQ(objects[0].value, (ChoiceParam{"objects", std::nullopt}));
    EXPECT_EQ(scripts::choiceRows("scenes", "runScene", lists, cat())[0].action, scripts::RowAction::Create);
}

TEST_F(Cells, ImportedNames) {
    const std::vector<std::string> taken = {"кот", "кот (1)", "photo"};
    struct Case {
        const char* picked;
        const char* name;
    };
    const Case cases[] = {
        {"photo.final.png", "photo.final"},
        {".mp3", ".mp3"},
        {"/home/u/Pictures\\кот.png", "кот (2)"},
        {"C:\\Users\\u\\photo.jpg", "photo (1)"},
        {"a/b\\c/d.e.ogg", "d.e"},
    };
    for (const auto& c : cases) EXPECT_EQ(scripts::importedName(c.picked, taken), c.name) << c.picked;
}

TEST_F(Cells, ANewSceneTakesTheNextFreeNameAndTheNextIdAndGoesLast) {
    project(R"([["start",[],"on"],["runScene",[["scenes",2]],"on"]])");
    openCat();
    tapCell(1, 1);
    pickRow(1);
    EXPECT_FALSE(tagged("choice.popup"));
    // Backspace edits the dialog's text and does not leave the editor.
    h.pressKey("deleteBack");
    h.step(2);
    ASSERT_NE(scripts::currentEditor(), nullptr);
    answerDialog("Сцена (2)");
    EXPECT_EQ(json("project_1/scenes.txt"), Json::parse(R"j([["Сцена",1],["Сцена (1)",2],["Сцена (2)",3]])j"));
    EXPECT_EQ(json("project_1/counter.txt")[0], 3);
    EXPECT_TRUE(exists("project_1/scene_3/objects.txt"));
    EXPECT_EQ(stored()[1][1][0], Json::parse(R"(["scenes",3])"));
    EXPECT_EQ(label(1, 1), "Сцена (2)");
}

TEST_F(Cells, TheNewSceneDialogProposesTheFirstFreeName) {
    project(R"([["start",[],"on"],["runScene",[["scenes",2]],"on"]])");
    openCat();
    tapCell(1, 1);
    pickRow(1);
    h.step(10);
    EXPECT_TRUE(h.findByText("Сцена (2)"));
    tapTag("input.cancel");
    h.step(15);
    EXPECT_EQ(json("project_1/scenes.txt").size(), 2u);
    EXPECT_EQ(stored()[1][1][0], Json::parse(R"(["scenes",2])"));
}

TEST_F(Cells, ABackgroundImportLandsInTheBackgroundObject) {
    project(R"([["start",[],"on"],["changeBackground",[["backgrounds",4]],"on"]])");
    writeFile(docs / "picked" / "небо.png", "PNG");
    openCat();
    tapCell(1, 1);
    pickRow(1);
    ASSERT_TRUE(dialogs.choose((docs / "picked" / "небо.png").string()));
    h.step(2);
    EXPECT_EQ(json("project_1/scene_1/object_1/images.txt"), Json::parse(R"j([["небо",4],["небо (1)",5]])j"));
    EXPECT_EQ(json("project_1/counter.txt")[2], 5);
    EXPECT_EQ(file("project_1/scene_1/object_1/image_5.png"), "PNG");
    EXPECT_EQ(stored()[1][1][0], Json::parse(R"(["backgrounds",5])"));
    EXPECT_EQ(label(1, 1), "небо (1)");
    EXPECT_FALSE(exists("project_1/scene_1/object_2/image_5.png"));
    // A cancelled pick changes nothing.
    tapCell(1, 1);
    pickRow(1);
    ASSERT_TRUE(dialogs.cancel());
    h.step(2);
    EXPECT_EQ(json("project_1/scene_1/object_1/images.txt").size(), 2u);
}

TEST_F(Cells, AnImportIntoADamagedListWritesNothingOverIt) {
    project(R"([["start",[],"on"],["changeBackground",[["backgrounds",4]],"on"]])");
    const std::string damaged = R"([["небо",4.0]])";
    writeFile(docs / "project_1/scene_1/object_1/images.txt", damaged);
    writeFile(docs / "picked" / "небо.png", "PNG");
    openCat();
    tapCell(1, 1);
    pickRow(1);
    ASSERT_TRUE(dialogs.choose((docs / "picked" / "небо.png").string()));
    h.step(2);
    const std::string list = "project_1/scene_1/object_1/images";
    EXPECT_EQ(notices, std::vector<std::string>{wordsWith(476, {{"<file>", list + ".txt"}, {"<copy>", list + "_damaged.txt"}})});
    EXPECT_EQ(file(list + ".txt"), damaged);
    EXPECT_EQ(file(list + "_damaged.txt"), damaged);
    EXPECT_EQ(file("project_1/counter.txt"), "[2,3,4,7]");
    EXPECT_FALSE(exists("project_1/scene_1/object_1/image_5.png"));
    EXPECT_EQ(stored()[1][1][0], Json::parse(R"(["backgrounds",4])"));
}

TEST_F(Cells, SwitchingTheOnlyUserOfAFunctionRemovesItWhileACopyNamingItKeepsIt) {
    const std::string functions = R"([[2,"прыжок",1],[1,"бег",1]])";
    project(R"([["function",[["function",1]],"on"],["broadcastFunction",[["function",1]],"on"]])", functions);
    openCat();
    // The broadcast block still names F (its count lags): switching the head keeps F.
    tapCell(0, 1);
    pickRow(3);  // прыжок
    EXPECT_EQ(json("project_1/scene_1/functions.txt"), Json::parse(R"([[2,"прыжок",2],[1,"бег",1]])"));
    EXPECT_EQ(label(0, 1), "прыжок");
    // Now the broadcast is F's only user: switching it removes F.
    tapCell(1, 1);
    pickRow(3);
    EXPECT_EQ(json("project_1/scene_1/functions.txt"), Json::parse(R"([[2,"прыжок",3]])"));
    EXPECT_EQ(stored()[1][1][0], Json::parse(R"(["function",2])"));
    // Picking the function the cell holds writes nothing.
    writeFile(docs / "project_1/scene_1/functions.txt", "[[2,\"прыжок\",7]]");
    tapCell(1, 1);
    pickRow(3);
    EXPECT_EQ(file("project_1/scene_1/functions.txt"), "[[2,\"прыжок\",7]]");
}

TEST_F(Cells, ANewFunctionGoesFirstAndARenameRelabelsEveryCellNamingIt) {
    project(R"([["function",[["function",1]],"on"],["broadcastFunction",[["function",1]],"on"]])",
            R"([[1,"бег",2]])");
    openCat();
    tapCell(1, 1);
    pickRow(1);
    answerDialog("полёт");
    EXPECT_EQ(json("project_1/scene_1/functions.txt"), Json::parse(R"([[2,"полёт",1],[1,"бег",2]])"));
    EXPECT_EQ(stored()[1][1][0], Json::parse(R"(["function",2])"));
    EXPECT_EQ(label(0, 1), "бег");
    EXPECT_EQ(label(1, 1), "полёт");
    // A blank-only name is empty to the function dialog: OK stays disabled.
    tapCell(0, 1);
    pickRow(2);
    h.step(10);
    h.text("   ");
    h.step(2);
    tapTag("input.ok");
    h.step(15);
    EXPECT_TRUE(tagged("input.ok"));
    tapTag("input.cancel");
    h.step(15);
    EXPECT_EQ(json("project_1/scene_1/functions.txt")[1], Json::parse(R"([1,"бег",2])"));
    tapCell(0, 1);
    pickRow(2);
    answerDialog("бег\nбыстрый");
    EXPECT_EQ(json("project_1/scene_1/functions.txt")[1], Json::parse(R"([1,"бег быстрый",2])"));
    EXPECT_EQ(label(0, 1), "бег быстрый");
}

TEST_F(Cells, ANewVariableOrListIsMadeByTheDataDialog) {
    project(R"([["start",[],"on"],["setVariable",[["globalVariable",1],[["number",1]]],"on"],)"
            R"(["foreach",[["globalArray"],["globalVariable",1]],"on"],["endForeach",[],"on"]])");
    openCat();
    // A name of blanks only is accepted and stored as typed; "local" puts it in the object.
    tapCell(1, 1);
    pickRow(1);
    h.step(10);
    h.text("  ");
    h.step(2);
    h.tap(tagged("data.option:local"));
    h.step(2);
    tapTag("input.ok");
    h.step(15);
    EXPECT_EQ(json("project_1/scene_1/object_2/variables.txt"), Json::parse(R"([[1,"  "]])"));
    EXPECT_EQ(stored()[1][1][0], Json::parse(R"(["localVariable",1])"));
    // A list, global by default, named over two lines.
    tapCell(2, 1);
    pickRow(1);
    answerDialog("a\r\nb");
    EXPECT_EQ(json("project_1/arrays.txt"), Json::parse(R"([[1,"a b"]])"));
    EXPECT_EQ(stored()[2][1][0], Json::parse(R"(["globalArray",1])"));
    EXPECT_EQ(label(2, 1), "a b");
}

TEST_F(Cells, ANewVariableNeverTakesAnIdThatABlockStillNames) {
    // Variable 2 was the newest and was deleted, but a block still names it.
    project(R"([["start",[],"on"],["setVariable",[["globalVariable",2],[["number",1]]],"on"]])");
    openCat();
    tapCell(1, 1);
    pickRow(1);
    answerDialog("жизни");
    EXPECT_EQ(json("project_1/variables.txt"), Json::parse(R"([[3,"жизни"],[1,"очки"]])"));
    EXPECT_EQ(stored()[1][1][0], Json::parse(R"(["globalVariable",3])"));
}

}  // namespace
}  // namespace lurvando::testing
