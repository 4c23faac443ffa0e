// A long start script of nested `for`, `if` and list blocks (a quicksort in blocks, whose blocks
// run in protected units): it sorts right in every game, and a watchdog stop in its middle ends
// the whole script, so the blocks after the sort never run on a half-sorted list. A short loop
// that pushes onto a list and takes the items back by its length reads every length anew.

#include <gtest/gtest.h>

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
        std::string vars = "[";
        for (int i = 1; i <= 11; ++i) vars += (i > 1 ? "," : "") + std::string("[") + std::to_string(i) + ",\"v\"]";
        writeFile(docs / "project_1/variables.txt", vars + "]");
        writeFile(docs / "project_1/arrays.txt", R"([[1,"data"],[2,"stack"]])");
    }
    void withBudget(std::uint64_t instructions) {
        runner.reset();
        engine::lua::Limits limits;
        limits.callInstructions = instructions;
        runner = std::make_unique<game::GameRunner>(harness->engine(), limits);
        runner->setNetwork(web.get(), &urls);
        runner->setDevices(audio.get(), &haptics);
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
        withBudget(budget);
        play();
        harness->engine().step(4);
        EXPECT_NE(value("var_11"), "1");
        EXPECT_EQ(var(10), 0);
        runner->leave();
    }
}

}  // namespace
}  // namespace lurvando
