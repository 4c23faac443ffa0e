/*
 * Reads a complete project from fixture files through the typed readers of funsL and compares
 * single values from each record. The fixture is copied into the scratch documents, so writing the
 * scripts back does not touch the original. The expected ids, counts and positions below mirror
 * the fixture and have to change along with it.
 */
#include <gtest/gtest.h>

#include "lurvando/frame/ScratchDocuments.h"
#include "lurvando/frame/storage/funsL.h"

namespace fs = std::filesystem;

namespace lurvando {
namespace {

// A project tree written by hand, with blanks and line breaks between elements, as the sample's
// fixed texts are: every reader takes it, and the listing leaves it alone.
class HandmadeProject : public lurvando::testing::ScratchDocuments {
protected:
    // The copy has to come before loadStorage(), which would otherwise find no settings and create
    // fresh ones.
    void SetUp() override {
        ScratchDocuments::SetUp();
        fs::copy(fs::path(LURVANDO_FIXTURE_DIR) / "storage" / "handmade", docs, fs::copy_options::recursive);
        loadStorage();
    }
    // Members are initialized in the order they are declared, and both references below use `p`,
    // so it has to stay first.
    Id p = *Id::make(7);
    SceneRef scene{p, *Id::make(2)};
    ObjectRef hedgehog{p, *Id::make(2), *Id::make(5)};
};

TEST_F(HandmadeProject, ListingKeepsTheStoredProject) {
    // False means that the settings file of the fixture was accepted and not replaced by defaults.
    EXPECT_FALSE(funsL::settingsCreatedThisStart());
    auto listing = funsL::getProjects(false);
    ASSERT_TRUE(listing.ok()) << listing.error().message;
    ASSERT_EQ(listing->projects.size(), 1u);
    EXPECT_EQ(listing->projects[0].name, "Ручной проект");
    EXPECT_EQ(listing->projects[0].folder(), "project_7");
    // The sample is made only for a first start; here the listing must not add a project of its
    // own.
    EXPECT_FALSE(fs::exists(docs / "project_1"));
}

TEST_F(HandmadeProject, EveryRecordReads) {
    EXPECT_EQ(*funsL::readCounters(p), (ProjectCounters{2, 5, 3, 1}));
    EXPECT_EQ(*funsL::readScenes(p), (std::vector<NamedId>{{"Уровень 1", scene.scene}}));
    auto options = funsL::readOptions(p);
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->orientation, Orientation::Horizontal);
    EXPECT_EQ(options->description, "Две строки\nописания");

    auto variables = funsL::readVariables(p, DataFile::Variables);
    ASSERT_TRUE(variables.ok());
    EXPECT_EQ((*variables)[1].saved, Json("Вася"));
    auto lists = funsL::readVariables(p, DataFile::Arrays);
    ASSERT_TRUE(lists.ok());
    EXPECT_EQ((*lists)[0].saved, Json::parse(R"([10, 20, "тридцать"])"));

    auto objects = funsL::readObjects(scene);
    ASSERT_TRUE(objects.ok());
    ASSERT_EQ(objects->size(), 3u);
    // The list mixes objects and groups. std::get throws if the second entry is not a group, which
    // fails the test.
    EXPECT_EQ(std::get<GroupEntry>((*objects)[1]), (GroupEntry{"Враги", false}));
    EXPECT_EQ(funsL::readFunctions(scene)->at(0).useCount, 2);
    EXPECT_EQ(funsL::readSounds(hedgehog)->at(0).name, "Шаг");

    auto scripts = funsL::readScripts(hedgehog);
    ASSERT_TRUE(scripts.ok()) << scripts.error().message;
    // The count is asserted first because the lines below index up to 11.
    ASSERT_EQ(scripts->size(), 13u);
    EXPECT_FALSE((*scripts)[7].on);
    EXPECT_TRUE((*scripts)[11].on);  // the function head has no state
    const auto& shown = (*scripts)[10];
    ASSERT_EQ(shown.params.size(), 6u);
    // Two steps: the choice may be unset, so its value is dereferenced first, and the text is then
    // taken out of the variant.
    EXPECT_EQ(std::get<std::string>(*std::get<ChoiceParam>(shown.params[5]).value), "left");

    // Written back, the scripts read the same, states now spelt out.
    ASSERT_TRUE(funsL::writeScripts(hedgehog, *scripts).ok());
    auto again = funsL::readScripts(hedgehog);
    ASSERT_TRUE(again.ok());
    // Compares the decoded scripts and not the file texts, as the written file differs in spacing
    // and in the states it spells out.
    EXPECT_EQ(*again, *scripts);
}

}  // namespace
}  // namespace lurvando
