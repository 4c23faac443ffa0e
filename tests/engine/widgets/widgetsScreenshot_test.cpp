#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/testing/Harness.h"
#include "engine/widgets/ScrollView.h"
#include "engine/widgets/TextEntry.h"

using namespace engine;
using namespace engine::testing;
using namespace engine::widgets;

namespace {
const Color kBackground = Color::rgb255(4, 34, 44);
const Color kRowA = Color::rgb255(0, 71, 93), kRowB = Color::rgb255(23, 91, 114);
const Color kPanel = Color::rgb255(66, 66, 66);

// Pixels of a PNG inside a rectangle that are nearly white.
int brightPixels(const std::string& file, int x0, int y0, int x1, int y1) {
    SDL_Surface* raw = IMG_Load(file.c_str());
    if (!raw) return -1;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return -1;
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(s->h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(s->w, x1); ++x) {
            auto* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++n;
        }
    SDL_FreeSurface(s);
    return n;
}
}  // namespace

// A list screen's scroll view with rows, and a dialog panel whose text box holds Cyrillic text,
// focused, with part of it selected.
TEST(WidgetsScreenshot, ScrollViewRowsAndCyrillicTextBox) {
    Harness h;
    ASSERT_TRUE(h.ready());
    h.engine().setBackgroundColor(kBackground);
    Stage& st = h.stage();

    ScrollViewOptions so;
    so.top = 100;
    so.width = 720;
    so.height = 800;
    so.contentHeight = 20 * 192;
    auto view = ScrollView::create(h.engine(), so);
    for (int i = 0; i < 20; ++i) {
        Display row = st.newRect(view->content().handle(), 360, 192 * (i + 0.5), 720, 190);
        row.setFillColor(i % 2 ? kRowB : kRowA);
        TextOptions to;
        to.text = "Сцена " + std::to_string(i + 1);
        to.x = 200;
        to.y = 192 * (i + 0.5);
        to.fontSize = 36.5625;
        Display name = st.newText(view->content().handle(), to);
        name.setAnchor(0, 0.5);
        name.setFillColor(Color::rgb255(171, 219, 241));
    }
    view->setScrollY(-100);

    Display panel = st.newRoundedRect({}, 360, 1150, 666, 300, 4.0625);
    panel.setFillColor(kPanel);
    TextEntryOptions eo;
    eo.left = 80;
    eo.top = 1050;
    eo.width = 560;
    eo.height = 120;
    eo.text = "Съешь же ещё этих мягких французских булок";
    auto box = TextEntry::create(h.engine(), eo);
    box->focus();
    box->setSelection(6, 8);  // "же"
    EXPECT_EQ(box->lineCount(), 2);

    // Rows: scrolled by 100, so screen y equals content y; clipped at the view's bottom (900).
    EXPECT_TRUE(near(h.pixel(700, 150), kRowA));
    EXPECT_TRUE(near(h.pixel(700, 250), kRowB));
    EXPECT_TRUE(near(h.pixel(700, 895), kRowA));  // row 4 spans 768..958, cut at 900
    EXPECT_TRUE(near(h.pixel(700, 905), kBackground));
    EXPECT_TRUE(near(h.pixel(700, 60), kBackground));

    // The caret is drawn in the text colour, after the selection.
    Rect caret = box->caretBounds();
    EXPECT_TRUE(near(h.pixel(caret.x + 1, caret.centerY()), Color{1, 1, 1, 1}, 0.05f));
    // The selection is highlighted: above the letters the panel shows the highlight.
    EXPECT_FALSE(near(h.pixel(caret.x - 4, caret.y + 1), kPanel, 0.05f));
    EXPECT_TRUE(near(h.pixel(caret.x + 20, caret.y + 1), kPanel, 0.02f));

    // The text renders as light pixels on the panel, within the two lines it takes.
    std::string file = (Paths::temporaryDir() / "widgets_screenshot.png").string();
    ASSERT_TRUE(h.engine().saveToPng(st.root(), file));
    // The picture covers the root's world bounds: from the view's top (y 100) down.
    Rect shot = h.bounds(st.root());
    EXPECT_EQ(shot.y, 100);
    Rect b = h.bounds(box->view().handle());
    b.x -= std::floor(shot.x), b.y -= std::floor(shot.y);
    double line = (caret.bottom() - caret.y);
    int firstLine = brightPixels(file, int(b.x), int(b.y), int(b.right()), int(b.y + line));
    int secondLine = brightPixels(file, int(b.x), int(b.y + line), int(b.right()), int(b.y + 2 * line));
    int below = brightPixels(file, int(b.x), int(b.y + 2 * line + 2), int(b.right()), int(b.bottom()));
    EXPECT_GT(firstLine, 300);
    EXPECT_GT(secondLine, 100);
    EXPECT_EQ(below, 0);
    std::printf("screenshot: %s\n", file.c_str());
}
