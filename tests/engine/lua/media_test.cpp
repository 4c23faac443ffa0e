// Hostile media a game can load: pictures whose headers claim more pixels than a game may hold, or
// that are damaged, are refused by every call that loads a picture, before anything is decoded.

#include "engine/lua/fixture.h"

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Paths.h"
#include "engine/render/PictureSize.h"
#include "support/images.h"

namespace fs = std::filesystem;
using engine::Paths;

namespace {

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    put32(out, std::uint32_t(data.size()));
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, std::uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// A complete, valid 1-bit grey PNG of w x h black pixels: a few kilobytes for any size, since
// its rows of zeros compress to almost nothing.
std::vector<unsigned char> blackPng(std::uint32_t w, std::uint32_t h) {
    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<unsigned char> ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    for (unsigned char b : {1, 0, 0, 0, 0}) ihdr.push_back(b);  // 1 bit, grey, deflate, no filter, no interlace
    chunk(out, "IHDR", ihdr);
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<unsigned char> row(1 + (w + 7) / 8, 0), idat(1 << 16);
    std::vector<unsigned char> packed;
    for (std::uint32_t y = 0; y <= h; ++y) {
        z.next_in = row.data();
        z.avail_in = y < h ? uInt(row.size()) : 0;
        int flush = y < h ? Z_NO_FLUSH : Z_FINISH;
        do {
            z.next_out = idat.data();
            z.avail_out = uInt(idat.size());
            deflate(&z, flush);
            packed.insert(packed.end(), idat.data(), idat.data() + (idat.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

// A GIF whose screen is 1 x 1 and whose first image claims 65535 x 65535.
std::vector<unsigned char> hugeImageGif() {
    return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0,
            '!', 0xF9, 4, 0, 0, 0, 0, 0,  // a graphic control extension
            ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0, ';'};
}

class GameMedia : public luatest::Game {
protected:
    void SetUp() override {
        luatest::Game::SetUp();
        folder = Paths::temporaryDir() / "lua_media";
        fs::create_directories(folder);
        run("folder = 'lua_media/'");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void write(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    fs::path folder;
};

}  // namespace

TEST(PictureSize, HeadersAreMeasuredAndLimitsHeld) {
    std::vector<unsigned char> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0x01, 0x2C, 0x00, 0xC8};
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        std::uint32_t width, height;  // 0 x 0: no size read
        bool fits;
    } cases[] = {
        {"PNG", blackPng(30, 20), 30, 20, true},
        {"PNG of 16384 x 16384", blackPng(16384, 16384), 16384, 16384, false},
        {"PNG one pixel too wide", blackPng(16385, 1), 16385, 1, false},
        {"PNG of 0 x 5", blackPng(0, 5), 0, 5, false},
        {"JPEG after an APP0 segment", jpeg, 200, 300, true},
        {"JPEG without a frame header", {0xFF, 0xD8, 0xFF, 0xDA, 0, 4, 0, 0}, 0, 0, false},
        {"GIF whose image outgrows its screen", hugeImageGif(), 65535, 65535, false},
        {"PNG cut after the signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}, 0, 0, false},
        {"BMP", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, false},
        {"empty", {}, 0, 0, false},
    };
    for (const auto& c : cases) {
        std::string why;
        auto size = engine::pictureSize(c.bytes.data(), c.bytes.size(), why);
        if (c.width == 0 && c.height == 0) {
            EXPECT_FALSE(size) << c.what;
        } else {
            ASSERT_TRUE(size) << c.what << ": " << why;
            EXPECT_EQ(size->width, c.width) << c.what;
            EXPECT_EQ(size->height, c.height) << c.what;
        }
        why.clear();
        EXPECT_EQ(engine::pictureFits(c.bytes.data(), c.bytes.size(), why), c.fits) << c.what;
        if (!c.fits) {
            EXPECT_FALSE(why.empty()) << c.what;
        }
    }
}

// Every door by which a game loads a picture refuses the oversized and the damaged before
// decoding: a 16384 x 16384 PNG of a few kilobytes decoded to a gigabyte per use.
TEST_F(GameMedia, OversizedAndDamagedPicturesAreRefusedByEveryLoader) {
    ASSERT_TRUE(testsupport::writePng(folder / "small.png", 8, 8, 255, 0, 0, 255));
    write("huge.png", blackPng(16384, 16384));
    write("wide.png", blackPng(20000, 1));
    write("gif.png", hugeImageGif());
    write("cut.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13});
    run("r = gfx.rect(0, 0, 10, 10)");
    const std::string loaders[] = {
        "pcall(gfx.image, folder .. NAME, 'temporary')",
        "r:setFillImage(folder .. NAME, 'temporary')",
        "pcall(gfx.emitter, {image = folder .. NAME, folder = 'temporary'})",
        "physics.traceOutline(folder .. NAME, 'temporary', 10) ~= nil",
    };
    for (const std::string& loader : loaders) {
        auto with = [&](const std::string& name) {
            std::string code = loader;
            code.replace(code.find("NAME"), 4, "'" + name + "'");
            return eval("(" + code + ")");
        };
        EXPECT_EQ(with("small.png"), "true") << loader;
        for (const char* bad : {"huge.png", "wide.png", "gif.png", "cut.png"}) EXPECT_EQ(with(bad), "false") << loader << " " << bad;
    }
}
