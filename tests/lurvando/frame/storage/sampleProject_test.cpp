/*
 * Runs the storage calls on a scratch documents folder and checks when the sample project is made,
 * what it holds and which folder it takes. The tests call loadStorage() and then getProjects(),
 * and it is the listing that makes the sample when the project list is empty. Results are then
 * read back in two ways: as typed records through funsL, and as raw files under docs. The list in
 * the settings decides whether a sample is needed, while the folders on disk decide its number, so
 * most tests set up these two separately.
 */
#include <gtest/gtest.h>

#include "lurvando/frame/ScratchDocuments.h"
#include "engine/core/Paths.h"
#include "lurvando/frame/storage/fileOps.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/sampleProject.h"

namespace fs = std::filesystem;

namespace lurvando {
namespace {

using lurvando::testing::readFile;
using lurvando::testing::writeFile;

class SampleProjectTest : public lurvando::testing::ScratchDocuments {
protected:
    // Empties the list as the project list does when the last project is deleted.
    void deleteOnlyProject(bool removeItsFolder) {
        // A failed ASSERT in a helper returns only from the helper, so the calling test would
        // carry on after it.
        if (removeItsFolder) {
            ASSERT_TRUE(removeFolder(docs / "project_1", docs).ok());
        }
        // ProjectIndex holds the list and both orders but not the project counter, which is a
        // separate setting.
        ASSERT_TRUE(funsL::writeProjectIndex(ProjectIndex{}).ok());
    }
    // The file is read again on each call, so the result shows what has reached the disk and not
    // what storage holds in memory. A file that does not parse is not handled here.
    Json settingsJson() { return *parseJsonText(readFile(docs / "settingsSave.txt")); }
};

TEST_F(SampleProjectTest, MadeOnTheFirstListing) {
    loadStorage();
    auto listing = funsL::getProjects(true);
    ASSERT_TRUE(listing.ok()) << listing.error().message;
    EXPECT_EQ(listing->ids, ProjectOrder{1});
    ASSERT_EQ(listing->projects.size(), 1u);
    EXPECT_EQ(listing->projects[0].name, "Мой проект");
    EXPECT_EQ(listing->projects[0].folder(), "project_1");
    // Once the listing has made the sample, the flag reads false.
    EXPECT_FALSE(funsL::settingsCreatedThisStart());

    Json s = settingsJson();
    EXPECT_EQ(s[std::string(kKeySorting)], "true");
    EXPECT_EQ(s[std::string(kKeyCounterProjects)], 1);
    // The list and the orders are compared as strings because the settings store them as JSON
    // texts. The order "[1]" means the first entry of the list.
    EXPECT_EQ(s[std::string(kKeyProjectList)], R"([["Мой проект","project_1"]])");
    EXPECT_EQ(s[std::string(kKeyOrderByOpening)], "[1]");
    EXPECT_EQ(s[std::string(kKeyOrderByCreation)], "[1]");

    // A second listing keeps the project as it is.
    writeFile(docs / "project_1/scene_1/object_1/images.txt", R"([["Другой фон",1]])");
    // The edited images.txt acts as a marker: if this listing made the sample again, the file
    // would be overwritten and the check below would fail.
    ASSERT_TRUE(funsL::getProjects(true).ok());
    EXPECT_EQ(readFile(docs / "project_1/scene_1/object_1/images.txt"), R"([["Другой фон",1]])");
}

TEST_F(SampleProjectTest, RecordsAndPictures) {
    loadStorage();
    ASSERT_TRUE(funsL::getProjects(true).ok());
    Id p = *Id::make(1);
    SceneRef scene{p, *Id::make(1)};
    auto object = [&](int o) { return ObjectRef{p, scene.scene, *Id::make(o)}; };

    // The first three counters match the contents checked below: one scene, objects up to 4 and
    // images up to 5. If they lagged behind, the next id taken would repeat one already in use.
    EXPECT_EQ(*funsL::readCounters(p), (ProjectCounters{1, 4, 5, 0}));
    EXPECT_EQ(*funsL::readScenes(p), (std::vector<NamedId>{{"Сцена", scene.scene}}));
    auto options = funsL::readOptions(p);
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->orientation, Orientation::Vertical);
    EXPECT_EQ(options->aspectRatio, false);
    EXPECT_EQ(options->displayWidth, 720);
    EXPECT_EQ(options->displayHeight, 1420);
    // The project's name is kept in the settings list, so the options leave their own name unset.
    EXPECT_FALSE(options->description || options->note || options->name);

    auto objects = funsL::readObjects(scene);
    ASSERT_TRUE(objects.ok());
    EXPECT_EQ(objectsOnly(*objects), (std::vector<NamedId>{{"Фон", *Id::make(1)}, {"Облака1", *Id::make(2)},
                                                            {"Облака2", *Id::make(3)}, {"Животное", *Id::make(4)}}));
    EXPECT_TRUE(funsL::readFunctions(scene)->empty());
    // The first argument picks the level: a project reads the variables shared by the project, an
    // object reads its own, as in the loop below.
    EXPECT_TRUE(funsL::readVariables(p, DataFile::Variables)->empty());
    EXPECT_TRUE(funsL::readVariables(p, DataFile::Arrays)->empty());
    // Image ids run through the whole project and do not restart for each object: objects 1 to 3
    // use images 1 to 3, so the fourth object starts at 4.
    EXPECT_EQ(*funsL::readImages(object(4)),
              (std::vector<NamedId>{{"Крылья вверх", *Id::make(4)}, {"Крылья вниз", *Id::make(5)}}));
    EXPECT_EQ(*funsL::readImages(object(2)), (std::vector<NamedId>{{"Облака", *Id::make(2)}}));
    for (int o = 1; o <= 4; ++o) {
        SCOPED_TRACE(o);
        EXPECT_TRUE(funsL::readSounds(object(o))->empty());
        EXPECT_TRUE(funsL::readVariables(object(o), DataFile::Variables)->empty());
        EXPECT_TRUE(funsL::readVariables(object(o), DataFile::Arrays)->empty());
        auto scripts = funsL::readScripts(object(o));
        ASSERT_TRUE(scripts.ok()) << scripts.error().message;
        for (const auto& r : *scripts) EXPECT_TRUE(r.on);
    }
    // The background is the one object whose script list is checked to be empty; the other three
    // have blocks.
    EXPECT_TRUE(funsL::readScripts(object(1))->empty());

    // Pictures are the resource files byte for byte.
    const fs::path sprites = engine::Paths::resourceDir() / "sprites";
    // Some sources serve two targets: sprite_1 is the icon of both the project and the scene, and
    // sprite_3 is the picture of both cloud objects under different image ids.
    const std::pair<const char*, const char*> pictures[] = {
        {"sprite_1.png", "project_1/icon.png"},
        {"sprite_1.png", "project_1/scene_1/icon.png"},
        {"sprite_2.png", "project_1/scene_1/object_1/image_1.png"},
        {"sprite_3.png", "project_1/scene_1/object_2/image_2.png"},
        {"sprite_3.png", "project_1/scene_1/object_3/image_3.png"},
        {"sprite_4.png", "project_1/scene_1/object_4/image_4.png"},
        {"sprite_5.png", "project_1/scene_1/object_4/image_5.png"},
    };
    for (const auto& [source, target] : pictures) {
        SCOPED_TRACE(target);
        std::string bytes = readFile(sprites / source);
        // A PNG file opens with an 8-byte signature whose second to fourth bytes spell PNG.
        // Without these checks, two files that both read as empty would compare equal.
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(1, 3), "PNG");
        EXPECT_EQ(readFile(docs / target), bytes);
    }
    // This call takes a path relative to the documents folder, unlike readFile above, which gets
    // the full path.
    EXPECT_TRUE(funsL::fileExists("project_1/scene_1/icon.png"));
}

TEST_F(SampleProjectTest, ScriptsSpellTheNumbersTokenByToken) {
    loadStorage();
    ASSERT_TRUE(funsL::getProjects(true).ok());
    // Reads the raw JSON and goes around the script reader, so the checks see the tokens exactly
    // as they are stored.
    auto stored = [&](int o) {
        return *parseJsonText(readFile(docs / ("project_1/scene_1/object_" + std::to_string(o) + "/scripts.txt")));
    };
    Json clouds1 = stored(2);
    ASSERT_EQ(clouds1.size(), 11u);
    EXPECT_EQ(clouds1[0], Json::parse(R"(["start",[],"on"])"));
    // Each digit is a token of its own. The second parameter is -720, written as a minus followed
    // by 7, 2 and 0, and the last one is a plain 0.
    EXPECT_EQ(clouds1[2], Json::parse(R"(["transitionPosition",
        [[["number",5]], [["-","-"],["number",7],["number",2],["number",0]], [["number",0]]], "on"])"));
    EXPECT_EQ(clouds1[3], Json::parse(R"(["timer",[[["number",1]],[["number",5]]],"on"])"));
    EXPECT_EQ(clouds1[10], Json::parse(R"(["endTimer",[],"on"])"));

    Json clouds2 = stored(3);
    ASSERT_EQ(clouds2.size(), 7u);
    EXPECT_EQ(clouds2[1], Json::parse(R"(["setPosition",[[["number",7],["number",2],["number",0]],[["number",0]]],"on"])"));

    Json animal = stored(4);
    ASSERT_EQ(animal.size(), 8u);
    // The second and third parameters spell random(-300,300) and random(-200,200), with the
    // brackets and the comma stored as "function" tokens. The raw string needs the delimiter j
    // because the token ")" contains the two characters that would otherwise end it.
    EXPECT_EQ(animal[1], Json::parse(R"j(["transitionPosition", [[["number",1]],
        [["function","random"],["function","("],["-","-"],["number",3],["number",0],["number",0],["function",","],
         ["number",3],["number",0],["number",0],["function",")"]],
        [["function","random"],["function","("],["-","-"],["number",2],["number",0],["number",0],["function",","],
         ["number",2],["number",0],["number",0],["function",")"]]], "on"])j"));
    // The second parameter is 0.2. The decimal point is a "number" token too, but its value is a
    // text where the digits are integers.
    EXPECT_EQ(animal[5], Json::parse(R"(["timer",[[["number",0]],[["number",0],["number","."],["number",2]]],"on"])"));
    EXPECT_EQ(animal[6], Json::parse(R"(["nextImage",[],"on"])"));
}

TEST_F(SampleProjectTest, MadeAgainAfterTheListIsEmptied) {
    loadStorage();
    ASSERT_TRUE(funsL::getProjects(true).ok());
    // A counter of 6 looks as if more projects had been made before. The check for 1 below then
    // shows that the number comes from the folders on disk and is not 6 plus one.
    ASSERT_TRUE(funsL::writeSetting(kKeyCounterProjects, 6).ok());
    deleteOnlyProject(/*removeItsFolder=*/true);

    // The sample is made with this argument as false too; the other tests pass true.
    auto listing = funsL::getProjects(false);
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing->ids, ProjectOrder{1});
    EXPECT_EQ(listing->projects[0].folder(), "project_1");
    EXPECT_EQ(settingsJson()[std::string(kKeyCounterProjects)], 1);
    EXPECT_EQ(*funsL::readCounters(*Id::make(1)), (ProjectCounters{1, 4, 5, 0}));
}

TEST_F(SampleProjectTest, TakesAFreeFolderWhenProject1HoldsAnotherProject) {
    loadStorage();
    // project_1 is on disk but in no list (an archive without options.txt leaves such a folder).
    writeFile(docs / "project_1/scenes.txt", R"([["Чужая сцена",3]])");
    writeFile(docs / "project_3/marker.bin", "x");

    auto listing = funsL::getProjects(true);
    ASSERT_TRUE(listing.ok());
    ASSERT_EQ(listing->projects.size(), 1u);
    // Folders 1 and 3 are taken, so the sample gets the lowest free number, 2.
    EXPECT_EQ(listing->projects[0].folder(), "project_2");
    EXPECT_EQ(listing->projects[0].name, "Мой проект");
    // The other folder is untouched, and the counter passes every folder on disk.
    EXPECT_EQ(readFile(docs / "project_1/scenes.txt"), R"([["Чужая сцена",3]])");
    // The scenes file could stay the same while other files were added beside it; the absent
    // counter.txt shows that no sample records were mixed into that folder.
    EXPECT_FALSE(fs::exists(docs / "project_1/counter.txt"));
    // The counter becomes the highest number on disk, 3, and not the sample's own 2, so counting
    // on from it does not run into project_3.
    EXPECT_EQ(settingsJson()[std::string(kKeyCounterProjects)], 3);
    EXPECT_EQ(*funsL::readCounters(*Id::make(2)), (ProjectCounters{1, 4, 5, 0}));

    // Emptied again with the sample's folder left behind: the next free number.
    ASSERT_TRUE(funsL::writeProjectIndex(ProjectIndex{}).ok());
    auto again = funsL::getProjects(true);
    ASSERT_TRUE(again.ok());
    // The sample's own project_2 is still there, so folders 1 to 3 are all taken and 4 is the
    // first free one.
    EXPECT_EQ(again->projects[0].folder(), "project_4");
}

TEST_F(SampleProjectTest, FreshSettingsOverOldProjectsKeepTheFolders) {
    // The settings file is gone but projects are still on disk: the sample must not overwrite one.
    writeFile(docs / "project_1/options.txt", R"({"orientation":"horizontal"})");
    // The old project has to be on disk before this call, so that the settings are created with
    // the folder already present.
    loadStorage();
    auto listing = funsL::getProjects(true);
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing->projects[0].folder(), "project_2");
    EXPECT_EQ(readFile(docs / "project_1/options.txt"), R"({"orientation":"horizontal"})");
}

TEST_F(SampleProjectTest, NotMadeWhileTheListHoldsProjects) {
    loadStorage();
    ASSERT_TRUE(funsL::getProjects(true).ok());
    loadStorage();  // the next start: the settings file exists
    // Only the folder goes; the entry in the settings stays. An entry in the list is enough to
    // stop a new sample, even when nothing on disk stands behind it.
    ASSERT_TRUE(removeFolder(docs / "project_1", docs).ok());
    auto listing = funsL::getProjects(true);
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing->projects.size(), 1u);
    EXPECT_FALSE(fs::exists(docs / "project_1"));
}

}  // namespace
}  // namespace lurvando
