#pragma once
// One place for the engine's diagnostics. Messages go to stderr; tests can capture them.
//
// Debug messages (the whole program text of a game build, each translated formula) are off
// unless the environment variable LURVANDO_LOG is "debug"; while off they reach neither stderr
// nor the sink. Build a costly debug text only under `if (log::debugEnabled())`.

#include <functional>
#include <string>

namespace engine::log {

enum class Level { Debug, Info, Warning, Error };

// True when LURVANDO_LOG is "debug" (read at each call, so a test can change it).
bool debugEnabled();

void debug(const std::string& message);
void info(const std::string& message);
void warning(const std::string& message);
void error(const std::string& message);

// Replaces the sink (nullptr restores stderr). Tests use it to check that bad input was reported.
void setSink(std::function<void(Level, const std::string&)> sink);

}  // namespace engine::log
