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
    EXPECT_EQ(error(), words(15));
    EXPECT_EQ(setting("список проектов")[0][0], "Игра");
    h.pressKey("deleteBack");
    h.pressKey("deleteBack");
    h.text("\nпуть ");  // " Второ\nпуть "
    EXPECT_EQ(error(), "");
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
    EXPECT_EQ(setting("список проектов"), Json::parse(R"x([["Второй", "project_2"]])x"));
    EXPECT_EQ(setting("сортировка проектов - дата открытия"), Json::parse("[1]"));
    EXPECT_EQ(setting("сортировка проектов - дата создания"), Json::parse("[1]"));
    EXPECT_EQ(g.SCENE, "projects");
}
