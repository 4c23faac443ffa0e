#include "engine/core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine::log {
namespace {
std::function<void(Level, const std::string&)>& sink() {
    static std::function<void(Level, const std::string&)> s;
    return s;
}
void emit(Level level, const std::string& message) {
    if (auto& s = sink()) {
        s(level, message);
        return;
    }
    const char* tag = level == Level::Debug  ? "debug"
                      : level == Level::Info ? "info"
                      : level == Level::Warning ? "warning"
                                                : "error";
    std::fprintf(stderr, "[lurvando %s] %s\n", tag, message.c_str());
}
bool& debugFlag() {
    static bool on = [] {
        const char* v = std::getenv("LURVANDO_DEBUG_LOG");
        return v && std::strcmp(v, "1") == 0;
    }();
    return on;
}
}  // namespace

bool debugOn() { return debugFlag(); }
void setDebug(bool on) { debugFlag() = on; }
void debug(const std::string& message) {
    if (debugFlag()) emit(Level::Debug, message);
}
void info(const std::string& message) { emit(Level::Info, message); }
void warning(const std::string& message) { emit(Level::Warning, message); }
void error(const std::string& message) { emit(Level::Error, message); }
void setSink(std::function<void(Level, const std::string&)> s) { sink() = std::move(s); }

}  // namespace engine::log
