/*
 * Checks the shared state g and the values derived from it, then the table of interface texts and
 * the device language tag. The layout sizes come from a width, resetGlobals puts g back to its
 * starting state, and openProject, openScene and openObject read typed references out of the
 * folder texts in g. Both g and the language outlive a single test, so the tests set or reset them
 * before relying on their values.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "engine/testing/Harness.h"
#include "lurvando/frame/ScratchDocuments.h"
#include "lurvando/frame/settings.h"
#include "lurvando/frame/startup.h"
#include "lurvando/frame/words.h"

namespace lurvando {
namespace {

TEST(LayoutConstants, FromTheContentWidth) {
    struct Case {
        double W, font1, font2, font0, radius;
    };
    // The rows fit fontSize1 = W / 20 up to 32.5 and fontSize2 = W / 24 up to 25; fontSize0 is
    // 1.125 times fontSize1 and the radius an eighth of it. For 480 that gives 24, 20, 27 and 3.
    // The first bound is reached at 650 and the second already at 600.
    const Case cases[] = {
        {720, 32.5, 25, 36.5625, 4.0625},
        {650, 32.5, 25, 36.5625, 4.0625},  // the fixed bounds hold from 650 on
        {1000, 32.5, 25, 36.5625, 4.0625},
        {600, 30, 25, 33.75, 3.75},
        {480, 24, 20, 27, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.W);
        LayoutConstants l = layoutFor(c.W);
        EXPECT_DOUBLE_EQ(l.fontSize1, c.font1);
        EXPECT_DOUBLE_EQ(l.fontSize2, c.font2);
        EXPECT_DOUBLE_EQ(l.fontSize0, c.font0);
        EXPECT_DOUBLE_EQ(l.roundedRect, c.radius);
    }
}

TEST(Globals, ResetGivesTheStateAfterLoading) {
    // The fields get values first, so that the checks below show the reset clearing them and not
    // merely finding them empty.
    g.IDPROJECT = "project_2";
    g.SCENE = "projects";
    g.SCENES["projects"] = {1, 2};
    g.select_Scroll = 7;
    g.funBack = std::make_shared<CallbackCell>();

    ScreenMetrics m;
    m.contentWidth = 720;
    m.contentHeight = 1440;
    m.visibleWidth = 800;  // letterboxed on a wider window
    m.visibleHeight = 1440;
    // The visible area reaches 40 past the content on both sides: 720 + 2 * 40 = 800. W takes the
    // visible width, while the centre stays at 720 / 2 = 360 and not 400.
    m.originX = -40;
    m.originY = 0;
    resetGlobals(m);

    EXPECT_FALSE(g.IDPROJECT || g.NMPROJECT || g.IDSCENE || g.IDOBJECT || g.SCENE);
    EXPECT_TRUE(g.SCENES.empty());
    EXPECT_FALSE(g.select_Scroll);
    EXPECT_FALSE(g.funBack);
    EXPECT_TRUE(g.isWin);
    EXPECT_FALSE(g.isSim);
    EXPECT_EQ(g.W, 800);
    EXPECT_EQ(g.CENTER_X, 360);  // the content centre does not move with the wider width
    EXPECT_EQ(g.CENTER_Y, 720);
    EXPECT_DOUBLE_EQ(g.fontSize1, 32.5);

    // The short form takes just a content size, so the vertical centre is 1280 / 2 = 640.
    resetGlobals(720, 1280);
    EXPECT_EQ(g.CENTER_Y, 640);
    EXPECT_DOUBLE_EQ(g.roundedRect, 4.0625);
}

// The open folders as typed references: each text gives a reference only when it is exactly a
// folder of its own level, the reference follows the text when it changes, and reset drops it.
TEST(Globals, OpenFoldersAreTypedFromTheirTexts) {
    resetGlobals();
    EXPECT_EQ(openProject(), std::nullopt);
    EXPECT_EQ(openScene(), std::nullopt);
    EXPECT_EQ(openObject(), std::nullopt);
    const Id p3 = *Id::make(3), s1 = *Id::make(1), o4 = *Id::make(4);
    struct Case {
        const char* text;
        std::optional<Id> project;
        std::optional<SceneRef> scene;
        std::optional<ObjectRef> object;
    };
    // The refused texts each break one rule: a number has no leading zero, 0 is not an id, the
    // path may not climb with "..", nothing may follow the last folder, and a scene needs its
    // project in front.
    const Case cases[] = {
        {"project_3", p3, std::nullopt, std::nullopt},
        {"project_3/scene_1", std::nullopt, SceneRef{p3, s1}, std::nullopt},
        {"project_3/scene_1/object_4", std::nullopt, std::nullopt, ObjectRef{p3, s1, o4}},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"project_03", std::nullopt, std::nullopt, std::nullopt},
        {"project_3/scene_0", std::nullopt, std::nullopt, std::nullopt},
        {"project_3/../project_4", std::nullopt, std::nullopt, std::nullopt},
        {"project_3/scene_1/object_4/scripts", std::nullopt, std::nullopt, std::nullopt},
        {"scene_1", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The same text goes into all three fields, so each function has to refuse the levels that
        // are not its own. That is why no row expects more than one reference.
        g.IDPROJECT = g.IDSCENE = g.IDOBJECT = c.text;
        EXPECT_EQ(openProject(), c.project);
        EXPECT_EQ(openScene(), c.scene);
        EXPECT_EQ(openObject(), c.object);
    }
    // A reference read once follows its text to a new value and to none.
    g.IDOBJECT = "project_3/scene_1/object_4";
    EXPECT_EQ(openObject(), (ObjectRef{p3, s1, o4}));
    // The previous check has already read a reference, so one kept from that read without regard
    // to the text would still name object 4 here.
    g.IDOBJECT = "project_3/scene_1/object_5";
    EXPECT_EQ(openObject(), (ObjectRef{p3, s1, *Id::make(5)}));
    g.IDOBJECT.reset();
    EXPECT_EQ(openObject(), std::nullopt);
    g.IDPROJECT = "project_3";
    g.IDSCENE = "project_3/scene_1";
    // These checks make sure that both references exist just before the reset; otherwise the empty
    // results after it would prove nothing.
    ASSERT_EQ(openProject(), p3);
    ASSERT_EQ(openScene(), (SceneRef{p3, s1}));
    resetGlobals();
    EXPECT_EQ(openProject(), std::nullopt);
    EXPECT_EQ(openScene(), std::nullopt);
}

TEST(Words, EveryEntryUpToTheLastIsWritten) {
    const auto& t = wordsTable();
    // Entry 0 is an empty placeholder so that the numbers start at 1, which makes the table one
    // longer than its last number.
    ASSERT_EQ(t.size(), static_cast<std::size_t>(kWordsLast) + 1);
    EXPECT_TRUE(t[0].empty());
    for (int i = 1; i <= kWordsLast; ++i) EXPECT_FALSE(words(i).empty()) << "entry " << i;
    // Numbers outside the table, negative ones included, must give an empty text and not read past
    // its ends.
    EXPECT_EQ(words(0), "");
    EXPECT_EQ(words(kWordsLast + 1), "");
    EXPECT_EQ(words(-3), "");
}

TEST(Words, GivenEntriesAreExact) {
    const char* given[] = {
        "Проекты",
        "Нажмите \"+\", чтобы добавить актеров или объекты",
        "Актеры и объекты",
        "Копировать",
        "Удалить",
        "Переименовать",
        "Новая группа",
        "Новая сцена",
        "Опции проекта",
        "Выбрать все",
        "Отменить все",
        "В этом списке пока нет элементов. Пожалуйста, добавьте сначала несколько.",
        "Переименовать актера или объекта",
        "Название актера или объекта",
        "Данное имя уже используется, пожалуйста, выберите другое",
        "\xD0\x9E\xD0\x9A",  // "ОК" in two Cyrillic letters
        "ОТМЕНИТЬ",
        "Пожалуйста, введите текст",
        "Копирован <count> актер или объект",
        "Копировано <count> актеров или объектов",
        "Удален <count> актер или объект",
        "Удалено <count> актеров или объектов",
        "Группа",
        "Новая группа",
        "Название группы",
        "Новая сцена",
        "Название сцены",
        "Сцена",
        "Новый актер или объект",
        "Фон",
        "Переименовать сцену",
        "Копирована <count> сцена",
        "Копировано <count> сцен",
        "Удалена <count> сцена",
        "Удалено <count> сцен",
        "Импортировать проект",
        "Удален <count> проект",
        "Удалено <count> проектов",
        "Переименовать проект",
        "Название проекта",
        "Сортировка",
        "Без сортировки",
        "Мой проект",
        "Описание",
        "Примечание и авторы",
        "Сохранять исходное соотношение сторон",
        "Выложить проект",
        "Сохранить проект на устройство",
        "Подробнее",
    };
    // The comparison goes by position, so a line added or dropped would shift all that follow; the
    // fixed count stops the build instead.
    static_assert(std::size(given) == 49);
    // The list starts at index 0 and the entries at 1, hence i - 1.
    for (int i = 1; i <= 49; ++i) EXPECT_EQ(words(i), given[i - 1]) << "entry " << i;
    EXPECT_EQ(words(475), "Точка привязки переменной");
    EXPECT_EQ(words(508), "Не удаётся воспроизвести звук");
    EXPECT_EQ(words(511), "Изменение не сохранено");
}

TEST(Words, CountPairs) {
    // Only the pairs hold "<count>", singular first.
    for (int i = 1; i <= kWordsLast; ++i) {
        // The pairs are 19/20, 21/22, 32/33, 34/35 and 37/38. A mark in another entry, or a pair
        // that loses its mark, fails here.
        bool isPair = i == 19 || i == 20 || i == 21 || i == 22 || (i >= 32 && i <= 35) || i == 37 || i == 38;
        EXPECT_EQ(words(i).find("<count>") != std::string::npos, isPair) << "entry " << i;
    }
    // The caller passes the number of the singular entry. A count of 1 uses that entry, while 0, 5
    // and 11 use the one after it, so 37 with 5 reads entry 38.
    EXPECT_EQ(countText(37, 1), "Удален 1 проект");
    EXPECT_EQ(countText(37, 5), "Удалено 5 проектов");
    EXPECT_EQ(countText(37, 0), "Удалено 0 проектов");
    EXPECT_EQ(countText(32, 11), "Копировано 11 сцен");
    EXPECT_EQ(countText(1, 1), "Проекты");  // no mark: unchanged
}

}  // namespace
}  // namespace lurvando

namespace lurvando {
namespace {

// Start-up reads the device language once from the locale; games and the formula check then give
// it as "ru-RU"; only letters of a code are kept.
using DeviceLanguage = testing::ScratchDocuments;

TEST_F(DeviceLanguage, StartUpReadsTheLocale) {
    const char* old = std::getenv("LC_ALL");
    // The text is copied because the setenv below may invalidate the pointer from getenv.
    // Afterwards the pointer serves just to tell whether the variable was set.
    std::string saved = old ? old : "";
    ::setenv("LC_ALL", "ru_RU.UTF-8", 1);
    {
        // The inner block ends the app first and the harness after it, before the locale is put
        // back. The notify sink is cleared while the app still exists.
        engine::testing::Harness h;
        ASSERT_TRUE(h.ready());
        auto app = startApp(h.engine(), nullptr);
        EXPECT_EQ(deviceLanguageTag(), "ru-RU");
        funsL::setNotifySink(nullptr);
    }
    // A variable that was unset has to be unset again, since an empty LC_ALL is still a variable
    // in the environment of later tests.
    if (old) ::setenv("LC_ALL", saved.c_str(), 1);
    else ::unsetenv("LC_ALL");
    // Quotes, brackets, dots, blanks and dashes drop out and the letters x, o, s, e, x, i, t
    // remain. The tag is that code, a hyphen and the same code in upper case; an empty code falls
    // back to "en".
    setDeviceLanguage("x\"); os.exit() --");
    EXPECT_EQ(deviceLanguageTag(), "xosexit-XOSEXIT");
    setDeviceLanguage("");
    EXPECT_EQ(deviceLanguageTag(), "en-EN");
}

}  // namespace
}  // namespace lurvando
