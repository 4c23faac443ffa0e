/*
 * Checks how a locale name is reduced to a language, which environment variable decides it, and
 * how epoch seconds become local date fields. The environment and the clock are passed in as
 * functions, so those checks need no real setup. The time zone is process-wide instead, so each
 * test that breaks down a time first creates a TimeZone guard and keeps it alive to its end.
 */
#include "engine/services/system/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>

namespace {

using namespace engine::services;

TEST(LocaleLanguage, LanguagePartOfTheLocaleName) {
    struct Case {
        const char* locale;
        const char* language;
    } cases[] = {
        {"ru_RU.UTF-8", "ru"}, {"en_US.UTF-8", "en"}, {"de_DE@euro", "de"}, {"sr@latin", "sr"},
        {"uk.UTF-8", "uk"},    {"pt_BR", "pt"},       {"fr", "fr"},         {"RU_ru", "ru"},
        {"fil_PH", "fil"},     {"C", "en"},           {"C.UTF-8", "en"},    {"POSIX", "en"},
        {"", "en"},            {"_RU", "en"},         {"../../x", "en"},    {"ru\"..", "en"},
        {"12_34", "en"},       {"abcdefghij_X", "en"},
    };
    // "C", "POSIX", an empty language part and malformed names fall back to "en"; case is folded,
    // so "RU_ru" gives "ru".
    for (const auto& c : cases) EXPECT_EQ(languageFromLocale(c.locale), c.language) << c.locale;
}

TEST(LocaleLanguage, LcAllThenLcMessagesThenLang) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        const char* language;
    } cases[] = {
        {{}, "en"},
        {{{"LANG", "ru_RU.UTF-8"}}, "ru"},
        {{{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}}, "de"},
        {{{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}, {"LC_ALL", "fr_FR.UTF-8"}}, "fr"},
        {{{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}}, "ru"},  // empty counts as unset
        {{{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", "C"}}, "en"},
        {{{"LC_CTYPE", "ru_RU.UTF-8"}}, "en"},              // not a language setting
    };
    for (const auto& c : cases) {
        EnvLookup env = [&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            // Unset is nullopt while set-but-empty is an empty string, so the code under test sees
            // the difference and decides itself.
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(localeLanguage(env), c.language);
        EXPECT_EQ(DesktopSystemInfo(env).language(), c.language);
    }
}

// Sets TZ for one test and puts the old value back.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        // The text is copied because the setenv below may invalidate the pointer from getenv.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        // An unset TZ selects the system's zone, an empty one does not, so a variable that was
        // absent has to be removed again.
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(LocalTime, BrokenDownAsTheGamesNumberIt) {
    TimeZone utc("UTC0");
    // Month and day of the year count from 1: 31 March 2024 is day 31 + 29 + 31 = 91.
    struct Case {
        std::int64_t epoch;
        LocalDateTime expected;
    } cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 4, 1, false}},
        {1700000000, {2023, 11, 14, 22, 13, 20, 2, 318, false}},
        {1711843200, {2024, 3, 31, 0, 0, 0, 0, 91, false}},  // a Sunday is 0
        {1735689599, {2024, 12, 31, 23, 59, 59, 2, 366, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(toLocalDateTime(c.epoch), c.expected) << c.epoch;
}

TEST(LocalTime, FollowsTheTimeZoneAndItsSummerTime) {
    // POSIX counts offsets west of UTC, so CET-1 is one hour ahead: 22:13 UTC reads 23:13 in
    // winter, and 12:00 UTC reads 14:00 in summer.
    TimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    LocalDateTime winter = toLocalDateTime(1700000000);  // 22:13:20 UTC
    EXPECT_EQ(winter.hour, 23);
    EXPECT_FALSE(winter.isdst);
    LocalDateTime summer = toLocalDateTime(1719835200);  // 2024-07-01 12:00 UTC
    EXPECT_EQ(summer.hour, 14);
    EXPECT_TRUE(summer.isdst);
}

TEST(DesktopSystemInfo, DesktopFlagsAndAnInjectedClock) {
    TimeZone utc("UTC0");
    DesktopSystemInfo info(processEnv, [] { return std::int64_t{1711843200}; });
    EXPECT_EQ(info.platformName(), "linux");
    EXPECT_TRUE(info.isWin());
    EXPECT_FALSE(info.isSim());
    EXPECT_EQ(info.clockSeconds(), 1711843200);
    EXPECT_EQ(info.localTime().weekday, 0);

    DesktopSystemInfo real;
    std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // The two clocks are read one after the other, so a second may tick over in between.
    EXPECT_LE(std::abs(real.clockSeconds() - now), 2);
}

}  // namespace
