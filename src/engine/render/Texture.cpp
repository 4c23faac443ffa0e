/*
 * Holds one decoded picture in CPU memory and turns it into GPU textures on demand. The
 * constructor settles the pixel format, size and blankness once; get() uploads the pixels as they
 * are, while filtered() uploads a filtered copy and caches it by filter settings. Both serve one
 * renderer at a time, remembered in owner_, and a different renderer drops what was made for the
 * last. The CPU pixels stay unfiltered until destruction, so textures can be rebuilt after
 * releaseGpu().
 */
#include "engine/render/Texture.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace engine {

Texture::Texture(SDL_Surface* surface, std::string origin, int width, int height) : origin_(std::move(origin)) {
    // Pictures are RGBA; a text's coverage (one byte a pixel, levels of white) stays as it is.
    if (surface && surface->format->format != SDL_PIXELFORMAT_RGBA32 && surface->format->format != SDL_PIXELFORMAT_INDEX8) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(surface);
        surface = converted;
    }
    // A failed conversion leaves this null: the size then stays 0 by 0 and get() returns null.
    surface_ = surface;
    if (surface_) {
        width_ = width > 0 && height > 0 ? width : surface_->w;
        height_ = width > 0 && height > 0 ? height : surface_->h;
        // The scan stops at the first pixel that shows; only a wholly transparent picture is read
        // through.
        blank_ = true;
        const auto* px = static_cast<const Uint8*>(surface_->pixels);
        const SDL_Palette* palette = surface_->format->palette;
        for (int y = 0; y < surface_->h && blank_; ++y)
            for (int x = 0; x < surface_->w; ++x) {
                const Uint8* p = px + std::ptrdiff_t(y) * surface_->pitch;
                // An indexed pixel takes its alpha from its palette entry; RGBA32 keeps alpha in
                // the fourth byte on any byte order.
                Uint8 alpha = palette ? palette->colors[p[x]].a : p[x * 4 + 3];
                if (alpha != 0) {
                    blank_ = false;
                    break;
                }
            }
    }
}

Texture::~Texture() {
    releaseGpu();
    if (surface_) SDL_FreeSurface(surface_);
}

// SDL textures belong to their renderer, so this has to run while that renderer still exists.
void Texture::releaseGpu() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    for (auto& [k, t] : filteredCache_) SDL_DestroyTexture(t);
    filteredCache_.clear();
    owner_ = nullptr;
}

static SDL_Texture* upload(SDL_Renderer* renderer, SDL_Surface* s) {
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
    if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    }
    return t;
}

SDL_Texture* Texture::get(SDL_Renderer* renderer) {
    if (!surface_ || !renderer) return nullptr;
    if (owner_ && owner_ != renderer) releaseGpu();
    owner_ = renderer;
    if (!texture_) texture_ = upload(renderer, surface_);
    return texture_;
}

// Orders cache keys by filter settings; a setting that changes pixels but is missing here would
// make two different filters share one texture.
bool Texture::FilterKey::operator<(const FilterKey& o) const {
    return std::tie(f.kind, f.intensity, f.dirX, f.dirY, f.smoothness, f.progress) <
           std::tie(o.f.kind, o.f.intensity, o.f.dirX, o.f.dirY, o.f.smoothness, o.f.progress);
}

SDL_Texture* Texture::filtered(SDL_Renderer* renderer, const Filter& filter) {
    // Filters work on RGBA pixels; a text's coverage is drawn unfiltered.
    if (filter.kind == FilterKind::None || (surface_ && surface_->format->palette)) return get(renderer);
    if (!surface_ || !renderer) return nullptr;
    if (owner_ && owner_ != renderer) releaseGpu();
    owner_ = renderer;
    FilterKey key{filter};
    if (auto it = filteredCache_.find(key); it != filteredCache_.end()) return it->second;
    // A game animating a filter makes a texture per step; keep the cache bounded.
    if (filteredCache_.size() >= 32) {
        for (auto& [k, t] : filteredCache_) SDL_DestroyTexture(t);
        filteredCache_.clear();
    }
    SDL_Surface* copy = SDL_DuplicateSurface(surface_);
    // Failures fall back to the unfiltered texture and are not cached, so the next call tries
    // again.
    if (!copy) return get(renderer);
    SDL_LockSurface(copy);
    applyFilter(static_cast<std::uint8_t*>(copy->pixels), copy->w, copy->h, copy->pitch, filter);
    SDL_UnlockSurface(copy);
    SDL_Texture* t = upload(renderer, copy);
    SDL_FreeSurface(copy);
    if (!t) return get(renderer);
    filteredCache_[key] = t;
    return t;
}

void applyFilter(std::uint8_t* rgba, int width, int height, int pitch, const Filter& f) {
    // Adding 0.5 before truncating rounds to nearest: 127.6 gives 128, and 255 stays 255.
    auto clamp255 = [](double v) { return std::uint8_t(std::clamp(v, 0.0, 255.0) + 0.5); };
    double len = std::hypot(f.dirX, f.dirY);
    // Only the direction counts, not its length: (3, 4) becomes (0.6, 0.8), and a zero vector
    // wipes along +x.
    double dx = len > 0 ? f.dirX / len : 1, dy = len > 0 ? f.dirY / len : 0;
    for (int row = 0; row < height; ++row) {
        std::uint8_t* p = rgba + row * pitch;
        for (int col = 0; col < width; ++col, p += 4) {
            switch (f.kind) {
                case FilterKind::None: break;
                case FilterKind::Desaturate: {
                    double k = std::clamp(f.intensity, 0.0, 1.0);
                    // Taken before the loop overwrites the channels, so all three blend towards
                    // the same grey: pure red at intensity 1 becomes 54, 54, 54.
                    double lum = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
                    for (int i = 0; i < 3; ++i) p[i] = clamp255(p[i] + (lum - p[i]) * k);
                    break;
                }
                case FilterKind::Brightness: {
                    double add = std::clamp(f.intensity, -1.0, 1.0) * 255.0;
                    for (int i = 0; i < 3; ++i) p[i] = clamp255(p[i] + add);
                    break;
                }
                case FilterKind::LinearWipe: {
                    // Position along the wipe direction, 0 at the starting edge, 1 at the far edge.
                    double u = (col + 0.5) / width, v = (row + 0.5) / height;
                    double s = (u - 0.5) * dx + (v - 0.5) * dy;
                    double span = (std::abs(dx) + std::abs(dy)) / 2;
                    // Dividing by the full extent keeps t within 0..1 for any direction. Wiping
                    // along +x over 4 columns gives t = 0.125, 0.375, 0.625, 0.875; a hard edge at
                    // progress 0.25 puts edge at 0.75 and clears only the last column.
                    double t = span > 0 ? s / (2 * span) + 0.5 : 0.5;
                    double edge = 1.0 - std::clamp(f.progress, 0.0, 1.0);
                    double soft = std::clamp(f.smoothness, 0.0, 1.0);
                    double keep;
                    if (soft <= 0) keep = t <= edge ? 1 : 0;
                    else keep = std::clamp((edge + soft - t) / soft, 0.0, 1.0);
                    p[3] = clamp255(p[3] * keep);
                    break;
                }
            }
        }
    }
}

}  // namespace engine
