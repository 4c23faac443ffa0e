/*
 * Follows a picked file from the dialog to its place in an object. The import functions open a
 * fake dialog and, once it is answered, copy the chosen file to a fixed transfer file in the
 * documents folder and report a PickedFile. The add functions then take that transfer file to a
 * media path of an object; for images it is moved, for sounds copied. The last test covers the
 * plain text helpers for filters and names.
 */
#include <gtest/gtest.h>

#include "lurvando/frame/ScratchDocuments.h"
#include "engine/services/dialogs/FakeFileDialogs.h"
#include "lurvando/frame/storage/mediaImport.h"

namespace fs = std::filesystem;

namespace lurvando {
namespace {

using engine::services::FakeFileDialogs;
using lurvando::testing::readFile;
using lurvando::testing::writeFile;

// `picked` stands for the user's own folder, apart from the documents, so a copy cannot be
// mistaken for the original.
class MediaImport : public lurvando::testing::ScratchDocuments {
protected:
    void SetUp() override {
        ScratchDocuments::SetUp();
        loadStorage();
        picked = lurvando::testing::makeScratchFolder("picked");
    }
    void TearDown() override {
        fs::remove_all(picked);
        ScratchDocuments::TearDown();
    }
    fs::path picked;
};

TEST_F(MediaImport, ImagePickCopiesTheChosenBytesAndAddMovesThemIntoTheObject) {
    FakeFileDialogs dialogs;
    std::vector<PickedFile> results;
    // The bytes stay the same all the way although the transfer file and the target end in .png:
    // nothing is converted, and the extension says nothing about the format.
    writeFile(picked / "cat.gif", "GIF89a\x01\x02");
    funsL::importImage(dialogs, [&](const PickedFile& p) { results.push_back(p); });
    ASSERT_EQ(dialogs.requests().size(), 1u);  // at once
    EXPECT_EQ(dialogs.requests()[0].filters, (std::vector<std::string>{"*.png", "*.jpg", "*.jpeg", "*.gif"}));
    EXPECT_TRUE(dialogs.requests()[0].title.empty());
    EXPECT_TRUE(results.empty());  // the answer comes later

    ASSERT_TRUE(dialogs.choose((picked / "cat.gif").string()));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].done(), "ok");
    EXPECT_TRUE(results[0].isError);
    EXPECT_EQ(results[0].origFileName, (picked / "cat.gif").string());
    EXPECT_EQ(readFile(docs / "importfile.png"), "GIF89a\x01\x02");

    fs::create_directories(docs / "project_1/scene_1/object_2");
    // The object's folder has to exist by now. The move uses up the transfer file, so the second
    // add below finds none and reports missing.
    ASSERT_TRUE(funsL::addImageToObject("project_1/scene_1/object_2/image_5.png").ok());
    EXPECT_EQ(readFile(docs / "project_1/scene_1/object_2/image_5.png"), "GIF89a\x01\x02");
    EXPECT_FALSE(fs::exists(docs / "importfile.png"));
    EXPECT_TRUE(funsL::addImageToObject(ObjectRef{*Id::make(1), *Id::make(1), *Id::make(2)}, *Id::make(6)).missing());
}

TEST_F(MediaImport, CancelledOrFailedPickReportsErrorAndKeepsTheLastTransferFile) {
    // An older transfer file is put in place first, to show that no failed pick overwrites or
    // removes it.
    writeFile(docs / "importfile.png", "old");
    FakeFileDialogs dialogs;
    std::vector<PickedFile> results;
    auto record = [&](const PickedFile& p) { results.push_back(p); };
    funsL::importImage(dialogs, record);
    ASSERT_TRUE(dialogs.cancel());
    funsL::importImage(dialogs, record);
    ASSERT_TRUE(dialogs.fail("no display"));
    funsL::importImage(dialogs, record);
    // The file was never created, so the dialog succeeds and the copy is what fails. It is still
    // reported as "error".
    ASSERT_TRUE(dialogs.choose((picked / "gone.png").string()));  // vanished before the copy
    ASSERT_EQ(results.size(), 3u);
    for (const auto& r : results) EXPECT_EQ(r.done(), "error");
    // Without a chosen file there is no name to report, so the field stays empty after a cancel
    // and after a dialog failure.
    EXPECT_FALSE(results[0].origFileName);
    EXPECT_FALSE(results[1].origFileName);
    EXPECT_EQ(readFile(docs / "importfile.png"), "old");
}

TEST_F(MediaImport, SoundPickerOpensTwentyMillisecondsLaterAndItsTransferFileStays) {
    FakeFileDialogs dialogs;
    std::vector<std::pair<int, std::function<void()>>> timers;
    // Collects the delayed calls instead of waiting, so the test decides when the 20 milliseconds
    // are over.
    Deferrer defer = [&](int ms, std::function<void()> fn) { timers.emplace_back(ms, std::move(fn)); };
    std::optional<PickedFile> result;
    funsL::importSound(dialogs, defer, [&](const PickedFile& p) { result = p; });
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].first, 20);
    EXPECT_TRUE(dialogs.requests().empty());
    // Runs the delayed call by hand; only now may the dialog request appear.
    timers[0].second();
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].filters, (std::vector<std::string>{"*.wav", "*.mp3", "*.ogg"}));

    writeFile(picked / "beep.ogg", "OggS");
    ASSERT_TRUE(dialogs.choose((picked / "beep.ogg").string()));
    ASSERT_TRUE(result && result->ok);
    fs::create_directories(docs / "project_1/scene_1/object_2");
    ASSERT_TRUE(funsL::addSoundToObject("project_1/scene_1/object_2/sound_3.mp3").ok());
    EXPECT_EQ(readFile(docs / "project_1/scene_1/object_2/sound_3.mp3"), "OggS");
    // The sound's transfer file is still there after the add, so the same pick could be added
    // again, unlike an image.
    EXPECT_EQ(readFile(docs / "fileimport.mp3"), "OggS");
}

TEST_F(MediaImport, AddRefusesEveryPathThatIsNotAMediaFileOfAnObject) {
    writeFile(docs / "importfile.png", "x");
    // Among these are paths that climb out or are absolute, one without scene and object, a
    // sound's name given for an image, an id with a leading zero and a path that goes on past the
    // file.
    for (const char* bad : {"../image_1.png", "project_1/scene_1/object_2/../../../x.png", "project_1/image_1.png",
                            "project_1/scene_1/object_2/sound_1.mp3", "project_1/scene_1/object_2/image_01.png",
                            "/tmp/image_1.png", "project_1/scene_1/object_2/image_1.png/x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(funsL::addImageToObject(bad).error().kind, ErrorKind::Refused);
    }
    EXPECT_EQ(funsL::addSoundToObject("project_1/scene_1/object_2/image_1.png").error().kind, ErrorKind::Refused);
    // A refused add must not use up the transfer file, so a later add with a proper path still has
    // its source.
    EXPECT_TRUE(fs::exists(docs / "importfile.png"));
}

TEST(PickedNames, FilterTableAndNameParts) {
    EXPECT_EQ(filtersForType("zdeck/*"), (std::vector<std::string>{"*.zdeck", "*.zip"}));
    EXPECT_EQ(filtersForType("text/x-lua"), (std::vector<std::string>{"*.lua", "*.txt"}));
    EXPECT_EQ(filtersForType("video/*"), (std::vector<std::string>{"*.mov", "*.mp4", "*.m4v", "*.3gp"}));
    // For any type the list is empty, meaning no filter, rather than a "*" pattern.
    EXPECT_TRUE(filtersForType("*/*").empty());

    // Both kinds of slash separate. A separator at the end is skipped, so "C:\pics\" gives "pics";
    // a text made only of separators comes back whole, and an empty one stays empty.
    struct Case {
        const char* path;
        const char* part;
    } parts[] = {{"C:\\pics\\cat", "cat"}, {"/home/u/a.b.png", "a.b.png"}, {"mixed/dir\\x", "x"},
                 {"plain", "plain"},       {"C:\\pics\\", "pics"},          {"\\\\", "\\\\"},
                 {"", ""}};
    for (const auto& c : parts) EXPECT_EQ(fileNamePart(c.path), c.part) << c.path;
    // Only the extension is dropped; the folders stay in the name, in contrast to fileNamePart.
    EXPECT_EQ(defaultDisplayName("C:\\pics\\cat.jpg"), "C:\\pics\\cat");
    EXPECT_EQ(defaultDisplayName("noext"), "noext");
}

}  // namespace
}  // namespace lurvando
