// How long decoded pictures live and how many of them there are: one texture per file and per
// content, held while something shows it, small where it is drawn small.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/render/Graphics.h"
#include "engine/render/Texture.h"
#include "engine/testing/Harness.h"
#include "support/images.h"

using namespace engine;
using namespace engine::testing;
namespace fs = std::filesystem;

namespace {

const Color kRed = Color::rgb255(255, 0, 0), kBlue = Color::rgb255(0, 0, 255);

class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.ready());
        dir = Paths::temporaryDir() / "pictures_test";
        fs::create_directories(dir);
        h.engine().setBackgroundColor(Color::rgb255(0, 0, 0));
    }
    void TearDown() override {
        h.stage().clear();
        fs::remove_all(dir);
    }
    std::string png(const std::string& name, int w, int hgt, Color c) {
        EXPECT_TRUE(testsupport::writePng(dir / name, w, hgt, Uint8(c.r * 255), Uint8(c.g * 255), Uint8(c.b * 255), 255));
        return "pictures_test/" + name;
    }
    Display image(const std::string& path) { return h.stage().newImage({}, path, BaseDir::Temporary); }
    Texture* texture(const Display& d) {
        DisplayObject* o = d.object();
        return o ? o->fill.texture.get() : nullptr;
    }
    std::size_t held() { return h.engine().graphics().cachedPictures(); }

    Harness h;
    fs::path dir;
};

TEST_F(Pictures, FilesOfTheSameBytesAreOneTextureHeldWhileAnyObjectShowsIt) {
    std::string a = png("a.png", 8, 8, kRed);
    fs::copy_file(dir / "a.png", dir / "copy.png");
    std::string copy = "pictures_test/copy.png";
    std::string blue = png("blue.png", 8, 8, kBlue);

    Display a1 = image(a), a2 = image(a), c = image(copy), b = image(blue);
    ASSERT_TRUE(a1 && a2 && c && b);
    EXPECT_EQ(texture(a1), texture(a2));  // the same file twice
    EXPECT_EQ(texture(a1), texture(c));   // another file of the same bytes
    EXPECT_NE(texture(a1), texture(b));
    EXPECT_EQ(held(), 2u);

    // The shared picture stays while any of its objects remains, and still draws; a sweep of the
    // caches after a screen has gone keeps what is still shown.
    a1.remove();
    c.remove();
    h.engine().graphics().sweepCaches();
    Display a3 = image(copy);
    EXPECT_EQ(texture(a3), texture(a2));
    a3.remove();
    a2.setPosition(100, 100);
    EXPECT_TRUE(near(h.pixel(100, 100), kRed));
    EXPECT_EQ(held(), 2u);
    a2.remove();
    EXPECT_EQ(held(), 1u);
    b.remove();
    EXPECT_EQ(held(), 0u);

    // Once gone, it is decoded again from the file.
    Display again = image(copy);
    ASSERT_TRUE(again);
    EXPECT_EQ(held(), 1u);
}

TEST_F(Pictures, ARewrittenFileNeverShowsTheTextureItSharedBefore) {
    std::string a = png("a.png", 8, 8, kRed);
    fs::copy_file(dir / "a.png", dir / "b.png");
    Display shownA = image(a), shownB = image("pictures_test/b.png");
    ASSERT_EQ(texture(shownA), texture(shownB));

    // b now holds blue pixels: a new image of b is blue, the old objects keep red.
    png("b.png", 8, 8, kBlue);
    fs::last_write_time(dir / "b.png", fs::last_write_time(dir / "b.png") + std::chrono::seconds(2));
    Display newB = image("pictures_test/b.png");
    ASSERT_TRUE(newB);
    EXPECT_NE(texture(newB), texture(shownA));
    newB.setPosition(100, 100);
    shownA.setPosition(200, 100);
    EXPECT_TRUE(near(h.pixel(100, 100), kBlue));
    EXPECT_TRUE(near(h.pixel(200, 100), kRed));

    // And a file rewritten to the bytes of one shown elsewhere shares that one.
    fs::copy_file(dir / "b.png", dir / "a.png", fs::copy_options::overwrite_existing);
    fs::last_write_time(dir / "a.png", fs::last_write_time(dir / "a.png") + std::chrono::seconds(4));
    EXPECT_EQ(texture(image(a)), texture(newB));
}

TEST_F(Pictures, AnIconKeepsOnlyThePixelsThatCoverItsBox) {
    std::string big = png("big.png", 200, 170, kRed);
    struct Case {
        double fitW, fitH;
        int pixelsW, pixelsH;
    };
    const Case cases[] = {
        {100, 85, 100, 85},   // half the size each way
        {50, 85, 100, 85},    // the taller demand decides: the box is covered
        {147.7, 137.1, 163, 138},
        {400, 400, 200, 170},  // never enlarged
    };
    for (const Case& k : cases) {
        Display icon = h.stage().newIcon({}, big, BaseDir::Temporary, k.fitW, k.fitH);
        ASSERT_TRUE(icon);
        EXPECT_DOUBLE_EQ(icon.width(), 200) << k.fitW;  // it measures as the picture's own size
        EXPECT_DOUBLE_EQ(icon.height(), 170) << k.fitW;
        ASSERT_NE(texture(icon), nullptr);
        EXPECT_EQ(texture(icon)->surface()->w, k.pixelsW) << k.fitW;
        EXPECT_EQ(texture(icon)->surface()->h, k.pixelsH) << k.fitW;
        icon.setScale(0.5, 0.5).setPosition(300, 300);
        EXPECT_TRUE(near(h.pixel(300, 300), kRed)) << k.fitW;
        icon.remove();
    }
    // Two rows showing one file at one size are one texture; the full picture is another.
    Display r1 = h.stage().newIcon({}, big, BaseDir::Temporary, 100, 85);
    Display r2 = h.stage().newIcon({}, big, BaseDir::Temporary, 100, 85);
    Display full = image(big);
    EXPECT_EQ(texture(r1), texture(r2));
    EXPECT_NE(texture(r1), texture(full));
    EXPECT_EQ(texture(full)->surface()->w, 200);
}

TEST_F(Pictures, DamagedAndHugePicturesGiveNoObjectAndHoldNothing) {
    std::vector<std::string> warnings;
    log::setSink([&](log::Level, const std::string& m) { warnings.push_back(m); });
    std::ofstream(dir / "garbage.png") << "not a picture at all";
    // A valid header claiming 30000 x 30000 pixels, the rest cut off.
    {
        const unsigned char header[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                        0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30, 8, 6, 0, 0, 0, 0, 0, 0, 0};
        std::ofstream(dir / "huge.png", std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
    }
    // A picture cut short after a valid header of a sensible size.
    png("whole.png", 64, 64, kRed);
    {
        std::ifstream in(dir / "whole.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(dir / "cut.png", std::ios::binary) << bytes.substr(0, 40);
    }
    for (const char* name : {"garbage.png", "huge.png", "cut.png"}) {
        std::string path = std::string("pictures_test/") + name;
        EXPECT_FALSE(image(path)) << name;
        EXPECT_FALSE(h.stage().newIcon({}, path, BaseDir::Temporary, 50, 50)) << name;
        EXPECT_EQ(held(), 0u) << name;
    }
    log::setSink(nullptr);
    EXPECT_EQ(warnings.size(), 6u);
    // The loader goes on working after them.
    EXPECT_TRUE(image("pictures_test/whole.png"));
    EXPECT_EQ(held(), 1u);
}

}  // namespace

namespace {

// A text is held as one byte of coverage a pixel, and still draws in the colour it is given.
TEST_F(Pictures, ATextIsHeldAsCoverageAndDrawsInItsColour) {
    TextOptions o;
    o.text = "\xE2\x96\x88\xE2\x96\x88";  // two full blocks: solid ink at the centre
    o.fontSize = 120;
    o.x = 360;
    o.y = 300;
    Display t = h.stage().newText({}, o);
    t.setFillColor(Color::rgb255(255, 200, 0));
    const DisplayObject* d = t.object();
    ASSERT_TRUE(d && d->layout && d->layout->texture);
    EXPECT_EQ(d->layout->texture->surface()->format->BytesPerPixel, 1);
    EXPECT_TRUE(near(h.pixel(360, 300), Color::rgb255(255, 200, 0)));
    EXPECT_TRUE(near(h.pixel(360, 100), Color::rgb255(0, 0, 0)));  // around it, the background
}

}  // namespace
