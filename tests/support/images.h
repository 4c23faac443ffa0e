#pragma once
// Writes small pictures for tests.

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <string>

namespace testsupport {

// A w x h PNG filled with one RGBA colour.
inline bool writePng(const std::filesystem::path& file, int w, int h, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, a));
    bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace testsupport
