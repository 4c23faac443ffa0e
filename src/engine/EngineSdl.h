#pragma once
// The engine's SDL side, for the code that must touch SDL itself: tests that resize the window or
// feed raw SDL events, and benchmarks that draw with SDL directly. Everything else uses Engine.h,
// which names no SDL type.

#include <SDL.h>

#include "engine/Engine.h"

namespace engine {

struct EngineSdl {
    // Null before init() and after shutdown().
    static SDL_Window* window(const Engine& engine);
    static SDL_Renderer* renderer(const Engine& engine);
    // Takes one SDL event as if it had arrived (touches, wheel, keys, text, quit).
    static void handleEvent(Engine& engine, const SDL_Event& e);
};

}  // namespace engine
