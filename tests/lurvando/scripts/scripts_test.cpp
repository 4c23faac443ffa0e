// The script editor on the real screens: opening an object from the objects list, the column of
// blocks, the tabs, Back, "+" with the categories and the palette, Play and the wheel.

#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>

#include "lurvando/browser/BrowserFixture.h"
#include "lurvando/frame/storage/projectTransfer.h"
#include "lurvando/frame/storage/sampleProject.h"
#include "lurvando/frame/ui/createBannerQuestion.h"
#include "lurvando/scripts/palettes.h"
#include "lurvando/scripts/screens.h"
#include "lurvando/scripts/CatScripts.h"

namespace lurvando::testing {
namespace {

using engine::TouchPhase;

// Every test runs the same round: write a project, open object 2 in the editor, act through taps,
// keys or the wheel, then compare the live editor with the files it stored.
class ScriptsEditor : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        wireScriptsEditor();
    }

    // A one-scene project whose object 2 holds the given scripts.
    void project(const std::string& scripts, const std::string& variables = "[]") {
        writeCatProject(docs, {scripts, variables});
    }
    void openCat() {
        openCatScripts(h);
    }
    // Looks the editor up afresh on each call. Going Back ends the current editor and a later
    // openCat() makes another, so a reference kept across back() must not be used.
    scripts::Editor& ed() {
        scripts::Editor* e = scripts::currentEditor();
        EXPECT_NE(e, nullptr);
        return *e;
    }
    Json storedScripts() { return json("project_1/scene_1/object_2/scripts.txt"); }
    void releaseOnTabBar(double x) {
        double y = h.bounds(tagged("scripts.tabBar")).centerY();
        // Press and release fall on the same point with no move between. The 15 steps after them
        // let the indicator finish its glide, which the tab bar test measures.
        h.touch(TouchPhase::Began, x, y);
        h.touch(TouchPhase::Ended, x, y);
        h.step(15);
    }
    // The back button of the screen on top (a hidden editor keeps its own bar below).
    void back() {
        // Several bars can exist at once when screens lie over the editor; the last one found is
        // taken as the topmost.
        auto all = h.findAllByTag("topBar.back");
        ASSERT_FALSE(all.empty());
        h.tap(all.back());
        h.step(4);
    }
    // Drags the list up until the object tagged so lies wholly on the screen.
    void reveal(const std::string& tag) {
        // Each pass drags the list up by 600 units and stops once the bottom edge is at least 20
        // units above the screen's end. The cap of 20 passes ends the loop if the object never
        // gets there.
        for (int i = 0; i < 20 && h.bounds(tagged(tag)).bottom() > h.engine().contentHeight() - 20; ++i) {
            h.drag({300, 1300}, {300, 700}, 6);
            h.step(2);
        }
    }
};

TEST_F(ScriptsEditor, TheSampleBirdOpensFromItsRowWithItsBlocksInAColumn) {
    ASSERT_TRUE(funsL::getProjects(true).ok());  // makes the sample project
    g.IDPROJECT = "project_1";
    g.NMPROJECT = "Мой проект";
    // These arguments have to survive the visit to the editor: the title checked after Back is put
    // together from the project and scene names given here.
    scene_objects("project_1/scene_1/objects", "Мой проект", "Сцена", 1);
    h.step(2);
    tapTag("row:Животное");
    h.step(20);
    ASSERT_EQ(g.SCENE, "scripts");
    EXPECT_EQ(screenTitle(), "Животное");
    EXPECT_EQ(g.IDOBJECT, "project_1/scene_1/object_4");
    scripts::Editor& e = ed();
    EXPECT_EQ(e.scriptList, sampleScripts(4));
    ASSERT_EQ(e.blockViews.size(), e.scriptList.size());
    EXPECT_TRUE(h.findByText(words(57))) << "the start head is drawn";
    EXPECT_TRUE(h.findByText(words(142))) << "the glide block is drawn";
    // Each block overlaps the one above by W/60; centre i is the running bottom less half its height.
    const double W = 720;
    double bottom = 0;
    for (std::size_t i = 0; i < e.blockViews.size(); ++i) {
        // Worked example with W/60 = 12 and two blocks 100 high: bottom becomes 88, then 176, and
        // the centres are 38 and 126. The centres lie 88 apart, so the blocks overlap by 12.
        bottom += e.blockViews[i].height - W / 60;
        EXPECT_NEAR(e.blockViews[i].group.y(), bottom - e.blockViews[i].height / 2, 1e-9) << i;
        EXPECT_NEAR(e.yGoalPos[i], e.blockViews[i].group.y(), 1e-9);
    }
    // The overlap taken off the last block is given back, then 480 units of free room follow. In
    // the example above that is 176 + 12 + 480 = 668. An empty column has the 480 alone, as the
    // next test checks.
    EXPECT_NEAR(e.scroll->contentHeight(), bottom + W / 60 + W / 1.5, 1e-6);
    // The view runs from under the tab bar to the screen's bottom.
    EXPECT_NEAR(e.scroll->view().y(), h.bounds(tagged("scripts.tabBar")).bottom(), 1e-6);
    EXPECT_NEAR(e.scroll->view().y() + e.scroll->height(), h.engine().contentHeight(), 1e-6);
    shot("scripts-sample");
    // Back hands the objects list its arguments again.
    back();
    EXPECT_EQ(g.SCENE, "objects");
    EXPECT_EQ(screenTitle(), "Мой проект: Сцена");
    EXPECT_EQ(scripts::currentEditor(), nullptr);
}

TEST_F(ScriptsEditor, AnEmptyListAndSwitchedOffBlocks) {
    project("[]");
    openCat();
    EXPECT_TRUE(ed().blockViews.empty());
    EXPECT_NEAR(ed().scroll->contentHeight(), 720 / 1.5, 1e-9);
    back();
    // The file is written while no editor is open, so the next openCat() reads it. The three
    // records cover the state "on", a missing state and "off".
    project(R"([["start",[],"on"],["hide",[]],["show",[],"off"]])");
    openCat();
    ASSERT_EQ(ed().blockViews.size(), 3u);
    // Goes through ed() at each call, so the same lambda also serves the second editor opened
    // further down.
    auto filter = [&](std::size_t i) { return ed().blockViews[i].image1.object()->fill.filter.kind; };
    EXPECT_EQ(filter(1), engine::FilterKind::None) << "a record without a state is on";
    EXPECT_EQ(filter(2), engine::FilterKind::Desaturate);
    // A block is drawn from two images, and both must turn grey for a switched-off one.
    EXPECT_EQ(ed().blockViews[2].image2.object()->fill.filter.kind, engine::FilterKind::Desaturate);
    back();
    // States that are no text are on: the object opens with every block lit.
    project(R"([["start",[],null],["hide",[],true],["show",[],1],["hide",[],[]]])");
    openCat();
    ASSERT_EQ(ed().blockViews.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(filter(i), engine::FilterKind::None) << "block " << i + 1;
}

// A scripts file that cannot be read opens read-only: the notice of the other lists, kept on the
// column, and a palette pick that adds nothing says so again.
TEST_F(ScriptsEditor, AnUnreadableColumnSaysWhyAndRefusesPicks) {
    // The doubled comma makes the whole text invalid JSON, so not even the sound first record may
    // show up as a block.
    const std::string damaged = R"([["start",[],"on"],,])";
    project(damaged);
    openCat();
    // The expected notice names the unreadable file and its copy in the first text, then adds the
    // second text after a semicolon.
    const std::string notice =
        wordsWith(476, {{"<file>", "project_1/scene_1/object_2/scripts.txt"},
                        {"<copy>", "project_1/scene_1/object_2/scripts_damaged.txt"}}) + "; " + words(478);
    ASSERT_EQ(notices, (std::vector<std::string>{notice}));
    EXPECT_EQ(h.findByText(notice), h.findByTag("scripts.readOnly")) << "kept on the column";
    // Two lookups that both find nothing could compare equal above, so the object's existence is
    // checked on its own.
    EXPECT_TRUE(h.findByTag("scripts.readOnly"));
    tapTag("scripts.plus");
    tapTag("category:control");
    tapTag("palette:repeat");
    ASSERT_EQ(g.SCENE, "scripts");
    // The refused pick repeats the same notice, hence two equal entries: one from opening, one
    // from the pick.
    EXPECT_EQ(notices, (std::vector<std::string>{notice, notice}));
    EXPECT_TRUE(ed().blockViews.empty());
    EXPECT_TRUE(h.findByTag("scripts.readOnly")) << "the column says it again when it is built anew";
    // The damaged text must stay byte for byte as it was; writing the empty column back would
    // destroy what the user might still rescue.
    EXPECT_EQ(file("project_1/scene_1/object_2/scripts.txt"), damaged);
}

TEST_F(ScriptsEditor, UnknownBlocksAndShortParametersOpenAsPlaceholders) {
    // One record for each case: a known block, an unknown name, a known name with one parameter
    // too few, and a complete block whose second parameter is made of a minus sign and the digits
    // 7, 2 and 0, drawn as -720.
    project(R"([["start",[],"on"],["teleport",[[["number",1]]],"on"],["setPosition",[[["number",1]]],"on"],
                ["transitionPosition",[[["number",5]],[["-","-"],["number",7],["number",2],["number",0]],[["number",0]]],"on"]])");
    openCat();
    ASSERT_EQ(ed().blockViews.size(), 4u);
    EXPECT_FALSE(ed().blockViews[0].placeholder);
    EXPECT_TRUE(ed().blockViews[1].placeholder);
    EXPECT_TRUE(ed().blockViews[2].placeholder);
    EXPECT_FALSE(ed().blockViews[3].placeholder);
    EXPECT_TRUE(h.findByText("-720"));
    EXPECT_TRUE(h.findByText("? teleport"));
}

TEST_F(ScriptsEditor, ALongColumnShowsOnlyTheBlocksNearTheView) {
    // The list is left without its closing bracket while 300 records are appended; the bracket
    // comes with the call to project(). With the start block that makes 301.
    std::string list = R"([["start",[],"on"])";
    for (int i = 0; i < 300; ++i) list += R"(,["setPositionX",[[["number",)" + std::to_string(i % 10) + "]]],\"on\"]";
    project(list + "]");
    openCat();
    scripts::Editor& e = ed();
    ASSERT_EQ(e.blockViews.size(), 301u);
    // Counts over all the blocks. When it equals shownEnd - shownBegin, no block outside that
    // half-open range has been left visible.
    auto visibleCount = [&] {
        std::size_t n = 0;
        for (auto& v : e.blockViews) n += v.group.isVisible();
        return n;
    };
    EXPECT_EQ(e.shownBegin, 0u);
    EXPECT_LT(e.shownEnd, 60u);
    EXPECT_EQ(visibleCount(), e.shownEnd - e.shownBegin);
    EXPECT_FALSE(e.blockViews[200].group.isVisible());
    // Scrolled down (the wheel moves the view), the blocks there show and the first ones hide.
    double goal = -(e.yGoalPos[200] - 300);
    // scrollY falls below zero as the column moves up. With block 200 at 20000 the goal would be
    // -19700, which puts its centre 300 units below the top of the view. The cap of 100 turns
    // keeps a stuck view from looping for ever.
    for (int i = 0; i < 100 && e.scroll->scrollY() > goal; ++i) {
        h.wheel(-1000);
        h.step(1);
    }
    EXPECT_TRUE(e.blockViews[200].group.isVisible());
    EXPECT_FALSE(e.blockViews[0].group.isVisible());
    EXPECT_EQ(visibleCount(), e.shownEnd - e.shownBegin);
    auto shown = h.bounds(e.blockViews[200].group.handle());
    EXPECT_GT(shown.bottom(), e.scroll->view().y() - e.scroll->height()) << "a shown block lies near the view";
    // Together with the check above this allows one view height of margin on either side of the
    // view.
    EXPECT_LT(shown.y, e.scroll->view().y() + 2 * e.scroll->height());
}

// An archive as the import takes it: the scripts pass its name check but hold fewer parameters
// than their blocks draw, and the palette's stored "ifElse (2)".
TEST_F(ScriptsEditor, AnImportedProjectWithShortParametersOpens) {
    const std::pair<const char*, const char*> files[] = {
        {"counter.txt", "[1,1,0,0]"},
        {"scenes.txt", R"([["Сцена",1]])"},
        {"options.txt", R"({"name":"Чужой"})"},
        {"variables.txt", "[]"},
        {"arrays.txt", "[]"},
        {"scene_1/objects.txt", R"([["Фон",1]])"},
        {"scene_1/functions.txt", "[]"},
        {"scene_1/object_1/images.txt", "[]"},
        {"scene_1/object_1/sounds.txt", "[]"},
        {"scene_1/object_1/variables.txt", "[]"},
        {"scene_1/object_1/arrays.txt", "[]"},
        {"scene_1/object_1/scripts.txt",
         R"x([["start",[]],["setPosition",[[["number",1]]],"on"],["ifElse (2)",[],"on"],["playSound",[],"on"],)x"
         R"x(["goTo",[[["number",1]]],"on"],["hide",[],"on"]])x"},
    };
    auto archive = docs / "incoming.zip";
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    // With the last argument of zip_source_buffer at 0, libzip neither copies nor frees the data
    // and reads it only in zip_close. The buffers must live until then, which string literals do.
    for (const auto& [name, data] : files)
        ASSERT_GE(zip_file_add(za, name, zip_source_buffer(za, data, std::strlen(data), 0), ZIP_FL_ENC_UTF_8), 0);
    // The archive is written out here, so the import can only come after it.
    ASSERT_EQ(zip_close(za), 0);
    auto imported = funsL::importArchive(archive, archiver);
    ASSERT_TRUE(imported.ok()) << imported.error().message;
    // The import picks the number of the new project, so the paths are built from its result and
    // not from a fixed name.
    std::string project = "project_" + imported->text();
    g.IDPROJECT = project;
    g.IDSCENE = project + "/scene_1";
    scene_scripts("Фон", project + "/scene_1/object_1", {project + "/scene_1/objects", "Чужой", "Сцена", 1});
    h.step(3);
    ASSERT_EQ(g.SCENE, "scripts");
    ASSERT_EQ(ed().blockViews.size(), 6u);
    std::vector<bool> placeholders;
    for (auto& v : ed().blockViews) placeholders.push_back(v.placeholder);
    // Only start and hide draw without parameters. The four between them become placeholders but
    // keep their places, so the column still matches the list one to one.
    EXPECT_EQ(placeholders, (std::vector<bool>{false, true, true, true, true, false}));
    h.step(5);  // drawn without a fault
    back();
    EXPECT_EQ(g.SCENE, "objects");
}

// The bar is 720 wide, so each tab takes 240 units and a border belongs to the tab on its right:
// 239 gives 0, 240 gives 1. At 720 the same step would lead to 3, so the result is held at 2.
TEST_F(ScriptsEditor, TheTabBarGoesByThirdsAndItsRightEdgeIsTheLastTab) {
    EXPECT_EQ(scripts::tabAt(0), 0);
    EXPECT_EQ(scripts::tabAt(239), 0);
    EXPECT_EQ(scripts::tabAt(240), 1) << "halves go upwards";
    EXPECT_EQ(scripts::tabAt(480), 2);
    EXPECT_EQ(scripts::tabAt(720), 2) << "the right edge is the sounds tab, not a fourth";
    project(R"([["start",[],"on"],["hide",[],"on"]])");
    openCat();
    releaseOnTabBar(719.5);
    EXPECT_EQ(ed().currentTab, 2);
    EXPECT_TRUE(ed().blockViews.empty());
    // The tab centres lie at 120, 360 and 600.
    EXPECT_NEAR(ed().indicator.x(), 360 + 240, 1e-6) << "the indicator has glided under the third";
    releaseOnTabBar(10);
    EXPECT_EQ(ed().currentTab, 0);
    EXPECT_EQ(ed().blockViews.size(), 2u) << "the scripts tab is built again from the list in memory";
    ed().isBusy = true;
    // 400 lies in the middle third, so without the busy flag this release would open tab 1.
    releaseOnTabBar(400);
    EXPECT_EQ(ed().currentTab, 0) << "nothing switches while busy";
}

TEST_F(ScriptsEditor, BackLeavesInTheIdleModeOnEveryTabAndOtherwiseWaits) {
    project(R"([["start",[],"on"]])");
    openCat();
    ed().isBusy = true;
    back();
    EXPECT_EQ(g.SCENE, "scripts");
    // The flag is cleared before the mode changes, so each of the two conditions is shown to hold
    // Back up by itself.
    ed().isBusy = false;
    ed().editorMode = scripts::EditorMode::Block;
    h.pressKey("deleteBack");
    h.step(2);
    EXPECT_EQ(g.SCENE, "scripts") << "nothing while a game runs";
    ed().editorMode = scripts::EditorMode::Back;
    releaseOnTabBar(360);
    EXPECT_EQ(ed().currentTab, 1);
    // The key is used here instead of the bar's button; both must lead to the objects list, from
    // this tab as from the first.
    h.pressKey("deleteBack");
    h.step(2);
    EXPECT_EQ(g.SCENE, "objects");
    EXPECT_EQ(screenTitle(), "Игра: Сцена");
}

TEST_F(ScriptsEditor, BackGoesThroughTheObjectsHandlerWithTheOpeningArguments) {
    project(R"([["start",[],"on"]])");
    // The refused Back must leave the editor fully usable, since the second back() below works on
    // the same one.
    setObjectsHandler(nullptr);
    openCat();
    back();
    EXPECT_EQ(g.SCENE, "scripts") << "no objects list to go back to: the editor stays";
    EXPECT_NE(scripts::currentEditor(), nullptr);
    std::vector<ObjectsArgs> calls;
    setObjectsHandler([&](const ObjectsArgs& a) { calls.push_back(a); });
    back();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].objectsListPath, "project_1/scene_1/objects");
    EXPECT_EQ(calls[0].projectName, "Игра");
    EXPECT_EQ(calls[0].sceneName, "Сцена");
    EXPECT_EQ(calls[0].sceneId, 1);
    // The handler above only records its arguments and builds no screen, so the editor has to be
    // gone without help from an objects list.
    EXPECT_EQ(scripts::currentEditor(), nullptr);
}

TEST_F(ScriptsEditor, PlusOpensTheCategoriesAndEveryPaletteComesBack) {
    project(R"([["start",[],"on"],["if",[[["number",1]]],"on"],["endIf",[],"on"]])");
    openCat();
    // Kept for the end: the screens opened over the editor have to leave this same handler in
    // place, with oldBackScripts empty again.
    auto editorBack = g.funBack;
    double scrollBefore = ed().scroll->scrollY();
    tapTag("scripts.plus");
    ASSERT_EQ(g.SCENE, "categoriesScripts");
    EXPECT_EQ(ed().outer.alpha(), 0);
    // The editor is hidden, not destroyed: fully transparent and moved one screen width to the
    // right, with its list still in memory.
    EXPECT_EQ(ed().outer.x(), 720);
    h.wheel(-300);
    h.step(2);
    EXPECT_EQ(ed().scroll->scrollY(), scrollBefore) << "the hidden editor's view ignores the wheel";
    for (const char* key : {"used", "event", "control", "physic", "sounds", "images", "particles", "pen", "data", "device"}) {
        SCOPED_TRACE(key);
        reveal(std::string("category:") + key);
        tapTag(std::string("category:") + key);
        ASSERT_EQ(g.SCENE, "categoryScripts");
        // This category is filled from the object's own blocks, so its content is known exactly.
        // The others are only checked to offer something, even with an empty context.
        if (std::string(key) == "used") {
            EXPECT_TRUE(tagged("palette:start"));
            EXPECT_TRUE(tagged("palette:if (2)")) << "the object's if is offered as the palette's if";
            EXPECT_FALSE(tagged("palette:endIf"));
        } else {
            EXPECT_GT(scripts::paletteRecords(key, {}).size(), 0u);
        }
        back();
        ASSERT_EQ(g.SCENE, "categoriesScripts");
    }
    back();
    EXPECT_EQ(g.SCENE, "scripts");
    EXPECT_EQ(g.funBack, editorBack);
    EXPECT_EQ(g.oldBackScripts, nullptr);
    EXPECT_EQ(ed().outer.alpha(), 1);
    EXPECT_EQ(ed().outer.x(), 0);
    EXPECT_EQ(ed().scriptList.size(), 3u) << "no block added";
}

TEST_F(ScriptsEditor, APaletteTapAddsTheBlockWithItsCloserAndADragOnlyScrolls) {
    project("[]");
    openCat();
    tapTag("scripts.plus");
    tapTag("category:control");
    ASSERT_EQ(g.SCENE, "categoryScripts");
    // A drag that starts on a block hands the touch to the scroll view: nothing is picked.
    auto r = h.bounds(tagged("palette:repeat"));
    // The finger goes down on the middle of the block and moves up 150 units in five steps of 30,
    // so the release must count as the end of a scroll and not as a tap.
    h.touch(TouchPhase::Began, 300, r.centerY());
    for (int i = 1; i <= 5; ++i) h.touch(TouchPhase::Moved, 300, r.centerY() - 30 * i);
    h.touch(TouchPhase::Ended, 300, r.centerY() - 150);
    h.step(2);
    EXPECT_EQ(g.SCENE, "categoryScripts");
    tapTag("palette:repeat");
    ASSERT_EQ(g.SCENE, "scripts");
    Json stored = storedScripts();
    // One tap on an empty column stores three records at once: the added start, the block and its
    // closer. No drop is needed here.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], Json::parse(R"(["start",[],"on"])")) << "a first block that is no head gets a start";
    EXPECT_EQ(stored[1], Json::parse(R"(["repeat",[[["number",1],["number",0]]],"on"])"));
    EXPECT_EQ(stored[2], Json::parse(R"(["endRepeat",[],"on"])"));
    EXPECT_EQ(ed().blockViews.size(), 3u);
    // "ifElse (2)" is stored as if, else and endIf; into a longer column it waits lifted for its
    // drop, and a tap on it drops it where it was put.
    tapTag("scripts.plus");
    tapTag("category:control");
    tapTag("palette:ifElse (2)");
    h.step(2);
    EXPECT_TRUE(ed().isBusy);
    EXPECT_TRUE(ed().isDragging());
    EXPECT_EQ(storedScripts().size(), 3u) << "nothing is written before the drop";
    // Block tags count from 1. After the three stored blocks the lifted one is number 4, and it
    // lands at index 3 of the file.
    tapTag("block:4");
    h.step(2);
    EXPECT_FALSE(ed().isBusy);
    stored = storedScripts();
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[3][0], "if");
    EXPECT_EQ(stored[4][0], "else");
    EXPECT_EQ(stored[5][0], "endIf");
}

TEST_F(ScriptsEditor, PaletteDefaultsComeFromTheProject) {
    project("[]", R"([[2,"новая"],[1,"старая"]])");
    openCat();
    tapTag("scripts.plus");
    tapTag("category:control");
    // The empty functions list was seeded.
    EXPECT_EQ(json("project_1/scene_1/functions.txt"), Json::parse("[[1, \"" + words(79) + "\", 0]]"));
    EXPECT_FALSE(h.findAllByText(words(87)).empty()) << "runScene of a one-scene project shows nothing chosen";
    tapTag("palette:for");
    Json stored = storedScripts();
    ASSERT_EQ(stored.size(), 3u);
    // The indexes read: second record (after the added start), its parameter list, third
    // parameter. That parameter is a bare pair, not a list of pairs.
    EXPECT_EQ(stored[1][1][2], Json::parse(R"(["globalVariable",1])")) << "the oldest project variable";
    tapTag("scripts.plus");
    tapTag("category:event");
    reveal("palette:broadcastFunction");
    tapTag("palette:broadcastFunction");
    // No drop is made in this test; the count is read straight after the pick.
    EXPECT_EQ(json("project_1/scene_1/functions.txt")[0][2], 1) << "the added block's function counts once more";
}

TEST_F(ScriptsEditor, AFailedPlayGivesTheEditorBack) {
    project(R"([["start",[],"on"]])");
    openCat();
    bool asked = false;
    // Stands in for the runner and calls restore() before it returns, so the whole failed start is
    // over by the time the tap is.
    setPlayHandler([&](RestoreCallback restore) {
        asked = true;
        EXPECT_EQ(scripts::name(ed().editorMode), "block");
        EXPECT_EQ(ed().outer.alpha(), 0);
        h.wheel(-200);  // the hidden view ignores the wheel
        restore();      // the runner's clean-up path of a build that fails
    });
    tapTag("scripts.play");
    ASSERT_TRUE(asked);
    // The error is shown over the editor: in its screen group, not in the tab inside the view.
    EXPECT_EQ(dialogHost(h.engine()), ed().outer.handle());
    EXPECT_EQ(scripts::name(ed().editorMode), "back");
    EXPECT_EQ(ed().outer.alpha(), 1);
    EXPECT_EQ(ed().content.alpha(), 1);
    EXPECT_EQ(g.SCENE, "scripts");
    // Back does nothing in the block mode, so reaching the objects list proves that the idle mode
    // is really in force again.
    back();
    EXPECT_EQ(g.SCENE, "objects");
}

}  // namespace
}  // namespace lurvando::testing
