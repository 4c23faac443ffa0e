/*
 * Sends each diagnostic to the installed sink or, when there is none, to stderr with a level tag.
 * The public functions all go through emit(), and debug() first asks the environment whether it
 * may speak.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine::log {
namespace {
std::function<void(Level, const std::string&)>& sink() {
    // Built on the first call, so code that logs during static initialisation still finds a
    // constructed sink.
    static std::function<void(Level, const std::string&)> s;
    return s;
}
const char* tagOf(Level level) {
    switch (level) {
        case Level::Debug: return "debug";
        case Level::Info: return "info";
        case Level::Warning: return "warning";
        case Level::Error: return "error";
    }
    return "info";
}
void emit(Level level, const std::string& message) {
    if (auto& s = sink()) {
        // An installed sink replaces stderr; the message does not go to both.
        s(level, message);
        return;
    }
    std::fprintf(stderr, "[lurvando %s] %s\n", tagOf(level), message.c_str());
}
}  // namespace

bool debugEnabled() {
    const char* v = std::getenv("LURVANDO_LOG");
    return v && std::strcmp(v, "debug") == 0;
}

void debug(const std::string& message) {
    if (debugEnabled()) emit(Level::Debug, message);
}
void info(const std::string& message) { emit(Level::Info, message); }
void warning(const std::string& message) { emit(Level::Warning, message); }
void error(const std::string& message) { emit(Level::Error, message); }
void setSink(std::function<void(Level, const std::string&)> s) { sink() = std::move(s); }

}  // namespace engine::log
