// Every write a user's action makes in the script editor, the formula editor and the media tabs,
// on a disk that takes no more bytes: the action shows the notice, the screen shows what is
// stored, and every file of the project is byte for byte what it was.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "lurvando/browser/BrowserFixture.h"
#include "lurvando/frame/storage/fileOps.h"
#include "lurvando/scripts/screens.h"
#include "lurvando/scripts/CatScripts.h"

namespace lurvando::testing {
namespace {

namespace fs = std::filesystem;
using engine::TouchPhase;

// The cat's column: a head, a block with an object choice, one naming a scene, one a function,
// one a variable, one a background, and one with a formula.
const char* kScripts =
    R"([["start",[],"on"],["goTo",[["goTo","touch"]],"on"],["runScene",[["scenes",1]],"on"],)"
    R"(["broadcastFunction",[["function",1]],"on"],["setVariable",[["globalVariable",1],[["number",1]]],"on"],)"
    R"(["changeBackground",[["backgrounds",4]],"on"]])";

// Runs user actions against a project on disk while writes fail, and compares three views of the
// state: the files' bytes, the editor's lists in memory and what the screen shows. SetUp writes
// the project and opens the editor; the helpers drive it by touches and tags like a user.
// Snapshots are taken before the fault is switched on, and the checks run once it is off again.
class FailedWrites : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        wireScriptsEditor();
        CatProject cat;
        cat.scripts = kScripts;
        // Variable 1 is the one the setVariable block names.
        cat.projectVariables = R"([[1,"очки"]])";
        cat.counter = "[1,2,4,2]";
        writeCatProject(docs, cat);
        writeFile(docs / "project_1/scene_1/functions.txt", R"([[1,"бег",1]])");
        // The backgrounds are the pictures of object_1, so this entry gives the changeBackground
        // block's id 4 a name.
        writeFile(docs / "project_1/scene_1/object_1/images.txt", R"([["небо",4]])");
        writeFile(docs / (obj + "images.txt"), R"([["Кот",1],["Пёс",2]])");
        writeFile(docs / (obj + "sounds.txt"), R"([["Мяу",1],["Гав",2]])");
        // The file lies under the documents folder, so files() also watches that an import leaves
        // its source alone.
        writeFile(docs / "picked" / "небо.png", "PNG");
        // Opened last, when all the lists it shows are on disk.
        openCatScripts(h);
    }
    void TearDown() override {
        // The fault is set through a free function and outlives the fixture; left on, it would
        // make the next test's SetUp fail to write its project.
        lurvando::testing::setWriteFaultAfter(std::nullopt);
        BrowserTest::TearDown();
    }
    // Looks up the current editor on each call, so it may be used only while the editor is open.
    scripts::Editor& ed() { return *scripts::currentEditor(); }
    // Runs `act` with every write failing, then lets the screen settle with the disk back.
    void withWritesFailing(const std::function<void()>& act) {
        lurvando::testing::setWriteFaultAfter(0);
        act();
        // A fatal assertion inside `act` returns from `act` alone, so this line still runs. A
        // write that started only during the steps below would succeed, which is why each action
        // includes the steps that lead up to its write.
        lurvando::testing::setWriteFaultAfter(std::nullopt);
        h.step(30);
    }

    // Every regular file under the documents folder with its bytes.
    std::map<std::string, std::string> files() {
        // Keyed by relative path, so two snapshots compare equal whatever order the folder is
        // walked in. A leftover temporary file shows up as an extra key.
        std::map<std::string, std::string> out;
        for (auto& e : fs::recursive_directory_iterator(docs))
            if (e.is_regular_file()) out[fs::relative(e.path(), docs).string()] = readFile(e.path());
        return out;
    }
    // What the column shows: each block's name, on or off, and its cells' texts.
    std::vector<std::string> column() {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < ed().blockViews.size(); ++i) {
            // A view without a record behind it shows as "?", so a column that has grown out of
            // step with its list is seen instead of reading past the end.
            std::string line = i < ed().scriptList.size() ? ed().scriptList[i].name : "?";
            // Read from the drawn opacity and not from the record, since the two could differ
            // after a failed write.
            line += ed().blockViews[i].group.alpha() < 1 ? " off" : " on";
            for (auto& c : ed().blockViews[i].cells) line += " | " + c.second.text();
            out.push_back(line);
        }
        return out;
    }
    std::vector<std::string> mediaRows() {
        std::vector<std::string> out;
        if (!ed().mediaTab) return out;
        // The row's place goes into the text as well, so a row left where a drag dropped it counts
        // as a difference even when the names are right.
        for (auto& r : ed().mediaTab->rows) out.push_back(r->name.text() + "@" + std::to_string(int(r->group.y())));
        return out;
    }
    std::vector<BlockRecord> storedScripts() {
        // Reads the list from disk again. A failed read is reported and gives an empty list, so
        // the comparison fails without a crash.
        auto r = funsL::readScripts(*ed().object);
        EXPECT_TRUE(r.ok());
        return r ? *r : std::vector<BlockRecord>{};
    }

    double blockY(std::size_t i) { return h.bounds(ed().blockViews[i].group.handle()).centerY(); }
    // `param` counts from 1, as idParameter does; `block` is an index from 0.
    void tapCell(std::size_t block, int param) {
        for (auto& c : ed().blockViews[block].cells)
            if (c.idParameter == param) {
                auto b = h.bounds(c.hit.handle());
                h.touch(TouchPhase::Began, b.centerX(), b.centerY());
                h.touch(TouchPhase::Ended, b.centerX(), b.centerY());
                h.step(8);
                return;
            }
        ADD_FAILURE() << "no cell " << param << " on block " << block;
    }
    void pickRow(int k) {
        h.tap(tagged("choice.row:" + std::to_string(k)));
        h.step(15);
    }
    void dragBlock(std::size_t i, double to) {
        // Read once before the touch, because the block moves along with the finger.
        double from = blockY(i);
        h.touch(TouchPhase::Began, 100, from);
        // The finger rests for 13 steps before moving, which makes this a drag; blockMenu lets go
        // after 2 and gets a tap.
        h.step(13);
        for (int k = 1; k <= 8; ++k) {
            // Eight equal moves: from 500 to 300 they go 475, 450 and so on, the last landing
            // exactly on 300.
            h.touch(TouchPhase::Moved, 100, from + (to - from) * k / 8);
            h.step(1);
        }
        h.touch(TouchPhase::Ended, 100, to);
        h.step(2);
    }
    // Taps block i and runs an entry of its menu.
    void blockMenu(std::size_t i, const std::string& action) {
        h.touch(TouchPhase::Began, 100, blockY(i));
        h.step(2);
        h.touch(TouchPhase::Ended, 100, blockY(i));
        h.step(8);
        tapTag("blockMenu." + action);
        h.step(15);
    }
    void select(const char* mode, int block) {
        // Opens the menu through its cell's own handler instead of a tap, as does the confirming
        // check mark below.
        ed().menuCell->slot(std::nullopt);
        h.step(12);
        tapTag(std::string("menuItem:") + mode);
        h.step(15);
        tapTag("checkbox:" + std::to_string(block));
        ed().checkCell->slot(std::nullopt);
        h.step(2);
    }
    void switchTo(int tab) {
        double y = h.bounds(tagged("scripts.tabBar")).centerY();
        // The tab centres are 120, 360 and 600, for tabs 0, 1 and 2 across a width of 720.
        h.touch(TouchPhase::Began, 120 + 240 * tab, y);
        h.touch(TouchPhase::Ended, 120 + 240 * tab, y);
        h.step(15);
    }

    const std::string obj = "project_1/scene_1/object_2/";
};

bool saysNotStored(const std::vector<std::string>& notices) {
    for (const auto& n : notices)
        if (n.rfind(words(511), 0) == 0) return true;
    return false;
}

// All cases run on the same open editor. This works because each failed action must leave the
// column as it was; the block numbers of the later cases rely on it.
TEST_F(FailedWrites, TheColumnAndItsCellsShowWhatIsStored) {
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"drop", [this] { dragBlock(2, blockY(1) - 40); }},
        {"copy", [this] {
             // Copying takes two actions: the menu entry, then a tap that puts the copy down.
             blockMenu(1, "copy");
             h.tap(100, blockY(1));
             h.step(2);
         }},
        {"delete", [this] { blockMenu(2, "delete"); }},
        {"switch", [this] { blockMenu(1, "off"); }},
        {"selection delete", [this] { select("delete", 2); }},
        {"selection off", [this] { select("off", 2); }},
        {"object choice", [this] {
             tapCell(1, 1);
             pickRow(2);  // a random place, where the cell holds the touch
         }},
        {"new scene", [this] {
             tapCell(2, 1);
             pickRow(1);
             answerDialog("Финал");
         }},
        {"new function", [this] {
             tapCell(3, 1);
             pickRow(1);
             answerDialog("полёт");
         }},
        {"function rename", [this] {
             // Row 2 is the function the block already names, and picking it leads to the name
             // dialog as well.
             tapCell(3, 1);
             pickRow(2);
             answerDialog("прыжок");
         }},
        {"new variable", [this] {
             tapCell(4, 1);
             pickRow(1);
             answerDialog("жизни");
         }},
        {"background import", [this] {
             tapCell(5, 1);
             pickRow(1);
             ASSERT_TRUE(dialogs.choose((docs / "picked" / "небо.png").string()));
             h.step(2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a notice from the case before would satisfy the check.
        notices.clear();
        const auto before = files();
        const auto shown = column();
        withWritesFailing(c.act);
        EXPECT_TRUE(saysNotStored(notices));
        EXPECT_EQ(files(), before);
        // Memory against disk first, then the screen against what it showed before: a list rolled
        // back without a redraw fails only the second.
        EXPECT_EQ(ed().scriptList, storedScripts());
        EXPECT_EQ(column(), shown);
        EXPECT_FALSE(tagged("choice.popup"));
        EXPECT_FALSE(ed().isBusy);
    }
}

TEST_F(FailedWrites, TheFormulaEditorStaysOpenWithItsFormulaWhenBackCannotWrite) {
    const auto before = files();
    // Cell 0 of this block is the variable choice, cell 1 the formula.
    h.tap(ed().blockViews[4].cells[1].hit.handle());
    h.step(2);
    ASSERT_EQ(g.SCENE, "formula_editor");
    engine::Rect b = h.bounds(h.findByTag("formula.key.2"));
    h.touch(TouchPhase::Began, b.centerX(), b.centerY());
    h.touch(TouchPhase::Ended, b.centerX(), b.centerY());
    h.step(2);
    const std::string typed = h.stage().last(h.findByTag("formula.text"))->text;
    // Set by hand and not through withWritesFailing, because the fault has to last through the
    // steps after Back.
    lurvando::testing::setWriteFaultAfter(0);
    h.pressKey("deleteBack");
    h.step(30);
    EXPECT_TRUE(saysNotStored(notices));
    EXPECT_EQ(g.SCENE, "formula_editor");
    EXPECT_EQ(h.stage().last(h.findByTag("formula.text"))->text, typed);
    EXPECT_EQ(files(), before);
    // Once the disk takes the write again, the same Back stores the formula and closes.
    lurvando::testing::setWriteFaultAfter(std::nullopt);
    h.pressKey("deleteBack");
    h.step(30);
    EXPECT_EQ(g.SCENE, "scripts");
    EXPECT_EQ(ed().scriptList, storedScripts());
    // Block 4, its parameters, the second of them: the stored number 1 followed by the typed 2.
    EXPECT_EQ(json(obj + "scripts.txt")[4][1][1], Json::parse(R"([["number",1],["number",2]])"));
}

TEST_F(FailedWrites, TheMediaTabsShowWhatIsStored) {
    struct Case {
        const char* what;
        int tab;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"image import", 1, [this] {
             tapTag("scripts.plus");
             ASSERT_TRUE(dialogs.choose((docs / "picked" / "небо.png").string()));
             h.step(3);
         }},
        {"image rename", 1, [this] {
             tapTag("imageMenu:2");
             h.step(12);
             tapTag("menuItem:rename");
             h.step(12);
             answerDialog("Большой пёс");
         }},
        {"image delete", 1, [this] {
             tapTag("imageMenu:1");
             h.step(12);
             tapTag("menuItem:delete");
             h.step(14);
         }},
        {"image reorder", 1, [this] {
             double from = h.bounds(tagged("imageRow:1")).centerY();
             h.touch(TouchPhase::Began, 400, from);
             // Held long enough for the press to turn into a drag before the first move.
             h.step(17);
             for (int k = 1; k <= 8; ++k) {
                 h.touch(TouchPhase::Moved, 400, from + 250.0 * k / 8);
                 h.step(1);
             }
             // The release is what tries to write the new order, so the action may end here.
             h.touch(TouchPhase::Ended, 400, from + 250);
         }},
        {"sound rename", 2, [this] {
             tapTag("soundMenu:1");
             h.step(12);
             tapTag("menuItem:rename");
             h.step(12);
             answerDialog("Мур");
         }},
        {"sound delete", 2, [this] {
             tapTag("soundMenu:2");
             h.step(12);
             tapTag("menuItem:delete");
             h.step(14);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Going by way of tab 0 makes each case enter its tab from another one, also when two
        // cases in a row use the same tab.
        switchTo(0);
        switchTo(c.tab);
        notices.clear();
        const auto before = files();
        const auto shown = mediaRows();
        // Were the tab empty, "unchanged" would hold without proving anything.
        ASSERT_EQ(shown.size(), 2u);
        withWritesFailing(c.act);
        EXPECT_TRUE(saysNotStored(notices));
        EXPECT_EQ(files(), before);
        EXPECT_EQ(mediaRows(), shown);
        // The mode has to be out of the "block" state that an open row menu sets.
        EXPECT_EQ(scripts::name(ed().editorMode), "back");
    }
}

}  // namespace
}  // namespace lurvando::testing
