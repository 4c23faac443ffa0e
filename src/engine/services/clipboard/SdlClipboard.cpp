/*
 * Reads and writes the system clipboard through SDL, handing text over as std::string and logging
 * a refused write.
 */
#include <SDL.h>

#include "engine/core/Log.h"
#include "engine/services/clipboard/Clipboard.h"

namespace engine::services {

std::string SdlClipboard::text() {
    if (!SDL_HasClipboardText()) return {};
    char* raw = SDL_GetClipboardText();  // "" on failure; always ours to free
    if (!raw) return {};
    std::string out(raw);
    // The buffer came from SDL, so it goes back through SDL_free once copied.
    SDL_free(raw);
    return out;
}

bool SdlClipboard::setText(const std::string& utf8) {
    if (SDL_SetClipboardText(utf8.c_str()) == 0) return true;
    log::warning(std::string("clipboard refused the text: ") + SDL_GetError());
    return false;
}

}  // namespace engine::services
