#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <vector>

#include "engine/core/Paths.h"
#include "engine/display/Stage.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/testing/Harness.h"

using namespace engine;
using namespace engine::testing;

TEST(Render, RectPixelAndBackground) {
    Harness h;
    ASSERT_TRUE(h.ready());
    EXPECT_EQ(h.engine().contentWidth(), 720);
    EXPECT_EQ(h.engine().contentHeight(), 1440);
    h.engine().setBackgroundColor(Color::rgb255(4, 34, 44));
    auto r = h.stage().newRect({}, 100, 100, 50, 50);
    r.setFillColor(Color::rgb255(255, 0, 0));
    EXPECT_TRUE(near(h.pixel(100, 100), Color::rgb255(255, 0, 0)));
    EXPECT_TRUE(near(h.pixel(300, 300), Color::rgb255(4, 34, 44)));
    printf("renderer %s\n", h.engine().rendererName().c_str());
}

// What a clipping container hides, or what lies off the target, is skipped; a rotated object
// whose corner reaches into the view, and a stroke that does, are still drawn.
TEST(Render, ObjectsOutsideTheClipOrTheTargetAreSkipped) {
    Harness h;
    ASSERT_TRUE(h.ready());
    auto box = h.stage().newContainer({}, 200, 200);
    box.setPosition(360, 300);  // covers 260..460 x 200..400
    auto inside = h.stage().newRect(box.handle(), 0, 0, 50, 50);
    inside.setFillColor(Color::rgb255(255, 0, 0));
    auto below = h.stage().newRect(box.handle(), 0, 400, 50, 50);  // clipped away
    below.setFillColor(Color::rgb255(0, 255, 0));
    auto corner = h.stage().newRect(box.handle(), 130, 0, 40, 40);  // rotated: its corner reaches x 100
    corner.setRotation(45).setFillColor(Color::rgb255(0, 0, 255));
    auto ring = h.stage().newCircle(box.handle(), -110, 0, 8);  // its stroke reaches in from outside
    ring.setFillColor(Color::rgb255(0, 0, 255)).setStrokeWidth(6);
    auto offTarget = h.stage().newRect({}, 360, 5000, 50, 50);
    offTarget.setFillColor(Color::rgb255(0, 255, 0));
    TextOptions far;
    far.text = "far";
    far.x = 360;
    far.y = -900;
    h.stage().newText({}, far);
    h.step(1);
    const auto& stats = h.engine().renderer().stats();
    EXPECT_EQ(stats.culled, 3u) << "the clipped rect, the far rect and the far text";
    EXPECT_EQ(stats.objects, 3u);
    EXPECT_TRUE(near(h.pixel(360, 300), Color::rgb255(255, 0, 0)));
}

// A text cut at its height shows whole lines: nothing of the next line peeks in under the last.
TEST(Render, ATextCutAtItsHeightShowsWholeLines) {
    Harness h;
    ASSERT_TRUE(h.ready());
    h.engine().setBackgroundColor(Color::rgb255(0, 0, 0));
    TextOptions one;
    one.text = "█";
    one.fontSize = 40;
    const double line = h.stage().newText({}, one).setAlpha(0).height();
    TextOptions cut = one;
    cut.text = "███\n███\n███";
    cut.height = line * 1.6;
    auto t = h.stage().newText({}, cut);
    t.setAnchor(0, 0).setPosition(100, 100);
    h.step(1);
    const double x = h.bounds(t.handle()).centerX();
    EXPECT_FALSE(near(h.pixel(x, 100 + line * 0.5), Color::rgb255(0, 0, 0))) << "the first line shows";
    EXPECT_TRUE(near(h.pixel(x, 100 + line * 1.4), Color::rgb255(0, 0, 0))) << "no sliver of the second";
}

namespace {
// The alpha of every pixel of a laid-out text's picture, row by row (empty when nothing drew).
struct Ink {
    int width = 0, height = 0;
    std::vector<unsigned char> alpha;
    int at(int x, int y) const { return alpha[std::size_t(y) * width + x]; }
    int inColumns(int x0, int x1, int y0, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y) > 64;
        return n;
    }
};

Ink inkOf(Graphics& g, const std::string& text, double wrap = 0, TextAlign align = TextAlign::Left) {
    TextStyle style;
    style.text = text;
    style.size = 40;
    style.wrapWidth = wrap;
    style.align = align;
    TextLayout layout = g.layoutText(style);
    Ink ink;
    if (!layout.texture || !layout.texture->surface()) return ink;
    SDL_Surface* s = layout.texture->surface();
    ink.width = s->w;
    ink.height = s->h;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const Uint8* row = static_cast<const Uint8*>(s->pixels) + std::size_t(y) * s->pitch;
            Uint32 px = s->format->BytesPerPixel == 1 ? row[x] : reinterpret_cast<const Uint32*>(row)[x];
            Uint8 r, gr, b, a;
            SDL_GetRGBA(px, s->format, &r, &gr, &b, &a);
            ink.alpha.push_back(a);
        }
    SDL_UnlockSurface(s);
    return ink;
}

bool fallbackFontsInstalled() {
    std::error_code ec;
    return std::filesystem::is_regular_file(Paths::resourceDir() / "fonts" / "fallback_1.ttf", ec) &&
           std::filesystem::is_regular_file(Paths::resourceDir() / "fonts" / "fallback_2.ttf", ec);
}
}  // namespace

// Glyphs the system font lacks are drawn by a fallback font: a CJK text and an emoji show their
// own shapes, not the missing-glyph boxes the system font alone would draw for them.
TEST(Render, GlyphsTheFontLacksDrawFromAFallbackFont) {
    Harness h;
    ASSERT_TRUE(h.ready());
    if (!fallbackFontsInstalled()) GTEST_SKIP() << "fallback fonts not installed";
    Graphics& g = h.engine().graphics();
    const std::string box = "\xF4\x8F\xBF\xBD";  // U+10FFFD: in no font, drawn as the missing-glyph box
    struct Case {
        std::string text;
        int glyphs;
    };
    // Japanese, a rocket, and a thumbs-up with its emoji-presentation selector (drawn by nothing).
    for (const Case& c : {Case{"日本語", 3}, Case{"\xF0\x9F\x9A\x80", 1}, Case{"\xF0\x9F\x91\x8D\xEF\xB8\x8F", 1}}) {
        std::string boxes;
        for (int i = 0; i < c.glyphs; ++i) boxes += box;
        Ink drawn = inkOf(g, c.text), missing = inkOf(g, boxes);
        ASSERT_GT(drawn.width, 0) << c.text;
        EXPECT_GT(drawn.inColumns(0, drawn.width, 0, drawn.height), 20) << c.text;
        EXPECT_TRUE(drawn.width != missing.width || drawn.alpha != missing.alpha) << c.text << " draws as boxes";
        EXPECT_NEAR(g.measureText("", 40, c.text), drawn.width, 1) << c.text;
    }
}

// A text mixing fonts is measured by what is drawn: it wraps at the width its runs take and each
// line is aligned by its own width.
TEST(Render, ATextMixingFontsWrapsAndAlignsByItsRuns) {
    Harness h;
    ASSERT_TRUE(h.ready());
    if (!fallbackFontsInstalled()) GTEST_SKIP() << "fallback fonts not installed";
    Graphics& g = h.engine().graphics();
    const double skip = g.lineHeight("", 40);
    const double two = g.measureText("", 40, "ab日本 語c");
    EXPECT_GT(two, g.measureText("", 40, "ab日本") + g.measureText("", 40, "語c"));
    Ink wrapped = inkOf(g, "ab日本 語c ab日本 語c", two + 2);
    EXPECT_NEAR(wrapped.height, 2 * skip, 4) << "two lines of \"ab日本 語c\"";
    EXPECT_LE(wrapped.width, two + 2);
    EXPECT_GE(wrapped.width, two - 2);

    // The short second line stands in the middle of the wide first one.
    Ink centered = inkOf(g, "日本語日本語\n日", 0, TextAlign::Center);
    ASSERT_NEAR(centered.height, 2 * skip, 4);
    const int w = centered.width, line2 = int(skip), bottom = centered.height;
    EXPECT_EQ(centered.inColumns(0, w / 4, line2, bottom), 0);
    EXPECT_GT(centered.inColumns(w / 2 - 15, w / 2 + 15, line2, bottom), 20);
    EXPECT_EQ(centered.inColumns(w - w / 4, w, line2, bottom), 0);
}

// A text mixing fonts keeps the bounds of any text: cut at its clip height to whole lines, a line
// cut at the width cap, and no more lines or pixels than the caps.
TEST(Render, ATextMixingFontsKeepsTheTextCaps) {
    Harness h;
    ASSERT_TRUE(h.ready());
    if (!fallbackFontsInstalled()) GTEST_SKIP() << "fallback fonts not installed";
    Graphics& g = h.engine().graphics();
    auto layout = [&](const std::string& text, double size, double wrap, double clip) {
        TextStyle style;
        style.text = text;
        style.size = size;
        style.wrapWidth = wrap;
        style.clipHeight = clip;
        return g.layoutText(style);
    };
    auto pixels = [](const TextLayout& l) { return l.texture ? double(l.texture->width()) * l.texture->height() : 0.0; };
    std::string words;
    while (words.size() < kMaxTextBytes - 16) words += "日本語 ";
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += "日\n";

    EXPECT_NEAR(layout("日\n日\n日", 40, 0, g.lineHeight("", 40) * 1.6).height, g.lineHeight("", 40), 1);
    TextLayout tall = layout(words, 512, 720, 0);
    EXPECT_GT(tall.height, 3 * g.lineHeight("", 512));
    EXPECT_LE(pixels(tall), kMaxTextPixels);
    TextLayout wide = layout(words, 512, 0, 0);
    EXPECT_GT(wide.width, kMaxLineWidth / 2);
    EXPECT_LE(wide.width, kMaxLineWidth);
    EXPECT_LE(pixels(wide), kMaxTextPixels);
    EXPECT_LE(layout(lines, 1, 0, 0).height, kMaxTextLines * g.lineHeight("", 1) + 1);
}
