#include <gtest/gtest.h>

#include <set>

#include "BrowserFixture.h"

using namespace lurvando;
using namespace lurvando::testing;

class ScenesList : public BrowserTest {
protected:
    void open() {
        useFixture("browser");
        scene_scenes("project_1", "Игра");
        h.step(2);
    }
    std::vector<std::string> storedNames() {
        std::vector<std::string> out;
        for (auto& e : json("project_1/scenes.txt")) out.push_back(e[0]);
        return out;
    }
    void dragRow(const std::string& name, double toY) { BrowserTest::dragRow(name, toY, 4); }
};

TEST_F(ScenesList, DragStepsSlotsAndWritesTheOrder) {
    open();
    EXPECT_EQ(screenTitle(), "Игра");
    shot("scenes");
    const double h0 = 720 / 3.75;
    // The second row, a little more than 20 units down, takes slot 3 at once.
    dragRow("Лес", rowY("Лес") + 22);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Луг", "Река", "Лес"}));
    EXPECT_NEAR(rowY("Лес"), rowY("Луг") + 2 * h0, 1);
    EXPECT_EQ(g.SCENE, "scenes");  // a drag opens nothing
    // Far above the top: slot 1; the rows between glide to their places.
    dragRow("Лес", 120);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Лес", "Луг", "Река"}));
    EXPECT_NEAR(rowY("Река"), rowY("Лес") + 2 * h0, 1);
}

TEST_F(ScenesList, AddCopyRenameAndDeleteDownToOneScene) {
    open();
    tapTag("button.plus");
    answerDialog("");
    EXPECT_EQ(storedNames().back(), "Сцена");
    EXPECT_EQ(json("project_1/counter.txt")[0], 4);
    EXPECT_TRUE(exists("project_1/scene_4/object_9/scripts.txt"));

    rowMenu("Луг", "copy");
    EXPECT_EQ(storedNames().back(), "Луг (1)");
    EXPECT_TRUE(exists("project_1/scene_5/objects.txt"));
    EXPECT_EQ(notices.back(), countText(32, 1));

    rowMenu("Река", "rename");
    answerDialog("Озеро");
    EXPECT_EQ(storedNames()[2], "Озеро");

    mainMenu("delete");
    for (auto n : {"Луг", "Лес", "Озеро", "Сцена"}) tapTag(std::string("rowCheck:") + n);
    tapTag("topBar.check");
    EXPECT_EQ(notices.back(), countText(34, 4));
    // One scene is left: its objects list opens.
    EXPECT_EQ(g.SCENE, "objects");
    EXPECT_EQ(screenTitle(), "Игра: Луг (1)");
    EXPECT_FALSE(exists("project_1/scene_1"));
}

TEST_F(ScenesList, DeletingEverySceneMakesSceneOneAnew) {
    open();
    mainMenu("delete");
    tapTag("topBar.menu");
    h.step(12);
    tapTag("menuItem:deleteAll");
    h.step(14);
    tapTag("topBar.check");
    EXPECT_EQ(json("project_1/scenes.txt"), Json::parse(R"x([["Сцена", 1]])x"));
    EXPECT_EQ(json("project_1/counter.txt"), Json::parse("[1, 1, 0, 0]"));
    EXPECT_EQ(g.SCENE, "objects");
    EXPECT_TRUE(exists("project_1/scene_1/object_1/images.txt"));
}

TEST_F(ScenesList, PlayRunsTheHandlerAndRestoreBringsTheScreenBack) {
    open();
    RestoreCallback restore;
    setPlayHandler([&](RestoreCallback r) { restore = std::move(r); });
    tapTag("button.play");
    ASSERT_TRUE(restore);
    EXPECT_FALSE(shown("row:Луг"));
    h.pressKey("deleteBack");  // ignored while the game runs
    h.step(2);
    EXPECT_EQ(g.SCENE, "scenes");
    h.engine().setBackgroundColor({1, 1, 1, 1});
    restore();
    h.step(2);
    EXPECT_TRUE(shown("row:Луг"));
    EXPECT_EQ(h.engine().backgroundColor(), engine::Color::rgb255(4, 34, 44));
    h.pressKey("deleteBack");
    h.step(2);
    EXPECT_EQ(g.SCENE, "projects");
}

TEST_F(ScenesList, RenameModeRenamesThroughTheDialogAndEndsEveryWay) {
    open();
    const double W = 720;
    double nameX = h.bounds(h.findByText("Лес")).x;
    mainMenu("rename");
    EXPECT_EQ(screenTitle(), words(6));
    EXPECT_FALSE(shown("topBar.menu"));
    EXPECT_FALSE(shown("rowMenu:Лес"));
    EXPECT_FALSE(shown("rowCheck:Лес"));  // the handle
    EXPECT_NEAR(h.bounds(h.findByText("Лес")).x, nameX - W / 11, 1e-6);
    h.pressKey("deleteBack");  // the device key does nothing here
    h.step(2);
    EXPECT_EQ(screenTitle(), words(6));

    // A release on a row opens the dialog with its name, which counts as taken.
    tapTag("row:Лес");
    h.step(10);
    EXPECT_EQ(engine::Display(&h.stage(), tagged("input.title")).text(), words(31));
    EXPECT_EQ(engine::Display(&h.stage(), tagged("input.message")).text(), words(15));  // OK disabled
    answerDialog("Поле");
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Луг", "Поле", "Река"}));
    EXPECT_EQ(screenTitle(), "Игра");
    EXPECT_TRUE(shown("topBar.menu"));
    EXPECT_TRUE(shown("rowMenu:Поле"));
    EXPECT_TRUE(shown("rowCheck:Поле"));
    EXPECT_NEAR(h.bounds(h.findByText("Поле")).x, nameX, 1e-6);

    // Cancel and the back button end it too, with nothing stored.
    mainMenu("rename");
    tapTag("row:Луг");
    answerDialog("Другое", false);
    EXPECT_EQ(screenTitle(), "Игра");
    mainMenu("rename");
    tapTag("topBar.back");
    EXPECT_EQ(screenTitle(), "Игра");
    EXPECT_EQ(g.SCENE, "scenes");
    EXPECT_NEAR(h.bounds(h.findByText("Луг")).x, nameX, 1e-6);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"Луг", "Поле", "Река"}));

    // Back in "back": a release on a row opens the scene.
    tapTag("row:Поле");
    EXPECT_EQ(g.SCENE, "objects");
    EXPECT_EQ(screenTitle(), "Игра: Поле");
}

TEST_F(ScenesList, CopyingThreeMarkedScenesAppendsThemInOrder) {
    open();
    mainMenu("copy");
    for (auto n : {"Луг", "Лес", "Река"}) tapTag(std::string("rowCheck:") + n);
    tapTag("topBar.check");
    EXPECT_EQ(notices.back(), countText(32, 3));
    Json list = json("project_1/scenes.txt");
    EXPECT_EQ(list, Json::parse(R"x([["Луг",1],["Лес",2],["Река",3],["Луг (1)",4],["Лес (1)",5],["Река (1)",6]])x"));
    EXPECT_EQ(json("project_1/counter.txt")[0], 6);
    // Each copy holds its source's objects under ids of its own, every one with its folder.
    std::set<int> seen;
    for (int s = 1; s <= 3; ++s) {
        Json source = json("project_1/scene_" + std::to_string(s) + "/objects.txt");
        Json copy = json("project_1/scene_" + std::to_string(s + 3) + "/objects.txt");
        ASSERT_EQ(copy.size(), source.size());
        for (std::size_t i = 0; i < copy.size(); ++i) {
            EXPECT_EQ(copy[i][0], source[i][0]);
            if (!copy[i][1].is_number()) continue;
            int id = copy[i][1];
            EXPECT_GT(id, 8);
            EXPECT_TRUE(seen.insert(id).second) << id;
            EXPECT_TRUE(exists("project_1/scene_" + std::to_string(s + 3) + "/object_" + std::to_string(id)));
        }
    }
    const double h0 = 720 / 3.75;
    EXPECT_NEAR(rowY("Луг (1)"), rowY("Луг") + 3 * h0, 1);
    EXPECT_NEAR(rowY("Лес (1)"), rowY("Луг") + 4 * h0, 1);
    EXPECT_NEAR(rowY("Река (1)"), rowY("Луг") + 5 * h0, 1);
    EXPECT_EQ(screenTitle(), "Игра");
    // The new rows work like the others: their menu copies, their release opens their scene.
    rowMenu("Лес (1)", "copy");
    EXPECT_EQ(storedNames().back(), "Лес (1) (1)");
    tapTag("row:Река (1)");
    EXPECT_EQ(screenTitle(), "Игра: Река (1)");
}

TEST_F(ScenesList, ScrollStopsAtTheEndsAndIsClampedAfterRemovals) {
    useFixture("browser");
    Json many = Json::array();
    for (int i = 1; i <= 12; ++i) many.push_back({"Сцена " + std::to_string(i), i});
    writeFile(docs / "project_1/scenes.txt", many.dump());
    writeFile(docs / "project_1/counter.txt", "[12, 8, 0, 0]");
    scene_scenes("project_1", "Игра");
    h.step(2);
    const double W = 720, h0 = W / 3.75, viewTop = W / 6.5, listEnd = 1440 - W / 1.5;
    auto bottomOf = [&](const std::string& name) { return rowY(name) + h0 / 2; };

    for (int i = 0; i < 20; ++i) h.wheel(-300);
    h.step(2);
    EXPECT_NEAR(bottomOf("Сцена 12"), listEnd, 1e-6);  // the last row, then the empty end
    h.wheel(-300);
    h.step(2);
    EXPECT_NEAR(bottomOf("Сцена 12"), listEnd, 1e-6);
    for (int i = 0; i < 20; ++i) h.wheel(300);
    h.step(2);
    EXPECT_NEAR(rowY("Сцена 1") - h0 / 2, viewTop, 1e-6);

    // At the end, removing rows brings the list's end back into the view at once, until the list
    // is shorter than the view and sits at the top.
    for (int i = 0; i < 20; ++i) h.wheel(-300);
    h.step(2);
    mainMenu("delete");
    for (int i = 9; i <= 12; ++i) tapTag("rowCheck:Сцена " + std::to_string(i));
    tapTag("topBar.check");
    EXPECT_EQ(notices.back(), countText(34, 4));
    EXPECT_NEAR(bottomOf("Сцена 8"), listEnd, 1e-6);
    for (int n = 8; n >= 6; --n) {
        rowMenu("Сцена " + std::to_string(n), "delete");
        EXPECT_NEAR(bottomOf("Сцена " + std::to_string(n - 1)), listEnd, 1e-6) << n;
    }
    rowMenu("Сцена 5", "delete");  // four rows and the empty end fit the view
    EXPECT_NEAR(rowY("Сцена 1") - h0 / 2, viewTop, 1e-6);
}

TEST_F(ScenesList, RowMenusHangBesideTheirRowsAfterDragsCopiesAndDeletes) {
    open();
    dragRow("Лес", rowY("Лес") + 22);  // Луг, Река, Лес
    expectMenusBesideRows({"Луг", "Река", "Лес"});
    dragRow("Лес", 120);  // Лес, Луг, Река
    expectMenusBesideRows({"Лес", "Луг", "Река"});
    rowMenu("Лес", "delete");
    expectMenusBesideRows({"Луг", "Река"});
    rowMenu("Луг", "copy");
    mainMenu("copy");
    tapTag("rowCheck:Река");
    tapTag("topBar.check");
    expectMenusBesideRows({"Луг", "Река", "Луг (1)", "Река (1)"});
    // Scrolled: the anchor follows the scroll offset.
    for (int i = 0; i < 5; ++i) h.wheel(-300);
    h.step(2);
    expectMenusBesideRows({"Луг (1)", "Река (1)"});
}

// A damaged or unreadable scenes.txt is never written over: the list opens read-only with a
// notice that names the file, and a damaged file is also kept as scenes_damaged.txt.
TEST_F(ScenesList, AnUnreadableListOpensReadOnlyAndKeepsItsFile) {
    useFixture("browser");
    const std::string damaged = R"x([ ["Луг", 1], ["Лес", 2],, ["Река", 3] ])x";
    writeFile(docs / "project_1/scenes.txt", damaged);
    scene_projects();
    h.step(2);
    tapTag("row:Игра");
    EXPECT_EQ(g.SCENE, "scenes");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], wordsWith(476, {{"<file>", "project_1/scenes.txt"}, {"<copy>", "project_1/scenes_damaged.txt"}}) +
                              "; " + words(478));
    EXPECT_EQ(file("project_1/scenes_damaged.txt"), damaged);
    // Used: "+" repeats the notice, the menu offers only the options; nothing is written.
    tapTag("button.plus");
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_FALSE(tagged("input.ok"));
    tapTag("topBar.menu");
    h.step(12);
    EXPECT_FALSE(tagged("menuItem:copy"));
    EXPECT_FALSE(tagged("menuItem:delete"));
    EXPECT_FALSE(tagged("menuItem:rename"));
    tapTag("menuItem:options");
    h.step(14);
    EXPECT_EQ(g.SCENE, "options");
    EXPECT_EQ(file("project_1/scenes.txt"), damaged);
    EXPECT_EQ(json("project_1/counter.txt")[0], 3);

    // A file that cannot be read at all (here a folder in its place) says so, without a copy.
    std::filesystem::remove(docs / "project_1/scenes.txt");
    std::filesystem::create_directory(docs / "project_1/scenes.txt");
    notices.clear();
    scene_scenes("project_1", "Игра");
    h.step(2);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], wordsWith(477, {{"<file>", "project_1/scenes.txt"}}) + "; " + words(478));
    EXPECT_TRUE(std::filesystem::is_directory(docs / "project_1/scenes.txt"));
}

TEST_F(ScenesList, TheWheelLeavesTheListAloneWhileAGameRuns) {
    useFixture("browser");
    Json many = Json::array();
    for (int i = 1; i <= 12; ++i) many.push_back({"Сцена " + std::to_string(i), i});
    writeFile(docs / "project_1/scenes.txt", many.dump());
    scene_scenes("project_1", "Игра");
    h.step(2);
    double top = rowY("Сцена 1");
    RestoreCallback restore;
    setPlayHandler([&](RestoreCallback r) { restore = std::move(r); });
    tapTag("button.play");
    ASSERT_TRUE(restore);
    for (int i = 0; i < 5; ++i) h.wheel(-300);
    h.step(2);
    restore();
    h.step(2);
    EXPECT_NEAR(rowY("Сцена 1"), top, 1e-6);
    h.wheel(-300);  // shown again: the wheel scrolls
    h.step(2);
    EXPECT_NEAR(rowY("Сцена 1"), top - 300, 1e-6);
}
