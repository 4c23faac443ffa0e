// A frame goes straight into the window or through the content target; both must show the same
// picture, letterboxed alike, and what reads a frame back reads the content at its own resolution.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/EngineSdl.h"
#include "engine/core/Paths.h"
#include "engine/render/Renderer.h"
#include "engine/testing/Harness.h"

using namespace engine;
using namespace engine::testing;
namespace fs = std::filesystem;

namespace {

const Color kBack = Color::rgb255(4, 34, 44);
const Color kRed = Color::rgb255(255, 0, 0), kGreen = Color::rgb255(0, 255, 0), kBlue = Color::rgb255(0, 0, 255);

// A 32x24 picture whose colour changes along both axes and whose alpha falls to the right, so a
// flipped, shifted or stretched image shows.
std::string writePicture() {
    fs::path dir = Paths::temporaryDir() / "framePaths_test";
    fs::create_directories(dir);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 32, 24, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return {};
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
            p[0] = Uint8(x * 8), p[1] = Uint8(y * 10), p[2] = 160, p[3] = Uint8(255 - x * 4);
        }
    bool ok = IMG_SavePNG(s, (dir / "picture.png").string().c_str()) == 0;
    SDL_FreeSurface(s);
    return ok ? "framePaths_test/picture.png" : "";
}

// Every kind of drawing in a small corner of the content (40..360 x 40..380), and one rect across
// the content's left edge. No straight edge runs through pixel centres: a rasteriser may give such
// a row to either side, and does so differently in a target than in the window.
void buildScene(Stage& st, const std::string& picture) {
    st.newRect({}, 120, 90, 120, 60).setRotation(30).setFillColor(kRed);
    st.newRoundedRect({}, 260, 90, 140, 70, 18)
        .setFillGradient(kBlue, kGreen, GradientDirection::Down)
        .setStrokeColor(Color::rgb255(255, 255, 0))
        .setStrokeWidth(4);
    st.newCircle({}, 100, 240, 45).setFillColor(Color::rgb255(200, 100, 50)).setStrokeWidth(4);
    auto line = st.newLine({}, 170, 200, 330, 260);
    line.append(200, 330);
    line.setStrokeColor(Color::rgb255(255, 255, 255)).setStrokeWidth(3);
    auto image = st.newImage({}, picture, BaseDir::Temporary);
    image.setPosition(250, 300).setScale(2.5, 2).setRotation(15).setAlpha(0.8);
    TextOptions t;
    t.text = "Жук ok";
    t.x = 120;
    t.y = 340;
    t.fontSize = 30;
    st.newText({}, t);
    auto box = st.newContainer({}, 80, 80);
    box.setPosition(60, 340);
    st.newRect(box.handle(), 30, 30, 120, 120).setFillColor(kGreen);
    st.newRect({}, 0, 600, 100, 100).setFillColor(kRed);  // half of it lies left of the content
}

struct Pixels {
    int w = 0, h = 0;
    std::vector<Uint8> rgba;
    Color at(int x, int y) const {
        const Uint8* p = &rgba[(std::size_t(y) * w + x) * 4];
        return Color::rgb255(p[0], p[1], p[2], 255);
    }
};

// What the window holds: the frame just drawn straight into it, before it is presented.
Pixels windowPixels(Engine& e) {
    Pixels px;
    SDL_Renderer* r = EngineSdl::renderer(e);
    SDL_GetRendererOutputSize(r, &px.w, &px.h);
    px.rgba.resize(std::size_t(px.w) * px.h * 4);
    SDL_SetRenderTarget(r, nullptr);
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, px.rgba.data(), px.w * 4) != 0) px.rgba.clear();
    return px;
}

// The colour the probe reads at a content point.
Color probe(Engine& e, double x, double y) {
    Color c{0, 0, 0, 0};
    EXPECT_TRUE(e.readPixel(x, y, c)) << x << ", " << y;
    return c;
}

}  // namespace

// In a window of the content's size the frame drawn straight into it has, pixel for pixel, the
// colours the probe reads from the frame drawn through the target.
TEST(FramePaths, AWindowOfTheContentsSizeShowsWhatTheProbeReads) {
    Harness h({720, 1440});
    ASSERT_TRUE(h.ready());
    Engine& e = h.engine();
    ASSERT_EQ(e.contentHeight(), 1440);
    const std::string picture = writePicture();
    ASSERT_FALSE(picture.empty());
    e.setBackgroundColor(kBack);
    buildScene(e.stage(), picture);
    h.step();
    Renderer& r = e.renderer();
    ASSERT_EQ(r.framePath(), FramePath::Window);
    ASSERT_FALSE(r.frameInTarget());

    r.drawFrame(e.stage(), kBack);
    const Pixels win = windowPixels(e);
    ASSERT_EQ(win.w, 720);
    ASSERT_EQ(win.h, 1440);
    ASSERT_FALSE(win.rgba.empty());
    int compared = 0, different = 0, drawn = 0;
    for (int y = 30; y < 400; y += 2)
        for (int x = 0; x < 400; x += 2) {
            Color seen = win.at(x, y), read = probe(e, x + 0.5, y + 0.5);
            ++compared;
            if (!near(seen, read, 2.5f / 255)) {
                if (++different <= 5) ADD_FAILURE() << "at " << x << ", " << y;
            }
            if (!near(seen, kBack)) ++drawn;
        }
    EXPECT_EQ(different, 0) << "of " << compared;
    EXPECT_GT(drawn, compared / 5) << "the scene was drawn";
    EXPECT_TRUE(r.frameInTarget()) << "the probe drew the frame again through the target";
}

// The buffers grown by a frame of many objects are let go after it; the frames drawn after that,
// small and large, are what they were before, pixel for pixel.
TEST(FramePaths, BuffersLetGoAfterALargeFrameDrawTheNextFramesAlike) {
    Harness h({360, 720});
    ASSERT_TRUE(h.ready());
    Engine& e = h.engine();
    const std::string picture = writePicture();
    ASSERT_FALSE(picture.empty());
    e.setBackgroundColor(kBack);
    Stage& st = e.stage();
    buildScene(st, picture);
    Renderer& r = e.renderer();
    r.drawFrame(st, kBack);
    const Pixels small = windowPixels(e);
    // 30,000 rects of the same colour: one batch of 120,000 vertices, past what the buffers start with.
    Display many = st.newGroup({});
    for (int i = 0; i < 30000; ++i)
        st.newRect(many.handle(), 400 + (i % 300), 420 + (i / 300) * 2, 3, 3)
            .setFillColor(Color::rgb255(Uint8(i % 200), 90, 200));
    r.drawFrame(st, kBack);
    ASSERT_GE(r.stats().vertices, 120000u);
    const Pixels large = windowPixels(e);
    ASSERT_FALSE(small.rgba.empty());
    ASSERT_FALSE(large.rgba.empty());
    ASSERT_NE(small.rgba, large.rgba) << "the rects were drawn";

    r.releaseBuffers();
    r.drawFrame(st, kBack);
    EXPECT_EQ(windowPixels(e).rgba, large.rgba) << "the large frame again";
    many.remove();
    r.releaseBuffers();
    r.drawFrame(st, kBack);
    EXPECT_EQ(windowPixels(e).rgba, small.rgba) << "the small frame again";
    h.step();  // presented and shown as usual
    r.releaseBuffers();
    r.drawFrame(st, kBack, true);
    EXPECT_TRUE(r.frameInTarget());
    EXPECT_TRUE(near(probe(e, 1, 1), kBack));
}

// A window of another shape letterboxes the content the same way on both paths: black margins
// (also beside what reaches past the content's edge), the content scaled into the box between.
TEST(FramePaths, AWindowOfAnotherShapeIsLetterboxedAlikeOnBothPaths) {
    struct Case {
        int windowW, windowH;
        SDL_Rect box;  // where the 720 x 1440 content lies in the window
    } cases[] = {
        {720, 720, {180, 0, 360, 720}},   // wider than the content: margins left and right
        {720, 360, {270, 0, 180, 360}},   // landscape
        {400, 1000, {0, 100, 400, 800}},  // taller: margins above and below
    };
    const std::string picture = writePicture();
    ASSERT_FALSE(picture.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.windowW) + "x" + std::to_string(c.windowH));
        Harness h({c.windowW, c.windowH});
        ASSERT_TRUE(h.ready());
        Engine& e = h.engine();
        e.setContentSize(720, 1440);
        e.setBackgroundColor(kBack);
        buildScene(e.stage(), picture);
        h.step();
        Renderer& r = e.renderer();
        SDL_Rect box = r.letterbox();
        EXPECT_TRUE(SDL_RectEquals(&box, &c.box)) << box.x << " " << box.y << " " << box.w << " " << box.h;

        r.drawFrame(e.stage(), kBack);
        const Pixels win = windowPixels(e);
        ASSERT_EQ(win.w, c.windowW);
        ASSERT_FALSE(win.rgba.empty());
        const double scale = double(box.w) / 720;
        auto windowAt = [&](double cx, double cy) {
            return win.at(int(box.x + cx * scale), int(box.y + cy * scale));
        };
        // The margins: black next to the box's edges, where the rect across the content's left
        // edge would reach into them, and at the window's corners.
        const Color black{0, 0, 0, 1};
        if (box.x > 0) {
            EXPECT_TRUE(near(win.at(box.x - 1, int(box.y + 600 * scale)), black)) << "beside the rect";
            EXPECT_TRUE(near(win.at(box.x + box.w, box.y + box.h / 2), black));
        }
        if (box.y > 0) {
            EXPECT_TRUE(near(win.at(box.x + box.w / 2, box.y - 1), black));
            EXPECT_TRUE(near(win.at(box.x + box.w / 2, box.y + box.h), black));
        }
        EXPECT_TRUE(near(win.at(0, 0), box.x > 0 || box.y > 0 ? black : kBack));
        // Inside the box, in flat parts of the scene, the colours the probe reads there.
        struct Spot {
            double x, y;
            Color expected;
        } spots[] = {{120, 90, kRed},   {25, 600, kRed},   {85, 365, kGreen},
                     {500, 900, kBack}, {700, 1420, kBack}, {100, 240, Color::rgb255(200, 100, 50)}};
        for (const Spot& s : spots) {
            SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
            EXPECT_TRUE(near(windowAt(s.x, s.y), s.expected, 3.f / 255));
            EXPECT_TRUE(near(probe(e, s.x, s.y), s.expected, 3.f / 255));
        }
        Color outside;
        EXPECT_FALSE(e.readPixel(-1, 600, outside)) << "nothing is read past the content";
    }
}

// A picture the window shrinks keeps what it shows: stripes one texel wide, drawn at half size,
// show as their blend, not as one of the two colours with the other dropped (thin strokes of text
// vanished so). At the content's size every texel is drawn as it is.
TEST(FramePaths, APictureShrunkIntoTheWindowBlendsItsTexels) {
    fs::path dir = Paths::temporaryDir() / "framePaths_test";
    fs::create_directories(dir);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 16, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
            p[0] = p[1] = p[2] = x % 2 ? 0 : 255, p[3] = 255;
        }
    ASSERT_EQ(IMG_SavePNG(s, (dir / "stripes.png").string().c_str()), 0);
    SDL_FreeSurface(s);

    for (int windowW : {360, 720}) {
        SCOPED_TRACE(windowW);
        Harness h({windowW, windowW * 2});
        ASSERT_TRUE(h.ready());
        Engine& e = h.engine();
        auto stripes = e.stage().newImage({}, "framePaths_test/stripes.png", BaseDir::Temporary);
        stripes.setPosition(332, 208);  // covers 300..364 x 200..216
        h.step();
        e.renderer().drawFrame(e.stage(), kBack);
        const Pixels win = windowPixels(e);
        ASSERT_FALSE(win.rgba.empty());
        const double scale = windowW / 720.0;
        int blended = 0, pure = 0;
        for (int x = int(302 * scale); x < int(362 * scale); ++x) {
            float v = win.at(x, int(208 * scale)).r;
            if (v > 0.3f && v < 0.7f) ++blended;
            if (v < 0.05f || v > 0.95f) ++pure;
        }
        if (windowW < 720) EXPECT_EQ(pure, 0) << blended << " blended";
        else EXPECT_EQ(blended, 0) << pure << " as drawn";
    }
}
