// Scripts and bodies of a flat list, and the id rule for new variables, lists and functions.

#include "lurvando/scripts/scriptStructure.h"

#include <gtest/gtest.h>

#include "lurvando/frame/storage/funsL.h"
#include "lurvando/frame/ScratchDocuments.h"

namespace lurvando::scripts {
namespace {

std::vector<BlockRecord> listOf(std::initializer_list<const char*> names) {
    std::vector<BlockRecord> out;
    for (const char* n : names) out.push_back({n, {}, true});
    return out;
}

// Ranges are half open: {0, 7} covers the records 0 to 6, and the next script's head at 7 is
// outside. A query may start at any record of a script, not only at its head.
TEST(ScriptStructure, ScriptsRunFromHeadToHeadAndBodiesToTheirMatchingCloser) {
    //                         0        1     2         3            4       5        6       7        8
    auto list = listOf({"start", "if", "repeat", "endRepeat", "else", "endIf", "hide", "touchObject", "show"});
    EXPECT_EQ(scriptRange(list, 0), (Range{0, 7}));
    EXPECT_EQ(scriptRange(list, 6), (Range{0, 7})) << "hide belongs to the start script, outside both bodies";
    EXPECT_EQ(scriptRange(list, 8), (Range{7, 9}));
    EXPECT_EQ(bodyRange(list, 1), (Range{1, 6})) << "if runs to endIf: five records";
    EXPECT_EQ(bodyRange(list, 2), (Range{2, 4}));
    EXPECT_EQ(matchingCloser(list, 1), 5u);
    EXPECT_EQ(bodyRange(list, 4), (Range{4, 5})) << "else is neutral: a body of its own alone";
    EXPECT_EQ(blockRun(list, 0), (Range{0, 7})) << "a head carries its whole script";
    // A plain block moves alone, whereas a head takes along everything up to the next head.
    EXPECT_EQ(blockRun(list, 6), (Range{6, 7}));
}

// Openers and closers are paired by depth, not by name. Counting from the if, depth goes to 2 at
// repeat, back to 1 at index 3 and to 0 at index 4, which is the match.
TEST(ScriptStructure, ACloserEndsOnlyTheInnermostOpenBody) {
    auto list = listOf({"start", "if", "repeat", "endRepeat", "endIf"});
    EXPECT_EQ(matchingCloser(list, 2), 3u) << "the first closer ends repeat";
    EXPECT_EQ(matchingCloser(list, 1), 4u);
}

TEST(ScriptStructure, UnbalancedListsAndUnknownNamesStayInTheirScript) {
    auto list = listOf({"start", "repeat", "hide", "start", "endRepeat", "mystery"});
    EXPECT_FALSE(matchingCloser(list, 1)) << "a closer under the next head is not this opener's";
    // Without a closer the body runs to the end of its own script, so the next head at 3 bounds
    // it.
    EXPECT_EQ(bodyRange(list, 1), (Range{1, 3}));
    EXPECT_EQ(scriptRange(list, 5), (Range{3, 6})) << "an unknown record is a plain block";
    EXPECT_EQ(bodyRange(list, 5), (Range{5, 6}));
    auto headless = listOf({"hide", "show"});
    // Records before any head form a script that starts at 0.
    EXPECT_EQ(scriptRange(headless, 1), (Range{0, 2}));
    // An empty list gives an empty range, even though index 0 is already past its end.
    EXPECT_EQ(scriptRange({}, 0), (Range{0, 0}));
}

// A block can name a variable in two places: as a token inside a formula, where the id is a plain
// int32, or as a choice, where it is an Id. The id search has to look in both.
BlockRecord withVariable(const char* kind, int id, bool asToken) {
    BlockRecord r{"setVariable", {}, true};
    if (asToken)
        r.params.push_back(Formula{{kind, std::int32_t(id)}});
    else
        r.params.push_back(ChoiceParam{kind, *Id::make(id)});
    return r;
}

TEST(ScriptStructure, NewIdsPassEveryIdThatBlocksStillName) {
    // The list holds 1 and 2; a block still names the deleted 5 (as a choice) and 7 (in a formula).
    std::vector<Id> ids{*Id::make(2), *Id::make(1)};
    std::vector<BlockRecord> a{withVariable("globalVariable", 5, false)};
    std::vector<BlockRecord> b{withVariable("globalVariable", 7, true), withVariable("localVariable", 9, true)};
    // The highest id of the wanted kind wins: 2 in the list, 5 in a and 7 in b, so the next is 8.
    // The local 9 is left out because it is of another kind.
    EXPECT_EQ(nextFreeId(ids, {&a, &b}, {"globalVariable"}), Id::make(8));
    // Without b the highest is 5, which gives 6.
    EXPECT_EQ(nextFreeId(ids, {&a}, {"globalVariable"}), Id::make(6));
    EXPECT_EQ(nextFreeId(ids, {&a, &b}, {"localVariable"}), Id::make(10)) << "kinds are kept apart";
    EXPECT_EQ(nextFreeId({}, {}, {"globalArray"}), Id::make(1));
    // At the largest id there is no next one, and the result is empty instead of wrapping round to
    // an id in use.
    EXPECT_EQ(nextFreeId({*Id::make(int(Id::kMax))}, {}, {"globalArray"}), std::nullopt);
    // A function token named "function" is a token name, never an id.
    std::vector<BlockRecord> c{{"if", {Formula{{"function", std::string("(")}}}, true},
                               {"function", {ChoiceParam{"function", *Id::make(3)}}, true}};
    // The bracket token holds a string and is skipped, so the function block's 3 is the highest
    // and 4 follows.
    EXPECT_EQ(nextFreeId({*Id::make(1)}, {&c}, {"function"}), Id::make(4));
}

class ProjectIds : public testing::ScratchDocuments {};

// The search goes over the scripts of every scene, since a variable of the project can be named
// anywhere. If id 2 were handed out again, the block in scene 2 would silently point to the new
// variable.
TEST_F(ProjectIds, DeletingTheNewestVariableDoesNotHandItsIdOutAgain) {
    loadStorage();
    auto w = [&](const std::string& rel, const std::string& text) { testing::writeFile(docs / rel, text); };
    w("project_1/scenes.txt", R"([["A",1],["B",2]])");
    w("project_1/variables.txt", R"([[1,"old"]])");  // the newest, id 2, was deleted
    w("project_1/arrays.txt", "[]");
    // The middle entry is a group: it has the text "open" where objects have an id, so it leads to
    // no scripts file and must be passed over.
    w("project_1/scene_1/objects.txt", R"([["Фон",1],["Группа","open"],["x",2]])");
    w("project_1/scene_1/functions.txt", R"([[4,"f",1]])");
    w("project_1/scene_1/object_1/scripts.txt", "[]");
    // This script names function 6 and local variable 3, neither of which is in its list any more.
    w("project_1/scene_1/object_2/scripts.txt",
      R"([["start",[],"on"],["function",[["function",6]],"on"],["setVariable",[["localVariable",3],[]],"on"]])");
    w("project_1/scene_1/object_2/variables.txt", "[]");
    w("project_1/scene_2/objects.txt", R"([["Фон",3]])");
    w("project_1/scene_2/object_3/scripts.txt", R"([["setVariable",[["globalVariable",2],[["number",1]]],"on"]])");
    ObjectRef o{*Id::make(1), *Id::make(1), *Id::make(2)};
    EXPECT_EQ(nextFreeIdInProject(o, NewEntry::GlobalVariable), Id::make(3)) << "scene 2 still names variable 2";
    // The object's own list is empty, but its script still names 3, so 4 is next.
    EXPECT_EQ(nextFreeIdInProject(o, NewEntry::LocalVariable), Id::make(4));
    // The list's highest function is 4 and the script names 6, which gives 7.
    EXPECT_EQ(nextFreeIdInProject(o, NewEntry::Function), Id::make(7));
    EXPECT_EQ(nextFreeIdInProject(o, NewEntry::GlobalArray), Id::make(1));
}

}  // namespace
}  // namespace lurvando::scripts
