#include <gtest/gtest.h>

#include "lurvando/frame/storage/projectOrder.h"

namespace lurvando {
namespace {

ProjectListEntry entry(const char* name, int id) { return {name, *Id::make(id)}; }

TEST(ProjectOrderRules, PureRules) {
    // Appended to a list of three: 4 goes first.
    EXPECT_EQ(orderAfterAppend({3, 1, 2}, 4), (ProjectOrder{4, 3, 1, 2}));
    // Position 2 of four removed: [4, 2, 3, 1] becomes [3, 2, 1].
    EXPECT_EQ(orderAfterRemove({4, 2, 3, 1}, 2), (ProjectOrder{3, 2, 1}));
    // A copy inserted at position 1 with the creation order [2, 1]: [1, 3, 2].
    EXPECT_EQ(orderAfterInsertFirst({2, 1}), (ProjectOrder{1, 3, 2}));
    // Opening moves the position to the front of the order shown.
    EXPECT_EQ(orderAfterOpen({3, 1, 2}, 2), (ProjectOrder{2, 3, 1}));
    EXPECT_EQ(orderAfterOpen({3, 1, 2}, 3), (ProjectOrder{3, 1, 2}));
    // Removing the last project leaves empty orders.
    EXPECT_EQ(orderAfterRemove({1}, 1), ProjectOrder{});
}

TEST(ProjectOrderRules, ValidityAndRepair) {
    EXPECT_TRUE(isValidOrder({}, 0));
    EXPECT_TRUE(isValidOrder({2, 3, 1}, 3));
    EXPECT_FALSE(isValidOrder({2, 2, 1}, 3));
    EXPECT_FALSE(isValidOrder({2, 1}, 3));
    EXPECT_FALSE(isValidOrder({0, 1}, 2));
    EXPECT_FALSE(isValidOrder({1, 2, 3}, 2));

    EXPECT_EQ(repairedOrder({2, 3, 1}, 3), (ProjectOrder{2, 3, 1}));
    EXPECT_EQ(repairedOrder({3, 3, 9, -1}, 4), (ProjectOrder{3, 1, 2, 4}));
    EXPECT_EQ(repairedOrder({5, 1}, 0), ProjectOrder{});
}

// The list [A, B, C] with the opening order [3, 1, 2] reads C, A, B by last opening.
class ProjectIndexRules : public ::testing::Test {
protected:
    ProjectIndex index{{entry("A", 1), entry("B", 2), entry("C", 3)}, {3, 1, 2}, {3, 2, 1}};
};

TEST_F(ProjectIndexRules, AppendAndInsertKeepBothOrdersWhole) {
    appendProject(index, entry("D", 4));
    EXPECT_EQ(index.projects.back().name, "D");
    EXPECT_EQ(index.byOpening, (ProjectOrder{4, 3, 1, 2}));
    EXPECT_EQ(index.byCreation, (ProjectOrder{4, 3, 2, 1}));

    insertProjectFirst(index, entry("копия A", 5));
    EXPECT_EQ(index.projects.front().name, "копия A");
    EXPECT_EQ(index.byOpening, (ProjectOrder{1, 5, 4, 2, 3}));
    EXPECT_EQ(index.byCreation, (ProjectOrder{1, 5, 4, 3, 2}));
    EXPECT_TRUE(isValidOrder(index.byOpening, 5));
    EXPECT_TRUE(isValidOrder(index.byCreation, 5));
}

TEST_F(ProjectIndexRules, RemoveLowersLargerPositions) {
    ASSERT_TRUE(removeProject(index, 1));
    EXPECT_EQ(index.projects, (std::vector<ProjectListEntry>{entry("B", 2), entry("C", 3)}));
    EXPECT_EQ(index.byOpening, (ProjectOrder{2, 1}));
    EXPECT_EQ(index.byCreation, (ProjectOrder{2, 1}));
    EXPECT_FALSE(removeProject(index, 0));
    EXPECT_FALSE(removeProject(index, 3));
    EXPECT_EQ(index.projects.size(), 2u);
}

TEST_F(ProjectIndexRules, OpenStoresTheShownOrderAsOpeningOrder) {
    // Shown by creation [3, 2, 1]; opening B (position 2) gives the opening order [2, 3, 1].
    ASSERT_TRUE(openProject(index, 2, /*shownByOpening=*/false));
    EXPECT_EQ(index.byOpening, (ProjectOrder{2, 3, 1}));
    EXPECT_EQ(index.byCreation, (ProjectOrder{3, 2, 1}));
    ASSERT_TRUE(openProject(index, 1, /*shownByOpening=*/true));
    EXPECT_EQ(index.byOpening, (ProjectOrder{1, 2, 3}));
    EXPECT_FALSE(openProject(index, 4, true));
}

TEST_F(ProjectIndexRules, RenameTouchesNoOrder) {
    ASSERT_TRUE(renameProject(index, 3, "Новое имя"));
    EXPECT_EQ(index.projects[2].name, "Новое имя");
    EXPECT_EQ(index.byOpening, (ProjectOrder{3, 1, 2}));
    EXPECT_FALSE(renameProject(index, 9, "x"));
}

}  // namespace
}  // namespace lurvando
