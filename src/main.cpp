// Start-up: opens the window, starts the system and runs the engine's loop.

#include "engine/Engine.h"
#include "engine/services/archive/ZipArchiver.h"
#include "engine/services/audio/SdlAudio.h"
#include "engine/services/dialogs/FileDialogs.h"
#include "engine/services/haptics/Haptics.h"
#include "engine/services/url/UrlOpener.h"
#include "engine/services/web/CurlWeb.h"
#include "lurvando/browser/screens.h"
#include "lurvando/frame/handlers.h"
#include "lurvando/frame/services.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/ui/createBannerQuestion.h"
#include "lurvando/frame/startup.h"
#include "lurvando/frame/words.h"
#include "lurvando/game/runner.h"
#include "lurvando/scripts/screens.h"

int main(int, char**) {
    engine::Engine engine;
    engine::EngineConfig config;
    if (!engine.init(config)) return 1;
    {
        auto dialogs = engine::services::makeFileDialogs(engine.tasks());
        engine::services::ZipArchiver archiver;
        engine::services::XdgUrlOpener urls(engine.tasks());
        lurvando::setServices({dialogs.get(), &archiver, &urls});
        engine::services::web::CurlWeb web(engine.tasks());
        // The devices outlive the runner, whose last game releases its sounds when it goes.
        // The script editor's sound preview plays on the same output.
        engine::services::audio::SdlAudio audio(engine.tasks());
        lurvando::scripts::setPreviewAudio(&audio);
        engine::services::DesktopHaptics haptics;
        lurvando::game::GameRunner runner(engine);
        runner.setNetwork(&web, &urls);
        runner.setDevices(&audio, &haptics);
        // Play: a game that cannot start, or that is stopped while it runs, has already handed the
        // screen back; show why.
        auto showGameError = [&engine](const std::string& text) {
            lurvando::newBannerQuestion(engine, text, nullptr, lurvando::words(17), lurvando::words(16));
        };
        runner.setStopHandler(showGameError);
        lurvando::setPlayHandler([showGameError](lurvando::RestoreCallback restore) {
            auto result = lurvando::game::scene_run_game(std::move(restore));
            if (!result.started && !result.error.empty()) showGameError(result.error);
        });
        lurvando::setScriptsHandler(lurvando::scene_scripts);
        lurvando::setObjectsHandler([](const lurvando::ObjectsArgs& back) {
            lurvando::scene_objects(back.objectsListPath, back.projectName, back.sceneName, back.sceneId);
        });
        auto app = lurvando::startApp(engine, [] { lurvando::scene_projects(); });
        engine.run();
        lurvando::setPlayHandler(nullptr);
        lurvando::setScriptsHandler(nullptr);
        lurvando::setObjectsHandler(nullptr);
        lurvando::setServices({});
        lurvando::scripts::setPreviewAudio(nullptr);
        lurvando::funsL::setNotifySink(nullptr);
        engine.stage().clear();
    }
    engine.shutdown();
    return 0;
}
