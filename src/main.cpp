// Start-up: opens the window, starts the system and runs the engine's loop.

#include "engine/Engine.h"
#include "engine/services/archive/ZipArchiver.h"
#include "engine/services/dialogs/FileDialogs.h"
#include "engine/services/url/UrlOpener.h"
#include "lurvando/browser/screens.h"
#include "lurvando/browser/services.h"
#include "lurvando/frame/funsL.h"
#include "lurvando/frame/startup.h"

int main(int, char**) {
    engine::Engine engine;
    engine::EngineConfig config;
    if (!engine.init(config)) return 1;
    {
        auto dialogs = engine::services::makeFileDialogs(engine.tasks());
        engine::services::ZipArchiver archiver;
        engine::services::XdgUrlOpener urls(engine.tasks());
        lurvando::browser::setServices({dialogs.get(), &archiver, &urls});
        auto app = lurvando::startApp(engine, [] { lurvando::scene_projects(); });
        engine.run();
        lurvando::browser::setServices({});
        lurvando::funsL::setNotifySink(nullptr);
        engine.stage().clear();
    }
    engine.shutdown();
    return 0;
}
