/*
 * Runs whole game projects through the game runner and checks the program text it builds, the
 * errors it reports, what the game does on stage and what is left once it ends. The tests write
 * project files under docs, call start() to build and run them, then step the harness so that
 * scripts, timers and touches take effect before positions are read. Files that differ from the
 * simple project must be rewritten after writeSimpleProject and before start(). A game ends by
 * runner->leave(), by the back key or by a failed start, and the shared counter restored shows
 * that the editor was called back once.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>

#include "lurvando/frame/words.h"

#include "GameFixture.h"
#include "engine/display/DisplayObject.h"
#include "engine/render/Graphics.h"
#include "engine/render/Texture.h"
#include "lurvando/frame/ui/createTopBar.h"
#include "lurvando/frame/storage/scriptRecords.h"
#include "support/images.h"

namespace lurvando {
namespace {

using testing::readFile;
using testing::writeFile;

// --- script helpers -----------------------------------------------------------------------------

BlockRecord rec(std::string name, std::vector<BlockParam> params = {}, bool on = true) {
    // With on false the record stands for a switched-off block, the state that hand-written script
    // JSON spells "off".
    return {std::move(name), std::move(params), on};
}
Formula num(std::string_view n) { return numberFormula(n); }
Formula tok(std::string_view v) { return {functionToken(v)}; }
// name ( args... )
Formula call(std::string_view name, std::vector<Formula> args) {
    // The brackets and commas are tokens of their own, so call("touchDisplayXId", {num("1")})
    // gives the four tokens touchDisplayXId ( 1 ).
    Formula f{functionToken(name), functionToken("(")};
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The comma goes before every argument but the first, so an empty list gives just name (
        // ).
        if (i) f.push_back(functionToken(","));
        f.insert(f.end(), args[i].begin(), args[i].end());
    }
    f.push_back(functionToken(")"));
    return f;
}
std::string scripts(const std::vector<BlockRecord>& records) { return encodeScripts(records); }

// 1-based line of the first line of `text` that holds `needle`; 0 when none does.
int lineOf(const std::string& text, const std::string& needle) {
    // The search goes line by line, so a needle that itself holds a line break is not found.
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.find(needle) != std::string::npos) return n;
    // Real lines count from 1, as in Lua's own messages, which leaves 0 free to mean "not found".
    return 0;
}

// Adds to the shared fixture a way to start a game that counts returns to the editor, and short
// readers for an object's place on the stage.
class GameRunnerTest : public testing::GameFixture {
protected:
    // The callback is what the runner calls to bring the editor back. Nothing here resets the
    // counter, so after several runs in one test it holds their sum.
    game::RunResult start() {
        return runner->run([this] { ++restored; });
    }
    double x(engine::Handle h) { return harness->stage().last(h)->x; }
    // This is the stage's y, which grows downwards, while scripts count y upwards: a setPosition
    // with y 4 reads here as -4.
    double y(engine::Handle h) { return harness->stage().last(h)->y; }
    // Goes up by one when a game ends, whether by a failed start, the back key or leave(); a
    // second increase for the same game would mean the editor was restored twice.
    int restored = 0;
};

// --- program text -------------------------------------------------------------------------------

TEST_F(GameRunnerTest, SectionsComeInOrderAfterAnEmptyFirstLine) {
    writeSimpleProject({{1, scripts({rec("start"), rec("setPosition", {num("1"), num("2")})})}});
    // These two files replace the project's own after it is written. The 17 is a saved value that
    // must not turn up as the variable's start value below.
    writeFile(docs / "project_1/variables.txt", R"([[4,"счёт",17]])");
    writeFile(docs / "project_1/arrays.txt", R"([[6,"список"]])");
    auto r = start();
    ASSERT_TRUE(r.started) << r.error;
    const std::string& text = *runner->lua();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], '\n');
    // The leading line breaks and the open brackets are part of the match: "\nscene_1()" finds the
    // call and not "function scene_1()", and "funBackListener(" does not match funBackListener2.
    const char* order[] = {"input.setMultitouch(true)",  "local function getImageProperties",
                           "local globalConstants = {",  "local lurvandoFuns = {}",
                           "globalConstants.getTouchXId", "lurvandoFuns.getCountTouch",
                           "\nvar_4 = 0",                 "\nlist_6 = {}",
                           "local objects = {}",          "function scene_1()",
                           "\nscene_1()",                 "local function touchScreenGame",
                           "function exitGame()",         "function deleteScene()",
                           "function funBackListener(",   "input.addKeyListener(funBackListener, true)",
                           "function funBackListener2("};
    std::size_t at = 0;
    for (const char* marker : order) {
        // Each search begins where the previous marker was found, so a section that stands too
        // early in the text counts as missing.
        std::size_t found = text.find(marker, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << marker;
        at = found;
    }
    // A saved value is no start value: the variable starts at 0.
    EXPECT_EQ(number("var_4"), 0);
}

TEST_F(GameRunnerTest, LandscapeProjectStartsWithTheLockAfterTheEmptyLine) {
    writeSimpleProject({{1, "[]"}},
                       R"({"orientation":"horizontal","aspectRatio":true,"displayWidth":720,"displayHeight":1440})");
    auto r = start();
    ASSERT_TRUE(r.started) << r.error;
    // rfind with position 0 looks at the start of the text only, so a result of 0 means "begins
    // with". The empty first line still comes before the lock.
    EXPECT_EQ(runner->lua()->rfind("\ngfx.setOrientation(\"landscape\")\n", 0), 0u);
    EXPECT_GT(harness->engine().contentWidth(), harness->engine().contentHeight());
    runner->leave();
    // The lock belongs to the game: leaving must give the editor its upright content area back.
    EXPECT_LT(harness->engine().contentWidth(), harness->engine().contentHeight());
}

// A game of thousands of objects has megabytes of text: it is held while the game runs (its error
// reports read it) and let go when the game ends; the next game has its own.
TEST_F(GameRunnerTest, TheProgramTextGoesWhenTheGameEnds) {
    writeSimpleProject({{1, scripts({rec("start"), rec("setPosition", {num("1"), num("2")})})}});
    // The second round shows that the same runner can start again after leave() and builds a text
    // anew.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(start().started);
        harness->step(2);
        ASSERT_TRUE(runner->lua());
        EXPECT_NE(runner->lua()->find("function scene_1()"), std::string::npos);
        runner->leave();
        EXPECT_FALSE(runner->lua());
        // Frames after the end must not bring the text back, for instance through work put off to
        // a later frame.
        harness->step(2);
        EXPECT_FALSE(runner->lua());
    }
}

// --- errors -------------------------------------------------------------------------------------

TEST_F(GameRunnerTest, EmptyFormulaFailsToCompileWithTheLineOfItsStatement) {
    // An empty formula translates to nothing, so the statement becomes "target.x = ()", which Lua
    // cannot parse; the failure therefore comes at compile time and not while building.
    writeSimpleProject({{1, scripts({rec("start"), rec("setPosition", {Formula{}, num("2")})})}});
    auto r = start();
    EXPECT_FALSE(r.started);
    // The text can still be read after this failed start, which is what lets the test work out the
    // expected line instead of fixing a number.
    int line = lineOf(*runner->lua(), "target.x = ()");
    // 0 would mean the statement was not found, and 1 is the empty first line.
    ASSERT_GT(line, 1);
    EXPECT_EQ(r.error.rfind("Ошибка:game:" + std::to_string(line) + ":", 0), 0u) << r.error;
    // The line number appears twice: inside Lua's own message and once more in the suffix that
    // gameErrorText adds.
    EXPECT_NE(r.error.find(" строка:" + std::to_string(line)), std::string::npos) << r.error;
    // The editor is never stranded: restored once, nothing of the game left.
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(runner->running());
    EXPECT_FALSE(gameRoot());
}

TEST_F(GameRunnerTest, ErrorTextTakesTheFirstNumberOfTheMessage) {
    EXPECT_EQ(game::gameErrorText("game:12: '=' expected near 'x'"), "Ошибка:game:12: '=' expected near 'x' строка:12");
    // The digits are read as a number, so 007 becomes 7, while the message itself keeps them as
    // written. A message without digits gets no suffix.
    EXPECT_EQ(game::gameErrorText("bad 007 thing"), "Ошибка:bad 007 thing строка:7");
    EXPECT_EQ(game::gameErrorText("no digits"), "Ошибка:no digits");
}

TEST_F(GameRunnerTest, FailedTopLevelRunReturnsToTheEditorAndCleansUp) {
    // A budget far too small for the top level: the watchdog stops it part way, after the scene
    // has put objects on the stage.
    runner.reset();
    engine::lua::Limits tight;
    // The limit is given to the runner when it is built, hence a new runner on the same engine in
    // place of the fixture's.
    tight.callInstructions = 100;
    runner = std::make_unique<game::GameRunner>(harness->engine(), tight);
    std::map<int, std::string> many;
    // Forty objects with empty scripts give the top level far more than 100 instructions of work,
    // although no block of theirs runs.
    for (int i = 1; i <= 40; ++i) many[i] = "[]";
    writeSimpleProject(many);
    auto r = start();
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error.rfind("Ошибка:", 0), 0u) << r.error;
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(gameRoot());
    EXPECT_TRUE(harness->stage().alive(editor.handle()));
    // The program switches multitouch on in its first section, so finding it off shows that
    // cleanup also undoes engine settings made by a game that stopped part way.
    EXPECT_FALSE(harness->engine().input().multitouch());
}

// Build errors read in the interface's words, begin with "Ошибка:" as the runtime errors do and
// say where: the file, or the block, the object and the scene.
TEST_F(GameRunnerTest, MissingFileStopsTheBuildNamingTheFile) {
    writeSimpleProject({{1, "[]"}});
    // The file must go after the project is written and before start(), so that the build meets a
    // project that is complete but for this one file.
    std::filesystem::remove(docs / "project_1/scene_1/object_1/sounds.txt");
    auto r = start();
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error, "Ошибка: " + wordsWith(481, {{"<file>", "project_1/scene_1/object_1/sounds.txt"}}));
    // The build stopped before there was a program to run, so the message names a file and has no
    // line suffix.
    EXPECT_EQ(r.error.find(" строка:"), std::string::npos);
    EXPECT_EQ(restored, 1);
    EXPECT_TRUE(harness->stage().alive(editor.handle()));
}

// --- leaving ------------------------------------------------------------------------------------

TEST_F(GameRunnerTest, BackLeavesTheGameAndCleansUpButKeepsTheEditor) {
    // The editor's own back routing, registered first as at start-up, must not hear the key.
    int editorBack = 0;
    g.funBack = std::make_shared<CallbackCell>();
    // The key listener calls whatever is in this slot, so the counter shows whether the key got as
    // far as the editor.
    g.funBack->slot = [&](std::optional<std::string>) { ++editorBack; };
    installBackKeyListener(harness->engine().input());
    int editorTicks = 0;
    // The last argument, the repeat count, is 0 for a timer without end; the checks below rely on
    // one tick per frame.
    harness->engine().timers().add(0, [&](const engine::TimerEvent&) { ++editorTicks; }, 0);

    // A timer of 0 seconds and 0 repeats keeps looping, so the game still has a live loop and
    // timers of its own when the key is pressed.
    writeSimpleProject({{1, scripts({rec("start"), rec("timer", {num("0"), num("0")}),
                                     rec("setPosition", {num("5"), num("5")}), rec("endTimer")})}});
    auto r = start();
    ASSERT_TRUE(r.started) << r.error;
    harness->step(3);
    EXPECT_TRUE(gameRoot());
    auto* host = runner->host();
    ASSERT_NE(host, nullptr);
    EXPECT_GT(host->loopCount(), 0u);
    // The count takes in the editor's timer as well, so after Back it must fall but need not reach
    // zero.
    std::size_t timersWithGame = harness->engine().timers().count();

    harness->pressKey("deleteBack");
    harness->step(1);
    EXPECT_EQ(restored, 1);
    // Still 0 although the editor's listener was registered first: the game's listener took the
    // key.
    EXPECT_EQ(editorBack, 0);
    EXPECT_FALSE(runner->running());
    EXPECT_FALSE(gameRoot());
    EXPECT_TRUE(harness->stage().alive(editor.handle()));
    EXPECT_LT(harness->engine().timers().count(), timersWithGame);
    EXPECT_FALSE(harness->engine().input().multitouch());
    // Taken after the game has ended, so the two further frames measure the editor's timer alone:
    // 2 ticks more, neither lost nor doubled.
    int ticks = editorTicks;
    harness->step(2);
    EXPECT_EQ(editorTicks, ticks + 2);  // the editor's timer goes on

    // With the game gone the key reaches the editor again.
    harness->pressKey("deleteBack");
    harness->step(1);
    EXPECT_EQ(editorBack, 1);
    EXPECT_EQ(restored, 1);
    // The slot holds a reference to the local editorBack, so the cell is released here, before
    // that local goes out of scope.
    g.funBack.reset();
}

TEST_F(GameRunnerTest, SwitchedOnTouchBackRunsTheScriptsInsteadOfLeaving) {
    writeSimpleProject({{1, "[]"}, {2, scripts({rec("touchBack"), rec("setPosition", {num("50"), num("0")})})}});
    ASSERT_TRUE(start().started);
    harness->step(1);
    auto objs = gameObjects();
    ASSERT_EQ(objs.size(), 2u);
    harness->pressKey("back");
    harness->step(1);
    EXPECT_TRUE(runner->running());
    EXPECT_EQ(restored, 0);
    // Object 2 moved, so its script ran on the key instead of the game ending.
    EXPECT_EQ(x(objs[1]), 50);
    runner->leave();
    // leave() ends the game even when touchBack has taken over the back key, and it calls the
    // editor back just as the key would.
    EXPECT_EQ(restored, 1);
}

TEST_F(GameRunnerTest, SwitchedOffTouchBackStillLeavesOnBack) {
    writeSimpleProject({{1, scripts({rec("touchBack", {}, false), rec("setPosition", {num("50"), num("0")}, false)})}});
    ASSERT_TRUE(start().started);
    // A switched-off head does not claim the key; the flag stays false and Back keeps its plain
    // meaning.
    EXPECT_FALSE(runner->backKeyFlag());
    harness->pressKey("back");
    harness->step(1);
    EXPECT_FALSE(runner->running());
    EXPECT_EQ(restored, 1);
}

TEST_F(GameRunnerTest, EveryStateButOffRunsItsBlockEvenWhenItIsNoText) {
    // x set, then raised by 1, 10 and 100 under states that are no text; the "off" one adds nothing.
    writeSimpleProject({{1, "[]"},
                        {2, R"([["start",[],null],["setPositionX",[[["number",5]]],true],)"
                            R"(["editPositionX",[[["number",1]]],1],["editPositionX",[[["number",1],["number",0]]],[]],)"
                            R"(["editPositionX",[[["number",1],["number",0],["number",0]]],{}],)"
                            R"(["editPositionX",[[["number",7]]],"off"]])"}});
    ASSERT_TRUE(start().started);
    harness->step(1);
    auto objs = gameObjects();
    ASSERT_EQ(objs.size(), 2u);
    // Digit tokens join into one number, so 1, 0 is 10 and 1, 0, 0 is 100, which gives 5 + 1 + 10
    // + 100 = 116. Had the "off" block run too, x would be 123.
    EXPECT_EQ(x(objs[1]), 5 + 1 + 10 + 100);
    runner->leave();
}

// --- hostile projects ---------------------------------------------------------------------------

TEST_F(GameRunnerTest, HostileNamesAndTextsLeaveTheStructureIntact) {
    // Holds what could end a Lua string, long bracket or comment early: both quotes, ]], --[[, a
    // backslash and line breaks. It is used as a text value, a picture name and an object name.
    const std::string evil = "a\"b'c]]\n--[[x\\\r\nend) os.exit() --";
    writeSimpleProject({{1, "[]"},
                        {2, scripts({rec("start"),
                                     rec("setPosition", {Formula{{"text", evil}}, num("7")}),
                                     rec("endTimer"),  // stray closer: skipped
                                     rec("else"),      // stray else: skipped
                                     rec("setPosition", {num("3"), num("4")}),
                                     rec("timer", {num("1"), num("0")}),  // never closed: closed at the end
                                     rec("setPosition", {num("9"), num("9")}),
                                     rec("touchObject"), rec("setPosition", {num("1"), num("1")})})}});
    Json images = Json::array({Json::array({evil, 8})});
    writeFile(docs / "project_1/scene_1/object_2/images.txt", images.dump());
    ASSERT_TRUE(testsupport::writePng(docs / "project_1/scene_1/object_2/image_8.png", 10, 10, 255, 0, 0, 255));
    // Replaces the object list so that object 2 carries the awkward name; the ids stay 1 and 2,
    // which keeps the folders matching.
    Json objects = Json::array({Json::array({"bg", 1}), Json::array({evil, 2})});
    writeFile(docs / "project_1/scene_1/objects.txt", objects.dump());

    auto r = start();
    // The program text is printed on failure because a broken structure is hard to see from the
    // message alone; value_or covers a build that made no text.
    ASSERT_TRUE(r.started) << r.error << "\n" << runner->lua().value_or("");
    harness->step(1);
    auto objs = gameObjects();
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(x(objs[1]), 3);   // the text x failed its unit; the next block ran
    EXPECT_EQ(y(objs[1]), -4);
    harness->step(1);
    // It is 9 and not 1: the touchObject head begins a unit of its own, and without a touch its
    // setPosition does not run.
    EXPECT_EQ(x(objs[1]), 9);   // the unclosed timer's body ran one frame later
}

TEST_F(GameRunnerTest, NumberTokenWithCodeStopsTheBuildNamingTheRecordAndObject) {
    Formula bad{{"number", std::string("1) os.exit(")}};
    writeSimpleProject({{1, "[]"}, {2, scripts({rec("start"), rec("setPosition", {bad, num("1")})})}});
    auto r = start();
    EXPECT_FALSE(r.started);
    // The record reader refuses it, naming the object's scripts file.
    EXPECT_EQ(r.error, "Ошибка: " + wordsWith(480, {{"<file>", "project_1/scene_1/object_2/scripts.txt"}}));
    EXPECT_EQ(restored, 1);
}

TEST_F(GameRunnerTest, UnknownBlockGivesNoCode) {
    // Object ids need not follow on from each other: 3 comes straight after 1 here.
    writeSimpleProject({{1, "[]"}, {3, scripts({rec("start"), rec("os.exit()")})}});
    auto r = start();
    // An unknown block is no error. It is passed over, and the rest of the project still builds
    // and runs.
    EXPECT_TRUE(r.started) << r.error;
    EXPECT_EQ(runner->lua()->find("os.exit()"), std::string::npos);
}

TEST_F(GameRunnerTest, TokenWithoutTranslationStopsTheBuildNamingBlockAndObject) {
    writeSimpleProject({{1, "[]"}, {4, scripts({rec("start"), rec("setPosition", {tok("indexThisTouch"), num("1")})})}});
    auto r = start();
    EXPECT_FALSE(r.started);
    // Unlike a malformed number, this token passes the record reader and fails only in
    // translation, where the block, object and scene are known; so the message can name all three
    // and quote the token.
    EXPECT_EQ(r.error, "Ошибка: " + words(501) + " [\"function\", \"indexThisTouch\"] — " +
                           wordsWith(504, {{"<block>", "setPosition"}, {"<object>", "obj4"}, {"<scene>", "Сцена"}}));
}

TEST_F(GameRunnerTest, BlocksBeforeTheFirstHeadAreLeftOut) {
    writeSimpleProject({{1, scripts({rec("setPosition", {num("5"), num("5")}), rec("endTimer"),
                                     rec("start"), rec("setPosition", {num("6"), num("0")})})}});
    ASSERT_TRUE(start().started);
    harness->step(2);
    EXPECT_EQ(x(gameObjects()[0]), 6);
}

// --- touches ------------------------------------------------------------------------------------

class GameTouchTest : public GameRunnerTest {
protected:
    // The base SetUp comes first because the lines after it use the docs folder, the runner and
    // the harness. A failed ASSERT in here keeps the test body from running.
    void SetUp() override {
        GameRunnerTest::SetUp();
        // Object 2 is a probe: each screen touch writes the x of touch ordinal 1 and the number of
        // touches begun. Object 3 is a 100 x 100 picture at the centre, on top.
        writeSimpleProject(
            {{1, "[]"},
             {2, scripts({rec("touchScreen"),
                          rec("setPosition", {call("touchDisplayXId", {num("1")}), tok("countTouchDisplay")})})},
             {3, scripts({rec("touchObject"), rec("setPosition", {num("200"), num("0")}), rec("touchObject"),
                          rec("setPosition", {num("300"), tok("countTouch")})})}});
        writeFile(docs / "project_1/scene_1/object_3/images.txt", R"([["квадрат",5]])");
        // The 5 in the file name is the picture id given in images.txt; the 100 x 100 size sets
        // the area that the touches at the centre must hit.
        ASSERT_TRUE(testsupport::writePng(docs / "project_1/scene_1/object_3/image_5.png", 100, 100, 0, 0, 255, 255));
        ASSERT_TRUE(start().started);
        // One frame is run before the handles are collected, so the tests begin with a game
        // already in progress.
        harness->step(1);
        objs = gameObjects();
        ASSERT_EQ(objs.size(), 3u);
    }
    std::vector<engine::Handle> objs;
};

TEST_F(GameTouchTest, TouchOnNoObjectRunsOnlyTheScreenHandlers) {
    // The tap is down and up again before the frame runs, yet the handler must still see the place
    // the finger had.
    harness->tap(100, 100, 1);
    harness->step(1);
    EXPECT_EQ(x(objs[1]), 100 - 360);  // game x of ordinal 1 while it was down
    EXPECT_EQ(y(objs[1]), -1);          // one touch begun
    EXPECT_EQ(x(objs[2]), 0);           // no object handler
}

TEST_F(GameTouchTest, TouchOnAnObjectRunsScreenThenObjectHandlersInFileOrder) {
    // On the 720 x 1440 stage, 360, 720 is the centre, where object 3 lies on top.
    harness->touch(engine::TouchPhase::Began, 360, 720, 1);
    harness->step(1);
    EXPECT_EQ(y(objs[1]), -1);
    // Both touchObject heads ran, in file order: the second one wins, with one finger down.
    EXPECT_EQ(x(objs[2]), 300);
    // The first head set y to 0 and the second to countTouch, which is 1 with one finger down;
    // turned to stage direction that is -1.
    EXPECT_EQ(y(objs[2]), -1);
    harness->touch(engine::TouchPhase::Ended, 360, 720, 1);
    harness->step(1);
}

TEST_F(GameTouchTest, OrdinalsCountEveryTouchAndEndWithTheLastFinger) {
    harness->touch(engine::TouchPhase::Began, 100, 100, 1);
    harness->touch(engine::TouchPhase::Began, 600, 100, 2);
    harness->step(1);
    // The first finger gives 100 - 360 = -260; the second one would give 600 - 360 = 240.
    EXPECT_EQ(x(objs[1]), -260);  // ordinal 1 is still the first finger
    EXPECT_EQ(y(objs[1]), -2);
    harness->touch(engine::TouchPhase::Ended, 100, 100, 1);
    harness->touch(engine::TouchPhase::Ended, 600, 100, 2);
    harness->touch(engine::TouchPhase::Began, 50, 100, 3);
    harness->step(1);
    // If the ordinals began again with the third finger, x would be 50 - 360 = -310.
    EXPECT_EQ(x(objs[1]), 0);  // ordinal 1 names no touch any more
    // The count of touches begun goes on to 3 even though the first two fingers were lifted.
    EXPECT_EQ(y(objs[1]), -3);
}

// --- funsL confinement --------------------------------------------------------------------------

TEST_F(GameRunnerTest, GameFileAccessIsConfinedToTheProjectsDataFiles) {
    writeSimpleProject({{1, "[]"}});
    ASSERT_TRUE(start().started);
    // These are the write and read functions that scripts reach by name. Names are passed without
    // an extension: "project_1/variables" stands for variables.txt.
    const std::string w = "funsL[\"записать сохранение\"]", rd = "funsL[\"получить сохранение\"]";
    struct Case {
        std::string code;
        bool ok;
    } cases[] = {
        {w + "(\"project_1/scene_1\", \"[]\")", false},
        {w + "(\"../x\", \"[]\")", false},
        {w + "(\"project_1/../project_2/variables\", \"[]\")", false},
        {w + "(\"project_2/variables\", \"[]\")", false},
        {w + "(\"project_1/options\", \"{}\")", false},
        {w + "(\"project_1/scene_1/object_1/scripts\", \"[]\")", false},
        {w + "(\"project_1/variables\", \"not json\")", false},
        {rd + "(\"settingsSave\")", false},
        {rd + "(\"project_1/scene_1/objects\")", false},
        {w + "(\"project_1/variables\", '[[1,\"v\",5]]')", true},
        {w + "(\"project_1/scene_1/object_1/arrays\", '[[2,\"l\",[1,2]]]')", true},
        {"assert(" + rd + "(\"project_1/variables\") == '[[1,\"v\",5]]')", true},
    };
    // The cases run in order within one game, and the last one reads back what an earlier accepted
    // write has stored.
    for (const Case& c : cases) {
        // pcall turns a Lua error into false, so a refused call gives 0 and the game stays alive
        // for the next case. The result is made a number because number() reads it.
        lua("probeOk = pcall(function() " + c.code + " end) and 1 or 0");
        EXPECT_EQ(number("probeOk"), c.ok ? 1 : 0) << c.code;
    }
    EXPECT_EQ(readFile(docs / "project_1/variables.txt"), R"([[1,"v",5]])");
    EXPECT_FALSE(std::filesystem::exists(docs / "x.txt"));
    // The options file is still the project's own: the refused write would have left a bare {} in
    // it.
    EXPECT_EQ(readFile(docs / "project_1/options.txt").find("{}"), std::string::npos);
}

TEST_F(GameRunnerTest, SystemGlobalsAreThere) {
    writeSimpleProject({{1, "[]"}});
    ASSERT_TRUE(start().started);
    // All the checks form one chain of "and", so a single failing one gives 0. encodeList gives ''
    // for an empty list, the bare element for one and lines for more; rgbToHex takes parts up to
    // 255, whereas hexToRgb returns them on a scale to 1.
    lua("probe = (words[373] ~= nil and words[374] ~= nil and CENTER_X == 360 and isWin == true and isSim == false"
        " and encodeList({}) == '' and encodeList({5}) == 5 and encodeList({1, 2, 3}) == '1\\n2\\n3'"
        " and rgbToHex({255, 0, 16}) == '#FF0010' and hexToRgb('#FF0000')[1] == 1"
        " and type(timer.new) == 'function' and type(timer.GameNew) == 'function') and 1 or 0");
    EXPECT_EQ(number("probe"), 1);
    // timer.GameNew takes the count before the listener.
    lua("ticks = 0 timer.GameNew(0, 2, function() ticks = ticks + 1 end)");
    // Four frames leave room for more than two calls at delay 0, so a result of 2 shows that the
    // count stops the timer.
    harness->step(4);
    EXPECT_EQ(number("ticks"), 2);
}

// --- logging ------------------------------------------------------------------------------------

// The program text and the formula translations are debug messages: a Play is silent about them
// unless LURVANDO_LOG=debug.
TEST_F(GameRunnerTest, PlayWritesProgramTextToStderrOnlyAtTheDebugLevel) {
    // The marker goes in as a text value, so it shows up wherever the program or a translated
    // formula is printed.
    const std::string marker = "метка-программы";
    writeSimpleProject({{1, scripts({rec("start"), rec("setPosition", {Formula{{"text", marker}}, num("2")})})}});
    std::optional<std::string> saved;
    // Copied into a string at once, because the pointer from getenv may no longer hold once the
    // variable is changed. The old state is put back after the loop, unset included.
    if (const char* v = std::getenv("LURVANDO_LOG")) saved = v;
    struct Case {
        const char* level;  // LURVANDO_LOG, or null for unset
        bool programShown;
    };
    // The same runner goes through all three levels, so the variable has to take effect without
    // building a new one.
    for (const Case& c : {Case{nullptr, false}, Case{"info", false}, Case{"debug", true}}) {
        SCOPED_TRACE(c.level ? c.level : "unset");
        if (c.level) setenv("LURVANDO_LOG", c.level, 1);
        else unsetenv("LURVANDO_LOG");
        ::testing::internal::CaptureStderr();
        auto r = start();
        harness->step(2);
        runner->leave();
        harness->step(1);
        // Capturing ends before the first ASSERT, so that a failed start does not leave stderr
        // redirected.
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(r.started) << r.error;
        EXPECT_EQ(err.find("game program:") != std::string::npos, c.programShown) << err;
        EXPECT_EQ(err.find("function scene_1()") != std::string::npos, c.programShown) << err;
        EXPECT_EQ(err.find(marker) != std::string::npos, c.programShown) << err;
    }
    if (saved) setenv("LURVANDO_LOG", saved->c_str(), 1);
    else unsetenv("LURVANDO_LOG");
}

}  // namespace
}  // namespace lurvando

namespace lurvando {
namespace {

// Copies of a picture are one texture in a game, a clone's included; Back lets every picture of
// the game go, and those still shown elsewhere stay.
TEST_F(GameRunnerTest, CopiesShareOnePictureAndBackLetsTheGamesPicturesGo) {
    writeSimpleProject({{1, "[]"}, {2, scripts({rec("start"), rec("clone")})}, {3, "[]"}, {4, "[]"}});
    const std::string scene = "project_1/scene_1/";
    auto picture = [&](int object) { return docs / (scene + "object_" + std::to_string(object) + "/image_1.png"); };
    ASSERT_TRUE(testsupport::writePng(picture(2), 40, 30, 200, 40, 40, 255));
    // The copy has the same bytes under another path, so sharing has to go by content and not by
    // file name.
    std::filesystem::copy_file(picture(2), picture(3));
    ASSERT_TRUE(testsupport::writePng(picture(4), 40, 30, 40, 200, 40, 255));
    for (int o : {2, 3, 4}) writeFile(docs / (scene + "object_" + std::to_string(o) + "/images.txt"), R"([["i",1]])");
    // The editor shows object 4's picture too (a row icon, say).
    auto& graphics = harness->engine().graphics();
    // Loaded before the game starts and held until the end, so this picture has an owner outside
    // the game.
    std::shared_ptr<engine::Texture> shownByEditor = graphics.loadTexture(picture(4));
    ASSERT_TRUE(shownByEditor);

    auto r = start();
    ASSERT_TRUE(r.started) << r.error;
    harness->step(3);
    std::set<engine::Texture*> textures;
    std::size_t images = 0;
    harness->stage().walk(gameRoot(), [&](engine::DisplayObject& o) {
        // Pictures of the project (an object without one shows a resource picture).
        if (o.fill.texture && o.fill.texture->origin().rfind(docs.string(), 0) == 0)
            ++images, textures.insert(o.fill.texture.get());
        return true;
    });
    EXPECT_EQ(images, 4u);  // objects 2, 3, 4 and the clone of 2
    // One texture serves object 2, its clone and object 3; the other is object 4's, the very one
    // the editor already holds.
    EXPECT_EQ(textures.size(), 2u);
    EXPECT_TRUE(textures.count(shownByEditor.get()));
    // The cache may hold pictures from outside the project, so later counts are compared with this
    // one and not with fixed totals.
    const std::size_t heldInGame = graphics.cachedPictures();

    runner->leave();
    harness->step(2);
    EXPECT_EQ(graphics.cachedPictures(), heldInGame - 2);  // the editor's picture stays
    // The pixels must still be there, not just the entry in the cache, since the editor goes on
    // drawing this picture.
    EXPECT_NE(shownByEditor->surface(), nullptr);
    shownByEditor.reset();
    // With the editor's reference dropped nothing holds the picture any more, and the cache lets
    // go of it at once, without a further frame.
    EXPECT_EQ(graphics.cachedPictures(), heldInGame - 3);
}

}  // namespace
}  // namespace lurvando
