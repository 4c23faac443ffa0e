#pragma once
// One place for the engine's diagnostics. Messages go to stderr; tests can capture them.

#include <functional>
#include <string>

namespace engine::log {

enum class Level { Info, Warning, Error };

void info(const std::string& message);
void warning(const std::string& message);
void error(const std::string& message);

// Replaces the sink (nullptr restores stderr). Tests use it to check that bad input was reported.
void setSink(std::function<void(Level, const std::string&)> sink);

}  // namespace engine::log
