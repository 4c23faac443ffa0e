#include <gtest/gtest.h>

#include "BrowserFixture.h"
#include "lurvando/frame/records.h"

using namespace lurvando;
using namespace lurvando::testing;
using engine::Display;

class ProjectList : public BrowserTest {};

TEST_F(ProjectList, FreshStartShowsTheSampleProject) {
    scene_projects();
    h.step(2);
    EXPECT_EQ(screenTitle(), "Проекты");
    EXPECT_TRUE(tagged("row:" + words(43)));
    EXPECT_EQ(g.SCENE, "projects");
    shot("projects");
}
