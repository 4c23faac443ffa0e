// Variable, list and web request blocks: shown texts, stored values across runs, list edits, the
// native column split and HTTP answers on the frame loop.

#include <gtest/gtest.h>

#include "blocks_fixture.h"
#include "lurvando/frame/words.h"

namespace lurvando {
namespace {

using namespace testing;

// Checks data blocks by running small projects and comparing what the game holds afterwards. A
// test writes scripts and data files, play() builds and starts the game, and the start bodies run
// in the next step(1), so nothing can be read before that frame. Results come from the Lua globals
// var_N and list_N through value(), from the project's files, or from the fake web service. Tests
// with several runs call runner->leave() before they write the next project.
class DataBlocks : public BlocksFixture {};

// The variable is set after its text is shown, so the expected word proves that a later set
// refreshes a text already on screen.
TEST_F(DataBlocks, ShownTextFollowsTheDisplayRule) {
    project(startScript({blk("showVariable", {gvar(1), num("0"), num("0")}), blk("setVariable", {gvar(1), token("true")})}));
    play();
    harness->step(1);
    EXPECT_EQ(value("varText_1.text"), std::string(words(373)));
    // Leaves a filled list behind at the end of this run. If it leaked into the next one, the two
    // adds there would give a, b, a, b instead of a, b.
    lua("list_1 = {'a', 'b'}");
    runner->leave();

    // Variable 1 is shown twice, at x 0 and then at x 5, and varText_1 must end at the second
    // place. The variable then takes the whole list as its value, which is displayed as one
    // element per line.
    project(startScript({blk("addElementArray", {text("a"), garr(1)}), blk("addElementArray", {text("b"), garr(1)}),
                         blk("showVariable", {gvar(1), num("0"), num("0")}), blk("showVariable", {gvar(1), num("5"), num("0")}),
                         blk("setVariable", {gvar(1), "[" + garr(1) + "]"})}));
    play();
    harness->step(1);
    EXPECT_EQ(value("varText_1.text"), "a\nb");
    EXPECT_EQ(value("varText_1.x"), "5");
    ASSERT_TRUE(harness->findByText("a\nb"));
}

// The text "5" counts as a number, so adding 2 gives 7. "word" has no numeric reading and must
// come through unchanged, without becoming 0 or stopping the script.
TEST_F(DataBlocks, EditAddsNumbersAndNumeralsButLeavesWords) {
    project(startScript({blk("setVariable", {gvar(1), text("5")}), blk("editVariable", {gvar(1), num("2")}),
                         blk("setVariable", {gvar(2), text("word")}), blk("editVariable", {gvar(2), num("2")})}));
    play();
    harness->step(1);
    EXPECT_EQ(value("var_1"), "7");
    EXPECT_EQ(value("var_2"), "word");
}

TEST_F(DataBlocks, SavedValuesReadBackInALaterRunAndUnsavableOnesLeaveTheFile) {
    project(startScript({blk("setVariable", {gvar(1), token("false")}), blk("saveVariable", {gvar(1)}),
                         blk("addElementArray", {num("3"), garr(1)}), blk("saveArray", {garr(1)})}));
    play();
    harness->step(1);
    runner->leave();
    std::string saved = readFile(docs / "project_1/variables.txt");
    // A record is id, name, value. The boolean must be stored as a bare JSON false, not as the
    // quoted text "false".
    EXPECT_NE(saved.find("[1,\"a\",false]"), std::string::npos) << saved;

    // A later run reads them; a value JSON cannot hold (1/0, a list holding itself) fails the save.
    project(startScript({blk("readVariable", {gvar(1)}), blk("readVariable", {gvar(2)}), blk("readArray", {garr(1)}),
                         blk("readArray", {garr(2)})}));
    // project() has just rewritten both files without values, so the saved text has to be put back
    // after it and before play().
    writeFile(docs / "project_1/variables.txt", saved);
    writeFile(docs / "project_1/arrays.txt", R"([[1,"l1",[3]],[2,"l2"]])");
    play();
    harness->step(1);
    EXPECT_EQ(value("var_1"), "false");
    // Variable 2 and list 2 have records with no third element: reading them gives 0 and an empty
    // list, not an error or nil.
    EXPECT_EQ(value("var_2"), "0");
    EXPECT_EQ(value("list_1[1]"), "3");
    EXPECT_EQ(value("#list_2"), "0");
    runner->leave();

    // The formula 1 ÷ 0 gives infinity, and the Lua line makes list 1 its own first element.
    // Neither has a JSON form.
    project(startScript({blk("setVariable", {gvar(1), R"([["number",1],["÷","÷"],["number",0]])"}),
                         blk("saveVariable", {gvar(1)}), blk("lua", {text("list_1[1] = list_1")}),
                         blk("saveArray", {garr(1)})}));
    // The older value "kept" lets the comparison below tell a refused save from one that drops the
    // stored value or writes a partial file.
    const std::string vars = R"([[1,"a","kept"],[2,"b"],[3,"c"],[4,"d"],[5,"e"]])";
    writeFile(docs / "project_1/variables.txt", vars);
    play();
    harness->step(1);
    EXPECT_EQ(readFile(docs / "project_1/variables.txt"), vars);
    EXPECT_EQ(readFile(docs / "project_1/arrays.txt"), R"([[1,"l1"],[2,"l2"],[3,"l3"]])");
}

TEST_F(DataBlocks, ListEditsAtTheirEdges) {
    struct Case {
        const char* what;
        std::string block;
        const char* after;  // list 1 (a, b, c) joined by spaces
    };
    auto pos = [](const char* p) { return num(p); };
    // With three elements, paste and replace accept whole numbers from 1 to 4, where 4 appends; 0,
    // 5, -1 and 1.5 change nothing. A position given as the text "2" is ignored by paste and
    // replace, but delete accepts it and removes b. Variable 9 is not in the project, so its
    // formula yields no position, and delete then takes the last element.
    const std::vector<Case> cases = {
        {"paste at length + 1 appends", blk("pasteElementArray", {text("x"), garr(1), pos("4")}), "a b c x"},
        {"paste at 0", blk("pasteElementArray", {text("x"), garr(1), pos("0")}), "a b c"},
        {"paste at length + 2", blk("pasteElementArray", {text("x"), garr(1), pos("5")}), "a b c"},
        {"paste at 2", blk("pasteElementArray", {text("x"), garr(1), pos("2")}), "a x b c"},
        {"paste at a numeral text", blk("pasteElementArray", {text("x"), garr(1), text("2")}), "a b c"},
        {"replace at length + 1", blk("replaceElementArray", {garr(1), pos("4"), text("x")}), "a b c x"},
        {"replace at 1", blk("replaceElementArray", {garr(1), pos("1"), text("x")}), "x b c"},
        {"replace at 3", blk("replaceElementArray", {garr(1), pos("3"), text("x")}), "a b x"},
        {"replace at length + 2", blk("replaceElementArray", {garr(1), pos("5"), text("x")}), "a b c"},
        {"replace at 0", blk("replaceElementArray", {garr(1), pos("0"), text("x")}), "a b c"},
        {"replace at -1", blk("replaceElementArray", {garr(1), pos("-1"), text("x")}), "a b c"},
        {"replace at 1.5", blk("replaceElementArray", {garr(1), pos("1.5"), text("x")}), "a b c"},
        {"replace at a numeral text", blk("replaceElementArray", {garr(1), text("2"), text("x")}), "a b c"},
        {"delete at 0", blk("deleteElementArray", {garr(1), pos("0")}), "a b c"},
        {"delete at a numeral text", blk("deleteElementArray", {garr(1), text("2")}), "a c"},
        {"delete at nothing", blk("deleteElementArray", {garr(1), readVar(9)}), "a b"},
        {"delete all", blk("deleteAllElementsArray", {garr(1)}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is rebuilt as a, b, c by the script itself, so the edit under test runs in the
        // same frame, right after the third add.
        project(startScript({blk("addElementArray", {text("a"), garr(1)}), blk("addElementArray", {text("b"), garr(1)}),
                             blk("addElementArray", {text("c"), garr(1)}), c.block}));
        play();
        harness->step(1);
        EXPECT_EQ(value("table.concat(list_1, ' ')"), c.after);
        runner->leave();
    }
}

TEST_F(DataBlocks, ColumnSplitIsNativeAndCannotReshapeTheList) {
    struct Case {
        const char* what;
        const char* body;
        const char* column;
        const char* after;  // list 1 joined by "|", or "old" when unchanged
    };
    // In the first case the lines are "a,b", "c" and "d,e,f". Column 2 gives b, an empty string
    // for the line that has no second column, and e, hence "b||e". The \r\n pair counts as a
    // single break. A quoted comma still splits, so the second column of x,"y,z" is "y with its
    // opening quote.
    const Case cases[] = {
        {"column 2 of three lines", "a,b\r\nc\nd,e,f", "2", "b||e"},
        {"quotes are ordinary", R"(x,"y,z")", "2", R"("y)"},
        {"a trailing break gives an empty last line", "p,q\n", "1", "p|"},
        {"empty text", "", "1", ""},
        {"code stays text", "]]; os = nil; list_1 = {1} --[[,2", "1", "]]; os = nil; list_1 = {1} --[["},
        {"escapes act", R"(a\u0041,b)", "1", "aA"},
        {"a bad escape leaves the list", R"(a\q,b)", "1", "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The block hangs on a touch, not on the start, so that the list and variable 1 can be
        // filled in before it runs.
        project(R"([["touchScreen",[]],)" + blk("columnStorageToArray", {num(c.column), readVar(1), garr(1)}) + "]");
        play();
        // The marker 'old' separates a list left alone, as the bad escape requires, from one that
        // was emptied or partly filled.
        lua("list_1 = {'old'}");
        lua_State* L = runner->host()->state().L();
        // The body goes in through the Lua C API and not as Lua source, so its quotes, backslashes
        // and ]] reach var_1 unchanged.
        lua_pushstring(L, c.body);
        lua_setglobal(L, "var_1");
        harness->tap(360, 300);
        harness->step(1);
        EXPECT_EQ(value("table.concat(list_1, '|')"), c.after);
        runner->leave();
    }
}

TEST_F(DataBlocks, GetStoresBodyOrStatusAndDropsAnswersAfterTheGame) {
    project(startScript({blk("getRequest", {text("https://example.com/a"), gvar(1)}),
                         blk("getRequest", {text("https://example.com/b"), gvar(2)}),
                         blk("getRequest", {text("https://example.com/c"), gvar(3)})}));
    play();
    harness->step(1);
    ASSERT_EQ(web->sent().size(), 3u);
    EXPECT_EQ(web->sent()[0].headers.at(0).name, "User-Agent");
    // A 200 answer stores its body even when that is empty, while the 404 stores the status and
    // ignores the body "nope". The third request stays open on purpose.
    web->respond(web->sent()[0].id, engine::services::web::Response{200, "", "", {}});
    web->respond(web->sent()[1].id, engine::services::web::Response{404, "", "nope", {}});
    harness->step(1);
    EXPECT_EQ(value("var_1"), "");
    EXPECT_EQ(value("var_2"), "404");
    runner->leave();
    // The game has ended with this request open: the late answer must find no receiver, and
    // nothing may remain pending.
    EXPECT_FALSE(web->respond(web->sent()[2].id, engine::services::web::Response{200, "", "late", {}}));
    EXPECT_EQ(web->pending(), 0u);
}

}  // namespace
}  // namespace lurvando

namespace lurvando {
namespace {

using namespace testing;

// Covers formulas that fail while running and stored values that are absent.
class DataFaults : public BlocksFixture {};

// A failing bare block in an object's touch script: the object still takes the touch, so the
// screen's touch handlers run once.
TEST_F(DataFaults, AFailingBareBlockInATouchScriptKeepsTheTouch) {
    const std::string failing = "[" + garr(1) + R"(,["+","+"],["number",1]])";  // a list plus a number
    for (const char* head : {"touchObject", "movedObject", "onTouchObject"}) {
        SCOPED_TRACE(head);
        // Object 2 counts the three touch phases separately: began in variable 1, moved in 2,
        // ended in 3. Object 3 carries the failing block under the head being tried.
        writeSimpleProject({{1, "[]"},
                            {2, "[" + blk("touchScreen") + "," + blk("editVariable", {gvar(1), num("1")}) + "," +
                                    blk("movedScreen") + "," + blk("editVariable", {gvar(2), num("1")}) + "," +
                                    blk("onTouchScreen") + "," + blk("editVariable", {gvar(3), num("1")}) + "]"},
                            {3, "[" + blk(head) + "," + blk("setVariable", {gvar(4), failing}) + "]"}});
        writeFile(docs / "project_1/variables.txt", R"([[1,"a"],[2,"b"],[3,"c"],[4,"d"]])");
        writeFile(docs / "project_1/arrays.txt", R"([[1,"l1"]])");
        // The touch moves by 10 each way, little against the 200 x 200 image, so it can stay on
        // the object through its three phases.
        images(3, {{200, 200}});
        play();
        harness->step(2);
        harness->touch(engine::TouchPhase::Began, 360, 720, 1);
        harness->touch(engine::TouchPhase::Moved, 370, 730, 1);
        harness->touch(engine::TouchPhase::Ended, 370, 730, 1);
        harness->step(2);
        // A handler adds 1 per run, so 0 would mean a lost phase and 2 a phase handled twice.
        EXPECT_EQ(var(1), 1);
        EXPECT_EQ(var(2), 1);
        EXPECT_EQ(var(3), 1);
        runner->leave();
    }
}

// A stored JSON null reads as no value (0); an unmoved object's positions read 0, never "-0".
TEST_F(DataFaults, ANullReadsAsNothingAndZeroShowsAsZero) {
    project(startScript({blk("readVariable", {gvar(1)}), blk("showVariable", {gvar(1), num("0"), num("0")}),
                         blk("setVariable", {gvar(2), token("positionY")}),
                         blk("setVariable", {gvar(3), token("positionCameraX")}),
                         blk("setVariable", {gvar(4), token("positionCameraY")})}));
    writeFile(docs / "project_1/variables.txt", R"([[1,"a",null],[2,"b"],[3,"c"],[4,"d"],[5,"e"]])");
    play();
    harness->step(2);
    EXPECT_EQ(value("var_1"), "0");
    // Compared as text because a numeric check could not fail here: -0 equals 0 as a number, but
    // the two can print differently.
    EXPECT_EQ(value("var_2"), "0");
    EXPECT_EQ(value("var_3"), "0");
    EXPECT_EQ(value("var_4"), "0");
}

}  // namespace
}  // namespace lurvando
