// Start-up: opens the window, starts the system and runs the engine's loop.

#include "engine/Engine.h"
#include "lurvando/frame/funsL.h"
#include "lurvando/frame/startup.h"

int main(int, char**) {
    engine::Engine engine;
    engine::EngineConfig config;
    if (!engine.init(config)) return 1;
    {
        auto app = lurvando::startApp(engine, [] {
            // The project list screen is not built yet: make sure the project list (and with an
            // empty list the sample project) exists, as opening it would.
            lurvando::funsL::getProjects(true);
        });
        engine.run();
        lurvando::funsL::setNotifySink(nullptr);
    }
    engine.shutdown();
    return 0;
}
