#pragma once
// What the app and its games ask of the device: the platform, whether it is the desktop or a
// simulator, the locale's language and the local date and time.
//
// DesktopSystemInfo is the real form for the Linux build; its environment and clock can be
// injected, so tests fix the locale and the time. FakeSystemInfo answers from plain fields.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine::services {

// A local date and time, numbered as the games see it.
struct LocalDateTime {
    int year = 1970;    // four digits
    int month = 1;      // 1..12
    int day = 1;        // 1..31
    int hour = 0;       // 0..23
    int minute = 0;     // 0..59
    int second = 0;     // 0..60 (60 only on a leap second)
    int weekday = 4;    // 0..6, 0 is Sunday
    int yearday = 1;    // 1..366, 1 is the first of January
    bool isdst = false; // daylight saving time in force

    bool operator==(const LocalDateTime&) const = default;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // "linux" on the desktop build, "android" on a phone.
    virtual std::string platformName() const = 0;
    // True on every platform but Android.
    virtual bool isWin() const = 0;
    // True only in a developer's desktop simulator; never in a product build.
    virtual bool isSim() const = 0;
    // The locale's language code in lower case ("ru", "en"); "en" when the locale names none.
    virtual std::string language() const = 0;
    // Seconds since the epoch of the system clock, whole.
    virtual std::int64_t clockSeconds() const = 0;
    // The local date and time now (the time zone of the process, TZ included).
    virtual LocalDateTime localTime() const = 0;
};

// The language part of a locale name: the text before the first "_", "." or "@", in lower case
// ("ru_RU.UTF-8" -> "ru", "sr@latin" -> "sr"). "C", "POSIX", an empty name and anything that is
// not 1 to 8 ASCII letters give "en", so the result is always a short plain word.
std::string languageFromLocale(std::string_view locale);

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, turned by
// languageFromLocale ("en" when none is set). getenv returns nothing for an unset variable.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::string localeLanguage(const EnvLookup& getenv);

// The process environment, as an EnvLookup.
std::optional<std::string> processEnv(const char* name);

// Seconds since the epoch broken down in the process's local time zone (localtime_r).
LocalDateTime toLocalDateTime(std::int64_t epochSeconds);

class DesktopSystemInfo : public SystemInfo {
public:
    using Clock = std::function<std::int64_t()>;
    // Defaults: the process environment, read at each call, and the system clock.
    explicit DesktopSystemInfo(EnvLookup env = processEnv, Clock clock = {});

    std::string platformName() const override { return "linux"; }
    bool isWin() const override { return true; }
    bool isSim() const override { return false; }
    std::string language() const override;
    std::int64_t clockSeconds() const override;
    LocalDateTime localTime() const override;

private:
    EnvLookup env_;
    Clock clock_;
};

class FakeSystemInfo : public SystemInfo {
public:
    std::string platform = "linux";
    bool win = true;
    bool sim = false;
    std::string lang = "en";
    std::int64_t clock = 0;
    LocalDateTime now;

    std::string platformName() const override { return platform; }
    bool isWin() const override { return win; }
    bool isSim() const override { return sim; }
    std::string language() const override { return lang; }
    std::int64_t clockSeconds() const override { return clock; }
    LocalDateTime localTime() const override { return now; }
};

}  // namespace engine::services
