#pragma once
// Outlines of pictures for physics bodies. The opaque area of a picture (every pixel whose alpha
// is above 0) is sampled on a grid of `coarseness` pixels, its holes are filled, each separate
// area is traced around, simplified, and split into convex pieces of at most 8 vertices (the
// physics engine's limit for one shape).
//
// Never fails on a picture: one without opaque pixels, or with a side longer than kMaxTraceSide,
// gives the picture's box. Pieces are in the picture's pixels (origin at the top-left corner, y
// down); a body scales them to its object's size.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/Geometry.h"

namespace engine {
class Graphics;
}

namespace engine::physics {

constexpr int kMaxPieceVertices = 8;
constexpr int kMaxTraceSide = 2048;  // pixels; a larger picture gives its box
constexpr int kMaxAreas = 16;         // separate opaque areas kept, largest first

struct Outline {
    int width = 0, height = 0;                // the picture's size, pixels
    std::vector<std::vector<Vec2>> pieces;    // convex, 3..8 vertices each, one turning direction
    bool box = false;                         // the picture's box stands in for the traced outline
};

// The box of a width x height picture.
std::shared_ptr<const Outline> boxOutline(int width, int height);

// Traces RGBA pixels (4 bytes a pixel, alpha last; `pitch` bytes a row). `coarseness` is the
// grid's cell size in pixels, rounded and kept within 1..1024 (not finite: 1). Cost: one pass over
// the pixels, then work on the grid of (width / coarseness) x (height / coarseness) cells.
std::shared_ptr<const Outline> traceOutline(const std::uint8_t* rgba, int width, int height, int pitch,
                                            double coarseness);

// Outlines of picture files, each traced once per file and coarseness and shared by every body
// made from it (clones of one object share one outline). A file rewritten since (another size or
// modification time) is traced again.
class OutlineCache {
public:
    explicit OutlineCache(Graphics& graphics) : graphics_(graphics) {}

    // Null when the file is missing or cannot be decoded as a picture.
    std::shared_ptr<const Outline> get(const std::filesystem::path& file, double coarseness);
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    Graphics& graphics_;
    using Key = std::tuple<std::string, std::uintmax_t, std::int64_t, int>;
    std::map<Key, std::shared_ptr<const Outline>> entries_;
};

}  // namespace engine::physics
