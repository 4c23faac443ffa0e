/*
 * Drives the project list through taps, keys and dialog answers, then checks the screen, the
 * stored settings, the project folders and the notices. Most tests load the "browser" fixture,
 * which holds "Игра" in project_1 and "Второй" in project_2, with the project counter at 2. The
 * two sort settings hold 1-based positions in the stored project list, not folder numbers, so
 * deleting a project renumbers those behind it. With this fixture the opening order starts as [1,
 * 2] and the creation order as [2, 1].
 */
#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "support/images.h"

using namespace lurvando;
using namespace lurvando::testing;
using engine::Display;

class ProjectList : public BrowserTest {};

// No fixture is loaded here, so the row has to come from the program itself.
TEST_F(ProjectList, FreshStartShowsTheSampleProject) {
    scene_projects();
    h.step(2);
    EXPECT_EQ(screenTitle(), "Проекты");
    EXPECT_TRUE(tagged("row:" + words(43)));
    EXPECT_EQ(g.SCENE, "projects");
    shot("projects");
}

TEST_F(ProjectList, NewLandscapeProjectOpensItsSceneAndBackShowsItFirst) {
    useFixture("browser");
    scene_projects();
    h.step(2);
    tapTag("button.plus");
    h.step(12);
    shot("newProject");
    // Outer spaces are dropped and the line break becomes one space, so the stored name is "Гонки
    // 2".
    h.text("  Гонки\n2 ");
    tapTag("orientation.landscape");
    // The empty answer confirms the dialog and leaves the name typed above as it is.
    answerDialog("");
    EXPECT_EQ(g.SCENE, "objects");
    EXPECT_EQ(screenTitle(), "Гонки 2: Сцена");
    EXPECT_EQ(json("project_3/options.txt")["orientation"], "horizontal");
    EXPECT_EQ(json("project_3/options.txt")["aspectRatio"], false);
    EXPECT_EQ(setting("counter_projects"), 3);
    // The new project is third in the stored list and leads both orders: [1, 2] becomes [3, 1, 2]
    // and, below, [2, 1] becomes [3, 2, 1].
    EXPECT_EQ(setting("сортировка проектов - дата открытия"), Json::parse("[3, 1, 2]"));
    EXPECT_EQ(setting("сортировка проектов - дата создания"), Json::parse("[3, 2, 1]"));
    tapTag("topBar.back");
    EXPECT_EQ(g.SCENE, "projects");
    // A smaller y is higher on the screen.
    EXPECT_LT(rowY("Гонки 2"), rowY("Игра"));

    // Portrait is the default; a reset counter never lands on a folder that exists.
    auto s = json("settingsSave.txt");
    // Counting on from 0 would give 1, but project_1 to project_3 exist, so the next project gets
    // 4 and the counter is stored as 4.
    s["counter_projects"] = 0;
    writeFile(docs / "settingsSave.txt", s.dump());
    tapTag("button.plus");
    answerDialog("Третий");
    EXPECT_EQ(json("project_4/options.txt")["orientation"], "vertical");
    EXPECT_EQ(setting("counter_projects"), 4);
}

TEST_F(ProjectList, RowMenuCopyRenameDeleteKeepListOrdersAndFolders) {
    useFixture("browser");
    // Gives the source a file besides its scene data, to show below that a copy takes the icon
    // along.
    ASSERT_TRUE(testsupport::writePng(docs / "project_1/icon.png", 16, 16, 200, 40, 40, 255));
    scene_projects();
    h.step(2);
    rowMenu("Игра", "copy");
    EXPECT_TRUE(tagged("row:Игра (1)"));
    EXPECT_TRUE(exists("project_3/scene_3/objects.txt"));
    EXPECT_TRUE(exists("project_3/icon.png"));
    // The delimiter x is needed: the name ends in a parenthesis and a quote, which would close a
    // plain raw string early.
    const Json copied = Json::parse(R"x(["Игра (1)", "project_3"])x");
    // A copy from the row menu is appended to the stored list; only the sort orders put it first
    // on the screen.
    EXPECT_EQ(setting("список проектов")[2], copied);
    EXPECT_EQ(setting("сортировка проектов - дата открытия"), Json::parse("[3, 1, 2]"));
    EXPECT_TRUE(notices.empty());

    rowMenu("Второй", "rename");
    answerDialog("Второй\nномер");
    EXPECT_TRUE(tagged("row:Второй номер"));
    // Renaming keeps the entry's place in the list, and a line break in the name again becomes a
    // space.
    EXPECT_EQ(setting("список проектов")[1][0], "Второй номер");

    rowMenu("Игра", "delete");
    EXPECT_FALSE(exists("project_1"));
    EXPECT_EQ(setting("список проектов").size(), 2u);
    // Deleting position 1 from [3, 1, 2] leaves [3, 2]; both move down by one because the list is
    // now shorter, which gives [2, 1]. The folders keep their names, so position 2 now means
    // project_3.
    EXPECT_EQ(setting("сортировка проектов - дата открытия"), Json::parse("[2, 1]"));
    EXPECT_EQ(setting("сортировка проектов - дата создания"), Json::parse("[2, 1]"));
    // Comparing the whole vector also shows that the copy and the rename raised no notice.
    EXPECT_EQ(notices, (std::vector<std::string>{countText(37, 1)}));
    shot("projectsAfterRowMenu");
}

TEST_F(ProjectList, SelectionCopyPutsCopiesFirstAndDeleteOfAllBringsTheSample) {
    useFixture("browser");
    scene_projects();
    h.step(2);
    mainMenu("copy");
    EXPECT_EQ(screenTitle(), words(4));
    tapTag("rowCheck:Игра");
    tapTag("rowCheck:Второй");
    shot("projectsSelection");
    tapTag("topBar.check");
    EXPECT_EQ(setting("список проектов").size(), 4u);
    // Unlike the row menu's copy, copies of a selection go to the front of the stored list. "Игра"
    // is marked first and "Второй" second, and the copy of the later one ends up on top.
    EXPECT_EQ(setting("список проектов")[0][0], "Второй (1)");
    EXPECT_EQ(setting("counter_projects"), 4);
    EXPECT_LT(rowY("Второй (1)"), rowY("Игра (1)"));

    mainMenu("delete");
    tapTag("topBar.menu");
    h.step(12);
    // Choosing all rows is not enough to delete them; the check button still has to confirm.
    tapTag("menuItem:deleteAll");
    h.step(14);
    tapTag("topBar.check");
    // Four are the two fixture projects and their two copies.
    EXPECT_EQ(notices.back(), countText(37, 4));
    EXPECT_TRUE(tagged("row:" + words(43)));
    EXPECT_EQ(setting("список проектов").size(), 1u);
}

TEST_F(ProjectList, OpeningLeadsByTheSceneCountAndStoresTheOpeningOrder) {
    useFixture("browser");
    scene_projects();
    h.step(2);
    tapTag("row:Второй");
    // "Второй" goes straight to its objects, while "Игра" below, which has several scenes, stops
    // at the scene list.
    EXPECT_EQ(g.SCENE, "objects");
    EXPECT_EQ(g.IDPROJECT, "project_2");
    EXPECT_EQ(setting("сортировка проектов - дата открытия"), Json::parse("[2, 1]"));
    tapTag("topBar.back");
    tapTag("row:Игра");
    EXPECT_EQ(g.SCENE, "scenes");
    EXPECT_EQ(screenTitle(), "Игра");
}

TEST_F(ProjectList, BackKeyOnlyInIdleAndLinksOpenTheirAddresses) {
    useFixture("browser");
    scene_projects();
    h.step(2);
    mainMenu("rename");
    // The device key must not end rename mode; the top bar's back button does that further down.
    // The same key works once the list is idle again.
    h.pressKey("deleteBack");
    h.step(2);
    EXPECT_EQ(screenTitle(), words(6));  // still in rename mode
    tapTag("button.channel");
    tapTag("button.chat");
    EXPECT_EQ(urls.opened(), (std::vector<std::string>{kCommunityChannelUrl, kCommunityChatUrl}));
    tapTag("topBar.back");
    EXPECT_EQ(screenTitle(), words(1));
    h.pressKey("deleteBack");
    h.step(2);
    // scene_main: the notice, then the list anew.
    EXPECT_EQ(notices.back(), "в процессе разработки");
    EXPECT_EQ(g.SCENE, "projects");
}

TEST_F(ProjectList, ExportThenImportAddsAUniqueName) {
    useFixture("browser");
    scene_projects();
    h.step(2);
    rowMenu("Игра", "options");
    EXPECT_EQ(g.SCENE, "options");
    shot("options");
    tapTag("options.export");
    ASSERT_EQ(dialogs.waiting(), 1u);
    // The archive lies beside the documents folder, not in it, so it can't pass for project data.
    // Its name starts with the folder's own name: a folder "abc" gives "abc-game.lvd".
    std::string archive = (docs.parent_path() / (docs.filename().string() + "-game.lvd")).string();
    ASSERT_TRUE(dialogs.choose(archive));
    h.step(2);
    ASSERT_TRUE(std::filesystem::exists(archive));
    tapTag("topBar.back");
    mainMenu("import");
    ASSERT_EQ(dialogs.waiting(), 1u);
    ASSERT_TRUE(dialogs.choose(archive));
    h.step(3);
    std::filesystem::remove(archive);
    EXPECT_EQ(notices.back(), words(266));
    auto list = setting("список проектов");
    ASSERT_EQ(list.size(), 3u);
    // "Игра" is still in the list, so the imported project gets a number after its name.
    EXPECT_EQ(list[2][0], "Игра (1)");
    EXPECT_EQ(setting("сортировка проектов - дата открытия")[0], 3);
    EXPECT_TRUE(tagged("row:Игра (1)"));
    // The folder is read from the stored entry, so the check doesn't depend on which number the
    // import took.
    std::string folder = list[2][1];
    EXPECT_TRUE(exists(folder + "/scene_1/objects.txt"));
}

TEST_F(ProjectList, RowMenusHangBesideTheirRowsAfterCopiesAndDeletes) {
    useFixture("browser");
    scene_projects();
    h.step(2);
    rowMenu("Игра", "copy");  // the copy goes first, the others one row down
    // The four changes in this test move rows in different ways: a row copy, a selection copy, a
    // row delete and a selection delete. A menu anchored to a row's old place would open one row
    // off.
    expectMenusBesideRows({"Игра (1)", "Игра", "Второй"});
    mainMenu("copy");
    tapTag("rowCheck:Второй");
    tapTag("topBar.check");
    expectMenusBesideRows({"Второй (1)", "Игра (1)", "Игра", "Второй"});
    rowMenu("Второй (1)", "delete");  // the others one row up
    expectMenusBesideRows({"Игра (1)", "Игра", "Второй"});
    mainMenu("delete");
    tapTag("rowCheck:Игра (1)");
    tapTag("topBar.check");
    expectMenusBesideRows({"Игра", "Второй"});
}

// A name too long for its row ends with "…" on one line and keeps the copy's number, so a copy
// never looks like its source; the title bar shows such a name the same way.
TEST_F(ProjectList, ClippedNamesKeepTheirCopyNumbers) {
    useFixture("browser");
    auto s = json("settingsSave.txt");
    const std::string longName = "Мой проект про ежа, который искал грибы в лесу (2)";
    s["список проектов"] = Json(R"([[")" + longName + R"(", "project_1"], ["Второй", "project_2"]])");
    writeFile(docs / "settingsSave.txt", s.dump());
    scene_projects();
    h.step(2);
    rowMenu(longName, "copy");
    // Finds the row by its tag, which carries the full name, then returns the text of the first
    // text object in the same group, which may be clipped.
    auto shownName = [&](const std::string& name) {
        // The name text is the row's only text.
        auto row = tagged("row:" + name);
        auto group = h.stage().parent(row);
        for (std::size_t i = 0; i < h.stage().numChildren(group); ++i) {
            auto c = h.stage().child(group, i);
            if (h.stage().last(c)->kind == engine::Kind::Text) return h.stage().last(c)->text;
        }
        return std::string();
    };
    std::string source = shownName(longName), copy = shownName(longName + " (1)");
    EXPECT_NE(source, copy);
    // The suffix is measured in bytes, not characters: in UTF-8 the "…" alone takes three, so "…
    // (2)" is seven bytes long.
    EXPECT_EQ(source.substr(source.size() - std::string("… (2)").size()), "… (2)");
    EXPECT_EQ(copy.substr(copy.size() - std::string("… (1)").size()), "… (1)");
    auto nameText = h.findByText(copy);
    ASSERT_TRUE(nameText);
    // 720 / 1.75 is about 411.4 units; the 1 added allows for rounding.
    EXPECT_LE(h.bounds(nameText).w, 720 / 1.75 + 1);
    EXPECT_LT(h.bounds(nameText).h, 60);  // one line
    shot("clippedNames");
    tapTag("row:" + longName + " (1)");
    EXPECT_EQ(g.SCENE, "scenes");
    EXPECT_EQ(screenTitle().substr(screenTitle().size() - std::string("… (1)").size()), "… (1)");
}

// A project whose files cannot be read: opening it says which file, copying it says so and
// leaves the project counter as it was, from the row menu and from the selection alike.
TEST_F(ProjectList, AProjectThatCannotBeReadSaysSoAndAFailedCopyKeepsTheCounter) {
    useFixture("browser");
    // The comma after the only entry makes this invalid JSON, so the project is listed but its
    // scenes can't be read.
    writeFile(docs / "project_1/scenes.txt", "[[\"Луг\", 1],]");
    scene_projects();
    h.step(2);
    const std::string reason = wordsWith(480, {{"<file>", "project_1/scenes.txt"}});
    rowMenu("Игра", "copy");
    EXPECT_EQ(notices, (std::vector<std::string>{words(488) + ": " + reason}));
    EXPECT_EQ(setting("counter_projects"), 2);
    EXPECT_FALSE(tagged("row:Игра (1)"));
    // A failed copy leaves no folder behind, as well as no row and no used number.
    EXPECT_FALSE(exists("project_3"));

    mainMenu("copy");
    tapTag("rowCheck:Игра");
    tapTag("rowCheck:Второй");
    tapTag("topBar.check");
    // One failure doesn't stop the rest of the selection: "Игра" adds the second notice, and
    // "Второй" is copied without one.
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], words(488) + ": " + reason);
    EXPECT_EQ(setting("counter_projects"), 3);  // only the copy that was made took a number
    EXPECT_TRUE(tagged("row:Второй (1)"));
    EXPECT_TRUE(exists("project_3"));

    // Cleared so that the first notice below comes from opening the project.
    notices.clear();
    tapTag("row:Игра");
    EXPECT_EQ(g.SCENE, "scenes");
    ASSERT_FALSE(notices.empty());
    // rfind with position 0 matches only at the start, so this checks the beginning of the notice
    // and leaves the rest open.
    EXPECT_EQ(notices[0].rfind("Файл project_1/scenes.txt повреждён", 0), 0u) << notices[0];
}
