#include <gtest/gtest.h>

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
    // Press on a row, hold past the long press, move to y, release.
    void dragRow(const std::string& name, double toY) {
        auto r = h.bounds(tagged("row:" + name));
        double x = 200, y = r.centerY();
        h.touch(engine::TouchPhase::Began, x, y);
        h.step(16);  // 250 ms
        for (int i = 1; i <= 4; ++i) h.touch(engine::TouchPhase::Moved, x, y + (toY - y) * i / 4);
        h.touch(engine::TouchPhase::Ended, x, toY);
        h.step(15);
    }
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
    browser::RestoreCallback restore;
    browser::setPlayHandler([&](browser::RestoreCallback r) { restore = std::move(r); });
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
