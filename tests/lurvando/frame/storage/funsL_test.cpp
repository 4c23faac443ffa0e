/*
 * Runs the settings and project record functions against real files in a scratch documents folder,
 * and checks both the returned results and the bytes left on disk. The tests that touch files call
 * `loadStorage` first, which creates or replaces the settings file that later reads and writes
 * depend on. Many of them take the file's text before an operation and compare it afterwards, to
 * show that a refused write or a repaired read changed nothing. Failures are told apart by kind: a
 * missing record, damaged content, a refused request and an input/output error each have their own
 * answer.
 */
#include <gtest/gtest.h>

#include "lurvando/frame/ScratchDocuments.h"
#include "lurvando/frame/storage/fileOps.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/words.h"

namespace fs = std::filesystem;

namespace lurvando {
namespace {

using lurvando::testing::readFile;
using lurvando::testing::writeFile;

using Storage = lurvando::testing::ScratchDocuments;

TEST_F(Storage, FreshSettingsFileHoldsTheDefaults) {
    loadStorage();
    EXPECT_TRUE(funsL::settingsCreatedThisStart());
    auto j = parseJsonText(readFile(docs / "settingsSave.txt"));
    ASSERT_TRUE(j.ok());
    ASSERT_TRUE(j->is_object());
    // The exact size also rules out extra keys, which the checks by name below would not notice.
    EXPECT_EQ(j->size(), 5u);
    EXPECT_EQ((*j)[std::string(kKeySorting)], "true");
    EXPECT_EQ((*j)[std::string(kKeyCounterProjects)], 0);
    for (auto key : {kKeyProjectList, kKeyOrderByOpening, kKeyOrderByCreation}) {
        SCOPED_TRACE(std::string(key));
        EXPECT_EQ((*j)[std::string(key)], "[]");  // a text holding "[]", not a list
    }

    // Loading again over an existing file leaves it and clears the flag.
    std::string before = readFile(docs / "settingsSave.txt");
    loadStorage();
    EXPECT_FALSE(funsL::settingsCreatedThisStart());
    EXPECT_EQ(readFile(docs / "settingsSave.txt"), before);
}

TEST_F(Storage, DamagedSettingsAreKeptAsideAndReplaced) {
    // The closing brace is left out, so the text is not JSON at all. The copy set aside must hold
    // the same bytes, and the created flag is true because a new default file takes the old one's
    // place.
    writeFile(docs / "settingsSave.txt", "{\"counter_projects\": \"not a number\"");
    loadStorage();
    EXPECT_TRUE(funsL::settingsCreatedThisStart());
    EXPECT_EQ(readFile(docs / "settingsSave_damaged.txt"), "{\"counter_projects\": \"not a number\"");
    EXPECT_TRUE(funsL::readSettings().ok());
}

TEST_F(Storage, SettingsKeysOneAtATime) {
    loadStorage();
    // In the raw string, `\"` and `\n` stay as two characters each and are JSON escapes. The list
    // is itself stored as a string inside the settings JSON, so it is escaped a second time on
    // disk and must survive both layers.
    std::string list = R"([["Игра \"1\"","project_4"],["Вторая\nстрока","project_2"]])";
    ASSERT_TRUE(funsL::writeSetting(kKeyProjectList, list).ok());
    ASSERT_TRUE(funsL::writeSetting(kKeyOrderByOpening, "[2,1]").ok());
    ASSERT_TRUE(funsL::writeSetting(kKeyOrderByCreation, "[1,2]").ok());
    ASSERT_TRUE(funsL::writeSetting(kKeySorting, "false").ok());

    // Taken after the other four keys have been given values other than their defaults, so a
    // counter write that reset one of them would show.
    std::string before = readFile(docs / "settingsSave.txt");
    ASSERT_TRUE(funsL::writeSetting(kKeyCounterProjects, 4).ok());
    auto counter = funsL::readSetting(kKeyCounterProjects);
    ASSERT_TRUE(counter.ok());
    EXPECT_EQ(*counter, 4);
    // The other four keys are exactly as they were.
    auto a = parseJsonText(before), b = parseJsonText(readFile(docs / "settingsSave.txt"));
    (*a).erase(std::string(kKeyCounterProjects));
    (*b).erase(std::string(kKeyCounterProjects));
    // Compares parsed values without the counter, so the result does not depend on how the file is
    // laid out.
    EXPECT_EQ(*a, *b);

    // The JSON texts come back as the same strings and decode to the same list.
    auto stored = funsL::readSetting(kKeyProjectList);
    ASSERT_TRUE(stored.ok());
    ASSERT_TRUE(stored->is_string());
    auto decoded = parseProjectList(stored->get<std::string>());
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ((*decoded)[0].name, "Игра \"1\"");
    EXPECT_EQ((*decoded)[1].name, "Вторая\nстрока");
    auto all = funsL::readSettings();
    ASSERT_TRUE(all.ok());
    // The settings file holds the text "false", while the typed reader gives a bool.
    EXPECT_FALSE(all->sortByOpening);
    EXPECT_EQ(all->index.byOpening, (ProjectOrder{2, 1}));

    // Reading an unknown key reports it as missing, while writing one is refused, as the next test
    // shows.
    EXPECT_TRUE(funsL::readSetting("нет такого ключа").missing());
}

TEST_F(Storage, SettingsWritesAreChecked) {
    loadStorage();
    struct Case {
        std::string_view key;
        Json value;
        ErrorKind kind;
    };
    // Each value breaks one rule: a number given as text, a fraction, a bool where a text belongs,
    // a list in place of its text, a folder name that climbs out with "..", and a position written
    // as 1.0. An unknown key is a refused request, not damaged data, so its kind differs.
    const Case cases[] = {
        {kKeyCounterProjects, "4", ErrorKind::Damaged},
        {kKeyCounterProjects, 1.5, ErrorKind::Damaged},
        {kKeySorting, true, ErrorKind::Damaged},
        {kKeyProjectList, Json::array(), ErrorKind::Damaged},  // must be the JSON text, not the list
        {kKeyProjectList, R"([["a","project_1/../.."]])", ErrorKind::Damaged},
        {kKeyOrderByCreation, "[1.0]", ErrorKind::Damaged},
        {"ключ", 1, ErrorKind::Refused},
    };
    // One snapshot serves all the cases: the text is compared after the loop, so a single write
    // that got through would be seen.
    std::string before = readFile(docs / "settingsSave.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        auto r = funsL::writeSetting(c.key, c.value);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, c.kind);
    }
    EXPECT_EQ(readFile(docs / "settingsSave.txt"), before);

    // An index whose orders do not cover the list is refused before anything is written.
    ProjectIndex bad{{{"a", *Id::make(1)}, {"b", *Id::make(2)}}, {1}, {1, 2}};
    // Only the opening order is short, with one position for two projects. The creation order {1,
    // 2} is whole, so one bad order is enough to refuse the index.
    EXPECT_EQ(funsL::writeProjectIndex(bad).error().kind, ErrorKind::Refused);
    EXPECT_EQ(readFile(docs / "settingsSave.txt"), before);
}

TEST_F(Storage, ListingByEitherOrder) {
    loadStorage();
    ASSERT_TRUE(funsL::getProjects(true).ok());  // the first listing makes the sample
    ProjectIndex index{{{"A", *Id::make(1)}, {"B", *Id::make(2)}, {"C", *Id::make(3)}}, {3, 1, 2}, {1, 2, 3}};
    ASSERT_TRUE(funsL::writeProjectIndex(index).ok());

    auto byOpening = funsL::getProjects(true);
    ASSERT_TRUE(byOpening.ok());
    // `ids` holds positions in the project list, counted from 1, so {3, 1, 2} reads C, A, B. The
    // list itself stays in its stored order A, B, C.
    EXPECT_EQ(byOpening->ids, (ProjectOrder{3, 1, 2}));
    EXPECT_EQ(byOpening->projects, index.projects);
    auto byCreation = funsL::getProjects(false);
    ASSERT_TRUE(byCreation.ok());
    EXPECT_EQ(byCreation->ids, (ProjectOrder{1, 2, 3}));

    // A damaged order comes back repaired, the file untouched.
    ASSERT_TRUE(funsL::writeSetting(kKeyOrderByOpening, "[3,3,7]").ok());
    std::string before = readFile(docs / "settingsSave.txt");
    // For three projects, [3,3,7] keeps the first 3, drops the repeated 3 and the 7 that is out of
    // range, and then gains the absent 1 and 2, giving {3, 1, 2}. `writeSetting` accepted it
    // because it checks the form of an order, not its fit to the list.
    auto repaired = funsL::getProjects(true);
    ASSERT_TRUE(repaired.ok());
    EXPECT_EQ(repaired->ids, (ProjectOrder{3, 1, 2}));
    EXPECT_EQ(readFile(docs / "settingsSave.txt"), before);
}

TEST_F(Storage, SavesByRecordPath) {
    loadStorage();
    // The folders are made by hand because `writeSave` does not create them; the write into
    // scene_2 below fails for that reason.
    fs::create_directories(docs / "project_3" / "scene_1");
    EXPECT_TRUE(funsL::getSave("project_3/scene_1/functions").missing());
    ASSERT_TRUE(funsL::writeSave("project_3/scene_1/functions", "[[1,\"Функция\",0]]").ok());
    EXPECT_EQ(readFile(docs / "project_3/scene_1/functions.txt"), "[[1,\"Функция\",0]]");
    EXPECT_EQ(*funsL::getSave("project_3/scene_1/functions"), "[[1,\"Функция\",0]]");
    // The folder must exist.
    EXPECT_EQ(funsL::writeSave("project_3/scene_2/functions", "[]").error().kind, ErrorKind::Io);

    // Record paths carry no extension and must match a known shape exactly. Ids are plain decimal
    // numbers from 1 to 2147483647, so 03, 0, -1, 1.0 and 2147483648 all fail. Steps upward, a
    // leading or doubled slash, an object inside an object, and a record at the wrong level, such
    // as functions directly under a project, are refused too.
    const char* refused[] = {
        "project_3/scene_1/functions.txt", "project_3/functions",     "project_1.0/counter",
        "project_3/../settingsSave",       "../project_3/counter",    "/project_3/counter",
        "project_03/counter",              "project_0/counter",       "project_-1/counter",
        "project_2147483648/counter",      "project_3//counter",      "project_3/scene_1/object_x/scripts",
        "settingsSave",                    "project_3/scene_1/object_1/object_2/scripts",
        "scene_1/objects",                 "",
    };
    for (const char* path : refused) {
        // Reading and writing must apply the same path rule, so each path goes through both.
        SCOPED_TRACE(path);
        EXPECT_EQ(funsL::getSave(path).error().kind, ErrorKind::Refused);
        EXPECT_EQ(funsL::writeSave(path, "[]").error().kind, ErrorKind::Refused);
    }
}

TEST_F(Storage, FileExistsTakesTheExtension) {
    loadStorage();
    writeFile(docs / "project_1/scene_1/icon.png", "png");
    writeFile(docs / "project_1/scene_1/functions.txt", "[]");
    writeFile(docs / "project_1/scene_1/object_2/sound_3.mp3", "mp3");
    EXPECT_TRUE(funsL::fileExists("project_1/scene_1/icon.png"));
    EXPECT_TRUE(funsL::fileExists("project_1/scene_1/functions.txt"));
    EXPECT_TRUE(funsL::fileExists("project_1/scene_1/object_2/sound_3.mp3"));
    EXPECT_TRUE(funsL::fileExists("settingsSave.txt"));
    EXPECT_FALSE(funsL::fileExists("project_1/scene_1/functions"));  // a record asked for without ".txt"
    EXPECT_FALSE(funsL::fileExists("project_1/scene_2/icon.png"));
    // The path would lead to an existing file if it were resolved, yet the ".." alone makes the
    // answer false.
    EXPECT_FALSE(funsL::fileExists("project_1/scene_1/../scene_1/icon.png"));
    EXPECT_FALSE(funsL::fileExists("project_1/scene_1/object_2/sound_3.png"));
    fs::create_directory(docs / "project_1/scene_1/object_2/image_1.png");  // a folder, not a file
    EXPECT_FALSE(funsL::fileExists("project_1/scene_1/object_2/image_1.png"));
}

TEST_F(Storage, TypedRecordsThroughFiles) {
    loadStorage();
    Id p = *Id::make(5);
    ObjectRef o{p, *Id::make(2), *Id::make(7)};
    // Folders are made one level at a time, parent first. scene_3/object_1 below has a valid name
    // but no parent, so it is an input/output error, while a name of the wrong form is refused.
    ASSERT_TRUE(funsL::makeFolder("project_5").ok());
    ASSERT_TRUE(funsL::makeFolder("project_5/scene_2").ok());
    ASSERT_TRUE(funsL::makeFolder("project_5/scene_2/object_7").ok());
    ASSERT_TRUE(funsL::makeFolder("project_5/scene_2/object_7").ok());  // existing: fine
    EXPECT_EQ(funsL::makeFolder("project_5/scene_3/object_1").error().kind, ErrorKind::Io);
    EXPECT_EQ(funsL::makeFolder("project_5/x").error().kind, ErrorKind::Refused);

    // The object counter is the second number. `takeId` raises it from 7 to 8, stores it and
    // returns the new value, so the counter holds the last id given out.
    ASSERT_TRUE(funsL::writeCounters(p, {1, 7, 0, 0}).ok());
    EXPECT_EQ(readFile(docs / "project_5/counter.txt"), "[1,7,0,0]");
    auto object = funsL::takeId(p, Counter::Object);
    ASSERT_TRUE(object.ok());
    EXPECT_EQ(object->value(), 8);
    EXPECT_EQ(readFile(docs / "project_5/counter.txt"), "[1,8,0,0]");
    // With the scene counter at `Id::kMax` there is no next id. The call must be refused without
    // wrapping round and without touching the file.
    ASSERT_TRUE(funsL::writeCounters(p, {Id::kMax, 8, 0, 0}).ok());
    EXPECT_EQ(funsL::takeId(p, Counter::Scene).error().kind, ErrorKind::Refused);
    EXPECT_EQ(readFile(docs / "project_5/counter.txt"), "[2147483647,8,0,0]");
    ASSERT_TRUE(funsL::writeVariables(o, DataFile::Arrays, {{*Id::make(1), "список", Json::array({1, "a"})}}).ok());
    auto arrays = funsL::readVariables(o, DataFile::Arrays);
    ASSERT_TRUE(arrays.ok());
    EXPECT_EQ((*arrays)[0].saved, Json::array({1, "a"}));

    // A record that was never written is missing, which callers can tell from one that exists but
    // cannot be read.
    EXPECT_TRUE(funsL::readScenes(p).missing());
    // The id is written as 1.0, and a fractional number is not accepted as an id even when its
    // value is whole. The message must name the file so the user can find it.
    writeFile(docs / "project_5/scenes.txt", "[[\"Сцена\", 1.0]]");
    auto damaged = funsL::readScenes(p);
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().kind, ErrorKind::Damaged);
    EXPECT_NE(damaged.error().message.find("project_5/scenes.txt"), std::string::npos);
}

// A text longer than the readers take would be written and then read as damaged, leaving the
// object read-only: it is refused with a reason for the user and the file stays as it was.
TEST_F(Storage, WhatIsWrittenCanBeReadBack) {
    loadStorage();
    fs::create_directories(docs / "project_3/scene_1/object_1");
    const std::string path = "project_3/scene_1/object_1/scripts";
    // Spaces between brackets make an empty JSON array of exactly `kMaxRecordBytes` bytes, the
    // longest text that must still pass.
    std::string atCap(kMaxRecordBytes, ' ');
    atCap.front() = '[';
    atCap.back() = ']';
    ASSERT_TRUE(funsL::writeSave(path, atCap).ok());
    auto back = funsL::getSave(path);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(back->size(), kMaxRecordBytes);

    // Puts a short known text in place first, so the last read of this file proves that neither
    // oversized write replaced it.
    ASSERT_TRUE(funsL::writeSave(path, "[]").ok());
    // One space more is still valid JSON, so length is the only ground for refusal.
    auto refused = funsL::writeSave(path, atCap + " ");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ErrorKind::Refused);
    EXPECT_EQ(refused.error().reason, wordsWith(510, {{"<file>", path + ".txt"}}));
    // Through the typed writer: blocks whose text has grown past the cap.
    std::vector<BlockRecord> big(65, BlockRecord{"showToast", {Formula{{"text", std::string(1u << 20, 'x')}}}, true});
    // The 65 texts of 1,048,576 letters come to 68,157,440 bytes before any JSON around them. This
    // must stay above `kMaxRecordBytes`, so raising the cap past it means enlarging the sample.
    EXPECT_EQ(funsL::writeScripts({*Id::make(3), *Id::make(1), *Id::make(1)}, big).error().kind, ErrorKind::Refused);
    EXPECT_EQ(readFile(docs / (path + ".txt")), "[]");

    // The settings file, written whole, holds the same cap.
    auto settings = funsL::readSettings();
    ASSERT_TRUE(settings.ok());
    const std::string before = readFile(docs / "settingsSave.txt");
    // The added value alone is just at the cap. Its quotes and the other keys push the whole file
    // over, which shows that the limit applies to the complete text and not to each value.
    settings->others["заметка"] = atCap;
    EXPECT_EQ(funsL::writeSettings(*settings).error().kind, ErrorKind::Refused);
    EXPECT_EQ(readFile(docs / "settingsSave.txt"), before);
}

TEST_F(Storage, NoticeGoesToTheSink) {
    std::vector<std::string> shown;
    funsL::notify("не видно");  // without a sink: nothing happens
    funsL::setNotifySink([&](const std::string& t) { shown.push_back(t); });
    funsL::notify("в процессе разработки");
    // The sink holds a reference to the local `shown` and is kept outside this test, so it has to
    // be removed before the vector goes out of scope. Later notices are then dropped, as they were
    // before a sink was set.
    funsL::setNotifySink(nullptr);
    funsL::notify("и это не видно");
    EXPECT_EQ(shown, (std::vector<std::string>{"в процессе разработки"}));
}

}  // namespace
}  // namespace lurvando
