// The formula editor's colour chooser: the start colour from the text before the cursor, the
// swatches, the sliders and the colour field, the picker sampling what it shows, Apply, Cancel.

#include <gtest/gtest.h>

#include "lurvando/formula/EditorAloneFixture.h"
#include "lurvando/formula/colorChooser.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/ui/paletteAndHex.h"
#include "lurvando/frame/words.h"

namespace lurvando::formula {
namespace {

using namespace engine;
using engine::testing::Harness;
using engine::testing::near;

class ColourChooserTest : public FormulaEditorAlone {
protected:
    // Opens the editor on a formula, with the cursor moved `left` tokens from the end.
    void open(Formula f, int left = 0) {
        script = {{"start", {}, true}, {"setColor", {std::move(f)}, true}};
        ASSERT_TRUE(openFormulaEditor(h.engine(), argsFor(1, 0)));
        h.step(2);
        for (int i = 0; i < left; ++i) key("<-");
    }
    void key(const std::string& label) {
        Rect b = h.bounds(h.findByTag("formula.key." + label));
        h.touch(TouchPhase::Began, b.centerX(), b.centerY());
        h.touch(TouchPhase::Ended, b.centerX(), b.centerY());
    }
    void openChooser() {
        key("color");
        h.step(15);  // faded in
        ASSERT_NE(currentColorChooser(), nullptr);
    }
    void tapTag(const std::string& tag) {
        Handle x = h.findByTag(tag);
        ASSERT_TRUE(x) << "no object tagged " << tag;
        h.tap(x);
        h.step(1);
    }
    // Lets a closing chooser fade out.
    void settle() { h.step(12); }
    // Leaves the editor with a formula that passes the check, ready for the next open().
    void closeEditor() {
        formula() = {{"number", std::int32_t(1)}};
        editor().back();
        ASSERT_EQ(currentFormulaEditor(), nullptr);
    }

    FormulaEditor& editor() { return *currentFormulaEditor(); }
    Formula& formula() { return std::get<Formula>(script[1].params[0]); }
    Color squareColour(const std::string& which) { return h.fillColor(h.findByTag("colour." + which)); }
    std::string number(int slider) { return h.stage().last(h.findByTag("colour.number." + std::to_string(slider)))->text; }

    // The text drawn in the colour field and its colour.
    struct FieldLook {
        std::string text;
        Color colour;
    };
    FieldLook field() {
        FieldLook out;
        h.stage().walk(h.findByTag("colour.field"), [&](DisplayObject& o) {
            if (o.kind == Kind::Text && !o.text.empty()) out = {o.text, o.fill.color};
            return true;
        });
        return out;
    }
    void typeInField(const std::string& text, int erase) {
        tapTag("colour.field");
        h.pressKey("end");
        for (int i = 0; i < erase; ++i) h.pressKey("deleteBack");
        if (!text.empty()) h.text(text);
        h.step(1);
    }
    // A drag along slider `slider` from its track's centre to x.
    void dragSlider(int slider, double x) {
        Rect b = h.bounds(h.findByTag("colour.slider." + std::to_string(slider)));
        h.drag({g.CENTER_X, b.centerY()}, {x, b.centerY()});
    }

};

const Color kRedColour{1, 0, 0, 1}, kBlackColour{0, 0, 0, 1};

TEST_F(ColourChooserTest, ARedTextStartsAtRedAndApplyWritesItBackUnchanged) {
    open({{"number", std::int32_t(1)}, {"+", "+"}, {"text", "#FF0000"}});
    openChooser();
    EXPECT_EQ(editor().mode(), "block");
    EXPECT_TRUE(near(squareColour("old"), kRedColour));
    EXPECT_TRUE(near(squareColour("new"), kRedColour));
    EXPECT_EQ(currentColorChooser()->tab(), 1);
    tapTag("colour.tab.rgb");
    EXPECT_EQ(currentColorChooser()->tab(), 3);
    EXPECT_EQ(number(1), "255");
    EXPECT_EQ(number(2), "0");
    EXPECT_EQ(number(3), "0");
    EXPECT_EQ(field().text, "#FF0000");
    // The current tab's underline is the thick one once the 100 ms have run.
    h.step(8);
    EXPECT_GT(h.bounds(h.findByTag("colour.underline.rgb")).h, h.bounds(h.findByTag("colour.underline.colors")).h * 1.5);

    tapTag("colour.apply");
    ASSERT_EQ(formula().size(), 3u);
    EXPECT_EQ(formula()[2], (FormulaToken{"text", "#FF0000"}));
    EXPECT_EQ(editor().cursor(), 4u);
    EXPECT_EQ(editor().mode(), "back");
    EXPECT_EQ(currentColorChooser(), nullptr);
    settle();
    EXPECT_FALSE(h.findByTag("colour.layer"));
    EXPECT_FALSE(h.findByTag("colour.dialog"));
    // The keypad is back.
    key("7");
    EXPECT_EQ(shown(), "1+'#FF0000'7│");
}

// A text that is no colour text, lower-case digits included, starts the chooser at black, and
// Apply without a change turns it into #000000.
TEST_F(ColourChooserTest, ATextThatIsNoColourStartsAtBlack) {
    for (const char* text : {"#ff0000", "FF0000", "красный"}) {
        SCOPED_TRACE(text);
        open({{"text", text}});
        openChooser();
        EXPECT_TRUE(near(squareColour("old"), kBlackColour));
        tapTag("colour.tab.rgb");
        EXPECT_EQ(number(1), "0");
        EXPECT_EQ(field().text, "#000000");
        tapTag("colour.apply");
        settle();
        EXPECT_EQ(formula(), (Formula{{"text", "#000000"}}));
        closeEditor();
    }
}

TEST_F(ColourChooserTest, ASliderShowsAndWritesTheSameValue) {
    open({});
    openChooser();
    tapTag("colour.tab.rgb");
    Rect track = h.bounds(h.findByTag("colour.slider.1"));
    // Red to the middle of its track; green dragged past the right end, blue past the left end.
    h.drag({track.x + 10, track.centerY()}, {g.CENTER_X, track.centerY()});
    dragSlider(2, track.x + track.w + 100);
    dragSlider(3, track.x - 100);
    EXPECT_EQ(number(1), "128");
    EXPECT_EQ(number(2), "255");
    EXPECT_EQ(number(3), "0");
    EXPECT_EQ(field().text, "#80FF00");
    EXPECT_TRUE(near(squareColour("new"), Color::rgb255(128, 255, 0), 0.003f));
    // A touch that does not move changes nothing.
    h.tap(track.x + track.w - 5, h.bounds(h.findByTag("colour.slider.3")).centerY());
    EXPECT_EQ(number(3), "0");
    tapTag("colour.apply");
    EXPECT_EQ(formula(), (Formula{{"text", "#80FF00"}}));
    EXPECT_EQ(editor().cursor(), 2u);
}

TEST_F(ColourChooserTest, TheColourFieldTakesValidTextsOnly) {
    open({{"text", "#FF0000"}});
    openChooser();
    tapTag("colour.tab.rgb");
    typeInField("#00FF00", 7);
    EXPECT_EQ(field().text, "#00FF00");
    EXPECT_TRUE(near(field().colour, kBlackColour));
    EXPECT_EQ(number(1), "0");
    EXPECT_EQ(number(2), "255");
    EXPECT_TRUE(near(squareColour("new"), Color{0, 1, 0, 1}));
    EXPECT_TRUE(near(squareColour("old"), kRedColour));

    // Invalid texts turn red and leave the colour as the last valid text made it.
    struct Case {
        const char* typed;
        int erase;
        const char* shows;
    } cases[] = {
        {"1", 0, "#00FF001"},
        {"#ff0000", 8, "#ff0000"},
        {"", 7, ""},
        {"#0000FG", 0, "#0000FG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        typeInField(c.typed, c.erase);
        EXPECT_EQ(field().text, c.shows);
        if (*c.shows) {
            EXPECT_TRUE(near(field().colour, kRedColour));
        }
        EXPECT_EQ(number(2), "255");
        EXPECT_TRUE(near(squareColour("new"), Color{0, 1, 0, 1}));
    }
    // Leaving the tab and coming back rebuilds the sliders and the field from the chosen colour.
    tapTag("colour.tab.colors");
    tapTag("colour.tab.rgb");
    EXPECT_EQ(field().text, "#00FF00");
    EXPECT_TRUE(near(field().colour, kBlackColour));
    tapTag("colour.apply");
    EXPECT_EQ(formula(), (Formula{{"text", "#00FF00"}}));
}

// With no text just before the cursor Apply inserts a text token at the cursor and moves the
// cursor past it; a text further away is left alone.
TEST_F(ColourChooserTest, WithoutATextBeforeTheCursorApplyInserts) {
    struct Case {
        Formula formula;
        int left;  // cursor moves from the end
        std::string after;
    } cases[] = {
        {{{"text", "#FF0000"}}, 1, "'#0076CD'│'#FF0000'"},
        {{{"text", "#FF0000"}, {"+", "+"}}, 0, "'#FF0000'+'#0076CD'│"},
        {{{"number", std::int32_t(7)}}, 0, "7'#0076CD'│"},
        {{{"variable", std::int32_t(3)}, {"number", std::int32_t(2)}}, 1, "3'#0076CD'│2"},
        {{}, 0, "'#0076CD'│"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        open(c.formula, c.left);
        const std::size_t before = editor().cursor();
        openChooser();
        tapTag("colour.swatch.1");
        tapTag("colour.apply");
        EXPECT_EQ(formula().size(), c.formula.size() + 1);
        EXPECT_EQ(editor().cursor(), before + 1);
        EXPECT_EQ(shown(), c.after);
        settle();
        closeEditor();
    }
}

TEST_F(ColourChooserTest, CancelAndTheDarkLayerChangeNothing) {
    const Formula start{{"text", "#FF0000"}, {"number", std::int32_t(5)}};
    open(start, 1);
    for (const char* leave : {"cancel", "layer", "back"}) {
        SCOPED_TRACE(leave);
        openChooser();
        tapTag("colour.swatch.3");
        tapTag("colour.tab.rgb");
        typeInField("#123456", 7);
        // The panel, its squares and captions take touches without closing.
        tapTag("colour.old");
        h.tap(g.CENTER_X, h.bounds(h.findByTag("colour.panel")).y + 5);
        ASSERT_NE(currentColorChooser(), nullptr);
        if (std::string(leave) == "cancel") {
            tapTag("colour.cancel");
        } else if (std::string(leave) == "back") {
            FormulaEditor* open = currentFormulaEditor();
            h.pressKey("deleteBack");  // the field lost its focus to the taps above
            h.step(2);
            EXPECT_EQ(currentFormulaEditor(), open) << "Back cancels the chooser alone";
        } else {
            h.tap(g.CENTER_X, 20);  // the title bar's area, under the dark layer
            h.step(1);
        }
        EXPECT_EQ(currentColorChooser(), nullptr);
        EXPECT_EQ(formula(), start);
        EXPECT_EQ(editor().cursor(), 2u);
        EXPECT_EQ(editor().mode(), "back");
        settle();
        EXPECT_FALSE(h.findByTag("colour.layer"));
    }
}

TEST_F(ColourChooserTest, SwatchesAreWrittenExactly) {
    struct Case {
        int swatch;
        const char* text;
    } cases[] = {{1, "#0076CD"}, {11, "#CA0186"}, {17, "#000000"}, {20, "#FFFFFF"}};
    open({{"text", "#FF0000"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        openChooser();
        tapTag("colour.swatch." + std::to_string(c.swatch));
        EXPECT_TRUE(near(squareColour("new"), h.fillColor(h.findByTag("colour.swatch." + std::to_string(c.swatch)))));
        tapTag("colour.apply");
        EXPECT_EQ(formula(), (Formula{{"text", c.text}}));
        settle();
    }
}

// The picker maps the finger and samples the screen as if its parents sat at the screen origin;
// the chooser moves its parents there a frame after building it, so the aim lands under the
// finger and the colour reported is the colour drawn under the aim.
TEST_F(ColourChooserTest, ThePickerReportsTheColourDrawnUnderItsAim) {
    open({{"text", "#808080"}});
    openChooser();
    tapTag("colour.tab.palette");
    h.step(2);
    ASSERT_EQ(currentColorChooser()->tab(), 2);
    auto chosen = [&] {
        auto c = currentColorChooser()->chosen();
        return Color{float(c[0]), float(c[1]), float(c[2]), 1};
    };
    // Until the picker is worked the colour stays.
    EXPECT_TRUE(near(chosen(), Color::rgb255(128, 128, 128), 0.003f));

    Rect square = h.bounds(h.findByTag("picker.square"));
    auto dragTo = [&](Vec2 to) {
        h.drag({square.centerX(), square.centerY()}, to);
        h.step(1);
        Rect aim = h.bounds(h.findByTag("picker.aim"));
        EXPECT_NEAR(aim.centerX(), to.x, 1.5);
        EXPECT_NEAR(aim.centerY(), to.y, 1.5);
        Color under = h.pixel(aim.centerX(), aim.centerY());
        EXPECT_TRUE(near(chosen(), under, 0.01f)) << chosen().r << " " << chosen().g << " " << chosen().b << " vs "
                                                  << under.r << " " << under.g << " " << under.b;
        EXPECT_TRUE(near(squareColour("new"), under, 0.01f));
        return under;
    };
    // Near the top right corner: the hue itself, red at first.
    Color red = dragTo({square.x + square.w - 6, square.y + 6});
    EXPECT_GT(red.r, 0.9f);
    EXPECT_LT(red.g, 0.1f);
    // Low in the square: dark.
    Color dark = dragTo({square.centerX(), square.y + square.h - 8});
    EXPECT_LT(dark.r + dark.g + dark.b, 0.2f);
    // The hue bar's third band starts at blue: the square turns blue under the unchanged aim.
    dragTo({square.x + square.w - 6, square.y + 6});
    Rect band = h.bounds(h.findByTag("picker.band.3"));
    h.drag({band.centerX(), band.y + 4}, {band.centerX(), band.y + 2});
    h.step(2);
    Color blue = chosen();
    EXPECT_GT(blue.b, 0.8f);
    EXPECT_LT(blue.r, 0.2f);

    tapTag("colour.apply");
    std::string text = std::get<std::string>(formula()[0].value);
    auto byte = [](float c) { return int(std::floor(c * 255 + 0.5)); };
    EXPECT_EQ(text, rgbToHex({double(byte(blue.r)), double(byte(blue.g)), double(byte(blue.b))}));
}

// The frame-late move belongs to the picker that scheduled it: a tab left within that frame keeps
// its content where it was built.
TEST_F(ColourChooserTest, ThePickerMoveSkipsATabLeftBeforeIt) {
    open({});
    openChooser();
    Rect palette = h.bounds(h.findByTag("colour.tab.palette")), rgb = h.bounds(h.findByTag("colour.tab.rgb"));
    // The picker's content (500 + 2 x 25 of its units, 1900/3 of them the grid's width) is
    // shorter than the swatch grid, so the re-centred dialog stands half the difference lower.
    const double grid = g.W / 1.1 - g.W / 10, lower = (grid - grid * 550 / (1900.0 / 3)) / 2;
    Input& in = h.engine().input();
    in.queueTouch(TouchPhase::Began, 1, palette.centerX(), palette.centerY());
    in.queueTouch(TouchPhase::Ended, 1, palette.centerX(), palette.centerY());
    in.queueTouch(TouchPhase::Began, 2, rgb.centerX(), rgb.centerY() + lower);
    in.queueTouch(TouchPhase::Ended, 2, rgb.centerX(), rgb.centerY() + lower);
    h.step(3);
    ASSERT_EQ(currentColorChooser()->tab(), 3);
    Display content(&h.stage(), h.findByTag("colour.content"));
    EXPECT_EQ(content.x(), 0);
    EXPECT_EQ(content.y(), 0);
    // And the sliders still work where they show.
    dragSlider(1, h.bounds(h.findByTag("colour.slider.1")).x + h.bounds(h.findByTag("colour.slider.1")).w);
    EXPECT_EQ(number(1), "255");
}

}  // namespace
}  // namespace lurvando::formula
