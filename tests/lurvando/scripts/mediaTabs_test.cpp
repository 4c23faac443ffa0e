// The script editor's images and sounds tabs and the image viewer on the real screens, with a
// stepped clock, fake file dialogs and the fake audio service.

#include <gtest/gtest.h>

#include "engine/services/audio/AudioTestFiles.h"
#include "engine/services/audio/FakeAudio.h"
#include "lurvando/browser/BrowserFixture.h"
#include "lurvando/frame/storage/fileOps.h"
#include "lurvando/scripts/screens.h"
#include "lurvando/scripts/CatScripts.h"
#include "support/images.h"

namespace lurvando::testing {
namespace {

using engine::TouchPhase;

// Drives the images and sounds tabs by touches and tags on a project with three pictures and three
// sounds. SetUp only writes the files and hooks in the fake audio; each test opens the editor
// itself, so it can change a list or a file first. Checks go both to the screen and to the files:
// raw() tells whether a list was written at all, names() and json() what it now says. Time passes
// only through h.step, which is how a tap, a long press and a glide are told apart.
class MediaTabs : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        wireScriptsEditor();
        scripts::setPreviewAudio(&audio);
        CatProject cat;
        // The last two numbers are the highest picture id and the highest sound id given out so
        // far; the import tests watch them rise.
        cat.counter = "[1,2,3,3]";
        writeCatProject(docs, cat);
        auto w = [&](const std::string& rel, const std::string& text) { writeFile(docs / rel, text); };
        // Spaces the app never writes: a file that still holds them was not written.
        w(obj + "images.txt", R"([ ["Кот",1], ["Пёс",2], ["Мышь",3] ])");
        w(obj + "sounds.txt", R"([ ["Мяу",1], ["Гав",2], ["Битый",3] ])");
        // One plain colour per picture, so a single pixel tells which picture a row shows.
        const std::uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(testsupport::writePng(docs / (obj + "image_" + std::to_string(i + 1) + ".png"), 40, 20,
                                              colours[i][0], colours[i][1], colours[i][2], 255));
        auto wav = audiotest::makeWav(0.05);
        for (int i = 1; i <= 2; ++i) writeBytes(obj + "sound_" + std::to_string(i) + ".mp3", wav);
        // The third sound has a file that exists but cannot be loaded.
        w(obj + "sound_3.mp3", "not a sound at all");
    }
    void TearDown() override {
        // The editor holds a plain pointer to the fixture's audio member, so it is taken back
        // before that member is destroyed.
        scripts::setPreviewAudio(nullptr);
        BrowserTest::TearDown();
    }
    void writeBytes(const std::string& rel, const std::vector<unsigned char>& bytes) {
        // Built from the range and not from a pointer, so zero bytes inside the data do not cut it
        // short.
        writeFile(docs / rel, std::string(bytes.begin(), bytes.end()));
    }
    void open(int tab) {
        openCatScripts(h);
        // The editor opens on tab 0, so no switch is needed for it.
        if (tab) switchTo(tab);
    }
    void switchTo(int tab) {
        double y = h.bounds(tagged("scripts.tabBar")).centerY();
        double x = 120 + 240 * tab;
        h.touch(TouchPhase::Began, x, y);
        h.touch(TouchPhase::Ended, x, y);
        h.step(15);
    }
    scripts::Editor& ed() { return *scripts::currentEditor(); }
    double rowY(const std::string& tag) { return h.bounds(tagged(tag)).centerY(); }
    std::string raw(const std::string& name) { return file(obj + name); }
    std::vector<std::string> names(const std::string& name) {
        std::vector<std::string> out;
        for (auto& e : json(obj + name)) out.push_back(e[0].get<std::string>());
        return out;
    }
    void backButton() {
        // The viewer lies over the editor and both have a top bar; the last one found belongs to
        // the screen in front.
        h.tap(h.findAllByTag("topBar.back").back());
        h.step(4);
    }
    void openMenu(const std::string& tag) {
        tapTag(tag);
        h.step(12);
    }

    const std::string obj = "project_1/scene_1/object_2/";
    // Made from the harness's task queue, which exists by then because the base class is
    // constructed before this member.
    engine::services::audio::FakeAudio audio{h.engine().tasks()};
    const double x = 400;  // over a row's name, away from its picture and menu
};

// Strict comparisons: boxes that only share an edge, such as 0 to 10 and 10 to 20, do not overlap.
bool overlaps(const engine::Rect& a, const engine::Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// Under the last row there is room enough that, scrolled to the end, no row's menu button lies
// under "+" or Play, however long the list.
TEST_F(MediaTabs, TheLastRowScrollsClearOfPlusAndPlay) {
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE(std::to_string(n) + " rows");
        std::string list = "[";
        // The names repeat and only the ids differ, since the row tags are made from the ids.
        for (int k = 1; k <= n; ++k) list += (k > 1 ? "," : "") + std::string(R"(["Кот",)") + std::to_string(k) + "]";
        writeFile(docs / (obj + "images.txt"), list + "]");
        // The editor is opened anew for each length, so that it reads the list just written.
        open(1);
        // Far beyond any list's length; the view is expected to stop at its end.
        ed().scroll->setScrollY(-1e9);
        h.step(1);
        // Every row is checked against both buttons, because the row that ends up beside them
        // changes with the length of the list.
        for (int k = 1; k <= n; ++k)
            for (const char* button : {"scripts.plus", "scripts.play"})
                EXPECT_FALSE(overlaps(h.bounds(tagged("imageMenu:" + std::to_string(k))), h.bounds(tagged(button))))
                    << "row " << k << " under " << button;
        backButton();
    }
}

// A row is 720 / 3.75 = 192 high, which is the distance between the centres of neighbouring rows.
TEST_F(MediaTabs, ImageRowsShowTheListInOrderAndAQuickTapOpensTheViewer) {
    open(1);
    ASSERT_TRUE(tagged("imageRow:1") && tagged("imageRow:2") && tagged("imageRow:3"));
    EXPECT_LT(rowY("imageRow:1"), rowY("imageRow:2"));
    EXPECT_NEAR(rowY("imageRow:2") - rowY("imageRow:1"), 720 / 3.75, 1e-6);
    EXPECT_NEAR(h.bounds(tagged("imageRow:1")).y, ed().viewTop(), 1e-6) << "the first row's top is the view's";
    // The picture (40 x 20) covers its box: the box's height fixes the scale, the width is cut.
    engine::Color c = h.pixel(0.55 * 720 / 3.75, rowY("imageRow:1"));
    // Red is the colour of picture 1, so the row shows its own picture and not a neighbour's.
    EXPECT_NEAR(c.r, 1, 0.02);
    EXPECT_NEAR(c.g, 0, 0.02);

    double y = rowY("imageRow:2");
    h.touch(TouchPhase::Began, x, y);
    h.step(10);  // under 250 ms
    h.touch(TouchPhase::Ended, x, y);
    h.step(2);
    ASSERT_TRUE(tagged("viewer.picture"));
    // The editor's title is still on the stage, so the last one found is the viewer's.
    EXPECT_EQ(engine::Display(&h.stage(), h.findAllByTag("topBar.title").back()).text(), "Пёс");
    EXPECT_LT(h.alpha(ed().outer.handle()), 0.01) << "the editor is hidden under the viewer";
    EXPECT_EQ(raw("images.txt"), R"([ ["Кот",1], ["Пёс",2], ["Мышь",3] ])") << "a tap writes nothing";
}

// A single unit of movement is enough to drop the long press, and the release then counts neither
// as a tap nor as the end of a drag.
TEST_F(MediaTabs, AMoveBeforeTheLongPressScrollsAndTheReleaseDoesNothing) {
    open(1);
    double y = rowY("imageRow:1");
    h.touch(TouchPhase::Began, x, y);
    h.step(5);
    h.touch(TouchPhase::Moved, x, y - 1);
    h.step(20);  // past 250 ms: the long press was cancelled
    h.touch(TouchPhase::Ended, x, y - 1);
    h.step(2);
    EXPECT_FALSE(tagged("viewer.picture"));
    EXPECT_FALSE(ed().mediaTab->dragging);
    EXPECT_EQ(h.fillColor(tagged("imageRow:1")), engine::Color::rgb255(0, 71, 93));
    EXPECT_EQ(raw("images.txt"), R"([ ["Кот",1], ["Пёс",2], ["Мышь",3] ])");
}

// Swapping compares the finger with the neighbouring row once per move, so a jump over two rows
// needs two move events even if the second one repeats the same place.
TEST_F(MediaTabs, AFastDragSwapsOncePerMoveAndTheReleaseWrites) {
    open(1);
    const double R = 720 / 3.75, top = ed().viewTop();
    h.touch(TouchPhase::Began, x, rowY("imageRow:1"));
    // Sixteen steps bring the press past the 250 ms of the long press.
    h.step(16);
    ASSERT_TRUE(ed().mediaTab->dragging);
    // One move far below the last row: one swap; the next moves catch up one place each.
    h.touch(TouchPhase::Moved, x, top + 2.9 * R);
    // The list in memory changes within the move itself, before any step; only the drawing takes
    // time.
    EXPECT_EQ(ed().mediaTab->list[1].name, "Кот");
    EXPECT_EQ(ed().mediaTab->list[0].name, "Пёс");
    h.touch(TouchPhase::Moved, x, top + 2.9 * R);
    EXPECT_EQ(ed().mediaTab->list[2].name, "Кот");
    h.touch(TouchPhase::Moved, x, top + 2.9 * R);
    // Third place is the last one, so a further move finds no neighbour to swap with.
    EXPECT_EQ(ed().mediaTab->list[2].name, "Кот") << "the last row moves no further down";
    h.step(15);
    // "Пёс" now stands first, and the centre of the first place is 0.5 * 192 = 96 below the top of
    // the view.
    EXPECT_NEAR(rowY("imageRow:2"), top + 0.5 * R, 1e-6) << "the neighbours glide to their places";
    EXPECT_EQ(raw("images.txt"), R"([ ["Кот",1], ["Пёс",2], ["Мышь",3] ])") << "nothing is written before release";
    h.touch(TouchPhase::Ended, x, top + 2.9 * R);
    h.step(2);
    EXPECT_EQ(names("images.txt"), (std::vector<std::string>{"Пёс", "Мышь", "Кот"}));
    // The third place's centre is 2.5 * 192 = 480 below the top. Only 2 steps have passed, too few
    // for the glide the neighbours needed 15 for.
    EXPECT_NEAR(rowY("imageRow:1"), top + 2.5 * R, 1e-6) << "the dragged row jumps to its place";
    EXPECT_FALSE(tagged("viewer.picture"));
}

// Covers the drag that changes nothing: the row returns to its place, and the list is still
// written once on release.
TEST_F(MediaTabs, ALongPressWithoutASwapStillWritesAndTheFirstRowCannotGoUp) {
    open(1);
    double y = rowY("imageRow:1");
    h.touch(TouchPhase::Began, x, y);
    h.step(16);
    h.touch(TouchPhase::Moved, x, y - 300);
    EXPECT_NEAR(rowY("imageRow:1"), y - 300, 1e-6) << "the row follows the finger";
    h.touch(TouchPhase::Ended, x, y - 300);
    h.step(2);
    EXPECT_NEAR(rowY("imageRow:1"), y, 1e-6);
    // The same entries in the same order but without the blanks of SetUp, which proves that the
    // file was written again.
    EXPECT_EQ(raw("images.txt"), R"([["Кот",1],["Пёс",2],["Мышь",3]])");
}

// The dialog opens with the row's present name in it, so the message that the name is taken is
// there before anything is typed.
TEST_F(MediaTabs, RenameRefusesTheRowsOwnNameAndStoresLineBreaksAsBlanks) {
    open(1);
    openMenu("imageMenu:2");
    EXPECT_EQ(scripts::name(ed().editorMode), "block");
    tapTag("menuItem:rename");
    h.step(12);
    // Choosing an entry takes the editor out of the "block" mode that the open menu had set.
    EXPECT_EQ(scripts::name(ed().editorMode), "back");
    auto msg = tagged("input.message");
    ASSERT_TRUE(msg);
    EXPECT_EQ(engine::Display(&h.stage(), msg).text(), words(15)) << "the row's own name is taken";
    answerDialog("Большой\nпёс");
    // The line break becomes one blank in the file, and the check below expects the same text in
    // the row.
    EXPECT_EQ(names("images.txt"), (std::vector<std::string>{"Кот", "Большой пёс", "Мышь"}));
    EXPECT_EQ(engine::Display(&h.stage(), tagged("imageName:2")).text(), "Большой пёс");
}

// Deleting takes the entry out of the list and leaves the media file where it is, so its id must
// not be given out again.
TEST_F(MediaTabs, DeleteKeepsTheFileAndIdsKeepRisingOnImport) {
    open(1);
    openMenu("imageMenu:3");
    tapTag("menuItem:delete");
    h.step(14);
    EXPECT_EQ(names("images.txt"), (std::vector<std::string>{"Кот", "Пёс"}));
    EXPECT_FALSE(tagged("imageRow:3"));
    EXPECT_TRUE(exists(obj + "image_3.png"));
    // Deleting the first makes the next one the start image, placed first at once.
    openMenu("imageMenu:1");
    tapTag("menuItem:delete");
    h.step(14);
    EXPECT_NEAR(h.bounds(tagged("imageRow:2")).y, ed().viewTop(), 1e-6);

    // "+" imports: the base name, made unique, under the next id of the counters.
    auto pic = docs / "outside" / "Пёс.final.png";
    std::filesystem::create_directories(pic.parent_path());
    ASSERT_TRUE(testsupport::writePng(pic, 10, 10, 9, 9, 9, 255));
    // The same file twice: the second import finds its name taken and gets " (1)" added.
    for (int i = 0; i < 2; ++i) {
        tapTag("scripts.plus");
        ASSERT_TRUE(dialogs.choose(pic.string()));
        h.step(3);
    }
    auto list = json(obj + "images.txt");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1], Json::parse(R"(["Пёс.final",4])"));
    EXPECT_EQ(list[2], Json::parse(R"x(["Пёс.final (1)",5])x"));
    // Only the third number moves, from 3 to 5, one for each picture imported; the deletions did
    // not lower it.
    EXPECT_EQ(json("project_1/counter.txt"), Json::parse("[1,2,5,3]"));
    EXPECT_TRUE(exists(obj + "image_5.png"));
    EXPECT_TRUE(tagged("imageRow:5"));
    // A cancelled pick adds nothing.
    tapTag("scripts.plus");
    ASSERT_TRUE(dialogs.cancel());
    h.step(3);
    EXPECT_EQ(json(obj + "images.txt").size(), 3u);
}

// Once its line break is a blank, the typed name equals that of row 2, so it has to be refused
// although the raw text differs.
TEST_F(MediaTabs, ANameTypedOverTwoLinesIsCheckedAsItWillBeStored) {
    const std::string before = R"([["Кот",1],["Большой пёс",2],["Мышь",3]])";
    writeFile(docs / (obj + "images.txt"), before);
    open(1);
    openMenu("imageMenu:3");
    tapTag("menuItem:rename");
    h.step(12);
    answerDialog("Большой\nпёс");  // OK stays disabled: the tap does nothing
    EXPECT_EQ(engine::Display(&h.stage(), tagged("input.message")).text(), words(15));
    // The refused dialog is still open and has to be closed by hand.
    tapTag("input.cancel");
    h.step(15);
    EXPECT_EQ(raw("images.txt"), before);
    EXPECT_EQ(engine::Display(&h.stage(), tagged("imageName:3")).text(), "Мышь");
}

// A list the tab cannot read is shown empty with a notice naming it, copied aside, and never
// written over: "+" repeats the notice and opens no picker.
TEST_F(MediaTabs, ADamagedListIsKeptAsideAndNeverWrittenOver) {
    const char* cases[] = {
        R"([["Кот",2.5]])",          // an id that is no whole number
        R"([["Кот",3.0]])",          // ids are JSON integers: 3.0 is not the id 3
        R"([["Кот",1],["Пёс",2],])",  // a trailing comma
        R"([[5,1]])",                // a name that is a number
        R"([["Кот",1])",             // cut short
        R"({"Кот":1})",
    };
    // Starts on the scripts tab, so that each switch below enters a media tab and reads its list
    // afresh.
    open(0);
    for (const char* text : cases) {
        for (int tab : {1, 2}) {
            const std::string list = tab == 1 ? "images" : "sounds";
            SCOPED_TRACE(list + ": " + text);
            writeFile(docs / (obj + list + ".txt"), text);
            // Removes the copy of the case before; otherwise an old copy could stand in for one
            // that was not made.
            std::filesystem::remove(docs / (obj + list + "_damaged.txt"));
            notices.clear();
            switchTo(tab);
            const std::string notice = wordsWith(476, {{"<file>", obj + list + ".txt"}, {"<copy>", obj + list + "_damaged.txt"}}) +
                                       "; " + words(478);
            EXPECT_EQ(notices, std::vector<std::string>{notice});
            // The copy holds the damaged text byte for byte, so nothing of the user's list is
            // lost.
            EXPECT_EQ(raw(list + "_damaged.txt"), text);
            EXPECT_FALSE(tagged(tab == 1 ? "imageRow:1" : "soundRow:1"));
            tapTag("scripts.plus");
            h.step(3);
            EXPECT_EQ(dialogs.waiting(), 0u) << "no picker opens";
            // The notice comes once on entering the tab and once more for "+".
            EXPECT_EQ(notices, (std::vector<std::string>{notice, notice}));
            EXPECT_EQ(raw(list + ".txt"), text);
            // A refused import uses up no id either.
            EXPECT_EQ(file("project_1/counter.txt"), "[1,2,3,3]");
            // Leaves the tab, so that the next case enters it again.
            switchTo(0);
        }
    }
}

// The picked file is copied before the list names it: a failure (or a kill) at the list write
// leaves a file no list names, never a listed picture or sound without its file.
TEST_F(MediaTabs, AFailedListWriteAfterTheCopyLeavesNoListedFileMissing) {
    auto pic = docs / "outside" / "Пёс.png";
    std::filesystem::create_directories(pic.parent_path());
    ASSERT_TRUE(testsupport::writePng(pic, 10, 10, 9, 9, 9, 255));
    open(0);
    for (int tab : {1, 2}) {
        // The same PNG is imported on the sounds tab too: the import copies the picked file
        // without looking at what it holds.
        const std::string list = tab == 1 ? "images" : "sounds", media = tab == 1 ? "image_" : "sound_";
        const std::string ext = tab == 1 ? ".png" : ".mp3";
        SCOPED_TRACE(list);
        switchTo(tab);
        const std::string before = raw(list + ".txt");
        // Only writes to the list fail, so the copy of the media file goes through.
        lurvando::testing::setWriteFaultOn(list + ".txt");
        tapTag("scripts.plus");
        h.step(3);
        // The answer is kept and asserted only after the fault is lifted; a fatal failure in
        // between would leave the fault on.
        bool chosen = dialogs.choose(pic.string());
        h.step(3);
        lurvando::testing::setWriteFaultOn(std::nullopt);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(raw(list + ".txt"), before) << "the list as it was";
        // The rule itself: each id in the list has its file on disk.
        for (auto& e : json(obj + list + ".txt"))
            EXPECT_TRUE(exists(obj + media + std::to_string(e[1].get<int>()) + ext)) << e;
        // The highest id in use is 3, so the import took 4. Its file stays behind with no entry
        // naming it, which does no harm to the list.
        EXPECT_TRUE(exists(obj + media + "4" + ext)) << "the copy came first";
        EXPECT_EQ(ed().mediaTab->list.size(), 3u) << "the tab shows what is stored";
        EXPECT_FALSE(tagged((tab == 1 ? "imageRow:" : "soundRow:") + std::string("4")));
    }
}

// The opposite case to the one above: here the copy fails, so the list must not be touched at all.
TEST_F(MediaTabs, ACopyThatFailsIsToldAndListsNothing) {
    auto pic = docs / "outside" / "Пёс.png";
    std::filesystem::create_directories(pic.parent_path());
    ASSERT_TRUE(testsupport::writePng(pic, 10, 10, 9, 9, 9, 255));
    open(1);
    const std::string before = raw("images.txt");
    // 4 is the id the next picture gets.
    lurvando::testing::setWriteFaultOn("image_4.png");
    tapTag("scripts.plus");
    bool chosen = dialogs.choose(pic.string());
    h.step(3);
    lurvando::testing::setWriteFaultOn(std::nullopt);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(notices, std::vector<std::string>{words(509) + ": " + words(485)});
    EXPECT_EQ(raw("images.txt"), before);
    // No half-written file may stay under the new name.
    EXPECT_FALSE(exists(obj + "image_4.png"));
    EXPECT_FALSE(tagged("imageRow:4"));
}

// counter.txt may lag behind the ids a list holds (a project made elsewhere), and a deleted
// entry's file stays in the folder: the new id passes both, so no media file is replaced.
TEST_F(MediaTabs, AnImportNeverWritesOverAMediaFile) {
    // The picture counter says 1 and the sound counter 0, although both lists already go up to 3.
    writeFile(docs / "project_1/counter.txt", "[1,2,1,0]");
    // No entry names this file, so only a look into the folder shows that id 4 is used.
    writeFile(docs / (obj + "image_4.png"), "a deleted entry's picture");
    const std::string first = raw("image_1.png"), firstSound = raw("sound_1.mp3");
    auto pic = docs / "outside" / "Пёс.png";
    std::filesystem::create_directories(pic.parent_path());
    ASSERT_TRUE(testsupport::writePng(pic, 10, 10, 9, 9, 9, 255));
    open(1);
    tapTag("scripts.plus");
    ASSERT_TRUE(dialogs.choose(pic.string()));
    h.step(3);
    switchTo(2);
    tapTag("scripts.plus");
    h.step(3);
    ASSERT_TRUE(dialogs.choose(pic.string()));
    h.step(3);
    EXPECT_EQ(raw("image_1.png"), first);
    EXPECT_EQ(raw("image_4.png"), "a deleted entry's picture");
    EXPECT_EQ(raw("sound_1.mp3"), firstSound);
    // Counter 1, highest listed id 3, highest file 4: the new id is 5. The list already has a
    // "Пёс", hence the " (1)".
    EXPECT_EQ(json(obj + "images.txt").back(), Json::parse(R"x(["Пёс (1)",5])x"));
    // Among the sounds nothing goes beyond 3, so the id is 4, and the name is free there because
    // each list keeps its own names.
    EXPECT_EQ(json(obj + "sounds.txt").back(), Json::parse(R"(["Пёс",4])"));
    // The counters catch up with the ids really given out.
    EXPECT_EQ(json("project_1/counter.txt"), Json::parse("[1,2,5,4]"));
}

TEST_F(MediaTabs, PickedNamesAreBaseNamesWithoutTheirLastExtension) {
    // Both kinds of slash end a folder name. A dot at the very start does not begin an extension,
    // and neither does one in a folder's name such as "a.b".
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/photo.final.png", "photo.final"},
        {"C:\\music\\beep.mp3", "beep"},
        {"image", "image"},
        {".hidden", ".hidden"},
        {"/tmp/a.b/noext", "noext"},
    };
    for (auto [path, name] : cases) EXPECT_EQ(scripts::mediaName(path), name) << path;
}

// Picture 2 has a file that is no picture and picture 3 has none at all; neither may keep the row
// from being built, or the user could not rename or delete the entry.
TEST_F(MediaTabs, APictureThatWillNotDecodeGivesARowWithItsNameAndMenu) {
    writeFile(docs / (obj + "image_2.png"), "<html>not a picture</html>");
    std::filesystem::remove(docs / (obj + "image_3.png"));
    open(1);
    EXPECT_TRUE(tagged("imageRow:2") && tagged("imageMenu:2") && tagged("imageName:2"));
    EXPECT_TRUE(tagged("imageRow:3"));
}

// The end of a stopped sound is reported later than the stop. By then another sound may be
// playing, so a late report must be matched to its own playback before it changes an icon.
TEST_F(MediaTabs, OneSoundPlaysAtATimeAndIconsTellWhatPlays) {
    open(2);
    tapTag("soundPlay:1");
    EXPECT_TRUE(tagged("soundStop:1"));
    EXPECT_TRUE(audio.isPlaying(1));
    // A playing, a tap on B stops A and starts B.
    tapTag("soundPlay:2");
    EXPECT_TRUE(tagged("soundPlay:1"));
    EXPECT_TRUE(tagged("soundStop:2"));
    h.step(2);  // the stop of A reports its end now: it changes no icon
    EXPECT_TRUE(tagged("soundStop:2"));
    EXPECT_EQ(ed().preview->playback.channel, 1) << "the channel A left is free again";
    // A second tap stops it.
    tapTag("soundStop:2");
    EXPECT_TRUE(tagged("soundPlay:2"));
    EXPECT_FALSE(audio.isPlaying(1));
    // A preview that runs to its end shows play again by itself.
    tapTag("soundPlay:1");
    // Plays the part of the sound running out; the steps below let the report reach the editor.
    audio.finish(ed().preview->playback.channel);
    h.step(2);
    EXPECT_TRUE(tagged("soundPlay:1"));
    EXPECT_FALSE(ed().preview->active);
}

// A failed load must not leave the preview marked as active, as the stop icon would then stand for
// a sound that is not there.
TEST_F(MediaTabs, ASoundThatWillNotLoadShowsANoticeAndLeavesThePlayIcon) {
    open(2);
    tapTag("soundPlay:3");
    EXPECT_TRUE(tagged("soundPlay:3"));
    EXPECT_FALSE(tagged("soundStop:3"));
    EXPECT_FALSE(ed().preview->active);
    EXPECT_EQ(notices, (std::vector<std::string>{words(508)}));
    audio.clearCalls();
    EXPECT_TRUE(audio.calls().empty());
}

TEST_F(MediaTabs, ATabSwitchOrBackSilencesThePreview) {
    open(2);
    tapTag("soundPlay:1");
    ASSERT_TRUE(audio.isPlaying(1));
    switchTo(1);
    EXPECT_FALSE(audio.isPlaying(1));
    switchTo(2);
    EXPECT_TRUE(tagged("soundPlay:1"));
    // If the tab switch had left the old preview marked as playing, this tap would stop it instead
    // of starting the new one.
    tapTag("soundPlay:2");
    EXPECT_TRUE(audio.isPlaying(1)) << "the first tap after coming back plays";

    // With the row menu open Back does nothing; once it is closed Back leaves and silences.
    openMenu("soundMenu:1");
    h.pressKey("deleteBack");
    h.step(2);
    EXPECT_EQ(scripts::currentEditor(), &ed());
    // A tap beside the menu closes it, which makes Back work again.
    tapTag("menuCatcher");
    h.step(14);
    backButton();
    // From here on ed() may not be used, since it follows this pointer.
    EXPECT_EQ(scripts::currentEditor(), nullptr);
    EXPECT_FALSE(audio.isPlaying(1));
    EXPECT_EQ(screenTitle(), "Игра: Сцена");
}

// The preview does not depend on its row: with the row gone there is no stop icon left to tap, so
// playing another sound is what ends it.
TEST_F(MediaTabs, DeletingThePlayingRowLetsItPlayOnAndATapElsewhereStopsIt) {
    open(2);
    tapTag("soundPlay:1");
    openMenu("soundMenu:1");
    tapTag("menuItem:delete");
    h.step(14);
    EXPECT_TRUE(audio.isPlaying(1));
    tapTag("soundPlay:2");
    EXPECT_TRUE(tagged("soundStop:2"));
    EXPECT_EQ(names("sounds.txt"), (std::vector<std::string>{"Гав", "Битый"}));
}

TEST_F(MediaTabs, TheViewerTogglesItsBackdropAndBackRestoresTheEditor) {
    open(1);
    // Two rounds, one for each way out: the bar's back button, then the device key. The second
    // round also shows that the white backdrop is not remembered.
    for (int round = 0; round < 2; ++round) {
        tapTag("imageRow:1");
        ASSERT_TRUE(tagged("viewer.picture"));
        EXPECT_EQ(h.engine().backgroundColor(), (engine::Color{0, 0, 0, 1})) << "every entry starts black";
        // An odd number of taps, black to white, to black, to white, so it ends on the other
        // colour.
        for (int i = 0; i < 3; ++i) {
            h.tap(300, 900);
            h.step(1);
        }
        EXPECT_EQ(h.engine().backgroundColor(), (engine::Color{1, 1, 1, 1}));
        // A tap on the title bar outside its back button switches nothing.
        h.tap(360, h.bounds(h.findAllByTag("topBar.back").back()).centerY());
        h.step(1);
        EXPECT_EQ(h.engine().backgroundColor(), (engine::Color{1, 1, 1, 1}));
        if (round == 0) {
            backButton();
        } else {
            h.pressKey("deleteBack");
            h.step(2);
        }
        EXPECT_FALSE(tagged("viewer.picture"));
        // The background colour belongs to the engine and not to the viewer, so the viewer has to
        // put the editor's colour back on leaving.
        EXPECT_EQ(h.engine().backgroundColor(), engine::Color::rgb255(4, 34, 44));
        EXPECT_NEAR(h.alpha(ed().outer.handle()), 1, 1e-6);
        EXPECT_EQ(g.SCENE, "scripts");
    }
    // The device key acts on the editor again: it leaves.
    h.pressKey("deleteBack");
    h.step(2);
    EXPECT_EQ(scripts::currentEditor(), nullptr);
}

TEST_F(MediaTabs, APictureLargerThanTheScreenIsScaledToFitInside) {
    // Replaced before the tab is opened, so the viewer gets the large picture.
    ASSERT_TRUE(testsupport::writePng(docs / (obj + "image_1.png"), 4000, 1000, 200, 10, 10, 255));
    open(1);
    tapTag("imageRow:1");
    auto b = h.bounds(tagged("viewer.picture"));
    // 720 / 4000 = 0.18 for the width, and 1000 * 0.18 = 180 for the height.
    EXPECT_NEAR(b.w, 720, 1e-6);
    EXPECT_NEAR(b.h, 180, 1e-6);
    EXPECT_NEAR(b.centerX(), g.CENTER_X, 1e-6);
    EXPECT_NEAR(b.centerY(), g.CENTER_Y, 1e-6);
    // Picture size, screen size, scale. The smaller of the two ratios counts: 4000 by 4000 gives
    // 0.18 across and 0.36 down, so 0.18. A picture that already fits keeps scale 1 and is not
    // enlarged.
    const double table[][5] = {
        {100, 50, 720, 1440, 1}, {720, 1440, 720, 1440, 1}, {1440, 100, 720, 1440, 0.5}, {100, 2880, 720, 1440, 0.5},
        {4000, 4000, 720, 1440, 0.18},
    };
    for (auto& r : table) EXPECT_NEAR(scripts::viewerScale(r[0], r[1], r[2], r[3]), r[4], 1e-9);
}

}  // namespace
}  // namespace lurvando::testing
