// Drawing of blocks: choice labels, the row layout, placeholders.

#include "lurvando/scripts/createBlock.h"

#include <gtest/gtest.h>

#include "engine/testing/Harness.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/storage/blockCatalogue.h"
#include "lurvando/frame/words.h"

namespace lurvando::scripts {
namespace {

// The ids overlap between lists on purpose of telling them apart: variable 1 is "очки" in the
// global list and "тень" in the local one, and there is no local variable 2. A label looked up in
// the wrong list therefore comes out as another name or as the placeholder words, so a test can
// see the mix-up.
DrawLists sampleLists() {
    DrawLists d;
    d.globalVariables = {{*Id::make(1), "очки", std::nullopt}, {*Id::make(2), "жизни", std::nullopt}};
    d.localVariables = {{*Id::make(5), "скорость", std::nullopt}, {*Id::make(1), "тень", std::nullopt}};
    d.globalArrays = {{*Id::make(1), "рекорды", std::nullopt}};
    d.localArrays = {{*Id::make(2), "следы", std::nullopt}, {*Id::make(1), "шаги", std::nullopt}};
    d.functions = {{*Id::make(2), "прыжок", 1}};
    d.objects = {{"Фон", *Id::make(1)}, {"Кот", *Id::make(4)}};
    d.scenes = {{"Сцена", *Id::make(1)}};
    d.sounds = {{"мяу", *Id::make(3)}};
    return d;
}

// Each row pairs the kind of slot a block has with the choice stored in it. The two can differ,
// since a "variables" slot takes both global and local choices. An id missing from the lists gives
// a fallback that depends on the slot: function 9 yields an empty text, local variable 2 yields
// words(87).
TEST(ChoiceLabels, NamesFromTheListsAndTheWordsForNothing) {
    const DrawLists d = sampleLists();
    // The three helpers cover the forms a choice takes here: nothing chosen, an id into a list, or
    // a fixed text such as "random".
    auto c = [](const char* kind) { return ChoiceParam{kind, std::nullopt}; };
    auto cid = [](const char* kind, int id) { return ChoiceParam{kind, *Id::make(id)}; };
    auto ctext = [](const char* kind, const char* v) { return ChoiceParam{kind, std::string(v)}; };
    struct Case {
        const char* layout;
        ChoiceParam choice;
        const char* block;
        std::string label;
    } cases[] = {
        {"objects", c("objects"), "clone", words(90)},
        {"objects", c("objects"), "broadcastFun>object", words(90)},
        {"objects", c("objects"), "collision", words(85)},
        {"objects", c("objects"), "setRotateToObject", words(87)},
        {"objects", cid("objects", 4), "clone", "Кот"},
        {"function", cid("function", 2), "function", "прыжок"},
        {"function", cid("function", 9), "function", ""},
        {"variables", cid("globalVariable", 2), "setVariable", "жизни"},
        {"variables", cid("localVariable", 2), "setVariable", words(87)},
        {"variables", c("globalVariable"), "setVariable", words(87)},
        {"arrays", cid("globalArray", 1), "saveArray", "рекорды"},
        // A choice of another kind is one the game never reads: no variable or list is named.
        {"variables", cid("objects", 1), "setVariable", words(87)},
        {"variables", cid("localArray", 1), "setVariable", words(87)},
        {"variables", cid("localVariable", 1), "setVariable", "тень"},
        {"arrays", cid("globalVariable", 2), "saveArray", words(87)},
        {"arrays", cid("objects", 1), "saveArray", words(87)},
        {"arrays", cid("localArray", 2), "saveArray", "следы"},
        {"scenes", cid("scenes", 1), "runScene", "Сцена"},
        {"scenes", c("scenes"), "runScene", words(87)},
        {"sounds", cid("sounds", 3), "playSound", "мяу"},
        {"backgrounds", c("backgrounds"), "changeBackground", words(87)},
        {"goTo", ctext("goTo", "random"), "goTo", words(124)},
        {"goTo", cid("goTo", 4), "goTo", "Кот"},
        {"goTo", cid("goTo", 7), "goTo", words(123)},
        {"typeRotate", ctext("typeRotate", "false"), "setTypeRotate", words(135)},
        {"typeRotate", c("typeRotate"), "setTypeRotate", ""},
        {"onOrOff", c("onOrOff"), "x", words(184)},
        {"isDeleteFile", ctext("isDeleteFile", "save"), "x", words(222)},
        {"typeBody", ctext("typeBody", "noPhysic"), "addBody", words(395)},
        {"alignText", ctext("alignText", "right"), "showVariable2", words(212)},
        {"GL", ctext("GL", "GL_ONE"), "createRadialParticle", "GL_ONE"},
    };
    // The trace names only the layout and the block, and several rows share both, so the expected
    // label in the failure output is what tells such rows apart.
    for (const auto& k : cases) EXPECT_EQ(choiceLabel(k.layout, k.choice, k.block, d), k.label) << k.layout << " " << k.block;
}

class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps gtest from running the test body, so no test draws on a
        // harness that did not start.
        ASSERT_TRUE(h.ready());
        // The drawing takes its sizes from these globals, so they are set before the first
        // createBlock; the expectations below count on a content width of 720.
        resetGlobals(h.engine().contentWidth(), h.engine().contentHeight());
    }
    void TearDown() override { h.stage().clear(); }

    // A record for a template with a small formula in every cell and every choice empty.
    static BlockRecord recordFor(const BlockTemplate& t) {
        BlockRecord r{std::string(t.name), {}, true};
        // The parameters are pushed in the template's own order, because a record's parameters are
        // matched to the slots by position.
        for (const LayoutItem* item : t.parameterItems()) {
            if (item->type == LayoutType::Cell)
                r.params.push_back(Formula{{"number", 1}, {"number", 0}});
            else
                r.params.push_back(ChoiceParam{std::string(item->choice == "variables" ? "globalVariable"
                                                           : item->choice == "arrays"  ? "globalArray"
                                                                                       : item->choice),
                                               std::nullopt});
        }
        return r;
    }
    engine::testing::Harness h;
};

// "start" has no parameters, so its content is a single caption and no cells.
TEST_F(Drawing, StartDrawsOneCaptionOnItsPictureAcrossTheWidth) {
    BlockView v = createBlock(h.engine(), {"start", {}, true}, {});
    ASSERT_FALSE(v.placeholder);
    EXPECT_EQ(v.content.numChildren(), 1u);
    EXPECT_EQ(v.content.child(0).text(), words(57));
    EXPECT_TRUE(v.cells.empty());
    engine::Rect b = h.stage().worldBounds(v.group.handle());
    EXPECT_NEAR(b.x, 0, 1);
    EXPECT_NEAR(b.right(), 720, 2) << "the stretched last column runs on to the right edge";
    EXPECT_NEAR(h.stage().worldBounds(v.image1.handle()).w, 720 / 1.75, 0.5);
    // Worked out, 154 * 1.4 * 720 / 412 / 1.75 is about 215.3.
    EXPECT_NEAR(v.height, 154 * 1.4 * 720 / 412 / 1.75, 0.5);
}

// With a width of 720 a full row is 72 and half a row is 36; the expected places below follow from
// these two.
TEST_F(Drawing, ChoiceRowsStandAHalfRowCloser) {
    // foreach: [caption], [list choice], [caption], [variable choice].
    const BlockTemplate* t = findTemplate("foreach");
    BlockView v = createBlock(h.engine(), recordFor(*t), {});
    // Fatal, because the checks below index both cells.
    ASSERT_EQ(v.cells.size(), 2u);
    const double W = 720, top = v.content.y();
    // 72 - 18 = 54 for the first choice's hit box.
    EXPECT_NEAR(v.cells[0].hit.y(), W / 10 - W / 40, 1e-9);
    EXPECT_EQ(v.cells[0].tag, "function");
    EXPECT_EQ(v.cells[0].typeParameter, "arrays");
    EXPECT_EQ(v.cells[1].typeParameter, "variables");
    EXPECT_EQ(v.cells[1].idParameter, 2);
    // The third row (a caption) stands at 2 W/10 - W/20.
    engine::Display third = v.content.child(4);  // caption, then hit box, glyph and label of the choice
    EXPECT_EQ(third.text(), words(109));
    // Two full rows would give 144; the one choice row above takes off 36, which leaves 108.
    EXPECT_NEAR(third.y(), W / 10 + W / 10 - W / 20, 1e-9);
    // The rows are centred on the block's origin and then moved down by 18, a quarter of a row.
    EXPECT_NEAR(top, -v.content.height() / 2 + W / 40, 1e-9);
    EXPECT_DOUBLE_EQ(v.cells[0].heightParameters, v.content.height());
    // The glyph is the rotated "◢" on the box's right edge.
    EXPECT_EQ(v.cells[0].third.text(), "◢");
    EXPECT_EQ(v.cells[0].third.rotation(), 45);
}

// The bounds are compared in stage coordinates, so the content and the picture can be set against
// each other although each has its own place inside the group.
TEST_F(Drawing, EveryTemplateDrawsWithinTheWidthAndCoversItsRows) {
    for (const auto& t : allBlocks()) {
        SCOPED_TRACE(std::string(t.name));
        BlockView v = createBlock(h.engine(), recordFor(t), {});
        ASSERT_FALSE(v.placeholder);
        EXPECT_EQ(v.cells.size(), t.parameterCount());
        engine::Rect content = h.stage().worldBounds(v.content.handle());
        engine::Rect picture = h.stage().worldBounds(v.image1.handle());
        // Half a unit of slack allows for rounding at the right edge of 720.
        EXPECT_LE(content.right(), 720.5) << "a row runs off the screen";
        EXPECT_GE(content.y, picture.y) << "the rows stand out above the picture";
        EXPECT_LE(content.bottom(), picture.bottom()) << "the rows stand out below the picture";
        // Parameter numbers count from 1 while the cells are indexed from 0.
        for (std::size_t k = 0; k < v.cells.size(); ++k) EXPECT_EQ(v.cells[k].idParameter, int(k + 1));
        // Each block leaves the stage before the next is drawn, so the views do not pile up over
        // the whole catalogue.
        v.group.remove();
    }
}

// Three records that cannot be drawn: a name with no template, too few parameters, and the right
// number of parameters with a formula where setVariable needs a variable choice.
TEST_F(Drawing, UnknownAndShortRecordsAreDrawnAsPlaceholders) {
    for (const BlockRecord& r : {BlockRecord{"flyToTheMoon", {}, true}, BlockRecord{"setPosition", {Formula{}}, true},
                                 BlockRecord{"setVariable", {Formula{}, Formula{}}, true}}) {
        BlockView v = createBlock(h.engine(), r, {});
        EXPECT_TRUE(v.placeholder) << r.name;
        // A placeholder still takes up room, and it has no cells that could be tapped.
        EXPECT_GT(v.height, 0);
        EXPECT_TRUE(v.cells.empty());
    }
    BlockView ok = createBlock(h.engine(), {"hide", {}, false}, {});
    EXPECT_FALSE(ok.placeholder) << "the state plays no part in the drawing";
    // Greying out is a separate step after drawing, and it has to reach both pictures of the
    // block.
    setOff(ok, true);
    EXPECT_EQ(ok.image1.object()->fill.filter.kind, engine::FilterKind::Desaturate);
    EXPECT_EQ(ok.image2.object()->fill.filter.kind, engine::FilterKind::Desaturate);
}

}  // namespace
}  // namespace lurvando::scripts
