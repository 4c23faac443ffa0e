#pragma once
// A picture the renderer can draw. It keeps the decoded pixels (RGBA; a text's as one byte of
// coverage a pixel) beside the GPU texture, so filters can be computed on the CPU and a texture
// can be re-created, and it is shared by every object that shows the same file.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/display/DisplayObject.h"

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;

namespace engine {

class Texture {
public:
    // Takes ownership of surface (converted to RGBA32 when it is not). width and height (> 0) are
    // the picture's own size when the surface holds it shrunk; by default the surface's size.
    Texture(SDL_Surface* surface, std::string origin, int width = 0, int height = 0);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // The picture's own size (what objects showing it measure), whatever its pixels hold.
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& origin() const { return origin_; }
    SDL_Surface* surface() const { return surface_; }
    // True when every pixel is fully transparent (an invisible touch catcher): nothing to draw.
    bool blank() const { return blank_; }

    // The GPU texture for renderer, created on first use (nearest-neighbour filtering, blended).
    SDL_Texture* get(SDL_Renderer* renderer);
    // The texture with a filter applied, computed on the CPU once per distinct filter.
    SDL_Texture* filtered(SDL_Renderer* renderer, const Filter& filter);

    // Drops GPU textures (the renderer is going away); pixels stay.
    void releaseGpu();

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Renderer* owner_ = nullptr;
    int width_ = 0, height_ = 0;
    bool blank_ = false;
    std::string origin_;
    struct FilterKey {
        Filter f;
        bool operator<(const FilterKey& o) const;
    };
    std::map<FilterKey, SDL_Texture*> filteredCache_;
};

// Applies a filter to RGBA32 pixels in place. Exposed for tests.
void applyFilter(std::uint8_t* rgba, int width, int height, int pitch, const Filter& filter);

}  // namespace engine
