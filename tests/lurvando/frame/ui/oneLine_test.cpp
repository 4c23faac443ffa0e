#include <gtest/gtest.h>

#include "lurvando/frame/ui/oneLine.h"

using namespace lurvando;

namespace {

// Ten units per character, whatever its bytes.
double tenPerCharacter(const std::string& t) {
    double n = 0;
    for (unsigned char c : t) n += (c & 0xC0) != 0x80;
    return n * 10;
}

TEST(OneLineName, FitsCutsAtCharactersAndKeepsACopysNumber) {
    struct Case {
        const char* name;
        double width;
        const char* shown;
    };
    const Case cases[] = {
        {"Мой проект", 100, "Мой проект"},                     // fits exactly
        {"Мой\nпроект", 100, "Мой проект"},                    // one line
        {"Мой\r\nпроект", 100, "Мой проект"},
        {"Мой проект Ёжик", 100, "Мой проек…"},                // cut inside a word, never mid-character
        {"Мой проект Ёжик (1)", 160, "Мой проект… (1)"},       // the copy's number stays
        {"Мой проект (2) (1)", 140, "Мой проек… (1)"},
        {"Мой проект (2) (1)", 180, "Мой проект (2) (1)"},
        {"Мой проект Ёжик (12)", 90, "Мой… (12)"},             // blanks before "…" dropped
        {"Проект (1)", 40, "… (1)"},                           // nothing else fits
        {"Проект)", 50, "Прое…"},                              // no number: no suffix
        {"Проект (x)", 50, "Прое…"},
    };
    for (const auto& c : cases) EXPECT_EQ(oneLineName(c.name, c.width, tenPerCharacter), c.shown) << c.name << " in " << c.width;
}

}  // namespace
