/*
 * Answers questions about locale and time through free functions, which DesktopSystemInfo feeds
 * with its environment and clock. language hands env_ to localeLanguage, which picks a variable
 * and leaves the parsing to languageFromLocale. localTime takes its seconds from clockSeconds, so
 * an injected clock governs both.
 */
#include "engine/services/system/SystemInfo.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace engine::services {

std::string languageFromLocale(std::string_view locale) {
    // Cutting comes before the checks, so "C.UTF-8" becomes "C" and gives "en". A name without any
    // of the marks is kept whole.
    std::string_view lang = locale.substr(0, locale.find_first_of("_.@"));
    if (lang.empty() || lang.size() > 8 || lang == "C" || lang == "POSIX") return "en";
    std::string out;
    for (char c : lang) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // The code reaches generated game text and file names; only plain letters pass.
        if (c < 'a' || c > 'z') return "en";
        out.push_back(c);
    }
    return out;
}

std::string localeLanguage(const EnvLookup& getenv) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // An empty variable counts as unset, as it does for setlocale.
        if (auto value = getenv(name); value && !value->empty()) return languageFromLocale(*value);
    }
    return "en";
}

std::optional<std::string> processEnv(const char* name) {
    const char* value = std::getenv(name);
    // Only an unset variable gives nullopt; an empty one comes back as an empty string for the
    // caller to judge.
    if (!value) return std::nullopt;
    return std::string(value);
}

LocalDateTime toLocalDateTime(std::int64_t epochSeconds) {
    std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm tm{};
    LocalDateTime out;
    // On failure the caller gets the default fields, the start of 1970.
    if (!localtime_r(&t, &tm)) return out;
    // tm counts years from 1900 and months and year days from 0: 124, 0 and 0 become 2024, 1 and
    // 1.
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    out.weekday = tm.tm_wday;
    out.yearday = tm.tm_yday + 1;
    // A negative tm_isdst means unknown and counts as not in force.
    out.isdst = tm.tm_isdst > 0;
    return out;
}

DesktopSystemInfo::DesktopSystemInfo(EnvLookup env, Clock clock) : env_(std::move(env)), clock_(std::move(clock)) {
    if (!env_) env_ = processEnv;
}

std::string DesktopSystemInfo::language() const { return localeLanguage(env_); }

std::int64_t DesktopSystemInfo::clockSeconds() const {
    if (clock_) return clock_();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

LocalDateTime DesktopSystemInfo::localTime() const { return toLocalDateTime(clockSeconds()); }

}  // namespace engine::services
