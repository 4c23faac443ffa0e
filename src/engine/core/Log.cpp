#include "engine/core/Log.h"

#include <cstdio>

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
    const char* tag = level == Level::Info ? "info" : level == Level::Warning ? "warning" : "error";
    std::fprintf(stderr, "[lurvando %s] %s\n", tag, message.c_str());
}
}  // namespace

void info(const std::string& message) { emit(Level::Info, message); }
void warning(const std::string& message) { emit(Level::Warning, message); }
void error(const std::string& message) { emit(Level::Error, message); }
void setSink(std::function<void(Level, const std::string&)> s) { sink() = std::move(s); }

}  // namespace engine::log
