// A long start script of nested `for`, `if` and list blocks (a quicksort in blocks, whose blocks
// run in protected units): it sorts right in every game, and a watchdog stop in its middle ends
// the whole script, so the blocks after the sort never run on a half-sorted list. A short loop
// that pushes onto a list and takes the items back by its length reads every length anew, and
// random list programs give on LuaJIT's compiled code what they give interpreted.

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "blocks_fixture.h"
#include "support/sortBlocks.h"

namespace lurvando {
namespace {

using namespace testing;

using sortBlocks::formula;

// The sort, then variable 11 set: the script finished.
std::string sortScript(int n) {
    std::vector<std::string> blocks = sortBlocks::quicksort(n);
    blocks.push_back(blk("setVariable", {gvar(11), formula("1")}));
    return startScript(blocks);
}

// Variables 3 and 4 the items taken, 10 their sum, 11 finished; list 2 a stack: each pass pushes
// 1 and 2 and takes them back by "item (length) of the list" and "delete item (length)".
std::string stackScript(int passes) {
    const std::string top = "elementArray ( lengthArray ( L2 ) , L2 )",
                      pop = blk("deleteElementArray", {garr(2), formula("lengthArray ( L2 )")});
    return startScript({
        blk("for", {formula("1"), formula(std::to_string(passes)), gvar(9)}),
        blk("addElementArray", {formula("1"), garr(2)}),
        blk("addElementArray", {formula("2"), garr(2)}),
        blk("setVariable", {gvar(4), formula(top)}), pop,
        blk("setVariable", {gvar(3), formula(top)}), pop,
        blk("editVariable", {gvar(10), formula("v4 * 10 + v3")}),
        blk("endFor"),
        blk("setVariable", {gvar(11), formula("1")}),
    });
}

class StoppedCompute : public BlocksFixture {
protected:
    void sortProject(int n) { project(sortScript(n)); }
    void project(const std::string& script) {
        writeSimpleProject({{1, "[]"}, {2, script}});
        writeFile(docs / "project_1/scene_1/object_2/arrays.txt", R"([[1,"own"]])");
        std::string vars = "[";
        for (int i = 1; i <= 11; ++i) vars += (i > 1 ? "," : "") + std::string("[") + std::to_string(i) + ",\"v\"]";
        writeFile(docs / "project_1/variables.txt", vars + "]");
        writeFile(docs / "project_1/arrays.txt", R"([[1,"data"],[2,"stack"]])");
    }
};

// Each game is a fresh state whose compiler may pick other traces; on LuaJIT a trace that ran
// through several units once left the list half-sorted, with no error.
TEST_F(StoppedCompute, ASortInBlocksComesOutSortedInEveryFreshGame) {
    sortProject(2000);
    for (int game = 0; game < 80; ++game) {
        SCOPED_TRACE(game);
        play();
        harness->engine().step(1);
        ASSERT_EQ(var(11), 1) << "the sort did not finish within the usual budget";
        ASSERT_EQ(var(10), 0) << "neighbours out of order";
        runner->leave();
    }
}

// A list's length read again after a block (a unit of its own) changed the list is the new one. On
// LuaJIT a trace that ran through the units kept the first length read, and the sum came out wrong.
TEST_F(StoppedCompute, ALengthReadAfterAnotherUnitChangedTheListIsTheNewOne) {
    project(stackScript(300));
    for (int game = 0; game < 10; ++game) {
        SCOPED_TRACE(game);
        play();
        harness->engine().step(1);
        ASSERT_EQ(var(11), 1);
        ASSERT_EQ(var(10), 21 * 300);
        runner->leave();
    }
}

// Budgets that run out at different places of the sort: wherever the stop comes, nothing after it
// runs, in that frame or a later one.
TEST_F(StoppedCompute, AStopAnywhereInTheSortEndsItsScript) {
    sortProject(400);
    for (std::uint64_t budget : {3000u, 10000u, 30000u, 100000u}) {
        SCOPED_TRACE(budget);
        withInstructionBudget(budget);
        play();
        harness->engine().step(4);
        EXPECT_NE(value("var_11"), "1");
        EXPECT_EQ(var(10), 0);
        runner->leave();
    }
}

#if LURVANDO_LUAJIT
// A random program of list blocks in a `for` of 300 passes: adds, deletes, pastes and replaces at
// the ends of two lists (the second a project list or the object's own), items read by the
// length, some of them in an `if` or an inner `for`, and a sum of the lengths after each change.
// Its blocks are units of their own, each reading the lists anew, the shape in which LuaJIT kept a
// stale length.
std::string listProgram(std::mt19937& rng) {
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const bool own = pick(2);
    const std::string ownList = R"(["localArray",1])";
    auto words = [&](const std::string& w) {
        std::string f = formula(w);
        for (std::size_t at; own && (at = f.find(garr(2))) != std::string::npos;) f.replace(at, garr(2).size(), ownList);
        return f;
    };
    auto choice = [&](int l) { return l == 2 && own ? ownList : garr(l); };
    auto list = [&](int l) { return "L" + std::to_string(l); };
    auto op = [&]() -> std::vector<std::string> {
        int l = 1 + pick(2), other = 3 - l;
        std::string len = "lengthArray ( " + list(l) + " )", top = "elementArray ( " + len + " , " + list(l) + " )";
        std::string value = pick(2) ? "v9" : "lengthArray ( " + list(other) + " ) + 1";
        switch (pick(7)) {
            case 0: return {blk("addElementArray", {words(value), choice(l)})};
            case 1: return {blk("deleteElementArray", {choice(l), words(len)})};
            case 2: return {blk("deleteElementArray", {choice(l), words("1")})};
            case 3: return {blk("pasteElementArray", {words(value), choice(l), words(pick(2) ? "1" : len + " + 1")})};
            case 4: return {blk("replaceElementArray", {choice(l), words(pick(2) ? len + " + 1" : len), words(value)})};
            case 5: return {blk("if", {words(len + " > 0")}), blk("setVariable", {gvar(4), words(top)}), blk("endIf")};
            default: return {blk("editVariable", {gvar(10), words(len + " * 3 + lengthArray ( " + list(other) + " )")})};
        }
    };
    std::vector<std::string> blocks = {blk("for", {formula("1"), formula("300"), gvar(9)})};
    for (int i = 0, n = 4 + pick(6); i < n; ++i) {
        std::vector<std::string> body;
        int shape = pick(4);  // 0 and 1 plain, 2 in an `if`, 3 in an inner `for`
        for (int k = 0, m = shape < 2 ? 1 : 2 + pick(2); k < m; ++k)
            for (std::string& b : op()) body.push_back(std::move(b));
        if (shape == 2) body.insert(body.begin(), blk("if", {words("lengthArray ( " + list(1 + pick(2)) + " ) < 20")}));
        if (shape == 3) body.insert(body.begin(), blk("for", {formula("1"), formula("3"), gvar(8)}));
        if (shape >= 2) body.push_back(blk(shape == 2 ? "endIf" : "endFor"));
        for (std::string& b : body) blocks.push_back(std::move(b));
        blocks.push_back(blk("editVariable", {gvar(10), words("lengthArray ( L1 ) * 7 + lengthArray ( L2 )")}));
    }
    blocks.push_back(blk("endFor"));
    blocks.push_back(blk("setVariable", {gvar(11), formula("1")}));
    return startScript(blocks);
}
#endif

TEST_F(StoppedCompute, RandomListProgramsGiveCompiledWhatTheyGiveInterpreted) {
#if !LURVANDO_LUAJIT
    GTEST_SKIP() << "nothing is compiled on PUC Lua";
#else
    // The lists' lengths, a hash of their items, and the sum.
    const std::string digest =
        "local function hash(list) local h = 0 for _, v in ipairs(list) do h = (h * 31 + v) % 1000000007 end "
        "return #list .. ':' .. h end probeDigest = hash(list_1) .. ' ' .. hash(list_2) .. ' ' .. var_10";
    std::mt19937 rng(20270103);
    for (int program = 0; program < 60; ++program) {
        SCOPED_TRACE(program);
        project(listProgram(rng));
        std::string results[2];
        for (int compiled = 0; compiled < 2; ++compiled) {
            play();
            if (!compiled) luaJIT_setmode(runner->host()->state().L(), 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
            harness->engine().step(1);
            ASSERT_EQ(var(11), 1);
            lua(digest);
            results[compiled] = value("probeDigest");
            runner->leave();
        }
        ASSERT_EQ(results[1], results[0]);
    }
#endif
}

}  // namespace
}  // namespace lurvando
