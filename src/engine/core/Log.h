#pragma once
// One place for the engine's diagnostics. Messages go to stderr; tests can capture them.

#include <functional>
#include <string>

namespace engine::log {

enum class Level { Debug, Info, Warning, Error };

// Debug messages (whole generated programs, every translated formula) are dropped unless the debug
// log is on: setDebug(true), or the environment variable LURVANDO_DEBUG_LOG set to 1 at start.
// Callers test debugOn() first, so that nothing is even composed when it is off.
bool debugOn();
void setDebug(bool on);
void debug(const std::string& message);
void info(const std::string& message);
void warning(const std::string& message);
void error(const std::string& message);

// Replaces the sink (nullptr restores stderr). Tests use it to check that bad input was reported.
void setSink(std::function<void(Level, const std::string&)> sink);

}  // namespace engine::log
