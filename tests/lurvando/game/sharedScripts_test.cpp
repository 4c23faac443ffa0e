// Objects whose scripts are copies run one compiled section: each keeps its own variables, lists,
// failures, clones and broadcasts, and reads the objects its blocks name.

#include <gtest/gtest.h>

#include "blocks_fixture.h"

namespace lurvando {
namespace {

using namespace testing;

std::string funHead(int id) { return R"(["function",[["function",)" + std::to_string(id) + "]]]"; }
std::string fun(int id) { return R"(["function",)" + std::to_string(id) + "]"; }
std::string objects(int id) { return R"(["objects",)" + std::to_string(id) + "]"; }
std::string ownIs(int var, const std::string& formula) { return blk("setVariable", {lvar(var), formula}); }
std::string ownAdd(int var, const std::string& formula) { return blk("editVariable", {lvar(var), formula}); }
// The formula "own variable `var` × 2".
std::string ownTwice(int var) { return "[" + lvar(var) + R"(,["function","×"],["number",2]])"; }
// The formula "project variable `var` = n" (n one digit).
std::string globalIs(int var, int n) {
    return "[" + gvar(var) + R"(,["=","="],["number",)" + std::to_string(n) + "]]";
}

class SharedScripts : public BlocksFixture {
protected:
    // Objects 1 (background), 2 and 3 running `copies`, 4 running `other`; each object has own
    // variables 1 to 3 and an own list 1, the project variables 1 and 2 and functions 1 and 2.
    void scene(const std::string& copies, const std::string& other = "[]") {
        writeSimpleProject({{1, "[]"}, {2, copies}, {3, copies}, {4, other}});
        writeFile(docs / "project_1/variables.txt", R"([[1,"a"],[2,"b"]])");
        writeFile(docs / "project_1/scene_1/functions.txt", R"([[1,"f1",0],[2,"f2",0]])");
        for (int id = 1; id <= 4; ++id) {
            std::string o = "project_1/scene_1/object_" + std::to_string(id) + "/";
            writeFile(docs / (o + "variables.txt"), R"([[1,"own1"],[2,"own2"],[3,"own3"]])");
            writeFile(docs / (o + "arrays.txt"), R"([[1,"ownList"]])");
        }
    }
    std::string field(std::size_t i, const std::string& name) { return value(objectExpr(i) + "." + name); }
    // How many sections the program defines.
    std::size_t sections() {
        const std::string& text = *runner->lua();
        std::size_t n = 0;
        for (std::size_t at = 0; (at = text.find("\nobjectSections[", at)) != std::string::npos; ++at)
            if (text.compare(text.find(']', at), 14, "] = function(o") == 0) ++n;
        return n;
    }
};

// Objects 2 and 3 share their section; the start numbers them 1 and 2 through the project's
// variable 1 of the same id as their own, and each one's loop adds its own number every frame.
TEST_F(SharedScripts, CopiesRunOneSectionAndKeepTheirOwnVariablesAndLists) {
    scene(scripts({startScript({blk("editVariable", {gvar(1), num("1")}), ownIs(1, readVar(1)),
                                blk("addElementArray", {readVar(1), R"(["localArray",1])"}), blk("cycleForever"),
                                ownAdd(2, "[" + lvar(1) + "]"), blk("endCycleForever")})}),
          startScript({ownIs(1, num("9"))}));
    play();
    EXPECT_EQ(sections(), 3u);  // the background, the two copies, object 4
    harness->engine().step(6);
    EXPECT_EQ(var(1), 2);
    EXPECT_EQ(field(1, "var_1"), "1");
    EXPECT_EQ(field(2, "var_1"), "2");
    EXPECT_EQ(field(3, "var_1"), "9");
    EXPECT_EQ(field(1, "list_1[1]") + field(1, "list_1[2]"), "1nil");
    EXPECT_EQ(field(2, "list_1[1]") + field(2, "list_1[2]"), "2nil");
    const double passes = std::stod(field(1, "var_2"));
    EXPECT_GE(passes, 3);
    EXPECT_EQ(std::stod(field(2, "var_2")), 2 * passes);
    EXPECT_EQ(field(3, "var_2"), "0");
}

// Object 2's own variable 1 holds a table, so its first block fails every pass; object 3's does not.
TEST_F(SharedScripts, AFailingBlockInASharedLoopSkipsOnlyThatObjectsBlock) {
    scene(scripts({startScript({blk("cycleForever"), ownAdd(2, ownTwice(1)), ownAdd(3, num("1")),
                                blk("endCycleForever")})}));
    play();
    harness->engine().step(1);
    lua(objectExpr(1) + ".var_1 = {}\n" + objectExpr(2) + ".var_1 = 5");
    harness->engine().step(4);
    EXPECT_EQ(field(1, "var_2"), "0");
    EXPECT_EQ(field(1, "var_3"), field(2, "var_3"));
    const double passes = std::stod(field(2, "var_3"));
    EXPECT_GE(passes, 4);
    EXPECT_EQ(std::stod(field(2, "var_2")), 10 * passes);
}

// Blocks in a loop that reach more of their object than its fields (its images, its folder): the
// copies share the loop, and each still reaches its own. Object 2 has one image, object 3 two; each
// sets its own variable 1 to its count of images before the loop.
TEST_F(SharedScripts, LoopBlocksReachTheirOwnObjectsImagesAndFolder) {
    struct Case {
        const char* name;
        std::string loopBlock;
        std::string probe;  // on the object's display value
        std::string two, three;
    };
    const Case cases[] = {
        {"the count of its images", ownIs(2, num("0")) + "," + ownAdd(2, token("countImages")), "var_2", "1", "2"},
        {"an image by its id", blk("setImageToName", {R"(["images",2])"}), "numberImage", "1", "2"},
        {"its own variables file", blk("saveVariable", {lvar(1)}), "", R"([1,"own1",1])", R"([1,"own1",2])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene(scripts({startScript({ownIs(1, token("countImages")), blk("cycleForever"), c.loopBlock,
                                    blk("endCycleForever")})}));
        images(2, {{4, 4}});
        images(3, {{4, 4}, {6, 6}});
        play();
        EXPECT_EQ(sections(), 3u);
        harness->engine().step(3);
        for (auto [object, want] : {std::pair{2, c.two}, std::pair{3, c.three}}) {
            SCOPED_TRACE(object);
            if (!c.probe.empty()) {
                EXPECT_EQ(field(std::size_t(object - 1), c.probe), want);
                continue;
            }
            std::string saved =
                readFile(docs / ("project_1/scene_1/object_" + std::to_string(object) + "/variables.txt"));
            EXPECT_NE(saved.find(want), std::string::npos) << saved;
        }
        runner->leave();
        harness->engine().step(1);
    }
}

// Both copies clone themselves; each clone runs the shared startClone script on itself and starts
// with none of its object's own variables.
TEST_F(SharedScripts, AClonesOwnVariablesStartEmptyAndItsScriptsRunOnIt) {
    scene(scripts({startScript({ownIs(1, num("7")), blk("clone")}),
                   script(R"(["startClone",[]])", {ownIs(2, num("3"))})}));
    play();
    harness->engine().step(2);
    ASSERT_EQ(gameObjects().size(), 6u);
    for (std::size_t object : {1u, 2u}) {
        SCOPED_TRACE(object);
        EXPECT_EQ(field(object, "var_1"), "7");
        EXPECT_EQ(field(object, "var_2"), "0");
    }
    for (std::size_t clone : {4u, 5u}) {
        SCOPED_TRACE(clone);
        EXPECT_EQ(field(clone, "var_1"), "nil");
        EXPECT_EQ(field(clone, "list_1"), "nil");
        EXPECT_EQ(field(clone, "var_2"), "3");
    }
}

// Each clone's loop runs the shared units on the clone: it changes the clone's own variables only,
// and a block that fails for one clone (its variable 1 is unset) skips that clone's block alone.
TEST_F(SharedScripts, ClonesRunTheSharedLoopOnTheirOwnVariables) {
    scene(scripts({startScript({ownIs(1, num("7")), blk("clone")}),
                   script(R"(["startClone",[]])", {ownIs(2, num("0")), ownIs(3, num("0")), blk("cycleForever"),
                                                    ownAdd(2, num("1")), ownAdd(3, "[" + lvar(1) + "]"),
                                                    blk("endCycleForever")})}));
    play();
    harness->engine().step(2);
    ASSERT_EQ(gameObjects().size(), 6u);
    lua(objectExpr(4) + ".var_1 = 5");
    const double before = std::stod(field(4, "var_2"));
    harness->engine().step(4);
    const double passes = std::stod(field(4, "var_2"));
    EXPECT_EQ(passes, before + 4);
    EXPECT_EQ(std::stod(field(5, "var_2")), passes);
    EXPECT_EQ(std::stod(field(4, "var_3")), 5 * 4);
    EXPECT_EQ(field(5, "var_3"), "0");
    EXPECT_EQ(field(5, "var_1"), "nil");
    for (std::size_t object : {1u, 2u}) {
        SCOPED_TRACE(object);
        EXPECT_EQ(field(object, "var_1") + field(object, "var_2") + field(object, "var_3"), "700");
    }
}

// The second copy broadcasts function 1 to its own object (no object chosen); object 4 broadcasts
// function 2 to object 2; every copy goes to object 4.
TEST_F(SharedScripts, BroadcastsAndChosenObjectsReachTheObjectsTheyName) {
    scene(scripts({startScript({blk("editVariable", {gvar(1), num("1")}), blk("if", {globalIs(1, 2)}),
                                blk("broadcastFun>object", {R"(["objects"])", fun(1)}), blk("endIf"),
                                blk("cycleForever"), blk("goTo", {objects(4)}), blk("endCycleForever")}),
                   script(funHead(1), {ownAdd(1, num("1"))}), script(funHead(2), {ownAdd(2, num("1"))})}),
          startScript({blk("setPosition", {num("300"), num("40")}), blk("broadcastFun>object", {objects(2), fun(2)})}));
    play();
    harness->engine().step(3);
    EXPECT_EQ(field(1, "var_1") + field(1, "var_2"), "01");
    EXPECT_EQ(field(2, "var_1") + field(2, "var_2"), "10");
    for (std::size_t object : {1u, 2u}) {
        SCOPED_TRACE(object);
        EXPECT_EQ(obj(object).x, 300);
        EXPECT_EQ(obj(object).y, -40);
    }
}

// More objects than the composer puts into one function of calls: every one of them still runs.
TEST_F(SharedScripts, ManyCopiesAllRunAcrossTheComposersBatches) {
    std::map<int, std::string> many{{1, "[]"}};
    for (int id = 2; id <= 1202; ++id) many[id] = startScript({blk("editVariable", {gvar(1), num("1")})});
    writeSimpleProject(many);
    writeFile(docs / "project_1/variables.txt", R"([[1,"a"]])");
    play();
    EXPECT_EQ(sections(), 2u);
    harness->engine().step(1);
    EXPECT_EQ(var(1), 1201);
}

}  // namespace
}  // namespace lurvando
