#pragma once
// What the benchmarks share: a scratch documents folder, and showing a drawn frame the ways the
// engine does (straight into the window's letterbox, or the content-sized target copied into it).

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/Paths.h"

namespace bench {

// A fresh folder under the temporary directory, made the engine's documents folder; nothing when
// it cannot be made.
inline std::optional<std::filesystem::path> scratchDocuments(const std::string& name) {
    std::string tmpl = (std::filesystem::temp_directory_path() / ("lurvando-bench-" + name + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) return std::nullopt;
    std::filesystem::path docs = tmpl;
    engine::Paths::setDocumentsDir(docs);
    return docs;
}

// Clears the window to black and its letterbox to a colour: a frame drawn straight into the window.
inline void clearLetterbox(SDL_Renderer* r, const SDL_Rect& letterbox, SDL_Color background) {
    SDL_SetRenderTarget(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_SetRenderDrawColor(r, background.r, background.g, background.b, background.a);
    SDL_RenderFillRect(r, &letterbox);
}

// Copies the content target into the window's letterbox over black and presents it.
inline void presentTarget(SDL_Renderer* r, SDL_Texture* target, const SDL_Rect& letterbox) {
    SDL_SetRenderTarget(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, target, nullptr, &letterbox);
    SDL_RenderPresent(r);
}

}  // namespace bench
