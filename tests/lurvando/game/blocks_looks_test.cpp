// Looks and image blocks: transparency and brightness limits, image positions wrapped into the
// list, sizes kept across image changes, downloads shown only when whole.

#include <gtest/gtest.h>

#include "blocks_fixture.h"

namespace lurvando {
namespace {

using namespace testing;

class LooksBlocks : public BlocksFixture {};

TEST_F(LooksBlocks, TransparencyAndBrightnessLimits) {
    struct Case {
        std::vector<std::string> blocks;
        double alpha, brightness, intensity;
    };
    const std::vector<Case> cases = {
        {{blk("setAlpha", {num("150")})}, 0, 100, 0},
        {{blk("setAlpha", {num("-20")})}, 1, 100, 0},
        {{blk("editAlpha", {num("30")}), blk("editAlpha", {num("30")})}, 0.4, 100, 0},
        {{blk("editBrightness", {num("150")})}, 1, 200, 1},
        {{blk("setBrightness", {num("-5")})}, 1, 0, -1},
    };
    for (const auto& c : cases) {
        project(startScript(c.blocks));
        play();
        harness->step(1);
        EXPECT_NEAR(obj(1).alpha, c.alpha, 1e-9);
        EXPECT_EQ(objectField(1, "property_brightness"), c.brightness);
        if (c.brightness != 100) {
            EXPECT_EQ(obj(1).fill.filter.kind, engine::FilterKind::Brightness);
        }
        runner->leave();
    }
}

TEST_F(LooksBlocks, ImagePositionsWrapAndSizeSurvivesImageChanges) {
    struct Case {
        const char* n;
        double shown;
    };
    for (auto c : {Case{"5", 2}, Case{"0", 3}, Case{"-1", 2}}) {
        SCOPED_TRACE(c.n);
        project(startScript({blk("setImageToId", {num(c.n)})}));
        images(2, {{200, 100}, {300, 300}, {10, 10}});
        play();
        harness->step(1);
        EXPECT_EQ(objectField(1, "numberImage"), c.shown);
        runner->leave();
    }
    project(startScript({blk("setSize", {num("50")}), blk("setImageToId", {num("2")})}));
    images(2, {{200, 100}, {300, 300}});
    play();
    EXPECT_EQ(obj(1).width, 200);
    harness->step(1);
    EXPECT_EQ(obj(1).width, 150);
    EXPECT_EQ(obj(1).height, 150);
}

TEST_F(LooksBlocks, NextAndPreviousImageCycleAndNeedTwoImages) {
    project(startScript({blk("previousImage"), blk("nextImage"), blk("nextImage")}));
    images(2, {{20, 10}, {30, 30}, {40, 40}});
    play();
    harness->step(1);
    EXPECT_EQ(objectField(1, "numberImage"), 2);
    runner->leave();
    project(startScript({blk("nextImage"), blk("previousImage")}));
    images(2, {{20, 10}});
    play();
    EXPECT_EQ(runner->lua()->find("numberImage == 1"), std::string::npos);
}

TEST_F(LooksBlocks, DownloadedImageShowsOnlyWhenTheDownloadIsWhole) {
    project(R"([["touchScreen",[]],)" + blk("getLinkImage", {text("https://example.com/i.png")}) + "]");
    images(2, {{20, 10}});
    play();
    harness->tap(360, 300);
    ASSERT_EQ(web->sent().size(), 1u);
    EXPECT_TRUE(web->sent()[0].download);
    web->respond(web->sent()[0].id, engine::web::Response{500, "", "nope", {}});
    harness->step(1);
    EXPECT_EQ(obj(1).width, 20);

    auto png = docs / "dl.png";
    ASSERT_TRUE(testsupport::writePng(png, 64, 32, 1, 2, 3, 255));
    harness->tap(360, 300);
    ASSERT_EQ(web->sent().size(), 2u);
    web->respond(web->sent()[1].id, engine::web::Response{200, "", readFile(png), {}});
    harness->step(1);
    EXPECT_EQ(obj(1).width, 64);
}

}  // namespace
}  // namespace lurvando
