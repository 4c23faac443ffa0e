// Start-up: opens the window and runs the engine's loop.

#include "engine/Engine.h"

int main(int, char**) {
    engine::Engine engine;
    engine::EngineConfig config;
    if (!engine.init(config)) return 1;
    engine.setBackgroundColor(engine::Color::rgb255(4, 34, 44));
    engine.run();
    engine.shutdown();
    return 0;
}
