// The block column's interactions on the real editor with a stepped clock: press, long press,
// drag and drop, the block menu, the placement of added and copied blocks, the top menu's
// selections, and that the list keeps its structure and matches scripts.txt through all of them.

#include <gtest/gtest.h>

#include <random>

#include "lurvando/browser/BrowserFixture.h"
#include "lurvando/frame/storage/funsL.h"
#include "lurvando/scripts/blockColumn.h"
#include "lurvando/scripts/screens.h"
#include "lurvando/scripts/scriptStructure.h"
#include "lurvando/scripts/CatScripts.h"

namespace lurvando::testing {
namespace {

using engine::TouchPhase;

// A head first, every opener closed within its script, `else` only inside an `if`, no stray closer.
::testing::AssertionResult wellFormed(const std::vector<BlockRecord>& list) {
    if (list.empty()) return ::testing::AssertionSuccess();
    if (!scripts::isEventRecord(list[0])) return ::testing::AssertionFailure() << "first is " << list[0].name;
    std::vector<std::string> open;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& r = list[i];
        Nesting n = scripts::nestingOf(r);
        if (scripts::isEventRecord(r) && !open.empty())
            return ::testing::AssertionFailure() << "head " << r.name << " at " << i << " inside a body";
        if (n == Nesting::Opens) open.push_back(r.name);
        if (n == Nesting::Middle && (open.empty() || open.back() != "if"))
            return ::testing::AssertionFailure() << "else outside an if at " << i;
        if (n == Nesting::Closes) {
            if (open.empty() || findTemplate(open.back())->closer != r.name)
                return ::testing::AssertionFailure() << "stray " << r.name << " at " << i;
            open.pop_back();
        }
    }
    if (!open.empty()) return ::testing::AssertionFailure() << open.back() << " never closed";
    return ::testing::AssertionSuccess();
}

std::vector<std::string> namesOf(const std::vector<BlockRecord>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.name + (r.on ? "" : "-"));
    return out;
}

class BlockTouch : public BrowserTest {
protected:
    void project(const std::string& scripts, const std::string& functions = "[]") {
        auto w = [&](const std::string& rel, const std::string& text) { writeFile(docs / rel, text); };
        w("project_1/scenes.txt", R"([["Сцена",1]])");
        w("project_1/counter.txt", "[1,2,0,0]");
        w("project_1/options.txt", "[]");
        w("project_1/variables.txt", "[]");
        w("project_1/arrays.txt", "[]");
        w("project_1/scene_1/objects.txt", R"([["Фон",1],["Кот",2]])");
        w("project_1/scene_1/functions.txt", functions);
        for (const char* o : {"object_1", "object_2"})
            for (const char* f : {"images", "sounds", "variables", "arrays", "scripts"})
                w(std::string("project_1/scene_1/") + o + "/" + f + ".txt", "[]");
        w("project_1/scene_1/object_2/scripts.txt", scripts);
        wireScriptsEditor();
        openCatScripts(h);
    }
    scripts::Editor& ed() { return *scripts::currentEditor(); }
    std::vector<std::string> names() { return namesOf(ed().scriptList); }
    std::vector<BlockRecord> stored() {
        auto r = funsL::readScripts(*ed().object);
        EXPECT_TRUE(r.ok());
        return r ? *r : std::vector<BlockRecord>{};
    }
    // The screen y of block i (0-based) and a point on its left part, away from its cells.
    double blockY(std::size_t i) { return h.bounds(ed().blockViews[i].group.handle()).centerY(); }
    void press(std::size_t i, double dy = 0) { h.touch(TouchPhase::Began, 100, blockY(i) + dy); }
    // Long-presses block i, moves its finger by the steps to screen y `to`, and releases there.
    void dragBlock(std::size_t i, double to, int steps = 8) {
        double from = blockY(i);
        h.touch(TouchPhase::Began, 100, from);
        h.step(13);
        for (int k = 1; k <= steps; ++k) {
            h.touch(TouchPhase::Moved, 100, from + (to - from) * k / steps);
            h.step(1);
        }
        h.touch(TouchPhase::Ended, 100, to);
        h.step(2);
    }
    void tapBlock(std::size_t i) {
        press(i);
        h.step(2);
        h.touch(TouchPhase::Ended, 100, blockY(i));
        h.step(8);
    }
    void menuEntry(const std::string& action) {
        tapTag("blockMenu." + action);
        h.step(15);
    }
    Json functions() { return json("project_1/scene_1/functions.txt"); }
};

constexpr const char* kSmall =
    R"([["start",[],"on"],["cycleForever",[],"on"],["cancelAllTimers",[],"on"],["endCycleForever",[],"on"],)"
    R"(["touchObject",[],"on"],["exitGame",[],"on"]])";

TEST_F(BlockTouch, TapLongPressEarlyMoveAndCloser) {
    struct Case {
        const char* what;
        std::size_t block;
        int holdFrames;  // before any move or the release
        double moveBy;   // 0: no move
        bool menu, lifted;
    } cases[] = {
        {"a tap on a plain block opens its menu", 2, 3, 0, true, false},
        {"a tap on an opener opens its menu", 1, 3, 0, true, false},
        {"a tap on a closer does nothing", 3, 3, 0, false, false},
        {"a move within 20 units is still a tap", 2, 3, 15, true, false},
        {"an early move scrolls the list instead", 2, 3, 60, false, false},
        {"a long press lifts the block", 2, 13, 0, false, true},
        {"a long press on a closer lifts nothing", 3, 13, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project(kSmall);
        const auto before = names();
        double y = blockY(c.block);
        h.touch(TouchPhase::Began, 100, y);
        h.step(c.holdFrames);
        EXPECT_EQ(ed().isDragging(), c.lifted);
        if (c.moveBy) h.touch(TouchPhase::Moved, 100, y + c.moveBy);
        h.touch(TouchPhase::Ended, 100, y + c.moveBy);
        h.step(10);
        EXPECT_EQ(bool(h.findByTag("blockMenu.copy")), c.menu);
        EXPECT_FALSE(ed().isDragging());
        EXPECT_FALSE(ed().isBusy);
        EXPECT_EQ(names(), before);
        EXPECT_EQ(stored(), ed().scriptList);
        if (c.menu) {
            h.tap(360, 60);  // on the shade, above the panel
            h.step(15);
            EXPECT_FALSE(h.findByTag("blockMenu.copy")) << "the shade closes the menu";
            EXPECT_EQ(names(), before);
        }
    }
}

TEST_F(BlockTouch, LiftingFoldsBodiesAndTheDropBringsThemBack) {
    project(kSmall);
    // An opener lifted carries its body only.
    press(1);
    h.step(13);
    ASSERT_TRUE(ed().isDragging());
    EXPECT_EQ(names(), (std::vector<std::string>{"start", "cycleForever", "touchObject", "exitGame"}));
    h.touch(TouchPhase::Ended, 100, blockY(1));
    h.step(2);
    EXPECT_EQ(names(), namesOf(stored()));
    EXPECT_EQ(names().size(), 6u);
    // A head lifted carries its script, and every other body folds.
    press(4);
    h.step(13);
    EXPECT_EQ(names(), (std::vector<std::string>{"start", "cycleForever", "touchObject"}));
    h.touch(TouchPhase::Ended, 100, blockY(2));
    h.step(2);
    EXPECT_EQ(names().size(), 6u);
    EXPECT_TRUE(wellFormed(ed().scriptList));
}

TEST_F(BlockTouch, AHeadDroppedIntoAnotherScriptTakesItsTail) {
    project(R"([["start",[],"on"],["cancelAllTimers",[],"on"],["exitGame",[],"on"],)"
            R"(["touchObject",[],"on"],["deleteClone",[],"on"]])");
    // touchObject goes up between cancelAllTimers and exitGame: its script follows it, and
    // exitGame belongs to it from then on.
    double to = (blockY(1) + blockY(2)) / 2 + 5;
    dragBlock(3, to);
    EXPECT_EQ(names(), (std::vector<std::string>{"start", "cancelAllTimers", "touchObject", "deleteClone", "exitGame"}));
    EXPECT_EQ(stored(), ed().scriptList);
    // A plain block never goes above the head at index 1; a head may.
    dragBlock(1, blockY(0) - 200);
    EXPECT_EQ(names()[0], "start");
    dragBlock(2, blockY(0) - 200);
    EXPECT_EQ(names()[0], "touchObject");
    EXPECT_TRUE(wellFormed(ed().scriptList));
    EXPECT_EQ(stored(), ed().scriptList);
}

// A first script with `bodies` loops of three blocks, a second head, and a long third script
// below, so the column scrolls on both sides of the second head.
std::string foldedBefore(int bodies) {
    std::string out = R"([["start",[],"on"])";
    for (int k = 0; k < bodies; ++k)
        out += R"(,["cycleForever",[],"on"],["exitGame",[],"on"],["exitGame",[],"on"],)"
               R"(["exitGame",[],"on"],["endCycleForever",[],"on"])";
    out += R"(,["touchObject",[],"on"],["cancelAllTimers",[],"on"],["startClone",[],"on"])";
    for (int k = 0; k < 16; ++k) out += R"(,["deleteClone",[],"on"])";
    return out + "]";
}

TEST_F(BlockTouch, ADroppedHeadStaysUnderTheFinger) {
    for (bool added : {false, true})
        for (int bodies : {0, 1, 3})
            for (double to : {350.0, 1100.0}) {
                SCOPED_TRACE(std::string(added ? "an added head" : "a dragged head") + ", " +
                             std::to_string(bodies) + " bodies before it, dropped at " + std::to_string(to));
                project(foldedBefore(bodies));
                const std::size_t head = 1 + 5 * std::size_t(bodies);
                // The head (or the place an added one takes) stands in the view's middle.
                ed().scroll->setScrollY(-(ed().yGoalPos[head] - ed().scroll->height() / 2 + 5));
                h.step(1);
                std::size_t at = head;
                if (added) {
                    scripts::addBlock(ed(), BlockRecord{"touchObject", {}, true});
                    h.step(1);
                    auto found = std::find_if(ed().blockViews.begin(), ed().blockViews.end(),
                                              [&](const auto& v) { return v.group.handle() == ed().drag.pressed; });
                    ASSERT_NE(found, ed().blockViews.end());
                    at = std::size_t(found - ed().blockViews.begin());
                    double from = blockY(at);
                    h.touch(TouchPhase::Began, 100, from);
                    for (int k = 1; k <= 8; ++k) {
                        h.touch(TouchPhase::Moved, 100, from + (to - from) * k / 8);
                        h.step(1);
                    }
                    h.touch(TouchPhase::Ended, 100, to);
                    h.step(2);
                } else {
                    dragBlock(head, to);
                }
                ASSERT_FALSE(ed().isDragging());
                auto moved = std::find_if(ed().blockViews.begin(), ed().blockViews.end(),
                                          [&](const auto& v) { return v.group.handle() == ed().drag.pressed; });
                ASSERT_NE(moved, ed().blockViews.end());
                const auto box = h.bounds(moved->group.handle());
                EXPECT_NEAR(box.centerY(), to, box.h) << "the head's screen centre";
                EXPECT_TRUE(wellFormed(ed().scriptList));
                EXPECT_EQ(stored(), ed().scriptList);
            }
}

TEST_F(BlockTouch, TheBlockMenuSwitchesDeletesAndCopies) {
    project(R"([["start",[],"on"],["cancelAllTimers",[],"off"],["cycleForever",[],"on"],)"
            R"(["cycleForever",[],"off"],["exitGame",[],"on"],["endCycleForever",[],"on"],["endCycleForever",[],"on"],)"
            R"(["touchObject",[],"on"],["exitGame",[],"on"]])");
    // Switching a head over mixed states sets one state on its whole script.
    tapBlock(0);
    EXPECT_TRUE(h.findByText(words(263)));
    menuEntry("off");
    EXPECT_EQ(names(), (std::vector<std::string>{"start-", "cancelAllTimers-", "cycleForever-", "cycleForever-",
                                                 "exitGame-", "endCycleForever-", "endCycleForever-", "touchObject",
                                                 "exitGame"}));
    EXPECT_EQ(stored(), ed().scriptList);
    // A copy of an "off" head stays off, waits lifted, and is written only at its drop.
    const auto before = stored();
    tapBlock(0);
    EXPECT_TRUE(h.findByText(words(264)));
    menuEntry("copy");
    EXPECT_TRUE(ed().isBusy);
    EXPECT_TRUE(ed().isDragging());
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(names()[0], "start-") << "the copy waits at index 1";
    // While it waits, Back and "+" do nothing.
    tapTag("scripts.plus");
    EXPECT_EQ(g.SCENE, "scripts");
    h.tap(h.findAllByTag("topBar.back").back());
    h.step(4);
    EXPECT_EQ(g.SCENE, "scripts");
    h.tap(100, blockY(0));
    h.step(2);
    EXPECT_FALSE(ed().isBusy);
    EXPECT_EQ(names().size(), 16u);
    EXPECT_EQ(namesOf(std::vector<BlockRecord>(ed().scriptList.begin(), ed().scriptList.begin() + 7)),
              namesOf(std::vector<BlockRecord>(before.begin(), before.begin() + 7)));
    EXPECT_TRUE(wellFormed(ed().scriptList));
    EXPECT_EQ(stored(), ed().scriptList);
    // Deleting an opener with a nested body stops at its own closer.
    tapBlock(9);
    ASSERT_EQ(ed().scriptList[9].name, "cycleForever");
    menuEntry("delete");
    EXPECT_EQ(names(), (std::vector<std::string>{"start-", "cancelAllTimers-", "cycleForever-", "cycleForever-",
                                                 "exitGame-", "endCycleForever-", "endCycleForever-", "start-",
                                                 "cancelAllTimers-", "touchObject", "exitGame"}));
    EXPECT_EQ(stored(), ed().scriptList);
    // Deleting a head deletes its script; `else` is never offered a menu of its own.
    tapBlock(7);
    menuEntry("delete");
    EXPECT_EQ(names().size(), 9u);
    EXPECT_TRUE(wellFormed(ed().scriptList));
}

// A copy waits where the user can see and drag it: below the tab bar (but for the overlap of
// W/60 that the first block always has) and over the view, also when the original was scrolled
// partly under the tab bar.
TEST_F(BlockTouch, AWaitingCopyStandsInTheView) {
    for (int bodies : {0, 3})
        for (double scrolled : {0.0, 150.0})
            for (std::size_t i : {0u, 1u, 6u}) {
                SCOPED_TRACE("a copy of block " + std::to_string(i) + ", " + std::to_string(bodies) +
                             " bodies, scrolled by " + std::to_string(scrolled));
                project(foldedBefore(bodies));
                ed().scroll->setScrollY(-scrolled);
                h.step(1);
                const double at = std::max(blockY(i), 240.0);  // on its part below the tab bar
                h.touch(TouchPhase::Began, 100, at);
                h.step(2);
                h.touch(TouchPhase::Ended, 100, at);
                h.step(8);
                menuEntry("copy");
                ASSERT_TRUE(ed().isDragging());
                h.step(5);
                auto copy = std::find_if(ed().blockViews.begin(), ed().blockViews.end(),
                                         [&](const auto& v) { return v.group.handle() == ed().drag.pressed; });
                ASSERT_NE(copy, ed().blockViews.end());
                const auto box = h.bounds(copy->group.handle());
                EXPECT_GE(box.y, h.bounds(tagged("scripts.tabBar")).bottom() - g.W / 60 - 1);
                EXPECT_LE(box.bottom(), h.engine().contentHeight());
                h.tap(100, box.centerY());
                h.step(2);
                EXPECT_FALSE(ed().isBusy);
                EXPECT_TRUE(wellFormed(ed().scriptList));
            }
}

TEST_F(BlockTouch, FunctionCountsFollowCopiesAndDeletes) {
    project(R"([["start",[],"on"],["broadcastFunction",[["function",1]],"on"]])", R"([[1,"Ф",3],[2,"Г",1]])");
    tapBlock(1);
    menuEntry("copy");
    EXPECT_EQ(functions()[0][2], 3) << "counted at the drop";
    h.tap(100, blockY(1));
    h.step(2);
    EXPECT_EQ(functions()[0][2], 4);
    tapBlock(2);
    menuEntry("delete");
    tapBlock(1);
    menuEntry("delete");
    EXPECT_EQ(functions(), Json::parse(R"([[1,"Ф",2],[2,"Г",1]])"));
}

TEST_F(BlockTouch, SelectionsMarkLockDeleteAndSwitch) {
    const char* list =
        R"([["start",[],"on"],["cycleForever",[],"on"],["cancelAllTimers",[],"off"],["endCycleForever",[],"on"],)"
        R"(["touchObject",[],"off"],["exitGame",[],"on"],["deleteClone",[],"on"]])";
    project(list);
    const auto original = ed().scriptList;
    auto select = [&](const char* mode) {
        ed().menuCell->slot(std::nullopt);
        h.step(12);
        ASSERT_EQ(scripts::name(ed().editorMode), "startmenu");
        tapTag(std::string("menuItem:") + mode);
        h.step(15);
        ASSERT_EQ(scripts::name(ed().editorMode), mode);
    };
    auto mark = [&](int block) { tapTag("checkbox:" + std::to_string(block)); };
    select("delete");
    EXPECT_FALSE(h.findByTag("checkbox:4")) << "a closer has no checkbox";
    mark(2);  // the opener locks its body
    EXPECT_NEAR(ed().blockViews[2].checkbox.alpha(), 0.25, 1e-9);
    mark(3);  // locked: no change
    EXPECT_TRUE(ed().blockViews[2].isCheck);
    mark(5);  // a head marks its script
    EXPECT_TRUE(ed().blockViews[6].isCheck);
    EXPECT_NEAR(ed().blockViews[6].group.alpha(), 0.75, 1e-9);
    // Back cancels with the list unchanged.
    h.tap(h.findAllByTag("topBar.back").back());
    h.step(4);
    EXPECT_EQ(scripts::name(ed().editorMode), "back");
    EXPECT_EQ(ed().scriptList, original);
    EXPECT_EQ(stored(), original);
    // Delete the marked opener and head.
    select("delete");
    mark(2);
    mark(5);
    ed().checkCell->slot(std::nullopt);
    h.step(2);
    EXPECT_EQ(names(), (std::vector<std::string>{"start"}));
    EXPECT_EQ(stored(), ed().scriptList);
    // "off" flips each marked block by itself.
    project(list);
    select("off");
    mark(5);
    mark(1);
    ed().checkCell->slot(std::nullopt);
    h.step(2);
    EXPECT_EQ(names(), (std::vector<std::string>{"start-", "cycleForever-", "cancelAllTimers", "endCycleForever-",
                                                 "touchObject", "exitGame-", "deleteClone-"}));
    EXPECT_EQ(stored(), ed().scriptList);
    // An empty column refuses a selection.
    project("[]");
    ed().menuCell->slot(std::nullopt);
    h.step(12);
    tapTag("menuItem:delete");
    EXPECT_EQ(scripts::name(ed().editorMode), "back");
}

// A random valid list: heads, each with plain blocks, loops and if/else bodies nested up to 3 deep.
std::string randomList(std::mt19937& rng, int heads) {
    const char* headNames[] = {"start", "touchObject", "startClone"};
    const char* plain[] = {"cancelAllTimers", "exitGame", "deleteClone"};
    std::string out = "[";
    auto add = [&](const std::string& name, bool on = true) {
        if (out.size() > 1) out += ",";
        out += "[\"" + name + "\",[],\"" + (on ? "on" : "off") + "\"]";
    };
    std::function<void(int)> body = [&](int depth) {
        int n = int(rng() % 3);
        for (int k = 0; k < n; ++k) {
            int kind = int(rng() % (depth < 3 ? 3 : 1));
            if (kind == 0) add(plain[rng() % 3], rng() % 4 != 0);
            else if (kind == 1) add("cycleForever"), body(depth + 1), add("endCycleForever");
            else {
                out += out.size() > 1 ? "," : "";
                out += R"(["if",[[["number",1]]],"on"])";
                body(depth + 1);
                if (rng() % 2) add("else"), body(depth + 1);
                add("endIf");
            }
        }
    };
    for (int k = 0; k < heads; ++k) add(headNames[rng() % 3]), body(0);
    return out + "]";
}

TEST_F(BlockTouch, RandomDragsCopiesAndDeletesKeepTheListWhole) {
    std::mt19937 rng(14);
    for (int round = 0; round < 4; ++round) {
        project(randomList(rng, 2 + round % 2));
        ASSERT_TRUE(wellFormed(ed().scriptList));
        for (int step = 0; step < 10 && !ed().scriptList.empty(); ++step) {
            std::vector<std::size_t> movable;
            for (std::size_t i = 0; i < ed().scriptList.size(); ++i)
                if (scripts::isDraggableRecord(ed().scriptList[i]) && blockY(i) > 200 && blockY(i) < 1200)
                    movable.push_back(i);
            if (movable.empty()) break;
            std::size_t i = movable[rng() % movable.size()];
            int op = int(rng() % 4);
            std::string what = "round " + std::to_string(round) + " step " + std::to_string(step) + " op " +
                               std::to_string(op) + " block " + std::to_string(i);
            SCOPED_TRACE(what);
            if (op <= 1) {
                dragBlock(i, 250 + double(rng() % 900));
            } else if (op == 2) {
                tapBlock(i);
                menuEntry("copy");
                ASSERT_TRUE(ed().isDragging());
                h.touch(TouchPhase::Began, 100, blockY(i));
                h.touch(TouchPhase::Moved, 100, blockY(i) + 30 + double(rng() % 300));
                h.step(2);
                h.touch(TouchPhase::Ended, 100, 600);
                h.step(2);
                if (ed().isBusy) {  // released off the copy: a tap on it drops it
                    auto at = std::find_if(ed().blockViews.begin(), ed().blockViews.end(),
                                           [&](const auto& v) { return v.group.handle() == ed().drag.pressed; });
                    ASSERT_NE(at, ed().blockViews.end());
                    h.tap(100, h.bounds(at->group.handle()).centerY());
                    h.step(2);
                }
            } else {
                tapBlock(i);
                menuEntry(rng() % 2 ? "delete" : "off");
            }
            ASSERT_FALSE(ed().isBusy);
            ASSERT_FALSE(ed().isDragging());
            ASSERT_TRUE(wellFormed(ed().scriptList)) << ::testing::PrintToString(names());
            ASSERT_EQ(stored(), ed().scriptList);
            ASSERT_EQ(ed().blockViews.size(), ed().scriptList.size());
        }
    }
}

// Random drags that hold the finger in the view's top or bottom band (the column scrolls under
// it), and drags of a waiting block (a copy from the menu or a block added from the palette),
// mixed with plain drags. After each step the list is whole and stored, and a dropped block
// stands in the view, under its finger unless the view is scrolled to an end.
class RandomDrags : public BlockTouch {
protected:
    std::size_t pressedIndex() {
        auto at = std::find_if(ed().blockViews.begin(), ed().blockViews.end(),
                               [&](const auto& v) { return v.group.handle() == ed().drag.pressed; });
        EXPECT_NE(at, ed().blockViews.end());
        return std::size_t(at - ed().blockViews.begin());
    }
    double viewTopY() { return scripts::column::viewTop(ed()); }
    double viewBottomY() { return viewTopY() + ed().scroll->height(); }
    // A finger y in the top or bottom band, or in the view's middle part.
    double fingerAt(std::mt19937& rng, int where) {
        const double top = viewTopY(), Vh = ed().scroll->height();
        if (where == 0) return top + 10 + double(rng() % int(Vh / 5));
        if (where == 1) return top + Vh - 10 - double(rng() % int(Vh / 5));
        return top + Vh * 0.35 + double(rng() % int(Vh * 0.3));
    }
    // Moves a pressed or lifted finger from `from` to `to` in steps, holds it there for `hold`
    // frames, and releases it there.
    void moveHoldRelease(double from, double to, int hold) {
        for (int k = 1; k <= 6; ++k) {
            h.touch(TouchPhase::Moved, 100, from + (to - from) * k / 6);
            h.step(1);
        }
        h.step(hold);
        h.touch(TouchPhase::Ended, 100, to);
        h.step(2);
    }
    // The block dropped last stands in the view, and under the finger where the view could
    // scroll to put it there.
    void droppedUnder(double finger) {
        const std::size_t i = pressedIndex();
        ASSERT_LT(i, ed().blockViews.size());
        const auto box = h.bounds(ed().blockViews[i].group.handle());
        const double p = ed().scroll->scrollY();
        const double lowest = std::min(0.0, ed().scroll->height() - ed().scroll->contentHeight());
        EXPECT_LT(box.y, viewBottomY()) << "the dropped block lies below the view";
        EXPECT_GT(box.bottom(), viewTopY()) << "the dropped block lies above the view";
        if (p < -1 && p > lowest + 1) {
            EXPECT_NEAR(box.centerY(), finger, box.h) << "the block's screen centre";
        }
    }
};

TEST_F(RandomDrags, AutoScrollAndWaitingBlocksKeepTheListWhole) {
    for (unsigned seed : {5u, 14u, 27u, 31u, 88u}) {
        std::mt19937 rng(seed);
        const int steps = seed == 14u ? 40 : 8;  // longer runs pass too; these keep the suite quick
        int step = 0;
        for (int round = 0; step < steps; ++round) {
            project(randomList(rng, 3 + round % 3));
            ASSERT_TRUE(wellFormed(ed().scriptList));
            for (int k = 0; k < 30 && step < steps && !ed().scriptList.empty(); ++k, ++step) {
                std::vector<std::size_t> movable;
                for (std::size_t i = 0; i < ed().scriptList.size(); ++i)
                    if (scripts::isDraggableRecord(ed().scriptList[i]) && blockY(i) > viewTopY() + 40 &&
                        blockY(i) < viewBottomY() - 40)
                        movable.push_back(i);
                if (movable.empty()) break;
                std::size_t i = movable[rng() % movable.size()];
                const int op = int(rng() % 4), where = int(rng() % 3), hold = int(rng() % 40);
                SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + " step " +
                             std::to_string(k) + " op " + std::to_string(op) + " block " + std::to_string(i) +
                             " where " + std::to_string(where) + " hold " + std::to_string(hold) + " list " +
                             ::testing::PrintToString(names()));
                const double to = fingerAt(rng, where);
                if (op <= 1) {  // a long-press drag, held in a band or in the middle
                    const double from = blockY(i);
                    h.touch(TouchPhase::Began, 100, from);
                    h.step(13);
                    ASSERT_TRUE(ed().isDragging());
                    moveHoldRelease(from, to, hold);
                    ASSERT_FALSE(ed().isDragging());
                    droppedUnder(to);
                } else {  // a waiting block: a copy from the menu or a block added from the palette
                    if (op == 2) {
                        tapBlock(i);
                        menuEntry("copy");
                    } else {
                        const char* picks[] = {"exitGame", "touchObject", "cycleForever"};
                        scripts::addBlock(ed(), BlockRecord{picks[rng() % 3], {}, true});
                        h.step(1 + int(rng() % 6));
                    }
                    ASSERT_TRUE(ed().isDragging());
                    const double from = h.bounds(ed().blockViews[pressedIndex()].group.handle()).centerY();
                    h.touch(TouchPhase::Began, 100, from);
                    moveHoldRelease(from, to, hold);
                    if (ed().isBusy) {  // released off the block: a tap on it drops it
                        const double at = h.bounds(ed().blockViews[pressedIndex()].group.handle()).centerY();
                        h.tap(100, at);
                        h.step(2);
                    } else {
                        droppedUnder(to);
                    }
                }
                h.step(20);  // the neighbours' glides end
                ASSERT_FALSE(ed().isBusy);
                ASSERT_FALSE(ed().isDragging());
                ASSERT_TRUE(wellFormed(ed().scriptList)) << ::testing::PrintToString(names());
                ASSERT_EQ(stored(), ed().scriptList);
                ASSERT_EQ(ed().blockViews.size(), ed().scriptList.size());
                for (std::size_t j = 0; j < ed().blockViews.size(); ++j)
                    ASSERT_NEAR(ed().blockViews[j].group.y(), ed().yGoalPos[j], 0.5) << "block " << j << " stands off its place";
            }
        }
    }
}

}  // namespace
}  // namespace lurvando::testing
