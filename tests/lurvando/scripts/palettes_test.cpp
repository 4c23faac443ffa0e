// The palettes: every record drawable with one value per parameter, every storable block offered,
// the companions known, and the defaults taken from the project.

#include "lurvando/scripts/palettes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/blockCatalogue.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/ScratchDocuments.h"

namespace lurvando::scripts {
namespace {

// Tells whether a stored value can fill a layout item. A cell takes a formula, which may be empty;
// a choice needs the item's own kind, except that the groups "variables" and "arrays" accept both
// the project-wide and the local kind. The choice's value is not looked at, so one with nothing
// chosen still fits.
bool suits(const LayoutItem& item, const BlockParam& p) {
    if (item.type == LayoutType::Cell) return std::holds_alternative<Formula>(p);
    const auto* c = std::get_if<ChoiceParam>(&p);
    if (!c) return false;
    if (item.choice == "variables") return c->kind == "globalVariable" || c->kind == "localVariable";
    if (item.choice == "arrays") return c->kind == "globalArray" || c->kind == "localArray";
    return c->kind == item.choice;
}

TEST(Palettes, EveryRecordHoldsOneFittingValuePerParameterAndEveryBlockIsOffered) {
    // Default values are enough here, so the test needs no project on disk.
    PaletteDefaults d;
    // Counting instead of just collecting names makes a block that is offered twice show up as 2.
    std::map<std::string, int> staticOffers;  // over the eight lists of our own
    std::set<std::string> eventOrControl;
    for (const auto& c : categories()) {
        for (const auto& r : paletteRecords(c.key, d)) {
            SCOPED_TRACE(std::string(c.key) + " " + r.name);
            const BlockTemplate* t = findTemplate(r.name);
            ASSERT_NE(t, nullptr);
            auto items = t->parameterItems();
            // The loop below indexes r.params by the layout's items, so a short record has to end
            // the test here.
            ASSERT_EQ(r.params.size(), items.size());
            for (std::size_t k = 0; k < items.size(); ++k) EXPECT_TRUE(suits(*items[k], r.params[k])) << k;
            EXPECT_NE(t->nesting, Nesting::Closes) << "closers come only as companions";
            // "ifElse (2)" and "if (2)" are names of palette entries only. Expansion must replace
            // them with "if", or they would end up in a script.
            for (const auto& added : expandPaletteRecord(r)) {
                EXPECT_NE(findTemplate(added.name), nullptr) << added.name;
                EXPECT_NE(added.name, "ifElse (2)");
                EXPECT_NE(added.name, "if (2)");
            }
            if (c.key == "event" || c.key == "control") eventOrControl.insert(r.name);
            else ++staticOffers[r.name];
        }
    }
    // The sizes are fixed because records are also addressed by position, as the last test does
    // with control records 9 and 10.
    EXPECT_EQ(paletteRecords("event", d).size(), 24u);
    EXPECT_EQ(paletteRecords("control", d).size(), 16u);
    EXPECT_TRUE(paletteRecords("nothing", d).empty());
    for (const auto& t : allBlocks()) {
        std::string n(t.name);
        bool companion = t.nesting == Nesting::Closes || n == "else";
        // `if` is offered as "ifElse (2)" and "if (2)"; whenTheTruth's head is never raised by a game.
        if (companion || n == "if" || n == "whenTheTruth" || eventOrControl.count(n)) {
            EXPECT_EQ(staticOffers.count(n), 0u) << n;
            continue;
        }
        // A name offered nowhere is created here with the count 0, so the failure reads 0 against
        // 1.
        EXPECT_EQ(staticOffers[n], 1) << n << " must be in exactly one palette";
    }
}

// Order matters, because a script is a flat list: the opener comes first, then else if there is
// one, and the closer last. The foreach and timer records have no parameters, so expansion goes by
// the name alone.
TEST(Palettes, CompanionsFollowTheirOpeners) {
    auto names = [](const BlockRecord& r) {
        std::vector<std::string> out;
        for (const auto& a : expandPaletteRecord(r)) out.push_back(a.name);
        return out;
    };
    EXPECT_EQ(names({"ifElse (2)", {Formula{}}, true}), (std::vector<std::string>{"if", "else", "endIf"}));
    EXPECT_EQ(names({"if (2)", {Formula{}}, true}), (std::vector<std::string>{"if", "endIf"}));
    EXPECT_EQ(names({"foreach", {}, true}), (std::vector<std::string>{"foreach", "endForeach"}));
    EXPECT_EQ(names({"timer", {}, true}), (std::vector<std::string>{"timer", "endTimer"}));
    EXPECT_EQ(names({"hide", {}, false}), (std::vector<std::string>{"hide"}));
    EXPECT_TRUE(expandPaletteRecord({"hide", {}, false})[0].on) << "added blocks are on";
}

// The selected object is object 2 of scene 1. Variable, list and function files put the newest
// entry first, so the oldest is the last; scenes, objects and images run the other way, with the
// oldest at the front.
class PaletteDefaultsTest : public testing::ScratchDocuments {
protected:
    void SetUp() override {
        ScratchDocuments::SetUp();
        loadStorage();
        // The reset comes before the three ids are set further down, as it would otherwise undo
        // them.
        resetGlobals();
        w("project_1/scenes.txt", R"([["A",1],["B",2],["C",3]])");
        w("project_1/variables.txt", R"([[3,"новая"],[2,"старая"]])");
        w("project_1/arrays.txt", "[]");
        w("project_1/scene_1/objects.txt", R"([["Фон",1],["Кот",2]])");
        w("project_1/scene_1/functions.txt", R"([[2,"новая",1],[1,"первая",1]])");
        w("project_1/scene_1/object_1/images.txt", R"([["луг",7],["лес",8]])");
        w("project_1/scene_1/object_2/variables.txt", "[]");
        w("project_1/scene_1/object_2/arrays.txt", R"([[4,"мой"]])");
        w("project_1/scene_1/object_2/sounds.txt", R"([["мяу",5]])");
        w("project_1/scene_1/object_2/images.txt", "[]");
        // The ids are paths relative to the documents folder, each one extending the one before.
        g.IDPROJECT = "project_1";
        g.IDSCENE = "project_1/scene_1";
        g.IDOBJECT = "project_1/scene_1/object_2";
    }
    void w(const std::string& rel, const std::string& text) { testing::writeFile(docs / rel, text); }
};

TEST_F(PaletteDefaultsTest, OldestEntriesLocalFirstAndAnotherScene) {
    PaletteDefaults d = paletteDefaults();
    EXPECT_EQ(d.function, Id::make(1)) << "the oldest function";
    EXPECT_EQ(d.background, Id::make(7));
    // The object's own variable list is empty, so the project's list is used, and its last entry
    // is 2. For lists the object has one of its own, 4, which is preferred.
    EXPECT_EQ(d.variable, (ChoiceParam{"globalVariable", *Id::make(2)})) << "no local one: the older project one";
    EXPECT_EQ(d.array, (ChoiceParam{"localArray", *Id::make(4)}));
    EXPECT_EQ(d.scene, Id::make(2)) << "the open scene is the first: the second";
    EXPECT_EQ(d.sound, Id::make(5));
    EXPECT_EQ(d.image, std::nullopt);
    // With scene 3 open, the first scene is already a different one, so it is chosen. Only when
    // the first is open does the choice move on to the second.
    g.IDSCENE = "project_1/scene_3";
    EXPECT_EQ(paletteDefaults().scene, Id::make(1));
}

TEST_F(PaletteDefaultsTest, AnEmptyFunctionListIsSeededAndOneSceneGivesNone) {
    w("project_1/scene_1/functions.txt", "[]");
    w("project_1/scenes.txt", R"([["A",1]])");
    w("project_1/variables.txt", "[]");
    w("project_1/scene_1/object_1/images.txt", "[]");
    // This call also writes: when the scene has no function, one with id 1 is stored, so the
    // default refers to an entry that exists.
    PaletteDefaults d = paletteDefaults();
    EXPECT_EQ(d.function, Id::make(1));
    // The list is read back from storage, for project 1 and scene 1. The seeded function starts
    // with a use count of 0, since no block uses it yet.
    auto f = funsL::readFunctions({*Id::make(1), *Id::make(1)});
    ASSERT_TRUE(f.ok());
    ASSERT_EQ(f->size(), 1u);
    EXPECT_EQ((*f)[0].useCount, 0);
    EXPECT_EQ(d.scene, std::nullopt);
    EXPECT_EQ(d.background, std::nullopt);
    // With no variable anywhere the kind is still filled in and only the id is missing, so the
    // record keeps a choice that fits its layout.
    EXPECT_EQ(d.variable, (ChoiceParam{"globalVariable", std::nullopt}));
    auto control = paletteRecords("control", d);
    EXPECT_EQ(control[10].params[0], BlockParam(ChoiceParam{"scenes", std::nullopt}));
    EXPECT_EQ(control[9].params[1], BlockParam(ChoiceParam{"globalVariable", std::nullopt}));
}

}  // namespace
}  // namespace lurvando::scripts
