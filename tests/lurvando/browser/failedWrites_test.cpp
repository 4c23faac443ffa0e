// Every write a user's action makes on the projects, scenes and objects lists, on a disk that takes
// no more bytes: the action shows the notice, the list shows what is stored (names, order and
// places as before), and every file under the documents folder is byte for byte what it was.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "BrowserFixture.h"
#include "lurvando/frame/storage/fileOps.h"

using namespace lurvando;
using namespace lurvando::testing;

namespace {

namespace fs = std::filesystem;

// One user action and the label that names it in a failure trace. The action is stored, not run,
// when the table is built, so that run() can switch the write fault on just before it.
struct Case {
    const char* what;
    std::function<void()> act;
};

class FailedListWrites : public BrowserTest {
protected:
    // The fault is set through a free function, not held by the fixture, so it is cleared here too
    // in case a test ends before run() does so; otherwise it could reach the next test's setup.
    void TearDown() override {
        lurvando::testing::setWriteFaultAfter(std::nullopt);
        BrowserTest::TearDown();
    }
    // Contents keyed by path relative to docs. Comparing two such maps catches a file added,
    // removed or altered, whatever order the directory walk takes. Folders are not recorded, so an
    // empty one coming or going goes unnoticed.
    std::map<std::string, std::string> files() {
        std::map<std::string, std::string> out;
        for (auto& e : fs::recursive_directory_iterator(docs))
            if (e.is_regular_file()) out[fs::relative(e.path(), docs).string()] = readFile(e.path());
        return out;
    }
    // Each name's row: where it stands, or that there is none.
    std::vector<std::string> rows(const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const auto& n : names) {
            auto r = tagged("row:" + n);
            // Centres are rounded to whole units, and an absent row gives text such as "Третий
            // none", so one comparison covers both place and presence.
            out.push_back(n + (r ? "@" + std::to_string(std::lround(h.bounds(r).centerY())) : " none"));
        }
        return out;
    }
    // The notice of a change not stored, or of a copy not made.
    bool saysNotStored() {
        // rfind with position 0 is a prefix test: the notice may go on after the stock words.
        for (const auto& n : notices)
            if (n.rfind(words(511), 0) == 0 || n.rfind(words(488), 0) == 0) return true;
        return false;
    }
    void selectAndCheck(const char* mode, const std::vector<std::string>& names) {
        mainMenu(mode);
        for (const auto& n : names) tapTag("rowCheck:" + n);
        tapTag("topBar.check");
        h.step(15);
    }
    // Runs each case with every write failing; `screen` is the screen the list stays on.
    void run(const std::vector<Case>& cases, const std::vector<std::string>& names, const std::string& screen) {
        // The cases share one open screen with no reset between them, so each starts from what the
        // one before left. The snapshots must be taken before the fault is set.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            notices.clear();
            const auto before = files();
            const auto shownBefore = rows(names);
            lurvando::testing::setWriteFaultAfter(0);
            c.act();
            // Lifted before the steps below, so a write put off until a later frame would succeed
            // and show up in the file comparison.
            lurvando::testing::setWriteFaultAfter(std::nullopt);
            h.step(40);
            EXPECT_TRUE(saysNotStored());
            EXPECT_EQ(files(), before);
            EXPECT_EQ(g.SCENE, screen);
            EXPECT_EQ(rows(names), shownBefore);
        }
    }
};

TEST_F(FailedListWrites, Projects) {
    useFixture("browser");
    scene_projects();
    h.step(2);
    // The names include those the actions would create: "Игра (1)" from the copy and "Третий" from
    // the rename must have no row before or after.
    run({
            {"copy", [this] { rowMenu("Игра", "copy"); }},
            {"rename", [this] {
                 rowMenu("Второй", "rename");
                 answerDialog("Третий");
             }},
            {"delete", [this] { rowMenu("Игра", "delete"); }},
            {"selection copy", [this] { selectAndCheck("copy", {"Второй"}); }},
            {"selection delete", [this] { selectAndCheck("delete", {"Второй"}); }},
            {"sorting", [this] { mainMenu("isSort"); }},
        },
        {"Игра", "Второй", "Игра (1)", "Второй (1)", "Третий"}, "projects");
    // Equal snapshots would also match if these files had been absent all along; this proves they
    // exist.
    EXPECT_TRUE(exists("project_1/scenes.txt"));
    EXPECT_TRUE(exists("project_2/scenes.txt"));
}

TEST_F(FailedListWrites, Scenes) {
    useFixture("browser");
    scene_scenes("project_1", "Игра");
    h.step(2);
    run({
            {"new scene", [this] {
                 tapTag("button.plus");
                 answerDialog("Финал");
             }},
            {"copy", [this] { rowMenu("Луг", "copy"); }},
            {"rename", [this] {
                 rowMenu("Река", "rename");
                 answerDialog("Озеро");
             }},
            {"delete", [this] { rowMenu("Лес", "delete"); }},
            {"reorder", [this] { dragRow("Лес", rowY("Лес") + 22); }},
            {"selection copy", [this] { selectAndCheck("copy", {"Луг", "Река"}); }},
            {"selection delete", [this] { selectAndCheck("delete", {"Луг", "Лес"}); }},
        },
        {"Луг", "Лес", "Река", "Финал", "Луг (1)", "Река (1)", "Озеро"}, "scenes");
    // Checks the folders themselves, which files() does not record.
    for (const char* s : {"scene_1", "scene_2", "scene_3"}) EXPECT_TRUE(exists(std::string("project_1/") + s)) << s;
}

TEST_F(FailedListWrites, Objects) {
    useFixture("browser");
    // The objects screen is opened directly, not through the projects list, so the current project
    // is set by hand first.
    g.IDPROJECT = "project_1";
    g.NMPROJECT = "Игра";
    scene_objects("project_1/scene_1/objects", "Игра", "Луг", 1);
    h.step(2);
    run({
            {"copy", [this] { rowMenu("Кот", "copy"); }},
            {"rename", [this] {
                 rowMenu("Еж", "rename");
                 answerDialog("Ежик");
             }},
            {"delete", [this] { rowMenu("Пес", "delete"); }},
            {"group delete", [this] { rowMenu("Звери", "delete"); }},
            {"reorder", [this] { dragRow("Кот", rowY("Кот") + 200); }},
            {"fold", [this] { tapTag("row:Звери"); }},
            {"new group", [this] {
                 // An empty answer types nothing and keeps the name the dialog offers, "Группа",
                 // hence that name in the list below.
                 mainMenu("newGroup");
                 answerDialog("");
             }},
            {"selection copy", [this] { selectAndCheck("copy", {"Кот"}); }},
            {"selection delete", [this] { selectAndCheck("delete", {"Кот", "Пес"}); }},
        },
        {"Фон", "Кот", "Звери", "Пес", "Еж", "Птицы", "Кот (1)", "Ежик", "Группа"}, "objects");
    // The folders of "Кот" and "Пес", the two objects that the delete cases aim at.
    for (const char* o : {"object_2", "object_3"}) EXPECT_TRUE(exists(std::string("project_1/scene_1/") + o)) << o;
}

}  // namespace
