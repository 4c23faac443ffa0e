#pragma once
// Start-up of the system on a running engine, in the order its modules load: settings (display
// defaults, globals, the wheel listener), storage (the settings file), the top bar's back-key
// listener; then, on a one-shot timer of 100 ms, the first screen.

#include <functional>
#include <memory>

#include "engine/Engine.h"
#include "engine/services/toast/Toasts.h"

namespace lurvando {

struct App {
    std::unique_ptr<engine::services::Toasts> toasts;
};

// firstScreen is built when the start timer fires (the project list once it exists).
std::unique_ptr<App> startApp(engine::Engine& e, std::function<void()> firstScreen);

}  // namespace lurvando
