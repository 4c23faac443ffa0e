#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "engine/render/Texture.h"
#include "support/images.h"

using namespace lurvando;
using namespace lurvando::testing;

class ObjectsScreen : public BrowserTest {
protected:
    void open(bool fixture = true) {
        if (fixture) useFixture("browser");
        g.IDPROJECT = "project_1";
        g.NMPROJECT = "Игра";
        scene_objects("project_1/scene_1/objects", "Игра", "Луг", 1);
        h.step(2);
    }
    Json stored() { return json("project_1/scene_1/objects.txt"); }
    const double h0 = 720 / 3.75;
};

TEST_F(ObjectsScreen, ClosedGroupsHideTheirMembersAndFoldingRestacks) {
    open();
    EXPECT_EQ(screenTitle(), "Игра: Луг");
    EXPECT_EQ(g.IDSCENE, "project_1/scene_1");
    shot("objects");
    EXPECT_TRUE(shown("row:Пес"));
    EXPECT_FALSE(shown("row:Сова"));
    EXPECT_FALSE(shown("objects.hint"));
    double top = h.bounds(tagged("row:Кот")).y;
    tapTag("row:Звери");  // fold
    EXPECT_FALSE(shown("row:Пес"));
    EXPECT_EQ(stored()[2], Json::parse(R"x(["Звери", "closed"])x"));
    // The second header now stands directly under the first.
    EXPECT_NEAR(h.bounds(tagged("row:Птицы")).y, h.bounds(tagged("row:Звери")).bottom(), 1);
    EXPECT_NEAR(h.bounds(tagged("row:Кот")).y, top, 1);  // rows above do not move
    tapTag("row:Птицы");  // unfold the second
    EXPECT_TRUE(shown("row:Сова"));
    EXPECT_FALSE(shown("row:Пес"));
    tapTag("row:Звери");  // unfold the first: the members of the open second stay shown
    EXPECT_TRUE(shown("row:Пес"));
    EXPECT_TRUE(shown("row:Утка"));
    EXPECT_NEAR(h.bounds(tagged("row:Сова")).y, h.bounds(tagged("row:Птицы")).bottom(), 1);
}

TEST_F(ObjectsScreen, DraggingPastAClosedGroupJoinsIt) {
    open();
    // Кот (slot 2) goes down past the open header and its members, then past the closed header.
    dragRow("Кот", rowY("Птицы") + h0 / 4 + 5);
    auto list = stored();
    std::vector<std::string> names;
    for (auto& e : list) names.push_back(e[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"Фон", "Звери", "Пес", "Еж", "Птицы", "Сова", "Кот", "Утка"}));
    EXPECT_FALSE(shown("row:Кот"));  // dropped into the closed group
    tapTag("row:Птицы");
    EXPECT_TRUE(shown("row:Кот"));
    // No row ever takes slot 1.
    dragRow("Пес", 0);
    EXPECT_EQ(stored()[0][0], "Фон");
    EXPECT_EQ(stored()[1][0], "Пес");
}

TEST_F(ObjectsScreen, RowMenusCopyDeleteRenameAndGroups) {
    open();
    rowMenu("Кот", "copy");
    EXPECT_EQ(stored().back()[0], "Кот (1)");
    EXPECT_EQ(json("project_1/counter.txt")[1], 9);
    EXPECT_TRUE(exists("project_1/scene_1/object_9/scripts.txt"));
    EXPECT_EQ(notices.back(), countText(19, 1));

    rowMenu("Еж", "rename");
    h.step(10);
    h.text("Звери");  // a group's name is taken
    EXPECT_EQ(engine::Display(&h.stage(), tagged("input.message")).text(), words(15));
    tapTag("input.cancel");
    h.step(15);
    EXPECT_EQ(stored()[4][0], "Еж");
    rowMenu("Еж", "rename");
    answerDialog("Ежик");
    EXPECT_EQ(stored()[4][0], "Ежик");

    h.wheel(-400);  // the floating buttons cover the lowest rows' menu buttons
    h.step(2);
    rowMenu("Птицы", "delete");  // the header goes, its members stay and show
    EXPECT_TRUE(shown("row:Сова"));
    EXPECT_TRUE(exists("project_1/scene_1/object_5"));
    rowMenu("Пес", "delete");
    EXPECT_FALSE(exists("project_1/scene_1/object_3"));
    std::vector<std::string> names;
    for (auto& e : stored()) names.push_back(e[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"Фон", "Кот", "Звери", "Ежик", "Сова", "Утка", "Кот (1)"}));

    mainMenu("newGroup");
    answerDialog("");
    EXPECT_EQ(stored().back(), Json::parse(R"x(["Группа", "open"])x"));
    h.wheel(400);
    h.step(2);
    tapTag("row:Кот");  // an object row opens nothing yet and says so
    EXPECT_EQ(notices.back(), "Редактор скриптов пока недоступен");
    EXPECT_EQ(g.SCENE, "objects");
}

TEST_F(ObjectsScreen, SelectionCountsOnlyShownObjectsAndEmptyListsRefuse) {
    open();
    mainMenu("copy");
    EXPECT_FALSE(tagged("rowCheck:Сова") && shown("rowCheck:Сова"));
    tapTag("topBar.menu");
    h.step(12);
    tapTag("menuItem:copyAll");
    h.step(14);
    tapTag("topBar.check");
    EXPECT_EQ(notices.back(), countText(19, 3));
    EXPECT_EQ(stored().size(), 11u);
    EXPECT_EQ(json("project_1/counter.txt")[1], 11);

    // A scene with its background alone: the hint, and copy is refused.
    tapTag("topBar.back");
    EXPECT_EQ(g.SCENE, "scenes");
    tapTag("row:Лес");
    EXPECT_TRUE(shown("objects.hint"));
    mainMenu("copy");
    EXPECT_EQ(notices.back(), words(12));
    EXPECT_EQ(screenTitle(), "Игра: Лес");
}

TEST_F(ObjectsScreen, AnObjectFromAPickedImageAndANewScene) {
    open();
    auto picture = docs.parent_path() / (docs.filename().string() + "-cat.png");
    ASSERT_TRUE(testsupport::writePng(picture, 8, 8, 10, 200, 10, 255));
    tapTag("button.plus");
    ASSERT_EQ(dialogs.waiting(), 1u);
    ASSERT_TRUE(dialogs.choose(picture.string()));
    h.step(12);
    std::filesystem::remove(picture);
    answerDialog("");
    std::string name = stored().back()[0];
    EXPECT_EQ(name, docs.filename().string() + "-cat");
    EXPECT_TRUE(exists("project_1/scene_1/object_9/image_1.png"));
    EXPECT_TRUE(shown("row:" + name));

    mainMenu("newScene");
    answerDialog("");
    EXPECT_EQ(g.SCENE, "scenes");
    EXPECT_EQ(json("project_1/scenes.txt").back()[0], "Сцена");
    EXPECT_TRUE(exists("project_1/scene_4/objects.txt"));
}

TEST_F(ObjectsScreen, ScriptsGetTheBackArgumentsAndPlayComesBack) {
    open();
    tapTag("topBar.menu");
    h.step(12);
    shot("objectsMenu");
    tapTag("menuCatcher");
    h.step(14);
    EXPECT_FALSE(tagged("popupMenu"));  // gone once faded
    mainMenu("rename");
    shot("objectsRename");
    EXPECT_FALSE(shown("row:Фон"));
    tapTag("topBar.back");
    EXPECT_TRUE(shown("row:Фон"));

    int runs = 0;
    setPlayHandler([&](RestoreCallback r) {
        ++runs;
        EXPECT_FALSE(shown("row:Кот"));
        r();
    });
    tapTag("button.play");
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(shown("row:Кот"));

    std::vector<std::string> opened;
    ObjectsArgs back;
    setScriptsHandler([&](const std::string& name, const std::string& folder, const ObjectsArgs& b) {
        opened = {name, folder};
        back = b;
    });
    tapTag("row:Кот");
    EXPECT_EQ(opened, (std::vector<std::string>{"Кот", "project_1/scene_1/object_2"}));
    EXPECT_EQ(back.objectsListPath, "project_1/scene_1/objects");
    EXPECT_EQ(back.sceneId, 1);
    EXPECT_FALSE(tagged("screen.objects"));
    // A long press opens nothing.
    scene_objects(back.objectsListPath, back.projectName, back.sceneName, back.sceneId);
    h.step(2);
    opened.clear();
    auto r = h.bounds(tagged("row:Кот"));
    h.touch(engine::TouchPhase::Began, 200, r.centerY());
    h.step(20);
    h.touch(engine::TouchPhase::Ended, 200, r.centerY());
    h.step(2);
    EXPECT_TRUE(opened.empty());
}

TEST_F(ObjectsScreen, RowMenusHangBesideTheirRowsAfterDragsCopiesAndDeletes) {
    open();
    // The list scrolled to its end, so that no row's menu button sits under the floating buttons.
    auto toEnd = [&] {
        for (int i = 0; i < 5; ++i) h.wheel(-300);
        h.step(2);
    };
    auto toTop = [&] {
        for (int i = 0; i < 5; ++i) h.wheel(300);
        h.step(2);
    };
    dragRow("Пес", rowY("Кот"));  // Фон, Пес, Кот, Звери, Еж, ...
    toEnd();
    expectMenusBesideRows({"Пес", "Кот", "Звери", "Еж", "Птицы"});
    toTop();
    rowMenu("Кот", "copy");
    toEnd();
    expectMenusBesideRows({"Кот", "Птицы", "Кот (1)"});
    toTop();
    rowMenu("Пес", "delete");
    toEnd();
    expectMenusBesideRows({"Кот", "Звери", "Еж", "Птицы", "Кот (1)"});
    toTop();
    mainMenu("delete");
    tapTag("rowCheck:Кот");
    tapTag("topBar.check");
    toEnd();
    expectMenusBesideRows({"Звери", "Еж", "Птицы", "Кот (1)"});
}

TEST_F(ObjectsScreen, ADamagedListOpensReadOnlyAndKeepsItsFile) {
    useFixture("browser");
    const std::string damaged = R"x([ ["Фон", 1], ["Кот", 2],, ["Пес", 3] ])x";
    writeFile(docs / "project_1/scene_1/objects.txt", damaged);
    open(false);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], wordsWith(476, {{"<file>", "project_1/scene_1/objects.txt"},
                                          {"<copy>", "project_1/scene_1/objects_damaged.txt"}}) +
                              "; " + words(478));
    EXPECT_EQ(file("project_1/scene_1/objects_damaged.txt"), damaged);
    tapTag("button.plus");
    EXPECT_EQ(dialogs.waiting(), 0u);  // no picker: nothing would be added
    EXPECT_EQ(notices.size(), 2u);
    tapTag("topBar.menu");
    h.step(12);
    for (auto entry : {"copy", "delete", "rename", "newGroup"}) EXPECT_FALSE(tagged(std::string("menuItem:") + entry));
    EXPECT_TRUE(tagged("menuItem:options"));
    h.tap(10, h.engine().contentHeight() - 10);
    h.step(14);
    tapTag("topBar.back");  // to the scenes list and back again
    EXPECT_EQ(g.SCENE, "scenes");
    tapTag("row:Луг");
    EXPECT_EQ(g.SCENE, "objects");
    EXPECT_EQ(file("project_1/scene_1/objects.txt"), damaged);
}

// A file dialog that cannot open says so, on every screen that asks for a file.
TEST_F(ObjectsScreen, AFileDialogThatFailsSaysSo) {
    open();
    tapTag("button.plus");
    ASSERT_EQ(dialogs.waiting(), 1u);
    ASSERT_TRUE(dialogs.fail("zenity: not found"));
    h.step(2);
    EXPECT_EQ(notices, (std::vector<std::string>{words(479)}));
    EXPECT_EQ(g.SCENE, "objects");
    tapTag("button.plus");  // the list works on: the picker asks again
    EXPECT_EQ(dialogs.waiting(), 1u);
    ASSERT_TRUE(dialogs.cancel());
    h.step(2);
    EXPECT_EQ(notices.size(), 1u);  // a cancel is no failure

    scene_projects();
    h.step(2);
    mainMenu("import");
    ASSERT_TRUE(dialogs.fail("no display"));
    h.step(2);
    EXPECT_EQ(notices.back(), words(479));
}

// The round "+" and Play buttons float over the list: scrolled to its end, the lowest row and its
// menu button stand wholly above them, so a tap meant for the menu never starts Play or the import.
TEST_F(ObjectsScreen, TheLastRowScrollsClearOfTheFloatingButtons) {
    useFixture("browser");
    std::string list = R"([["Фон", 1])";
    for (int i = 2; i <= 6; ++i) list += R"(, ["Копия )" + std::to_string(i) + R"(", )" + std::to_string(i) + "]";
    for (int i = 1; i <= 12; ++i) list += R"(, ["Папка )" + std::to_string(i) + R"(", "open"])";
    writeFile(docs / "project_1/scene_1/objects.txt", list + "]");
    open(false);
    for (int i = 0; i < 20; ++i) h.wheel(-400);
    h.step(30);
    auto row = h.bounds(tagged("row:Папка 12")), menu = h.bounds(tagged("rowMenu:Папка 12"));
    ASSERT_FALSE(row.empty());
    EXPECT_LE(row.bottom(), h.engine().contentHeight());  // the list really reached its end
    for (const char* button : {"button.plus", "button.play"}) {
        auto b = h.bounds(tagged(button));
        ASSERT_FALSE(b.empty()) << button;
        EXPECT_LE(menu.bottom(), b.y) << button;
        EXPECT_LE(row.bottom(), b.y) << button;
    }
}

// The row icons of one scene: copies of a picture are one small texture, and leaving the list
// lets every one of them go.
TEST_F(ObjectsScreen, RowIconsShareOneSmallTextureThatGoesWithTheList) {
    useFixture("browser");
    const std::string scene = "project_1/scene_1/";
    ASSERT_TRUE(testsupport::writePng(docs / (scene + "object_2/image_1.png"), 200, 170, 200, 40, 40, 255));
    std::filesystem::copy_file(docs / (scene + "object_2/image_1.png"), docs / (scene + "object_3/image_1.png"));
    ASSERT_TRUE(testsupport::writePng(docs / (scene + "object_4/image_1.png"), 200, 170, 40, 200, 40, 255));
    for (int o : {2, 3, 4}) writeFile(docs / (scene + "object_" + std::to_string(o) + "/images.txt"), R"([["a",1]])");
    open(false);

    // The icon is the picture in the row's clipping box, the rectangle's second sibling.
    auto icon = [&](const std::string& name) -> std::shared_ptr<engine::Texture> {
        const engine::DisplayObject* rect = h.stage().get(tagged("row:" + name));
        if (!rect || !rect->parent || rect->parent->children.size() < 2) return nullptr;
        const engine::DisplayObject* box = rect->parent->children[1];
        return box->children.empty() ? nullptr : box->children[0]->fill.texture;
    };
    std::shared_ptr<engine::Texture> cat = icon("Кот"), dog = icon("Пес"), hedgehog = icon("Еж");
    ASSERT_TRUE(cat && dog && hedgehog);
    EXPECT_EQ(cat, dog);
    EXPECT_NE(cat, hedgehog);
    // Drawn in a frame of 192 / 1.3 x 192 / 1.4 units: that many pixels, not 200 x 170.
    EXPECT_EQ(cat->surface()->h, 138);
    EXPECT_LT(cat->surface()->w, 170);
    EXPECT_EQ(cat->width(), 200);

    std::weak_ptr<engine::Texture> goneCat = cat, goneHedgehog = hedgehog;
    cat.reset(), dog.reset(), hedgehog.reset();
    tapTag("topBar.back");
    h.step(30);
    EXPECT_FALSE(tagged("row:Кот"));
    EXPECT_TRUE(goneCat.expired());
    EXPECT_TRUE(goneHedgehog.expired());
}
