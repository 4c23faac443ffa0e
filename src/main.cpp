// Start-up: opens the window, starts the system and runs the engine's loop.

#include "engine/Engine.h"
#include "lurvando/frame/funsL.h"
#include "lurvando/frame/startup.h"

int main(int, char**) {
    engine::Engine engine;
    engine::EngineConfig config;
    if (!engine.init(config)) return 1;
    {
        auto app = lurvando::startApp(engine, [&engine] {
            // The project list screen is not built yet: make the project list (and with an empty
            // list the sample project) as opening it would, and say what is to come.
            lurvando::funsL::getProjects(true);
            lurvando::showPlaceholderScreen(engine);
        });
        engine.run();
        lurvando::funsL::setNotifySink(nullptr);
    }
    engine.shutdown();
    return 0;
}
