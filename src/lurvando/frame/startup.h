#pragma once
// Start-up of the system on a running engine, in the order its modules load: settings (display
// defaults, globals, the wheel listener), storage (the settings file), the top bar's back-key
// listener; then, on a one-shot timer of 100 ms, the first screen.

#include <functional>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/services/toast/Toasts.h"

namespace lurvando {

// What the started system holds for as long as it runs. Its end takes the notices' sink away with
// the toasts the sink shows them on.
struct App {
    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();
    std::unique_ptr<engine::services::Toasts> toasts;
};

// `hallorix.newImage`: an image from the resource file at path for any base folder other than the
// documents folder (the folder then plays no part); nothing for the documents folder.
engine::Display newImage(engine::Engine& e, engine::Handle parent, const std::string& path,
                         engine::BaseDir base = engine::BaseDir::Resource);

// A plain screen saying that the project list is still to come (the first screen until it lands).
void showPlaceholderScreen(engine::Engine& e);

// firstScreen is built when the start timer fires (the project list once it exists).
std::unique_ptr<App> startApp(engine::Engine& e, std::function<void()> firstScreen);

}  // namespace lurvando
