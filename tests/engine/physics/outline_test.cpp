// Outlines traced from pictures: convex pieces within the limit, covering the opaque area without
// overlapping, holes filled, boxes for pictures that cannot be traced, one trace per file.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "../services/ScratchDir.h"
#include "engine/physics/Outline.h"
#include "engine/render/Graphics.h"
#include "engine/testing/Harness.h"
#include "support/images.h"

using namespace engine;
using namespace engine::physics;

namespace {

// A test picture drawn by a function that says which pixels are opaque. The buffer starts at zero,
// and only the alpha byte, the fourth of each pixel, is set to 255, so all pixels are black and
// differ in alpha alone. trace() passes w * 4 as the bytes per row, since the rows have no
// padding.
struct Picture {
    int w, h;
    std::vector<std::uint8_t> rgba;
    Picture(int w_, int h_, const std::function<bool(int, int)>& opaque) : w(w_), h(h_), rgba(std::size_t(w_) * h_ * 4, 0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (opaque(x, y)) rgba[(std::size_t(y) * w + x) * 4 + 3] = 255;
    }
    bool opaque(int x, int y) const { return rgba[(std::size_t(y) * w + x) * 4 + 3] > 0; }
    std::shared_ptr<const Outline> trace(double coarseness) const {
        return traceOutline(rgba.data(), w, h, w * 4, coarseness);
    }
};

// Twice the signed area of the triangle o, a, b. It is positive when the turn goes from the x axis
// towards the y axis: (0,0), (1,0), (0,1) gives 1. The helpers below rely on this sign.
double cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Sums the cross products of neighbouring vertices, wrapping from the last to the first. The
// square (0,0), (2,0), (2,2), (0,2) gives 0 + 4 + 4 + 0, halved to 4. The opposite order would
// give -4, so the sign also tells which way a piece turns.
double area(const std::vector<Vec2>& p) {
    double s = 0;
    for (std::size_t i = 0; i < p.size(); ++i) s += cross({0, 0}, p[i], p[(i + 1) % p.size()]);
    return s / 2;
}

// Strictly inside a convex piece that turns the positive way.
bool inside(const std::vector<Vec2>& p, Vec2 q) {
    // A point on an edge counts as outside. Two pieces sharing an edge therefore do not overlap at
    // a pixel centre that lies right on it.
    for (std::size_t i = 0; i < p.size(); ++i)
        if (cross(p[i], p[(i + 1) % p.size()], q) <= 1e-9) return false;
    return true;
}

// Every piece is convex, turns one way, has 3..8 vertices and lies within the picture.
void expectValidPieces(const Outline& o, const std::string& what) {
    // In a helper this ASSERT ends only the helper. The calling test goes on.
    ASSERT_FALSE(o.pieces.empty()) << what;
    for (const auto& p : o.pieces) {
        EXPECT_GE(p.size(), 3u) << what;
        EXPECT_LE(p.size(), std::size_t(kMaxPieceVertices)) << what;
        EXPECT_GT(area(p), 0) << what;
        for (std::size_t i = 0; i < p.size(); ++i) {
            // Zero is allowed, so three vertices in a straight line pass. Only a turn the other
            // way makes a piece not convex.
            EXPECT_GE(cross(p[i], p[(i + 1) % p.size()], p[(i + 2) % p.size()]), 0) << what << ": not convex";
            EXPECT_TRUE(p[i].x >= 0 && p[i].x <= o.width && p[i].y >= 0 && p[i].y <= o.height) << what;
        }
    }
}

struct Coverage {
    int opaque = 0, opaqueCovered = 0, farCovered = 0, overlaps = 0;
};

// Pixel centres: how many opaque ones the pieces cover, how many transparent ones far from any
// opaque pixel they cover, and how many lie inside two pieces at once.
Coverage coverage(const Picture& pic, const Outline& o, int margin) {
    Coverage c;
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x) {
            Vec2 q{x + 0.5, y + 0.5};
            int n = 0;
            // Each piece that holds the centre adds one, so n above 1 means an overlap, whether
            // the pixel is opaque or not.
            for (const auto& p : o.pieces) n += inside(p, q);
            if (n > 1) ++c.overlaps;
            if (pic.opaque(x, y)) {
                ++c.opaque;
                c.opaqueCovered += n > 0;
                continue;
            }
            // A transparent pixel is far when the square of 2 * margin + 1 pixels around it holds
            // no opaque one. With margin 4 that is 9 by 9. Both loops stop at the first opaque
            // pixel, and places beyond the picture's edge count as transparent.
            bool far = true;
            for (int dy = -margin; dy <= margin && far; ++dy)
                for (int dx = -margin; dx <= margin && far; ++dx) {
                    int xx = x + dx, yy = y + dy;
                    if (xx >= 0 && yy >= 0 && xx < pic.w && yy < pic.h && pic.opaque(xx, yy)) far = false;
                }
            if (far) c.farCovered += n > 0;
        }
    return c;
}

}  // namespace

TEST(Outline, PiecesCoverTheOpaqueAreaWithoutOverlapping) {
    // The inner function copies the centre and radius, so it stays valid after disc() has returned
    // and its parameters are gone.
    auto disc = [](double cx, double cy, double r) {
        return [=](int x, int y) { return std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r; };
    };
    // minPieces follows from the shape: no single convex piece can fit an L, a U needs one for
    // each arm and one for the base, and separate blobs cannot share one. Where convexity forces
    // nothing, it is 1.
    const struct {
        const char* name;
        Picture pic;
        double coarseness;
        std::size_t minPieces;
        bool hole = false;  // transparent pixels inside the shape, covered once filled
    } cases[] = {
        {"full square", Picture(64, 64, [](int, int) { return true; }), 10, 1},
        {"disc", Picture(80, 80, disc(40, 40, 36)), 4, 1},
        {"L shape", Picture(60, 60, [](int x, int y) { return x < 20 || y >= 40; }), 5, 2},
        {"U shape", Picture(90, 60, [](int x, int y) { return x < 20 || x >= 70 || y >= 40; }), 10, 3},
        {"ring (its hole is filled)",
         Picture(80, 80, [](int x, int y) { double d = std::hypot(x - 40, y - 40); return d <= 38 && d >= 20; }), 4, 1, true},
        {"two blobs", Picture(100, 50, [&](int x, int y) { return disc(20, 25, 15)(x, y) || disc(80, 25, 15)(x, y); }), 3, 2},
        {"corners meeting", Picture(40, 40, [](int x, int y) { return (x < 20) == (y < 20); }), 10, 1},
        {"one pixel", Picture(30, 30, [](int x, int y) { return x == 17 && y == 3; }), 1, 1},
        {"size not a multiple of the cell", Picture(37, 23, [](int x, int y) { return x + y > 10; }), 10, 1},
    };
    for (const auto& c : cases) {
        auto o = c.pic.trace(c.coarseness);
        ASSERT_TRUE(o) << c.name;
        EXPECT_FALSE(o->box) << c.name;
        EXPECT_EQ(o->width, c.pic.w);
        EXPECT_EQ(o->height, c.pic.h);
        expectValidPieces(*o, c.name);
        EXPECT_GE(o->pieces.size(), c.minPieces) << c.name;
        // The pieces may reach past the opaque area by up to twice the coarseness, 20 pixels at
        // 10. Only covered pixels beyond that are counted as wrong.
        Coverage cov = coverage(c.pic, *o, int(std::ceil(c.coarseness)) * 2);
        EXPECT_EQ(cov.overlaps, 0) << c.name;
        // Simplified boundaries cut corners, so full coverage is not asked for. The single-pixel
        // picture still has to be covered, as 0 is less than 0.85.
        EXPECT_GE(cov.opaqueCovered, cov.opaque * 0.85) << c.name;
        // The middle of the ring is 20 pixels from the nearest opaque one, beyond the margin of 8,
        // so its filled hole would be counted as far.
        if (!c.hole) {
            EXPECT_EQ(cov.farCovered, 0) << c.name;
        }
    }
}

TEST(Outline, RandomPicturesAlwaysGiveValidPieces) {
    // A fixed seed: every run draws the same 60 pictures, and the round number in a message is
    // enough to find a failing one again.
    std::mt19937 rng(20261226);
    for (int round = 0; round < 60; ++round) {
        int w = 20 + int(rng() % 120), h = 20 + int(rng() % 120);
        struct Blob {
            double x, y, r;
        };
        std::vector<Blob> blobs(1 + rng() % 6);
        for (auto& b : blobs) b = {double(rng() % w), double(rng() % h), 2.0 + rng() % 30};
        // Pixel (0, 0) always satisfies the scatter rule below, so no picture comes out empty and
        // falls back to a box for that reason.
        Picture pic(w, h, [&](int x, int y) {
            for (auto& b : blobs)
                if (std::hypot(x - b.x, y - b.y) <= b.r) return true;
            return (x * 7 + y * 13) % 97 == 0;  // scattered single pixels
        });
        double coarseness = 1 + rng() % 12;
        auto o = pic.trace(coarseness);
        std::string what = "round " + std::to_string(round);
        expectValidPieces(*o, what);
        EXPECT_EQ(coverage(pic, *o, int(coarseness) * 2).overlaps, 0) << what;
    }
}

TEST(Outline, PicturesThatCannotBeTracedGiveTheirBox) {
    // With no opaque pixel there is nothing to trace, so the answer is one piece over the whole
    // picture, 50 * 30 = 1500, with box set.
    Picture clear(50, 30, [](int, int) { return false; });
    auto o = clear.trace(10);
    EXPECT_TRUE(o->box);
    ASSERT_EQ(o->pieces.size(), 1u);
    EXPECT_DOUBLE_EQ(area(o->pieces[0]), 50.0 * 30);

    // A side past the limit is not traced, however opaque the picture.
    Picture wide(4000, 300, [](int x, int) { return x < 2000; });
    auto big = wide.trace(10);
    EXPECT_TRUE(big->box);
    EXPECT_DOUBLE_EQ(area(big->pieces[0]), 4000.0 * 300);

    // Coarseness out of range is kept within range; every one still traces the picture.
    Picture square(40, 40, [](int x, int y) { return x >= 10 && x < 30 && y >= 10 && y < 30; });
    for (double c : {0.0, -5.0, std::nan(""), 1e9, 0.4}) {
        auto t = square.trace(c);
        EXPECT_FALSE(t->box) << c;
        expectValidPieces(*t, "coarseness " + std::to_string(c));
    }
}

TEST(Outline, CoarserGridsGiveFewerVertices) {
    Picture disc(200, 200, [](int x, int y) { return std::hypot(x - 100, y - 100) <= 95; });
    // Adds up the vertices of all pieces, so a corner shared by two pieces counts twice.
    auto count = [](const Outline& o) {
        std::size_t n = 0;
        for (auto& p : o.pieces) n += p.size();
        return n;
    };
    std::size_t fine = count(*disc.trace(2)), coarse = count(*disc.trace(25));
    EXPECT_LT(coarse, fine);
    // Even if a loop of 48 vertices were cut wholly into triangles, it would give 46 pieces with
    // 138 vertices, within the 144 allowed here.
    EXPECT_LE(fine, 48u * 3);  // a boundary is simplified to a bounded number of vertices
}

TEST(Outline, OneTracePerFileAndCoarseness) {
    engine::testing::Harness h;
    ASSERT_TRUE(h.ready());
    testsupport::ScratchDir dir;
    auto file = dir.path() / "p.png";
    ASSERT_TRUE(testsupport::writePng(file, 30, 20, 10, 20, 30, 255));
    OutlineCache cache(h.engine().graphics());
    // Compared below as pointers, so equality means the very same trace was handed out, not merely
    // one that looks alike.
    auto a = cache.get(file, 10), b = cache.get(file, 10.2), c = cache.get(file, 3);
    ASSERT_TRUE(a && c);
    EXPECT_EQ(a, b);  // the same cell size
    EXPECT_NE(a, c);
    EXPECT_EQ(a->width, 30);
    // A file that does not exist gives a null result, not a box.
    EXPECT_FALSE(cache.get(dir.path() / "missing.png", 10));
    // A rewritten file is traced again.
    ASSERT_TRUE(testsupport::writePng(file, 60, 20, 10, 20, 30, 255));
    // The time is moved on by hand because both writes can fall within one tick of the file
    // system's clock, and the file would then look unchanged. The new width of 60 shows which
    // version was traced.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
    auto d = cache.get(file, 10);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width, 60);
}
