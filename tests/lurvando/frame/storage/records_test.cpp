/*
 * Feeds JSON text to the record readers and checks either the typed value or the kind of error
 * that comes back. Where a record also has a writer, the value is usually encoded again and
 * compared with the exact text expected on disk. Everything stays in memory, so the tests share
 * only the id table and can run in any order. The settings record is the layered one: its project
 * list and orders are JSON texts held as strings inside an outer JSON object, so they pass through
 * two rounds of parsing and escaping.
 */
#include <gtest/gtest.h>

#include "lurvando/frame/storage/records.h"
#include "lurvando/frame/storage/scriptRecords.h"

namespace lurvando {
namespace {

// The text is spliced as it stands into a larger record, so a case that needs quotes carries them
// itself: a bare 1 becomes a JSON integer, while the same digit with quotes becomes a JSON string.
struct Case {
    const char* text;
    bool ok;
};

// Ids in every record are JSON integers 1..2^31-1; the same table runs through each reader that
// holds an id, in the id's place.
const Case kIdCases[] = {
    {"1", true},
    {"2147483647", true},
    {"1.0", false},
    {"1e0", false},
    {"\"1\"", false},
    {"\"1/../..\"", false},
    {"0", false},
    {"-1", false},
    {"2147483648", false},
    {"99999999999999999999", false},
    {"true", false},
    {"null", false},
    {"[1]", false},
};

// The id comes second in named and object lists but first in variables and functions. The rest of
// each record is valid, so the result turns on the id alone. For example, 2147483648 gives
// [["Сцена",2147483648]], one past the largest id. In the objects list a text in that place is a
// group state, so the quoted "1" fails there for being neither "open" nor "closed".
TEST(RecordIds, OnlyWholeNumbersInRange) {
    for (const auto& c : kIdCases) {
        std::string id = c.text;
        SCOPED_TRACE(id);
        EXPECT_EQ(parseNamedIdList("[[\"Сцена\"," + id + "]]").ok(), c.ok);
        EXPECT_EQ(parseObjectsList("[[\"Фон\"," + id + "]]").ok(), c.ok);
        EXPECT_EQ(parseVariables("[[" + id + ",\"v\"]]", DataFile::Variables).ok(), c.ok);
        EXPECT_EQ(parseFunctions("[[" + id + ",\"f\",1]]").ok(), c.ok);
    }
}

TEST(RecordIds, DamageIsNotMissing) {
    auto r = parseNamedIdList("[[\"a\", 1.0]]");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Damaged);
    EXPECT_FALSE(r.missing());
    // Elements are counted from 1 in messages, so the first and only record is element 1, not
    // element 0.
    EXPECT_NE(r.error().message.find("element 1"), std::string::npos);
}

TEST(RecordText, NotJsonOrWrongShapeIsDamaged) {
    // The texts up to the one with \xc3\x28 are not valid JSON: some are cut off, one has a
    // trailing comma, and two hold bytes that are not UTF-8 (\xc3 opens a two-byte character, but
    // \x28 cannot continue it). From "{}" on they are valid JSON of the wrong shape, such as a
    // text that merely contains a list, or a pair outside an outer list.
    const char* texts[] = {"", "[", "{\"a\":", "[[\"a\",1],]", "\xff\xfe", "[[\"\xc3\x28\",1]]", "{}", "\"[]\"",
                           "[[\"a\"]]", "[[\"a\",1,2]]", "[[1,1]]", "[\"a\",1]"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        auto r = parseNamedIdList(t);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, ErrorKind::Damaged);
    }
}

// A reader that used one call per nesting level could run out of stack on 200000 brackets and end
// the whole test program, so the depth has to be refused as an ordinary error.
TEST(RecordText, DeepNestingIsDamageNotACrash) {
    std::string deep(200000, '[');
    deep += std::string(200000, ']');
    EXPECT_EQ(parseNamedIdList(deep).error().kind, ErrorKind::Damaged);
    EXPECT_EQ(parseVariables(deep, DataFile::Variables).error().kind, ErrorKind::Damaged);
    EXPECT_EQ(parseScripts(deep).error().kind, ErrorKind::Damaged);
    // A stored value nested that deep would be copied and encoded again on every rewrite.
    std::string saved = "[[1,\"v\"," + deep + "]]";
    // The record around the deep value is well formed, so only the depth of the value itself can
    // make this read fail.
    EXPECT_EQ(parseVariables(saved, DataFile::Variables).error().kind, ErrorKind::Damaged);
    // Brackets inside texts do not count, and an ordinary nested value is fine.
    EXPECT_TRUE(parseVariables("[[1,\"" + std::string(1000, '[') + "\",[[1,[2,[3]]]]]]", DataFile::Variables).ok());
}

TEST(RecordText, BlanksAndHandWrittenLayoutAreFine) {
    auto r = parseNamedIdList(" [ [ \"Облака\" , 2 ] ,\n\t[\"Крылья вверх\",4] ] ");
    ASSERT_TRUE(r.ok()) << r.error().message;
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[1], (NamedId{"Крылья вверх", *Id::make(4)}));
}

TEST(ObjectsList, GroupsAndObjects) {
    auto r = parseObjectsList(R"([["Фон",1], ["Группа","open"], ["Облака1",2], ["Свернутая","closed"]])");
    ASSERT_TRUE(r.ok()) << r.error().message;
    ASSERT_EQ(r->size(), 4u);
    // The flag in GroupEntry is the open state: "open" reads as true and "closed" as false.
    // std::get throws if the entry was read as an object, so it checks the chosen alternative too.
    EXPECT_EQ(std::get<GroupEntry>((*r)[1]), (GroupEntry{"Группа", true}));
    EXPECT_EQ(std::get<GroupEntry>((*r)[3]), (GroupEntry{"Свернутая", false}));
    // Groups are dropped and the order of the rest is kept: four entries leave the objects with
    // ids 1 and 2.
    auto objects = objectsOnly(*r);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].id.value(), 1);
    EXPECT_EQ(objects[1].id.value(), 2);
    EXPECT_EQ(encodeObjectsList(*r), R"([["Фон",1],["Группа","open"],["Облака1",2],["Свернутая","closed"]])");
}

TEST(ObjectsList, Damaged) {
    // The list must begin with an object, which serves as the background. The last three texts
    // keep a valid background first, so the second entry alone causes the failure: an unknown
    // state, a number where the name belongs, or a boolean state.
    const char* texts[] = {
        "[]",                               // no background
        R"([["Группа","open"],["Фон",1]])",  // a group before the background
        R"([["Фон",1],["Группа","opened"]])",
        R"([["Фон",1],[2,"open"]])",
        R"([["Фон",1],["Группа",true]])",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(parseObjectsList(t).ok());
    }
}

TEST(Counters, ReadsWritesAndTakesIds) {
    auto r = parseCounters("[1, 4, 5, 0]");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, (ProjectCounters{1, 4, 5, 0}));
    EXPECT_EQ(encodeCounters(*r), "[1,4,5,0]");

    // takeNextId changes the counters it is given, so it works on a copy and the parsed value
    // stays as read.
    ProjectCounters c = *r;
    // The stored counter is the last id handed out, so the next one is that plus one: lastImage
    // goes from 5 to 6, and 6 is returned as well.
    auto next = takeNextId(c, Counter::Image);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->value(), 6);
    EXPECT_EQ(c.lastImage, 6);

    // At the largest id there is no next one. The call returns nothing and leaves the counter at
    // kMax; stepping it first would store a number that the reader refuses.
    ProjectCounters full{Id::kMax, 0, 0, 0};
    EXPECT_FALSE(takeNextId(full, Counter::Scene));
    EXPECT_EQ(full.lastScene, Id::kMax);

    // There must be exactly four whole numbers. Zero is allowed here, unlike in an id, because it
    // means that nothing of that kind has been numbered yet.
    for (const char* bad : {"[1,1,0]", "[1,1,0,0,0]", "[1,1.0,0,0]", "[1,-1,0,0]", "[1,\"1\",0,0]", "{}",
                            "[1,2147483648,0,0]"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseCounters(bad).ok());
    }
}

TEST(Options, PlaceholderFullAndDamaged) {
    // An empty list stands for options with nothing set. It is the only list accepted: "[1]" is
    // among the bad texts below.
    auto placeholder = parseOptions("[]");
    ASSERT_TRUE(placeholder.ok());
    EXPECT_EQ(*placeholder, ProjectOptions{});

    // Keys may come in any order, and the unknown key "extra" does not make the record damaged.
    // Sizes may have a fraction, as 720.5 shows.
    auto full = parseOptions(R"({"displayHeight":1420,"orientation":"vertical","aspectRatio":false,
                                 "displayWidth":720.5,"description":"d","note":"n","name":"Мой проект","extra":1})");
    ASSERT_TRUE(full.ok()) << full.error().message;
    EXPECT_EQ(full->orientation, Orientation::Vertical);
    EXPECT_EQ(full->aspectRatio, false);
    EXPECT_EQ(full->displayWidth, 720.5);
    EXPECT_EQ(full->displayHeight, 1420);
    EXPECT_EQ(full->name, "Мой проект");
    // Whole sizes are written as integers.
    ProjectOptions o;
    o.displayWidth = 720;
    o.displayHeight = 1420;
    // Fields that were not set are left out instead of being written as null, and displayHeight
    // comes before displayWidth although the width was set first.
    EXPECT_EQ(encodeOptions(o), R"({"displayHeight":1420,"displayWidth":720})");

    for (const char* bad : {R"({"orientation":"sideways"})", R"({"aspectRatio":"false"})", R"({"displayWidth":0})",
                            R"({"displayWidth":"720"})", R"({"note":5})", "[1]", "5"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseOptions(bad).ok());
    }
}

TEST(Variables, SavedValuesKeptThroughRewrite) {
    auto v = parseVariables(R"([[2,"score",15],[1,"name",{"a":[1,2]}],[3,"fresh"]])", DataFile::Variables);
    ASSERT_TRUE(v.ok()) << v.error().message;
    ASSERT_EQ(v->size(), 3u);
    EXPECT_EQ((*v)[0].saved, Json(15));
    // A record with two elements has no saved value at all, and it is written back with two
    // elements.
    EXPECT_FALSE((*v)[2].saved);
    EXPECT_EQ(encodeVariables(*v), R"([[2,"score",15],[1,"name",{"a":[1,2]}],[3,"fresh"]])");

    // A list's stored value is a JSON list; an empty object stands for an empty list.
    EXPECT_TRUE(parseVariables(R"([[1,"l",[1,"a"]]])", DataFile::Arrays).ok());
    auto emptyObject = parseVariables(R"([[1,"l",{}]])", DataFile::Arrays);
    ASSERT_TRUE(emptyObject.ok());
    // The empty object is turned into an empty list while reading, so code that uses the value
    // meets only one form of an empty list.
    EXPECT_EQ((*emptyObject)[0].saved, Json::array());
    // The DataFile argument picks the rule for the saved value: a plain number is accepted for
    // Variables, like the 15 above, but refused for Arrays.
    EXPECT_FALSE(parseVariables(R"([[1,"l",5]])", DataFile::Arrays).ok());
    EXPECT_FALSE(parseVariables(R"([[1,2]])", DataFile::Variables).ok());
    EXPECT_FALSE(parseVariables(R"([[1,"a",1,2]])", DataFile::Variables).ok());
}

TEST(Functions, CountsAreWholeAndNotNegative) {
    auto f = parseFunctions(R"([[2,"прыжок",1],[1,"Функция",0]])");
    ASSERT_TRUE(f.ok());
    // Records keep the order they were read in: id 2 stays ahead of id 1. A count of 0 is valid.
    EXPECT_EQ(encodeFunctions(*f), R"([[2,"прыжок",1],[1,"Функция",0]])");
    for (const char* bad : {R"([[1,"f",-1]])", R"([[1,"f",1.5]])", R"([[1,"f"]])", R"([[1,"f","1"]])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseFunctions(bad).ok());
    }
}

TEST(ProjectListValue, FoldersMustBeProjectNumbers) {
    auto l = parseProjectList(R"([["Мой проект","project_1"],["Игра \"2\"","project_12"]])");
    ASSERT_TRUE(l.ok());
    // Only the number is kept from the folder text, so "project_12" becomes 12 and the writer
    // builds the text again from it.
    EXPECT_EQ((*l)[1].project.value(), 12);
    EXPECT_EQ(encodeProjectList(*l), R"([["Мой проект","project_1"],["Игра \"2\"","project_12"]])");
    // Only the exact spelling is accepted. "project_01" would be a second name for project 1, and
    // a text with "/../.." would lead out of the project folder if used as a path.
    for (const char* bad : {R"([["a","project_1.0"]])", R"([["a","project_1/../.."]])", R"([["a","../project_1"]])",
                            R"([["a","project_0"]])", R"([["a","project_01"]])", R"([["a","project_-3"]])",
                            R"([["a","scene_1"]])", R"([["a",1]])", R"([["a"]])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseProjectList(bad).ok());
    }
}

TEST(ProjectOrderValue, PositionsAreWholeNumbers) {
    auto o = parseProjectOrder("[3, 1, 2]");
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(*o, (ProjectOrder{3, 1, 2}));
    EXPECT_EQ(encodeProjectOrder(*o), "[3,1,2]");
    // Positions count from 1, so 0 is refused just as a negative number is.
    for (const char* bad : {"[1.0]", "[0]", "[-1]", "[\"1\"]", "{}", "1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseProjectOrder(bad).ok());
    }
}

TEST(AppSettingsRecord, JsonTextInsideStrings) {
    AppSettings s;
    s.sortByOpening = false;
    s.counterProjects = 3;
    // The quotes and the line break in the second name are escaped twice, once in the inner list
    // and once when that list becomes a string. Losing either round would spoil the name on the
    // way back.
    s.index.projects = {{"Первый", *Id::make(1)}, {"С \"кавычками\"\nи строкой", *Id::make(3)}};
    // The orders hold positions in the project list, not project numbers: the projects are
    // numbered 1 and 3, and 2 points at the second entry, project 3.
    s.index.byOpening = {2, 1};
    s.index.byCreation = {1, 2};
    std::string text = encodeAppSettings(s);

    // The three JSON-valued keys are strings holding JSON, not JSON lists.
    auto raw = parseJsonText(text);
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE((*raw)[std::string(kKeyProjectList)].is_string());
    EXPECT_EQ((*raw)[std::string(kKeyOrderByOpening)], "[2,1]");
    EXPECT_EQ((*raw)[std::string(kKeySorting)], "false");
    EXPECT_EQ((*raw)[std::string(kKeyCounterProjects)], 3);

    auto back = parseAppSettings(text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(back->sortByOpening, false);
    EXPECT_EQ(back->counterProjects, 3);
    EXPECT_EQ(back->index.projects, s.index.projects);
    EXPECT_EQ(back->index.byOpening, s.index.byOpening);
    EXPECT_EQ(back->index.byCreation, s.index.byCreation);
}

TEST(AppSettingsRecord, DamagedValues) {
    const std::string list(kKeyProjectList), sorting(kKeySorting), counter(kKeyCounterProjects),
        opening(kKeyOrderByOpening);
    // Apart from the first, each text is an object with one bad value. The project_x case has a
    // third level of escaping for C++; its value is the text [["a","project_x"]], which is valid
    // JSON with a folder that has no number.
    const std::string texts[] = {
        "[]",
        "{\"" + sorting + "\":true}",          // a boolean, not the text "true"
        "{\"" + sorting + "\":\"yes\"}",
        "{\"" + counter + "\":\"1\"}",
        "{\"" + counter + "\":1.5}",
        "{\"" + counter + "\":-1}",
        "{\"" + list + "\":[]}",               // a list, not a text holding one
        "{\"" + list + "\":\"[[\\\"a\\\",\\\"project_x\\\"]]\"}",
        "{\"" + list + "\":\"not json\"}",
        "{\"" + opening + "\":\"[0]\"}",
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t);
        auto r = parseAppSettings(t);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind, ErrorKind::Damaged);
    }
}

TEST(AppSettingsRecord, UnknownKeysSurvive) {
    // The counter's key is spelled out here instead of being taken from kKeyCounterProjects, so
    // this test also pins its spelling in files that already exist.
    auto s = parseAppSettings(R"({"counter_projects":2,"другой ключ":[1,2]})");
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->counterProjects, 2);
    EXPECT_TRUE(s->sortByOpening);  // absent key: its default
    auto again = parseJsonText(encodeAppSettings(*s));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ((*again)["другой ключ"], Json::array({1, 2}));
}

}  // namespace
}  // namespace lurvando
