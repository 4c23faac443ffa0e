#include <gtest/gtest.h>

#include "GameFixture.h"
#include <set>

#include "engine/display/DisplayObject.h"
#include "lurvando/frame/storage/funsL.h"

namespace lurvando {
namespace {

class SampleGameTest : public testing::GameFixture {};

// The sample project plays: clouds glide, the bird switches its image, the editor stays kept.
TEST_F(SampleGameTest, SamplePlaysForSeconds) {
    loadStorage();
    ASSERT_TRUE(funsL::getProjects(true).ok());
    g.IDPROJECT = "project_1";
    int restored = 0;
    auto r = runner->run([&] { ++restored; });
    ASSERT_TRUE(r.started) << r.error << "\n" << runner->lua().value_or("");
    EXPECT_TRUE(runner->isKept(editor.handle()));

    auto objs = gameObjects();
    ASSERT_EQ(objs.size(), 4u);
    auto& st = harness->stage();
    auto x = [&](engine::Handle h) { return st.get(h)->x; };

    harness->step(2);
    double cloud2Start = x(objs[2]);
    EXPECT_GT(cloud2Start, 700);  // set to 720, 0 at the start, now gliding left

    harness->step(60);  // one second
    EXPECT_LT(x(objs[1]), 0);            // the first cloud leaves the centre to the left
    EXPECT_LT(x(objs[2]), cloud2Start);  // the second glides from the right
    // Every 0.2 s the bird shows its other picture.
    std::set<double> seen;
    for (int i = 0; i < 10; ++i) {
        harness->step(6);
        seen.insert(objectField(3, "numberImage"));
    }
    EXPECT_EQ(seen, (std::set<double>{1, 2}));
    harness->step(180);
    EXPECT_EQ(restored, 0);
    EXPECT_TRUE(runner->running());
}

}  // namespace
}  // namespace lurvando
