/*
 * Exports and imports projects as real zip archives on disk, with a fake file dialog standing in
 * for the user's pick. The fixture redirects the temporary folder to scratch space and collects
 * notices. Import tests build an archive in a separate folder, pick it, then compare the documents
 * folder, the project counter and the notices with what was expected. Archives are made by
 * changing one valid project, so a refusal can be traced to the change. The export test feeds its
 * own output back through the import.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include "lurvando/frame/ScratchDocuments.h"
#include "engine/core/Paths.h"
#include "engine/services/archive/ZipArchiver.h"
#include "engine/services/dialogs/FakeFileDialogs.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/projectTransfer.h"
#include "lurvando/frame/storage/projectTree.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/words.h"

namespace fs = std::filesystem;

namespace lurvando {
namespace {

using engine::services::FakeFileDialogs;
using engine::services::ZipArchiver;
using lurvando::testing::readFile;
using lurvando::testing::writeFile;

// Unwraps the result of Id::make without checking it, so pass only numbers that make accepts.
Id id(int v) { return *Id::make(v); }

struct ZipEntry {
    std::string name;
    std::string data;
    // Set only when an entry must carry a Unix file type, such as 0120777 for a symbolic link;
    // when empty, the attributes are left as the library sets them.
    std::optional<unsigned> unixMode;
};

// Returns void because the ASSERT macros need it; a failed one leaves only this helper, and the
// calling test runs on.
void makeZip(const fs::path& file, const std::vector<ZipEntry>& entries) {
    int code = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const auto& e : entries) {
        // The buffer is borrowed, not copied (the final 0 tells libzip not to free it), and it is
        // read only at zip_close. The loop therefore takes entries by reference: a copy made per
        // turn would be gone by then.
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        zip_int64_t index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
        // Without an overwrite flag, libzip answers a name that is already in the archive with -1,
        // so names in the list must be unique.
        ASSERT_GE(index, 0) << e.name;
        // Zip keeps the Unix mode in the upper 16 bits of the external attributes: 0120777 is
        // 0xA1FF and is stored as 0xA1FF0000.
        if (e.unixMode) zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, *e.unixMode << 16);
    }
    // The file is written here, not earlier. With no entries, zip_close still succeeds but creates
    // nothing, which the NoFile case relies on.
    ASSERT_EQ(zip_close(za), 0);
}

// Gives the names in archive order, so sort them before comparing. An archive that can't be opened
// gives an empty list, not a failure.
std::vector<std::string> zipNames(const fs::path& file) {
    int code = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &code);
    std::vector<std::string> names;
    if (!za) return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) names.push_back(zip_get_name(za, i, 0));
    zip_discard(za);
    return names;
}

// The files of a minimal valid project, as an exported archive holds them.
std::vector<ZipEntry> goodProject() {
    // The entries agree with each other: scene 1 in scenes.txt has the folder scene_1, object 1
    // has object_1, and image 1 has image_1.png. Changing one side alone makes the project
    // invalid, and several import cases do just that.
    return {
        {"counter.txt", "[1,1,1,0]", {}},
        {"scenes.txt", R"([["Сцена",1]])", {}},
        {"options.txt", R"({"name":"Игра","orientation":"vertical"})", {}},
        {"variables.txt", "[]", {}},
        {"arrays.txt", "[]", {}},
        {"icon.png", "PNG", {}},
        {"scene_1/objects.txt", R"([["Фон",1]])", {}},
        {"scene_1/functions.txt", "[]", {}},
        {"scene_1/object_1/images.txt", R"([["Фон",1]])", {}},
        {"scene_1/object_1/image_1.png", "PNGDATA", {}},
        {"scene_1/object_1/sounds.txt", "[]", {}},
        {"scene_1/object_1/scripts.txt", R"([["start",[],"on"],["setPosition",[[["number",1]],[["number",2]]],"on"]])", {}},
        {"scene_1/object_1/variables.txt", "[]", {}},
        {"scene_1/object_1/arrays.txt", "[]", {}},
    };
}

// Works on its own copy of the list. A known name is replaced in place, which also resets its mode
// to the argument; a new one is appended. Replacing counter.txt keeps the 14 entries of
// goodProject(), while adding "../escaped.txt" makes 15.
std::vector<ZipEntry> with(std::vector<ZipEntry> entries, const std::string& name, const std::string& data,
                           std::optional<unsigned> mode = {}) {
    for (auto& e : entries)
        if (e.name == name) {
            e.data = data;
            e.unixMode = mode;
            return entries;
        }
    entries.push_back({name, data, mode});
    return entries;
}

class Transfer : public lurvando::testing::ScratchDocuments {
protected:
    void SetUp() override {
        ScratchDocuments::SetUp();
        // Must be read before setTemporaryDir below, or TearDown would restore the scratch folder
        // it is about to delete.
        oldTemp = engine::Paths::temporaryDir();
        temp = lurvando::testing::makeScratchFolder("tmp");
        outside = lurvando::testing::makeScratchFolder("out");
        engine::Paths::setTemporaryDir(temp);
        resetGlobals();
        loadStorage();
        // The sink captures this fixture, so it must not outlive the test; TearDown removes it
        // first.
        funsL::setNotifySink([this](const std::string& t) { notices.push_back(t); });
    }
    void TearDown() override {
        funsL::setNotifySink(nullptr);
        engine::Paths::setTemporaryDir(oldTemp);
        fs::remove_all(temp);
        fs::remove_all(outside);
        ScratchDocuments::TearDown();
    }
    // The names in the documents folder, sorted.
    std::vector<std::string> docsEntries() {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(docs)) out.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so lists could not be compared without this.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Picks the archive in the import dialog; gives the folders the listener got.
    std::vector<std::string> importPicked(const fs::path& archive, ImportOptions options = {}) {
        FakeFileDialogs dialogs;
        std::vector<std::string> got;
        // This only opens the dialog request. The listener runs during choose() below, while the
        // local list it writes to is still alive; a refused archive leaves that list empty.
        funsL::importProject(dialogs, archiver, [&](const std::string& f) { got.push_back(f); }, options);
        // EXPECT is used because ASSERT can't appear in a function that returns a value.
        EXPECT_EQ(dialogs.requests().size(), 1u);
        EXPECT_TRUE(dialogs.requests()[0].filters.empty());
        dialogs.choose(archive.string());
        return got;
    }

    ZipArchiver archiver;
    fs::path temp, oldTemp, outside;
    // Texts in the order they were shown; tests compare the whole list, so an extra notice fails
    // them too.
    std::vector<std::string> notices;
};

TEST_F(Transfer, ExportPacksTheProjectAtTheRootAndOffersItsName) {
    ASSERT_TRUE(funsL::createProject(id(1)).ok());
    ASSERT_TRUE(funsL::writeOptions(id(1), ProjectOptions{Orientation::Vertical, false, 720, 1420, {}, {}, {}}).ok());
    writeFile(docs / "project_1/.counter.txt.tmp-abc123", "left by a crash");  // no part of the tree

    FakeFileDialogs dialogs;
    int listened = 0;
    // Returns with the save dialog still open: the new name is already in the project's options,
    // but the listener waits for the user's choice.
    ASSERT_TRUE(funsL::exportProject(id(1), "Мой/проект\n", archiver, dialogs, [&] { ++listened; }).ok());
    EXPECT_EQ(funsL::readOptions(id(1))->name, "Мой/проект\n");
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].kind, engine::services::DialogKind::Save);
    // The slash and the line break each become one underscore in the offered name, while the
    // stored name keeps them.
    EXPECT_EQ(dialogs.requests()[0].suggestedName, "Мой_проект_.lvd");

    ASSERT_TRUE(dialogs.choose((outside / "saved.lvd").string()));
    EXPECT_EQ(listened, 1);
    std::vector<std::string> names = zipNames(outside / "saved.lvd");
    std::sort(names.begin(), names.end());
    // The names carry no project_1/ prefix, and the leftover temporary file is absent.
    EXPECT_EQ(names, (std::vector<std::string>{"arrays.txt", "counter.txt", "icon.png", "options.txt",
                                               "scene_1/functions.txt", "scene_1/object_1/arrays.txt",
                                               "scene_1/object_1/images.txt", "scene_1/object_1/scripts.txt",
                                               "scene_1/object_1/sounds.txt", "scene_1/object_1/variables.txt",
                                               "scene_1/objects.txt", "scenes.txt", "variables.txt"}));
    EXPECT_TRUE(fs::is_empty(temp));  // the temporary archive is gone

    // A cancelled save writes nothing and calls nobody.
    ASSERT_TRUE(funsL::exportProject(id(1), "", archiver, dialogs, [&] { ++listened; }).ok());
    // An empty project name falls back to "project".
    EXPECT_EQ(dialogs.requests()[1].suggestedName, "project.lvd");
    ASSERT_TRUE(dialogs.cancel());
    EXPECT_EQ(listened, 1);
    EXPECT_TRUE(fs::is_empty(temp));

    // An export imports again as an equal project under the next number.
    fs::remove(docs / "project_1/.counter.txt.tmp-abc123");
    auto got = importPicked(outside / "saved.lvd");
    ASSERT_EQ(got, (std::vector<std::string>{"project_2"}));
    for (const auto& n : names) {
        // The options are not compared byte for byte; their name is checked after the loop.
        if (n == "options.txt") continue;
        EXPECT_EQ(readFile(docs / "project_2" / n), readFile(docs / "project_1" / n)) << n;
    }
    EXPECT_EQ(funsL::readOptions(id(2))->name, "Мой/проект\n");  // as it was exported
}

TEST_F(Transfer, ALongNameIsCutToAFileNameThatCanBeSaved) {
    ASSERT_TRUE(funsL::createProject(id(1)).ok());
    ASSERT_TRUE(funsL::writeOptions(id(1), ProjectOptions{Orientation::Vertical, false, 720, 1420, {}, {}, {}}).ok());
    FakeFileDialogs dialogs;
    int listened = 0;
    // A long name is cut on a character boundary so the offered file name can be saved.
    std::string longName;
    // Each letter takes two bytes in UTF-8, so a cut at an odd byte would split one.
    for (int i = 0; i < 140; ++i) longName += "ё";  // 280 bytes
    longName += "x";
    const std::string offered = exportFileName(longName);
    EXPECT_LE(offered.size(), 255u);
    EXPECT_EQ(offered.substr(offered.size() - 4), ".lvd");
    // The extension leaves 255 - 4 = 251 bytes for the name. Byte 251 falls inside the 126th
    // letter, so the cut moves back to 250, and 250 + 4 = 254.
    EXPECT_EQ(offered.size(), 254u);  // 125 whole letters and the extension
    EXPECT_EQ(offered, longName.substr(0, 250) + ".lvd");
    ASSERT_TRUE(funsL::exportProject(id(1), longName, archiver, dialogs, [&] { ++listened; }).ok());
    EXPECT_EQ(dialogs.requests().back().suggestedName, offered);
    ASSERT_TRUE(dialogs.cancel());
    // One-byte letters can use all 251 bytes, giving exactly 255; the 252nd letter in the next
    // check is dropped.
    EXPECT_EQ(exportFileName(std::string(251, 'a')), std::string(251, 'a') + ".lvd");  // just fits
    EXPECT_EQ(exportFileName(std::string(252, 'a')), std::string(251, 'a') + ".lvd");

}

TEST_F(Transfer, GoodArchiveBecomesTheNextFreeProjectFolder) {
    ASSERT_TRUE(funsL::writeSetting(kKeyCounterProjects, 2).ok());
    fs::create_directories(docs / "project_3");  // taken on disk, not in the list
    makeZip(outside / "good.zip", goodProject());
    auto got = importPicked(outside / "good.zip");
    ASSERT_EQ(got, (std::vector<std::string>{"project_4"}));
    // The search starts after the counter's 2, passes over the existing project_3 and settles on
    // 4; the counter then moves to the number used, not just one up.
    EXPECT_EQ(funsL::readSetting(kKeyCounterProjects).valueOr(0), 4);
    EXPECT_EQ(funsL::readOptions(id(4))->name, "Игра");
    EXPECT_EQ(readFile(docs / "project_4/scene_1/object_1/image_1.png"), "PNGDATA");
    EXPECT_TRUE(fs::exists(docs / "importfile.zip"));
    EXPECT_TRUE(notices.empty());
}

TEST_F(Transfer, CancelledImportPickChangesNothing) {
    auto before = docsEntries();
    FakeFileDialogs dialogs;
    bool called = false;
    funsL::importProject(dialogs, archiver, [&](const std::string&) { called = true; });
    ASSERT_TRUE(dialogs.cancel());
    EXPECT_FALSE(called);
    // This also shows that no importfile.zip was made, since a pick that goes through leaves one
    // here.
    EXPECT_EQ(docsEntries(), before);
    EXPECT_TRUE(notices.empty());
}

struct Hostile {
    // Becomes part of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* label;
    std::vector<ZipEntry> entries;
    std::string reason;  // what the notice adds after words[267]
};

class HostileImport : public Transfer, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostileImport, IsRefusedLeavesNothingAndNotifies) {
    auto before = docsEntries();
    makeZip(outside / "bad.zip", GetParam().entries);
    ImportOptions small;
    // Low enough for the 8192-byte image of OversizedEntry to exceed it, while the other entries
    // stay far below.
    small.limits.maxEntryBytes = 4096;
    auto got = importPicked(outside / "bad.zip", small);
    EXPECT_TRUE(got.empty());
    // No entries make no file at all: the pick itself fails.
    std::string reason = GetParam().entries.empty() ? wordsWith(481, {{"<file>", (outside / "bad.zip").string()}})
                                                    : GetParam().reason;
    // Comparing the whole list demands exactly one notice, with the reason that belongs to this
    // case.
    EXPECT_EQ(notices, (std::vector<std::string>{"В этом файле нет проекта: " + reason}));
    auto after = docsEntries();
    // The copied archive may stay behind after a refusal; in the NoFile case there is none, and
    // the erase does nothing.
    after.erase(std::remove(after.begin(), after.end(), "importfile.zip"), after.end());
    EXPECT_EQ(after, before);
    // The fallback of -1 keeps an unreadable counter from passing as 0.
    EXPECT_EQ(funsL::readSetting(kKeyCounterProjects).valueOr(-1), 0);
    // An entry that climbed out of its folder into this one would show up here. In the NoFile case
    // the folder is empty and the loop has nothing to check.
    for (auto& e : fs::directory_iterator(outside)) EXPECT_EQ(e.path().filename(), "bad.zip");
}

// The expected reasons are built when the tests are registered, before any SetUp has run, so the
// word lookups must work without the fixture.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileImport,
    ::testing::Values(
        Hostile{"DotDotEntry", with(goodProject(), "../escaped.txt", "x"), wordsWith(483, {{"<file>", "../escaped.txt"}})},
        Hostile{"AbsoluteName", with(goodProject(), "/tmp/absolute.txt", "x"),
                wordsWith(483, {{"<file>", "/tmp/absolute.txt"}})},
        Hostile{"SymbolicLink", with(goodProject(), "scene_1/object_1/image_2.png", "/etc/passwd", 0120777),
                wordsWith(512, {{"<file>", "scene_1/object_1/image_2.png"}})},
        Hostile{"OversizedEntry", with(goodProject(), "scene_1/object_1/image_1.png", std::string(8192, 'p')), words(484)},
        Hostile{"TextSceneId", with(goodProject(), "scenes.txt", R"([["Сцена","1/../.."]])"),
                wordsWith(480, {{"<file>", "scenes.txt"}})},
        Hostile{"CodeInANumberToken",
                with(goodProject(), "scene_1/object_1/scripts.txt",
                     R"j([["start",[],"on"],["setPosition",[[["number","os.exit()"]],[["number",2]]],"on"]])j"),
                wordsWith(480, {{"<file>", "scene_1/object_1/scripts.txt"}})},
        Hostile{"UnknownToken",
                with(goodProject(), "scene_1/object_1/scripts.txt",
                     R"([["setPositionX",[[["function","os.execute"]]],"on"]])"),
                wordsWith(480, {{"<file>", "scene_1/object_1/scripts.txt"}})},
        Hostile{"MalformedUnknownBlock", with(goodProject(), "scene_1/object_1/scripts.txt", R"([["runShell",{}]])"),
                wordsWith(480, {{"<file>", "scene_1/object_1/scripts.txt"}})},
        Hostile{"UnknownFile", with(goodProject(), "scene_1/run.sh", "#!/bin/sh"), wordsWith(483, {{"<file>", "scene_1/run.sh"}})},
        Hostile{"UnlistedScene", with(goodProject(), "scene_2/objects.txt", R"([["Фон",2]])"), words(486)},
        Hostile{"ListedImageMissing", with(goodProject(), "scene_1/object_1/images.txt", R"([["Фон",1],["b",2]])"),
                wordsWith(487, {{"<file>", "scene_1/object_1/image_2.png"}})},
        Hostile{"CounterBelowIds", with(goodProject(), "counter.txt", "[1,0,0,0]"), words(486)},
        Hostile{"NoOptions", [] {
                    // The lambda is called on the spot to build the list. The entry must exist,
                    // because erasing end() is undefined.
                    auto e = goodProject();
                    e.erase(std::find_if(e.begin(), e.end(), [](auto& x) { return x.name == "options.txt"; }));
                    return e;
                }(), wordsWith(487, {{"<file>", "options.txt"}})},
        // The stray file is not what is wrong: the project's options are.
        Hostile{"NoOptionsButAReadme", [] {
                    auto e = with(goodProject(), "readme.txt", "hello");
                    e.erase(std::find_if(e.begin(), e.end(), [](auto& x) { return x.name == "options.txt"; }));
                    return e;
                }(), wordsWith(487, {{"<file>", "options.txt"}})},
        Hostile{"NoFile", {}, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// A project saved by a newer version, with a block this one does not know, is imported.
TEST_F(Transfer, AnUnknownBlockNameInAWellFormedRecordIsImported) {
    // Only the name is new: the parameters are a proper list with valid tokens.
    // MalformedUnknownBlock differs in having an object where that list belongs, and is refused.
    makeZip(outside / "newer.zip",
            with(goodProject(), "scene_1/object_1/scripts.txt", R"([["start",[],"on"],["flyToTheMoon",[[["number",1]]],"on"]])"));
    auto got = importPicked(outside / "newer.zip");
    EXPECT_EQ(got, (std::vector<std::string>{"project_1"}));
    EXPECT_TRUE(notices.empty());
}

TEST_F(Transfer, BrokenFileIsRefusedLikeAHostileArchive) {
    // The text opens with the signature of a zip entry but has no central directory, so it can't
    // be opened as an archive.
    writeFile(outside / "junk.zip", "PK\x03\x04 this is not really a zip");
    EXPECT_TRUE(importPicked(outside / "junk.zip").empty());
    EXPECT_EQ(notices, (std::vector<std::string>{words(267) + ": " + words(482)}));
    auto entries = docsEntries();
    // The copied file remains, but no project folder was started.
    EXPECT_EQ(entries, (std::vector<std::string>{"importfile.zip", "settingsSave.txt"}));
}

}  // namespace
}  // namespace lurvando
