#include "lurvando/frame/startup.h"

#include "engine/core/Log.h"
#include "engine/services/system/SystemInfo.h"
#include "lurvando/frame/ui/createTopBar.h"
#include "lurvando/frame/storage/fileOps.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/ui/mouseWheel.h"
#include "lurvando/frame/settings.h"

namespace lurvando {

engine::Display newImage(engine::Engine& e, engine::Handle parent, const std::string& path, engine::BaseDir base) {
    if (base == engine::BaseDir::Documents) return {};
    return e.stage().newImage(parent, path, engine::BaseDir::Resource);
}

void showPlaceholderScreen(engine::Engine& e) {
    engine::TextOptions o;
    o.text = "Список проектов появится в следующей версии";
    o.width = g.W / 1.2;
    o.fontSize = g.fontSize1;
    o.align = engine::TextAlign::Center;
    o.x = g.CENTER_X;
    o.y = g.CENTER_Y;
    auto t = e.stage().newText({}, o);
    t.setFillColor(engine::Color::rgb255(171, 219, 241));
    t.setTag("placeholder");
}

App::~App() {
    // The sink shows notices on these toasts; a notice after them must find no sink.
    if (toasts) funsL::setNotifySink(nullptr);
}

std::unique_ptr<App> startApp(engine::Engine& e, std::function<void()> firstScreen) {
    auto app = std::make_unique<App>();
    // 1. settings: display defaults, the globals from the visible width, the wheel listener.
    e.setBackgroundColor(engine::Color::rgb255(4, 34, 44));
    resetGlobals(e.contentWidth(), e.contentHeight());
    installWheelListener(e.input());
    // 2. storage: what an interrupted save or import left behind goes first; then the settings
    // file; notices are long in-app toasts on the desktop.
    if (std::size_t n = removeScratchFiles(engine::Paths::documentsDir()))
        engine::log::info("removed " + std::to_string(n) + " scratch files left by an interrupted save or import");
    if (auto r = funsL::load(); !r) engine::log::error("settings cannot be prepared: " + r.error().message);
    app->toasts = std::make_unique<engine::services::InAppToasts>(e);
    engine::services::Toasts* toasts = app->toasts.get();
    funsL::setNotifySink([toasts](const std::string& text) { toasts->show(text, engine::services::ToastLength::Long); });
    // The device's language, read once, for the `language` token of games and the formula check.
    setDeviceLanguage(engine::services::DesktopSystemInfo().language());
    // 4. top bar: the device back key.
    g.funBack.reset();
    installBackKeyListener(e.input());
    // The first screen once every module is loaded.
    e.timers().add(100, [firstScreen](const engine::TimerEvent&) {
        if (firstScreen) firstScreen();
    });
    return app;
}

}  // namespace lurvando
