// The block catalogue against the block list it must serve: every name with its parameters in the
// order the game builder reads them, the heads, the nesting flags, the pictures on disk, and the
// formula token table.

#include "lurvando/frame/storage/blockCatalogue.h"

#include <gtest/gtest.h>

#include <SDL_image.h>

#include <map>
#include <set>
#include <string>

#include "lurvando/frame/storage/blockNames.h"
#include "lurvando/frame/words.h"

namespace lurvando {
namespace {

// The parameters of every block, in order: "F" a formula cell, any other word a choice kind.
const std::map<std::string, std::vector<std::string>> kParameters = [] {
    // The table is filled once by a lambda that runs during static initialization, and is const
    // afterwards. It is written out by hand instead of being derived from the catalogue, so a
    // wrong parameter in the catalogue cannot repeat itself here.
    std::map<std::string, std::vector<std::string>> m;
    // Assignment through `m[n]` replaces an earlier entry without notice. A name listed in two
    // groups keeps the later parameters and makes the map one entry smaller, which the size check
    // in the first test then shows.
    auto put = [&](std::initializer_list<const char*> names, std::vector<std::string> params) {
        for (const char* n : names) m[n] = params;
    };
    const std::vector<std::string> none, F{"F"}, FF{"F", "F"}, FFF{"F", "F", "F"};
    put({"start", "touchObject", "movedObject", "onTouchObject", "touchScreen", "movedScreen", "onTouchScreen",
         "touchBack", "startClone", "whenTheTruth"},
        none);
    put({"function"}, {"function"});
    put({"collision", "endedCollision"}, {"objects"});
    put({"changeBackground"}, {"backgrounds"});
    put({"if", "ifElse (2)", "if (2)", "repeat", "repeatIsTrue", "waitIfTrue", "commentary", "lua", "openLink",
         "showToast"},
        F);
    put({"else", "endIf", "endRepeat", "endFor", "endForeach", "endTimer", "cycleForever", "endCycleForever",
         "endWait", "cancelAllTimers", "exitGame"},
        none);
    // The order inside each list counts as much as its content, because the test compares whole
    // vectors. `for` takes two formulas and then a variable, while `foreach` names the array
    // before the variable.
    put({"for"}, {"F", "F", "variables"});
    put({"foreach"}, {"arrays", "variables"});
    put({"timer"}, FF);
    put({"runScene"}, {"scenes"});
    put({"clone"}, {"objects"});
    put({"deleteClone", "blockTouch", "blockTouchScreen"}, none);
    put({"addNameClone"}, F);
    put({"broadcastFunction", "broadcastFunctionAndWait", "broadcastFun>allObjects", "broadcastFun>allClones"},
        {"function"});
    put({"broadcastFun>objectAndClones", "broadcastFun>object", "broadcastFun>clones"}, {"objects", "function"});
    put({"broadcastFun>nameClone"}, {"F", "function"});
    put({"setPosition"}, FF);
    put({"setPositionX", "editPositionX", "setPositionY", "editPositionY", "goSteps", "setRotate", "editRotateLeft",
         "editRotateRight"},
        F);
    put({"transitionPosition"}, FFF);
    put({"goTo"}, {"goTo"});
    put({"setRotateToObject"}, {"objects"});
    put({"toFrontLayer", "toBackLayer", "hide", "show", "nextImage", "previousImage"}, none);
    put({"setSize", "editSize", "setAlpha", "editAlpha", "setBrightness", "editBrightness", "setColor", "editColor",
         "setImageToId", "setImageBackgroundToId", "getLinkImage"},
        F);
    put({"setImageToName"}, {"images"});
    put({"setImageBackgroundToName"}, {"backgrounds"});
    put({"thinkTime", "sayTime"}, FF);
    put({"playSound", "stopSound"}, {"sounds"});
    put({"stopAllSounds", "showHitboxes", "hideHitboxes"}, none);
    put({"setVolumeSound", "editVolumeSound", "vibration"}, F);
    put({"addBody"}, {"typeBody"});
    put({"setWeight", "setElasticity", "setFriction", "setTextelCoarseness", "setGravityScale", "jumpX", "jumpY",
         "jumpYIf", "rotateLeftForever", "rotateRightForever"},
        F);
    put({"setTypeRotate"}, {"typeRotate"});
    put({"setGravityAllObjects", "speedStepsToSecoond", "jump"}, FF);
    put({"setVariable", "editVariable"}, {"variables", "F"});
    put({"showVariable", "setAnchorVariable"}, {"variables", "F", "F"});
    put({"showVariable2"}, {"variables", "F", "F", "F", "F", "alignText"});
    put({"hideVariable", "saveVariable", "readVariable", "removeVariableCamera", "insertVariableCamera"},
        {"variables"});
    // Here the formula comes before the variable, the reverse of `setVariable` above. The array
    // blocks below differ among themselves in the same way, so a new block needs its own order
    // checked before it joins a group.
    put({"getRequest"}, {"F", "variables"});
    put({"addElementArray"}, {"F", "arrays"});
    put({"deleteElementArray"}, {"arrays", "F"});
    put({"deleteAllElementsArray", "saveArray", "readArray"}, {"arrays"});
    put({"pasteElementArray"}, {"F", "arrays", "F"});
    put({"replaceElementArray"}, {"arrays", "F", "F"});
    put({"columnStorageToArray"}, {"F", "F", "arrays"});
    put({"focusCameraToObject"}, FF);
    put({"removeFocusCameraToObject", "removeObjectCamera", "insertObjectCamera", "stamp", "clearPen", "lowerPen",
         "raisePen", "deleteAllParticles", "setHorizontalOrientation", "setVerticalOrientation"},
        none);
    put({"setColorPen", "setBackgroundColor"}, FFF);
    put({"setSizePen", "deleteParticle", "setBackgroundColorHex"}, F);
    // Builds the long particle lists: one formula, one image, `formulas + 4` more formulas, then
    // two "GL" choices. With 20 this gives 1 + 1 + 24 + 2 = 28 parameters, and with 24 it gives
    // 32.
    auto particle = [](int formulas) {
        std::vector<std::string> p{"F", "images"};
        for (int i = 0; i < formulas + 4; ++i) p.push_back("F");
        p.push_back("GL");
        p.push_back("GL");
        return p;
    };
    m["createRadialParticle"] = particle(20);
    m["createLinearParticle"] = particle(24);
    put({"setPositionParticle"}, FFF);
    put({"editPositionXParticle", "editPositionYParticle"}, FF);
    return m;
}();

// These two sets hold the names that change the nesting depth. "if (2)" and "ifElse (2)" are in
// neither, so the test expects both to be `Plain` although "if" itself opens.
const std::set<std::string> kOpeners = {"if", "repeat", "repeatIsTrue", "for", "foreach", "timer", "cycleForever",
                                        "waitIfTrue"};
const std::set<std::string> kClosers = {"endIf", "endRepeat", "endFor", "endForeach", "endTimer", "endCycleForever",
                                        "endWait"};

TEST(BlockCatalogue, EveryEntryHasItsParametersKindNestingAndPicture) {
    // Bound by reference because the loop compares element addresses with what `findTemplate`
    // returns. A copy of the list would have other addresses and fail for each block.
    const auto& all = allBlocks();
    // The 147 blocks of the list and the head whenTheTruth, which the game builder takes as a head:
    // drawn as one, scripts under it stay its own in the editor as in the game.
    EXPECT_EQ(all.size(), 148u);
    // Equal sizes, no repeated name and a successful lookup for each block together prove that the
    // table and the catalogue hold the same names, with nothing left over on either side.
    EXPECT_EQ(kParameters.size(), 148u);
    std::set<std::string> names;
    for (const auto& t : all) {
        SCOPED_TRACE(std::string(t.name));
        EXPECT_TRUE(names.insert(std::string(t.name)).second) << "named twice";
        // Compares pointers, not contents: the lookup must hand out the very element of
        // `allBlocks()`, not an equal one.
        EXPECT_EQ(findTemplate(t.name), &t);
        auto want = kParameters.find(std::string(t.name));
        // An ASSERT, because `want` is dereferenced below and must not be the end iterator. An
        // unknown name therefore ends the whole test at that block.
        ASSERT_NE(want, kParameters.end()) << "not a block of the list";
        std::vector<std::string> got;
        // Turns the layout back into the table's notation: a cell becomes "F", any other parameter
        // its choice kind. `setVariable` must come out as {"variables", "F"}.
        for (const LayoutItem* item : t.parameterItems())
            got.push_back(item->type == LayoutType::Cell ? "F" : std::string(item->choice));
        EXPECT_EQ(got, want->second);
        EXPECT_EQ(t.event, isEventHeadName(t.name)) << "heads are exactly the event heads";
        // Names found in neither set and different from "else" fall through to `Plain`, so a new
        // block that opens or closes a range has to be added to the sets above.
        Nesting n = kOpeners.count(std::string(t.name))   ? Nesting::Opens
                    : kClosers.count(std::string(t.name)) ? Nesting::Closes
                    : t.name == "else"                    ? Nesting::Middle
                                                          : Nesting::Plain;
        EXPECT_EQ(t.nesting, n);
        EXPECT_EQ(t.pictureWidth, t.event ? 412 : 109);
        // `rfind` with start position 0 can match only at the very beginning, so this is a prefix
        // test. The result 0 means the path starts with "blocks/".
        EXPECT_EQ(t.picture.rfind("blocks/", 0), 0u);
        EXPECT_FALSE(t.rows.empty());
        // The parameter check above says nothing about labels, so the rows are walked once more
        // with each item tested by its type: a label needs a words entry that is not empty, a cell
        // a positive width, and a choice a known kind.
        for (const auto& row : t.rows)
            for (const auto& item : row) {
                if (item.type == LayoutType::Text) {
                    EXPECT_FALSE(words(item.word).empty()) << item.word;
                } else if (item.type == LayoutType::Cell) {
                    EXPECT_GT(item.width, 0);
                } else {
                    EXPECT_TRUE(isLayoutChoiceKind(item.choice)) << item.choice;
                }
            }
    }
    EXPECT_EQ(findTemplate("nothing"), nullptr);
    EXPECT_EQ(layoutChoiceKinds().size(), 17u);
}

TEST(BlockCatalogue, StartHeadIsTheGivenEntry) {
    const BlockTemplate* start = findTemplate("start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->kind(), "event");
    EXPECT_EQ(start->picture, "blocks/event_brown_1.png");
    EXPECT_EQ(start->pictureWidth, 412);
    EXPECT_EQ(start->pictureHeight, 154);
    // Both sizes are asserted before `rows[0][0]` is read, since indexing an empty vector is
    // undefined behaviour.
    ASSERT_EQ(start->rows.size(), 1u);
    ASSERT_EQ(start->rows[0].size(), 1u);
    EXPECT_EQ(start->rows[0][0].type, LayoutType::Text);
    EXPECT_EQ(start->rows[0][0].word, 57);
    EXPECT_EQ(start->nesting, Nesting::Plain);
    EXPECT_EQ(findTemplate("else")->nesting, Nesting::Middle);
}

TEST(BlockCatalogue, StoredNamesAgreeWithTheBlockNameList) {
    // The set keeps views and not copies, so the names in the catalogue must stay alive until the
    // test ends.
    std::set<std::string_view> stored;
    for (const auto& row : blockCatalogue()) stored.insert(row.name);
    for (const auto& t : allBlocks()) {
        // Comparing the two truth values checks both directions: a stored name must carry the
        // flag, and a flagged template must have a catalogue row.
        EXPECT_EQ(stored.count(t.name) != 0, t.stored) << t.name;
        EXPECT_EQ(isBlockName(t.name), t.stored) << t.name;
        EXPECT_EQ(t.event, t.family == BlockFamily::events) << t.name;
    }
    EXPECT_FALSE(findTemplate("if (2)")->stored) << "the palette-only name never enters a script";
    EXPECT_TRUE(findTemplate("ifElse (2)")->stored) << "the builder reads it as if";
    // The family is held both in the catalogue row and in the template, and the two must not drift
    // apart.
    for (const auto& row : blockCatalogue()) {
        EXPECT_EQ(findTemplate(row.name)->family, row.family) << row.name;
    }
}

TEST(BlockCatalogue, PicturesOnDiskHaveTheTemplateSizes) {
    // Collects the paths that loaded with the right name, so the loops below can check membership
    // without opening a picture again.
    std::set<std::string> checked;
    for (const auto& p : blockPictures()) {
        SCOPED_TRACE(p.path);
        std::string file = std::string(LURVANDO_RESOURCE_DIR) + "/" + p.path;
        // `IMG_Load` gives null both for an absent file and for one it cannot decode. The surface
        // belongs to the caller and is freed below, once its size has been read.
        SDL_Surface* s = IMG_Load(file.c_str());
        ASSERT_NE(s, nullptr) << "missing";
        EXPECT_EQ(s->w, p.width);
        EXPECT_EQ(s->h, p.height);
        SDL_FreeSurface(s);
        checked.insert(p.path);
    }
    // A template may only use a picture that is listed in `blockPictures()`; otherwise its file
    // would never have been opened here.
    for (const auto& t : allBlocks()) {
        EXPECT_TRUE(checked.count(t.picture)) << t.picture;
    }
    // The path is put together from the colour name, so a colour called x needs
    // blocks/block_x_2.png in the picture list.
    for (auto colour : bandColours()) {
        EXPECT_TRUE(checked.count("blocks/block_" + std::string(colour) + "_2.png")) << colour;
    }
}

}  // namespace
}  // namespace lurvando
