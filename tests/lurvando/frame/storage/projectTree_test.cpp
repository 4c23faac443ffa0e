/*
 * Creates, copies and deletes projects, scenes and objects in a scratch documents folder and reads
 * the resulting files back. Tests set the project's counters by hand before an operation, because
 * new ids are taken from them: the expected ids are the numbers that follow. The counters hold the
 * last scene, object, image and sound id, in that order. Source objects come from a helper whose
 * media files name their own old id, so a copied file can be traced to its source.
 */
#include <gtest/gtest.h>

#include "lurvando/frame/ScratchDocuments.h"
#include "engine/core/Paths.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/storage/projectTree.h"
#include "lurvando/frame/settings.h"

namespace fs = std::filesystem;

namespace lurvando {
namespace {

using lurvando::testing::readFile;
using lurvando::testing::writeFile;

Id id(int v) { return *Id::make(v); }
// Takes the project, scene and object numbers in that order. They are plain ints, so swapped
// arguments still compile.
ObjectRef obj(int p, int s, int o) { return {id(p), id(s), id(o)}; }

// A documents folder with its own resource folder holding the six project icons.
class ProjectTree : public lurvando::testing::ScratchDocuments {
protected:
    void SetUp() override {
        ScratchDocuments::SetUp();
        oldResources = engine::Paths::resourceDir();
        resources = lurvando::testing::makeScratchFolder("res");
        // The text of each icon carries its number, so a test can tell that a project's icon came
        // from this set.
        for (int r = 1; r <= 6; ++r) writeFile(resources / "sprites" / ("icon_" + std::to_string(r) + ".png"), "icon" + std::to_string(r));
        engine::Paths::setResourceDir(resources);
        resetGlobals();
        loadStorage();
    }
    // The resource path is put back before its scratch folder is removed, so later tests don't
    // point at a deleted folder. With the error code, a failed removal doesn't throw out of
    // TearDown.
    void TearDown() override {
        engine::Paths::setResourceDir(oldResources);
        std::error_code ec;
        fs::remove_all(resources, ec);
        ScratchDocuments::TearDown();
    }
    // A failed read gives default counters instead of stopping the test, so the comparison in the
    // test reports it.
    ProjectCounters counters(int p) { return funsL::readCounters(id(p)).valueOr({}); }
    std::vector<NamedId> images(const ObjectRef& o) { return funsL::readImages(o).valueOr({}); }

    // An object with the given images (files "img<id>") and sounds, and a script naming image 7.
    void makeObject(const ObjectRef& o, std::vector<NamedId> imgs, std::vector<NamedId> snds = {}) {
        // The object is not entered in its scene's list; tests that copy through the list call
        // writeObjects themselves. A failed ASSERT returns from this helper but not from the test.
        ASSERT_TRUE(funsL::makeFolder(objectFolder(o)).ok());
        for (const auto& i : imgs) writeFile(docs / imageFile(o, i.id), "img" + i.id.text());
        for (const auto& s : snds) writeFile(docs / soundFile(o, s.id), "snd" + s.id.text());
        ASSERT_TRUE(funsL::writeImages(o, imgs).ok());
        ASSERT_TRUE(funsL::writeSounds(o, snds).ok());
        // Names image 7 whatever images were passed, so a copy test can see whether scripts are
        // rewritten when images get new ids.
        ASSERT_TRUE(funsL::writeSave(recordPath(o, Record::Scripts), R"([["setImageToId",[["images",7]],"on"]])").ok());
        ASSERT_TRUE(funsL::writeSave(recordPath(o, Record::Variables), R"([[3,"v",5]])").ok());
        ASSERT_TRUE(funsL::writeSave(recordPath(o, Record::Arrays), "[]").ok());
    }

    fs::path resources, oldResources;
};

TEST_F(ProjectTree, NewProjectHoldsSceneOneWithItsBackground) {
    ASSERT_TRUE(funsL::createProject(id(3)).ok());
    // One scene and one object, the background, have been numbered so far, and no image or sound.
    EXPECT_EQ(readFile(docs / "project_3/counter.txt"), "[1,1,0,0]");
    EXPECT_EQ(funsL::readScenes(id(3)).valueOr({}), (std::vector<NamedId>{{"Сцена", id(1)}}));
    auto objects = funsL::readObjects({id(3), id(1)});
    ASSERT_TRUE(objects.ok());
    EXPECT_EQ(objectsOnly(*objects), (std::vector<NamedId>{{"Фон", id(1)}}));
    EXPECT_TRUE(images(obj(3, 1, 1)).empty());
    EXPECT_EQ(readFile(docs / "project_3/options.txt"), "[]");
    for (const char* f : {"variables.txt", "arrays.txt", "scene_1/functions.txt", "scene_1/object_1/scripts.txt",
                          "scene_1/object_1/sounds.txt", "scene_1/object_1/variables.txt", "scene_1/object_1/arrays.txt"})
        EXPECT_EQ(readFile(docs / "project_3" / f), "[]") << f;
    std::string icon = readFile(docs / "project_3/icon.png");
    // Which of the six icons is used is left open, so the check accepts any text from "icon1" to
    // "icon6".
    EXPECT_TRUE(icon.size() == 5 && icon.rfind("icon", 0) == 0 && icon[4] >= '1' && icon[4] <= '6') << icon;

    // An existing folder is never written into.
    writeFile(docs / "project_4/keep.txt", "mine");
    // The folder holds nothing but a foreign file, so its mere existence is enough for the
    // refusal.
    EXPECT_EQ(funsL::createProject(id(4)).error().kind, ErrorKind::Refused);
    EXPECT_EQ(readFile(docs / "project_4/keep.txt"), "mine");
    EXPECT_FALSE(fs::exists(docs / "project_4/counter.txt"));
}

TEST_F(ProjectTree, NewSceneTakesTheBackgroundIdFromTheCounter) {
    ASSERT_TRUE(funsL::createProject(id(1)).ok());
    // The last object id is 9, so the background becomes 10. The scene counter stays at 4 although
    // scene 5 is made, since createScene doesn't raise it.
    ASSERT_TRUE(funsL::writeCounters(id(1), {4, 9, 2, 1}).ok());
    ASSERT_TRUE(funsL::createScene({id(1), id(5)}).ok());
    EXPECT_EQ(counters(1), (ProjectCounters{4, 10, 2, 1}));  // the caller takes the scene id
    EXPECT_EQ(readFile(docs / "project_1/scene_5/objects.txt"), R"([["Фон",10]])");
    EXPECT_TRUE(fs::is_directory(docs / "project_1/scene_5/object_10"));
    EXPECT_EQ(readFile(docs / "project_1/scene_5/object_10/images.txt"), "[]");
}

TEST_F(ProjectTree, NewObjectTakesThePickedImageAndCutsTheDesktopName) {
    ASSERT_TRUE(funsL::createProject(id(1)).ok());
    ASSERT_TRUE(funsL::writeCounters(id(1), {1, 2, 6, 0}).ok());
    // The bytes need not be a real picture, as the test expects them to be copied unchanged.
    writeFile(docs / "importfile.png", "GIF89a-bytes");
    struct Case {
        bool desktop;
        const char* given;
        const char* stored;
    } cases[] = {{true, "C:\\pics\\cat", "cat"}, {true, "/home/u/dog", "dog"}, {false, "C:\\pics\\\"cat\"", "C:\\pics\\\"cat\""}};
    int o = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        g.isWin = c.desktop;
        ASSERT_TRUE(funsL::createObject(obj(1, 1, o), c.given).ok());
        Id image = id(o + 5);  // the counter stood at 6 and rises once per object
        EXPECT_EQ(images(obj(1, 1, o)), (std::vector<NamedId>{{c.stored, image}}));
        EXPECT_EQ(readFile(docs / imageFile(obj(1, 1, o), image)), "GIF89a-bytes");
        ++o;
    }
    // The last case left this global flag false, so it is set back to true.
    g.isWin = true;
    EXPECT_TRUE(fs::exists(docs / "importfile.png"));  // the transfer file stays
    // Three objects took the ids 7, 8 and 9, one image each.
    EXPECT_EQ(counters(1).lastImage, 9);
}

TEST_F(ProjectTree, CopiedObjectGetsNewMediaIdsButKeepsItsScripts) {
    ASSERT_TRUE(funsL::createProject(id(1)).ok());
    // The last image is 10 and the last sound is 4, so the copies must begin at 11 and 5, even
    // though the source uses lower ids.
    ASSERT_TRUE(funsL::writeCounters(id(1), {1, 3, 10, 4}).ok());
    makeObject(obj(1, 1, 2), {{"a", id(7)}, {"b", id(3)}}, {{"s", id(4)}});
    std::string scripts = readFile(docs / "project_1/scene_1/object_2/scripts.txt");

    ASSERT_TRUE(funsL::copyObject(obj(1, 1, 2), obj(1, 1, 3)).ok());
    // New ids follow the order of the list and not the old ids: 7 becomes 11 and 3 becomes 12.
    EXPECT_EQ(images(obj(1, 1, 3)), (std::vector<NamedId>{{"a", id(11)}, {"b", id(12)}}));
    EXPECT_EQ(readFile(docs / imageFile(obj(1, 1, 3), id(11))), "img7");
    EXPECT_EQ(readFile(docs / imageFile(obj(1, 1, 3), id(12))), "img3");
    EXPECT_EQ(funsL::readSounds(obj(1, 1, 3)).valueOr({}), (std::vector<NamedId>{{"s", id(5)}}));
    EXPECT_EQ(readFile(docs / soundFile(obj(1, 1, 3), id(5))), "snd4");
    // Two images and one sound were added. The object counter stays at 3, because the caller chose
    // the id of the copy.
    EXPECT_EQ(counters(1), (ProjectCounters{1, 3, 12, 5}));
    EXPECT_EQ(readFile(docs / "project_1/scene_1/object_3/scripts.txt"), scripts);  // still names image 7
    EXPECT_EQ(readFile(docs / "project_1/scene_1/object_3/variables.txt"), R"([[3,"v",5]])");
}

TEST_F(ProjectTree, CopiedSceneKeepsGroupHeadersAndRaisesTheObjectCounterOncePerObject) {
    ASSERT_TRUE(funsL::createProject(id(1)).ok());
    makeObject(obj(1, 1, 2), {{"x", id(1)}});
    // The header stands between two objects, so the copy has to keep its place and its closed
    // state while giving it no id and no folder.
    ASSERT_TRUE(funsL::writeObjects({id(1), id(1)}, {NamedId{"Фон", id(1)}, GroupEntry{"Группа", false},
                                                     NamedId{"Облака", id(2)}})
                    .ok());
    writeFile(docs / "project_1/scene_1/icon.png", "scene-icon");
    // With 2 as the last object id, the copies become 3 and 4; image 1 becomes 2. The scene
    // counter already covers the target scene 2.
    ASSERT_TRUE(funsL::writeCounters(id(1), {2, 2, 1, 0}).ok());

    ASSERT_TRUE(funsL::copyScene({id(1), id(1)}, {id(1), id(2)}).ok());
    EXPECT_EQ(readFile(docs / "project_1/scene_2/objects.txt"), R"([["Фон",3],["Группа","closed"],["Облака",4]])");
    EXPECT_EQ(counters(1), (ProjectCounters{2, 4, 2, 0}));
    EXPECT_EQ(readFile(docs / "project_1/scene_2/icon.png"), "scene-icon");
    EXPECT_EQ(images(obj(1, 2, 4)), (std::vector<NamedId>{{"x", id(2)}}));
    // Only object folders, none for the header.
    int folders = 0;
    // is_directory counts as 1 for a folder, so files such as objects.txt add nothing.
    for (auto& e : fs::directory_iterator(docs / "project_1/scene_2")) folders += e.is_directory();
    EXPECT_EQ(folders, 2);
}

TEST_F(ProjectTree, CopiedProjectKeepsSceneIdsAndRenumbersEverythingBelow) {
    ASSERT_TRUE(funsL::createProject(id(1)).ok());
    // Gives the source a variable, so the empty list expected in the copy proves that project
    // variables are not carried over.
    ASSERT_TRUE(funsL::writeVariables(id(1), DataFile::Variables, {{id(1), "score", Json(7)}}).ok());
    // Scenes 1 and 3, each with a background and one more object.
    ASSERT_TRUE(funsL::writeCounters(id(1), {3, 1, 0, 0}).ok());
    ASSERT_TRUE(funsL::createScene({id(1), id(3)}).ok());  // background object 2
    // Raised by hand to cover the objects 5 and 6 and image 8 made next, which makeObject doesn't
    // count.
    ASSERT_TRUE(funsL::writeCounters(id(1), {3, 6, 8, 0}).ok());
    makeObject(obj(1, 1, 5), {{"one", id(8)}});
    makeObject(obj(1, 3, 6), {});
    ASSERT_TRUE(funsL::writeObjects({id(1), id(1)}, {NamedId{"Фон", id(1)}, NamedId{"A", id(5)}}).ok());
    ASSERT_TRUE(funsL::writeObjects({id(1), id(3)}, {NamedId{"Фон", id(2)}, NamedId{"B", id(6)}}).ok());
    ASSERT_TRUE(funsL::writeScenes(id(1), {{"Сцена", id(1)}, {"Вторая", id(3)}}).ok());

    ASSERT_TRUE(funsL::copyProject(id(1), id(2)).ok());
    EXPECT_EQ(readFile(docs / "project_2/scenes.txt"), readFile(docs / "project_1/scenes.txt"));
    EXPECT_EQ(readFile(docs / "project_2/options.txt"), "[]");
    EXPECT_EQ(readFile(docs / "project_2/icon.png"), readFile(docs / "project_1/icon.png"));
    EXPECT_EQ(readFile(docs / "project_2/variables.txt"), "[]");
    EXPECT_EQ(readFile(docs / "project_2/arrays.txt"), "[]");
    // The copy numbers objects from 1 through the scenes in order: 1 and 5 in scene 1 become 1 and
    // 2, then 2 and 6 in scene 3 become 3 and 4.
    EXPECT_EQ(readFile(docs / "project_2/scene_1/objects.txt"), R"([["Фон",1],["A",2]])");
    EXPECT_EQ(readFile(docs / "project_2/scene_3/objects.txt"), R"([["Фон",3],["B",4]])");
    EXPECT_EQ(images(obj(2, 1, 2)), (std::vector<NamedId>{{"one", id(1)}}));
    // Scene ids are kept, so the scene counter stays at 3 although there are two scenes. Four
    // objects and one image were numbered anew.
    EXPECT_EQ(counters(2), (ProjectCounters{3, 4, 1, 0}));
    EXPECT_EQ(counters(1), (ProjectCounters{3, 6, 8, 0}));  // the source is untouched
}

TEST_F(ProjectTree, FailedCopyLeavesNoHalfMadeFolder) {
    ASSERT_TRUE(funsL::createProject(id(1)).ok());
    // The id is a text instead of a number, so the object list can't be read and the copy fails
    // partway through the project.
    writeFile(docs / "project_1/scene_1/objects.txt", R"([["Фон","1/../.."]])");  // damaged
    auto r = funsL::copyProject(id(1), id(2));
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(fs::exists(docs / "project_2"));
    // Copying an object onto itself is refused, as the target folder already exists.
    EXPECT_EQ(funsL::copyObject(obj(1, 1, 1), obj(1, 1, 1)).error().kind, ErrorKind::Refused);
}

TEST_F(ProjectTree, DeleteRemovesEverythingButNeverFollowsALink) {
    ASSERT_TRUE(funsL::createProject(id(1)).ok());
    fs::path outside = lurvando::testing::makeScratchFolder("outside");
    writeFile(outside / "precious.txt", "keep");
    // The link sits inside the tree being deleted and points out of it. Only the link may go; a
    // removal that followed it would take the file behind it too.
    fs::create_directory_symlink(outside, docs / "project_1/scene_1/object_1/link");
    // Not listed in images.txt, which shows that the deletion goes by what is in the folder and
    // not by the lists.
    writeFile(docs / "project_1/scene_1/object_1/image_3.png", "x");

    ASSERT_TRUE(funsL::deleteFolder(obj(1, 1, 1)).ok());
    EXPECT_FALSE(fs::exists(docs / "project_1/scene_1/object_1"));
    // Deleting an object's folder leaves the scene's list file in place, so taking the object off
    // that list is a separate step.
    EXPECT_TRUE(fs::exists(docs / "project_1/scene_1/objects.txt"));
    ASSERT_TRUE(funsL::deleteFolder(id(1)).ok());
    EXPECT_FALSE(fs::exists(docs / "project_1"));
    EXPECT_EQ(readFile(outside / "precious.txt"), "keep");
    // This folder lies apart from the fixture's own folders, so the test removes it itself.
    fs::remove_all(outside);
}

}  // namespace
}  // namespace lurvando
