/*
 * Edits a project through its options screen and checks after each change what was stored. The
 * name goes to the project list in the settings, the description and the switch to the project's
 * options.txt, all without a confirming button. Deleting is the exception: it waits for an answer
 * and then has to repair the lists that refer to the project.
 */
#include <gtest/gtest.h>

#include "BrowserFixture.h"

using namespace lurvando;
using namespace lurvando::testing;

class OptionsScreen : public BrowserTest {
protected:
    void open() {
        useFixture("browser");
        scene_options("project_1", "Игра");
        h.step(2);
    }
    // The wheel does not move this screen: drag the list up from a row.
    void scrollDown() {
        h.drag({360, 1350}, {360, 300}, 10);
        h.step(5);
    }
    std::string error() { return engine::Display(&h.stage(), tagged("options.nameError")).text(); }
};

TEST_F(OptionsScreen, NameBoxStoresOnlyValidTrimmedNames) {
    open();
    EXPECT_EQ(screenTitle(), words(9));
    tapTag("options.name");
    h.text(" Второй ");  // the other project's name, blanks at the ends
    // The check works on the trimmed name, so blanks around it do not hide a duplicate. While the
    // error shows, the last valid name stays stored.
    EXPECT_EQ(error(), words(15));
    EXPECT_EQ(setting("список проектов")[0][0], "Игра");
    h.pressKey("deleteBack");
    h.pressKey("deleteBack");
    h.text("\nпуть ");  // " Второ\nпуть "
    EXPECT_EQ(error(), "");
    // The two deletions took the last blank and the "й", so the name is no longer a duplicate.
    // Trimming touches the ends alone: the line break inside is kept here, while the rename dialog
    // of the project list turns it into a blank.
    EXPECT_EQ(setting("список проектов")[0][0], "Второ\nпуть");
    // The description is stored exactly as typed.
    tapTag("options.description");
    h.text(" два\nряда ");
    EXPECT_EQ(json("project_1/options.txt")["description"], " два\nряда ");
    tapTag("topBar.back");
    EXPECT_EQ(g.SCENE, "projects");
    EXPECT_TRUE(tagged("row:Второ\nпуть"));
}

TEST_F(OptionsScreen, SwitchTogglesOnReleaseAndAMoveScrollsInstead) {
    open();
    auto row = h.bounds(tagged("options.aspectRatio"));
    h.drag({row.centerX(), row.centerY()}, {row.centerX(), row.centerY() - 120});
    h.step(20);
    EXPECT_EQ(json("project_1/options.txt")["aspectRatio"], false);
    // Measured again, because the drag has scrolled the row away from its first place.
    row = h.bounds(tagged("options.aspectRatio"));
    h.tap(row.centerX(), row.centerY());
    h.step(20);
    EXPECT_EQ(json("project_1/options.txt")["aspectRatio"], true);
    EXPECT_NEAR(h.fillColor(tagged("options.knob")).r, 171 / 255.0, 0.01);
}

TEST_F(OptionsScreen, DeleteAfterTheQuestionFixesBothOrders) {
    open();
    scrollDown();
    tapTag("options.delete");
    h.step(12);
    h.pressKey("deleteBack");  // the device key leaves; the project stays
    h.step(15);
    EXPECT_EQ(g.SCENE, "projects");
    EXPECT_TRUE(exists("project_1"));
    rowMenu("Игра", "options");
    scrollDown();
    tapTag("options.delete");
    h.step(12);
    tapTag("question.ok");
    h.step(15);
    EXPECT_FALSE(exists("project_1"));
    // The two orders hold positions in the project list, counted from 1, not folder numbers. With
    // "Игра" gone, "Второй" moves from position 2 to 1, so both orders become [1] although its
    // folder is still project_2.
    EXPECT_EQ(setting("список проектов"), Json::parse(R"x([["Второй", "project_2"]])x"));
    EXPECT_EQ(setting("сортировка проектов - дата открытия"), Json::parse("[1]"));
    EXPECT_EQ(setting("сортировка проектов - дата создания"), Json::parse("[1]"));
    EXPECT_EQ(g.SCENE, "projects");
}

// The name section holds what it shows: the two-line error over its closing line, a long name's
// lines over the underline; the description's section moves down with it and back up.
TEST_F(OptionsScreen, TheNameSectionGrowsWithItsErrorAndALongName) {
    open();
    auto top = [&](const std::string& tag) { return h.bounds(tagged(tag)).y; };
    auto bottom = [&](const std::string& tag) { return h.bounds(tagged(tag)).bottom(); };
    const double descriptionLabel = h.bounds(h.findByText(words(44))).y;
    tapTag("options.name");
    h.text("Второй");
    ASSERT_EQ(error(), words(15));
    EXPECT_GT(h.bounds(tagged("options.nameError")).h, 40);  // two lines
    EXPECT_LE(bottom("options.nameError"), top("options.name.line") + 0.5);
    EXPECT_LT(bottom("options.name.line"), h.bounds(h.findByText(words(44))).y);
    EXPECT_LT(bottom("options.name.line"), top("options.description"));

    h.text(" и ещё очень длинное название проекта на несколько строк");
    // The text was added behind "Второй", which makes the name unique and clears the error.
    ASSERT_EQ(error(), "");
    double underline = top("options.name.underline");
    double lastLine = h.bounds(tagged("options.name")).bottom();
    EXPECT_GE(underline + 0.5, lastLine);
    EXPECT_GT(underline - top("options.name"), 720 / 12.0 * 1.5);  // the box took more lines
    EXPECT_LT(bottom("options.name.line"), h.bounds(h.findByText(words(44))).y);

    for (int i = 0; i < 60; ++i) h.pressKey("deleteBack");
    h.text("Игра");
    // Back at the starting height: the section has to shrink again, not just grow.
    EXPECT_NEAR(h.bounds(h.findByText(words(44))).y, descriptionLabel, 0.5);
}

TEST_F(OptionsScreen, ASaveDialogThatFailsSaysSo) {
    open();
    scrollDown();
    tapTag("options.export");
    ASSERT_EQ(dialogs.waiting(), 1u);
    ASSERT_TRUE(dialogs.fail("zenity: not found"));
    h.step(2);
    // Two notices in this order: the export's own, then the failure.
    EXPECT_EQ(notices, (std::vector<std::string>{words(52), words(479)}));
}
