// Looks and image blocks: transparency and brightness limits, image positions wrapped into the
// list, sizes kept across image changes, downloads shown only when whole; the tint and brightness
// effect on the fill, the background's image and its announcements, the thought and speech
// bubbles on the stage.

#include <gtest/gtest.h>

#include <tuple>

#include "blocks_fixture.h"

namespace lurvando {
namespace {

using namespace testing;

// Runs looks blocks on real projects and compares both sides of the result: the fields the Lua
// object keeps, through objectField(), and the display object on the stage, through obj(). Index 0
// is the background and index 1 is object 2, which runs most of the scripts. Start bodies run in
// the first step after play(), so a value read before it is still the initial one. LooksSeen adds
// readers for what the game places beside its root group, which is where the bubbles are.
class LooksBlocks : public BlocksFixture {};

TEST_F(LooksBlocks, TransparencyAndBrightnessLimits) {
    struct Case {
        std::vector<std::string> blocks;
        double alpha, brightness, intensity;
    };
    // Transparency is a percentage, so alpha is 1 - t/100 held within 0 and 1: 150 gives 0, -20
    // gives 1, and two edits of 30 add up to 60, which gives 0.4. Brightness starts at 100 and is
    // held within 0 and 200, so an edit of 150 stops at 200 and a set of -5 at 0.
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
        // The transparency cases leave brightness at its neutral 100, so the filter is looked at
        // just for the cases that change it.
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
    // With three images the position is ((n - 1) mod 3) + 1, using a remainder that is not
    // negative: 5 gives 2, 0 gives 3 and -1 gives 2.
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
    // The start body has not run yet, so this is the first image at its natural width.
    EXPECT_EQ(obj(1).width, 200);
    harness->step(1);
    // The 50 percent set while the 200 x 100 image was shown carries over to the 300 x 300 one:
    // 300 * 0.5 = 150.
    EXPECT_EQ(obj(1).width, 150);
    EXPECT_EQ(obj(1).height, 150);
}

TEST_F(LooksBlocks, NextAndPreviousImageCycleAndNeedTwoImages) {
    // From image 1, previous wraps to 3, next wraps back to 1, and the second next reaches 2.
    project(startScript({blk("previousImage"), blk("nextImage"), blk("nextImage")}));
    images(2, {{20, 10}, {30, 30}, {40, 40}});
    play();
    harness->step(1);
    EXPECT_EQ(objectField(1, "numberImage"), 2);
    runner->leave();
    project(startScript({blk("nextImage"), blk("previousImage")}));
    images(2, {{20, 10}});
    play();
    // With a single image there is nothing to cycle through, and the wrap test must be absent from
    // the Lua that was built. Only that text is checked, so no frame has to run.
    EXPECT_EQ(runner->lua()->find("numberImage == 1"), std::string::npos);
}

TEST_F(LooksBlocks, DownloadedImageShowsOnlyWhenTheDownloadIsWhole) {
    // A touch script lets the same block run twice, first for a failed download and then for a
    // complete one.
    project(R"([["touchScreen",[]],)" + blk("getLinkImage", {text("https://example.com/i.png")}) + "]");
    images(2, {{20, 10}});
    play();
    harness->tap(360, 300);
    ASSERT_EQ(web->sent().size(), 1u);
    EXPECT_TRUE(web->sent()[0].download);
    // The error answer has a body too. It must not be taken for an image, so the object keeps its
    // width of 20.
    web->respond(web->sent()[0].id, engine::services::web::Response{500, "", "nope", {}});
    harness->step(1);
    EXPECT_EQ(obj(1).width, 20);

    auto png = docs / "dl.png";
    ASSERT_TRUE(testsupport::writePng(png, 64, 32, 1, 2, 3, 255));
    harness->tap(360, 300);
    ASSERT_EQ(web->sent().size(), 2u);
    // The request list keeps answered entries, so the second tap's request is at index 1. The body
    // is the bytes of a real 64 x 32 PNG, and the width of 64 shows that it replaced the old
    // image.
    web->respond(web->sent()[1].id, engine::services::web::Response{200, "", readFile(png), {}});
    harness->step(1);
    EXPECT_EQ(obj(1).width, 64);
}

// Tint, brightness effect, the background's image and the bubbles: what the player sees.
class LooksSeen : public BlocksFixture {
protected:
    // Display objects the game put straight on the stage, above its root group.
    std::vector<const engine::DisplayObject*> onStage(engine::Kind kind) {
        auto& st = harness->stage();
        std::vector<const engine::DisplayObject*> out;
        for (std::size_t i = 0; i < st.numChildren(st.root()); ++i) {
            engine::Handle c = st.child(st.root(), i);
            // Skips the game's own group and whatever the runner keeps on the stage for itself;
            // what is left was added by blocks. The search covers direct children of the stage
            // root, so scene objects inside the game group are not counted.
            if (c == gameRoot() || runner->isKept(c)) continue;
            if (st.get(c)->kind == kind) out.push_back(st.get(c));
        }
        return out;
    }
    // Null means no rounded rectangle or more than one, so a non-null result also proves that
    // there is exactly one bubble.
    const engine::DisplayObject* bubble() {
        auto b = onStage(engine::Kind::RoundedRect);
        return b.size() == 1 ? b[0] : nullptr;
    }
    std::vector<std::string> bubbleTexts() {
        std::vector<std::string> out;
        for (auto* t : onStage(engine::Kind::Text)) out.push_back(t->text);
        return out;
    }
    // A field of the i-th object of the scene as text.
    std::string fieldText(std::size_t i, const std::string& field) {
        auto& st = harness->stage();
        // Finds where the game group stands among the stage's children. k counts from 0 and Lua's
        // child() from 1, hence k + 1 below.
        std::size_t k = 0;
        while (k < st.numChildren(st.root()) && !(st.child(st.root(), k) == gameRoot())) ++k;
        // Inside the game group the scene is child 1, and its objects begin at child 2, so the
        // background (i = 0) is child(2).
        return value("gfx.stage:child(" + std::to_string(k + 1) + "):child(1):child(" + std::to_string(i + 2) + ")." +
                     field);
    }
    // Images with ids that differ from their positions, so an announcement of a position shows.
    void imagesWithIds(int object, const std::vector<std::tuple<int, int, int>>& idAndSize) {
        std::string o = "project_1/scene_1/object_" + std::to_string(object) + "/";
        std::string list = "[";
        for (const auto& [id, w, hgt] : idAndSize) {
            std::string n = std::to_string(id);
            // A failed ASSERT returns from this helper alone; the calling test goes on with its
            // images incomplete.
            ASSERT_TRUE(testsupport::writePng(docs / (o + "image_" + n + ".png"), w, hgt, 10, 20, 30, 255));
            // The list keeps the order given: ids 7 and 3 become [["i7",7],["i3",3]], so position
            // 2 is id 3. A length above 1 means that a record already follows the opening bracket.
            list += (list.size() > 1 ? "," : "") + std::string(R"(["i)") + n + R"(",)" + n + "]";
        }
        writeFile(docs / (o + "images.txt"), list + "]");
    }
};

TEST_F(LooksSeen, ColourValueTintsTheFillAndRepeatsEvery360) {
    struct Case {
        std::vector<std::string> blocks;
        double c, r, g, b;  // components as the display keeps them (at most 1)
    };
    // 0 and 360 give the same white fill, yet the stored property stays 360. In the last case 450
    // must be stored uncut: 450 - 180 = 270, whereas a value limited to 360 would end at 180.
    const std::vector<Case> cases = {
        {{blk("setColor", {num("0")})}, 0, 1, 1, 1},
        {{blk("setColor", {num("90")})}, 90, 1, 0.3095, 0.8280},
        {{blk("setColor", {num("180")})}, 180, 0.4444, 0.4444, 0.2349},
        {{blk("setColor", {num("270")})}, 270, 0.3095, 1, 0.6200},
        {{blk("setColor", {num("360")})}, 360, 1, 1, 1},
        {{blk("editColor", {num("90")})}, 90, 1, 0.3095, 0.8280},
        {{blk("setColor", {num("450")}), blk("editColor", {num("-180")})}, 270, 0.3095, 1, 0.6200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        project(startScript(c.blocks));
        images(2, {{20, 20}});
        play();
        harness->step(1);
        EXPECT_EQ(objectField(1, "property_color"), c.c);
        const engine::Color& col = obj(1).fill.color;
        // The expected components are rounded to four digits, which is why the tolerance is this
        // wide.
        EXPECT_NEAR(col.r, c.r, 1e-3);
        EXPECT_NEAR(col.g, c.g, 1e-3);
        EXPECT_NEAR(col.b, c.b, 1e-3);
        runner->leave();
    }
}

TEST_F(LooksSeen, BrightnessIntensityFollowsTheLimitedValue) {
    struct Case {
        std::vector<std::string> blocks;
        double brightness, intensity;
    };
    // Intensity is (brightness - 100) / 100, taken after limiting: 150 - 30 = 120 gives 0.2, 250
    // is held at 200 and gives 1, and 20 - 40 is held at 0 and gives -1.
    const std::vector<Case> cases = {
        {{blk("setBrightness", {num("50")})}, 50, -0.5},
        {{blk("setBrightness", {num("150")}), blk("editBrightness", {num("-30")})}, 120, 0.2},
        {{blk("setBrightness", {num("250")})}, 200, 1},
        {{blk("setBrightness", {num("20")}), blk("editBrightness", {num("-40")})}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.brightness);
        project(startScript(c.blocks));
        images(2, {{20, 20}});
        play();
        harness->step(1);
        EXPECT_EQ(objectField(1, "property_brightness"), c.brightness);
        EXPECT_EQ(obj(1).fill.filter.kind, engine::FilterKind::Brightness);
        EXPECT_NEAR(obj(1).fill.filter.intensity, c.intensity, 1e-9);
        runner->leave();
    }
}

// The background (object 1) has images 7 (50 x 50) and 3 (80 x 40); object 2 counts the
// announcements of each id in variables 1 (id 3) and 2 (id 7).
TEST_F(LooksSeen, BackgroundImageSwitchesAndOnlyItsOwnScriptsAnnounceTheNewId) {
    // Joins the given script with two background handlers into one scripts list. The handler for
    // id 3 adds 1 to variable 1 and the one for id 7 adds 1 to variable 2.
    auto heads = [](const std::string& own) {
        return scripts({own, R"([["changeBackground",[["backgrounds",3]]],)" + blk("editVariable", {gvar(1), num("1")}) +
                                 R"(,["changeBackground",[["backgrounds",7]]],)" +
                                 blk("editVariable", {gvar(2), num("1")}) + "]"});
    };
    // Id 9 belongs to none of the background's images, so choosing it must change nothing.
    const std::string choice3 = R"(["backgrounds",3])", choice9 = R"(["backgrounds",9])";
    struct Case {
        const char* name;
        std::string backgroundScript, objectScript;
        double shown, width, announced3, announced7;
    };
    // Position 2 is id 3 and position 1 is id 7. A switch made by another object shows the image
    // but announces nothing. From the background's own scripts a choice is announced even when
    // that image is already showing: number 3 wraps to position 1, the starting image, and still
    // counts once, and number 2 followed by the name of id 3 counts twice. nextImage switches
    // without an announcement.
    const std::vector<Case> cases = {
        {"by number from another object", "[]", startScript({blk("setImageBackgroundToId", {num("2")})}), 2, 80, 0, 0},
        {"by number from its own scripts", startScript({blk("setImageBackgroundToId", {num("2")})}), "", 2, 80, 1, 0},
        {"wrapped number from its own scripts", startScript({blk("setImageBackgroundToId", {num("3")})}), "", 1, 50, 0,
         1},
        {"by name from its own scripts", startScript({blk("setImageBackgroundToId", {num("2")}),
                                                      blk("setImageBackgroundToName", {choice3})}),
         "", 2, 80, 2, 0},
        {"by name from another object", "[]", startScript({blk("setImageBackgroundToName", {choice3})}), 2, 80, 0, 0},
        {"by a name it no longer has", "[]", startScript({blk("setImageBackgroundToName", {choice9})}), 1, 50, 0, 0},
        {"its own image by number", startScript({blk("setImageToId", {num("0")})}), "", 2, 80, 1, 0},
        {"its next image", startScript({blk("nextImage")}), "", 2, 80, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handlers stand in object 2's scripts, after its own start script if it has one.
        std::string own = c.objectScript.empty() ? R"([["touchBack",[]]])" : c.objectScript;
        writeSimpleProject({{1, c.backgroundScript}, {2, heads(own)}});
        writeFile(docs / "project_1/variables.txt", R"([[1,"a"],[2,"b"]])");
        // Neither id equals its position, so announcing position 2 in place of id 3 would trigger
        // no handler and leave both counters at 0.
        imagesWithIds(1, {{7, 50, 50}, {3, 80, 40}});
        images(2, {{10, 10}});
        play();
        harness->step(1);
        EXPECT_EQ(objectField(0, "numberImage"), c.shown);
        EXPECT_EQ(obj(0).width, c.width);
        // The path is built from the image's id, so position 2 must name image_3.png.
        EXPECT_EQ(fieldText(0, "image_path"),
                  std::string("project_1/scene_1/object_1/image_") + (c.shown == 2 ? "3" : "7") + ".png");
        EXPECT_EQ(var(1), c.announced3);
        EXPECT_EQ(var(2), c.announced7);
        runner->leave();
    }
}

TEST_F(LooksSeen, BubbleShowsAboveTheGameFollowsItsObjectAndGoesAfterItsTime) {
    project(startScript({blk("thinkTime", {text("Привет"), num("2")})}));
    images(2, {{100, 60}});
    play();
    harness->step(1);  // the block runs: t = 0
    const engine::DisplayObject* b = bubble();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 200);
    EXPECT_EQ(b->height, 200);
    EXPECT_EQ(b->cornerRadius, 15);
    // The last object of the scene is drawn topmost among the objects, so being above it puts the
    // bubble above the whole scene.
    EXPECT_GT(harness->zOrder(b->handle), harness->zOrder(gameObjects().back()));
    EXPECT_EQ(bubbleTexts(), std::vector<std::string>{"Привет"});
    const engine::DisplayObject* label = onStage(engine::Kind::Text).at(0);
    EXPECT_EQ(label->fontSize, 25);
    EXPECT_EQ(label->wrapWidth, 190);
    EXPECT_EQ(label->fill.color, (engine::Color{0, 0, 0, 1}));
    auto tails = onStage(engine::Kind::Image);
    ASSERT_EQ(tails.size(), 1u);
    EXPECT_DOUBLE_EQ(tails[0]->xScale, 0.17);

    // It follows the object in the next frame: above right of it, the text and tail beside it.
    engine::Display(&harness->stage(), gameObjects().at(1)).setPosition(30, -40);
    harness->step(1);
    b = bubble();  // read again after the frame
    ASSERT_NE(b, nullptr);
    label = onStage(engine::Kind::Text).at(0);
    tails = onStage(engine::Kind::Image);
    ASSERT_EQ(tails.size(), 1u);
    // The object stands at 30, half its width is 50 and half the bubble is 100, so the bubble's
    // left edge touches the object's right edge. Vertically the step is 50 as well, not half the
    // object's height (30), and y grows downwards, so going up subtracts.
    EXPECT_DOUBLE_EQ(b->x, g.CENTER_X + 30 + 50 + 100);
    EXPECT_DOUBLE_EQ(b->y, g.CENTER_Y - 40 - 50 - 100);
    EXPECT_DOUBLE_EQ(label->x, b->x + 10);
    EXPECT_DOUBLE_EQ(label->y, b->y + 10);
    // The tail is measured from the bubble's lower left corner: 23 to the right of its left edge
    // and 20 below its bottom edge.
    EXPECT_DOUBLE_EQ(tails[0]->x, b->x - 100 + 23);
    EXPECT_DOUBLE_EQ(tails[0]->y, b->y + 100 + 20);

    // At 60 frames a second, 1 + 116 frames after the block ran make 1.95 s, just short of the 2 s
    // asked for. Four more frames pass it.
    harness->step(116);  // t = 1.95 s
    EXPECT_NE(bubble(), nullptr);
    harness->step(4);  // t = 2.01 s
    EXPECT_TRUE(onStage(engine::Kind::RoundedRect).empty());
    EXPECT_TRUE(onStage(engine::Kind::Text).empty());
    EXPECT_TRUE(onStage(engine::Kind::Image).empty());
}

TEST_F(LooksSeen, ASecondBubbleReplacesTheFirstAndKeepsItsFullTime) {
    // The thought starts with the game and the speech waits for a tap, which lets the test choose
    // how far the two overlap.
    project(scripts({startScript({blk("thinkTime", {text("Раз"), num("5")})}),
                     R"([["touchScreen",[]],)" + blk("sayTime", {text("Два"), num("5")}) + "]"}));
    images(2, {{100, 60}});
    play();
    harness->step(1);  // thought bubble at t = 0
    ASSERT_EQ(bubbleTexts(), std::vector<std::string>{"Раз"});
    harness->step(58);
    harness->tap(360, 300);  // speech bubble at t = 1 s
    EXPECT_EQ(onStage(engine::Kind::RoundedRect).size(), 1u);
    EXPECT_EQ(bubbleTexts(), std::vector<std::string>{"Два"});
    ASSERT_EQ(onStage(engine::Kind::Image).size(), 1u);
    // The speech tail hangs 15 below the bubble and the thought tail 20, so this also shows that
    // the tail image was exchanged.
    EXPECT_DOUBLE_EQ(onStage(engine::Kind::Image)[0]->y, bubble()->y + 100 + 15);

    // If the first bubble's timer were still in force, it would take the second one away at 5 s.
    harness->step(290);  // t = 5.85 s: past the first bubble's 5 s
    EXPECT_EQ(bubbleTexts(), std::vector<std::string>{"Два"});
    harness->step(15);  // t = 6.1 s: 5 s after the second
    EXPECT_EQ(bubble(), nullptr);
    EXPECT_TRUE(bubbleTexts().empty());
}

// In landscape the root group stands at the landscape centre: the bubble goes beside where its
// object shows, not beside the portrait centre.
TEST_F(LooksSeen, ALandscapeBubbleStandsBesideItsObject) {
    // The third argument sets the project's orientation. Block positions have y pointing up, so
    // object 2 stands 50 above the centre, which is cy - 50 on the stage.
    writeSimpleProject({{1, "[]"}, {2, startScript({blk("setPosition", {num("100"), num("50")}),
                                                    blk("thinkTime", {text("Привет"), num("2")})})}},
                       R"({"orientation":"horizontal","aspectRatio":false,"displayWidth":720,"displayHeight":1440})");
    images(2, {{100, 60}});
    play();
    harness->step(2);
    ASSERT_EQ(harness->engine().orientation(), engine::Orientation::Landscape);
    const engine::DisplayObject* b = bubble();
    ASSERT_NE(b, nullptr);
    // The centre comes from the running engine because its content size follows the orientation.
    const double cx = harness->engine().contentWidth() / 2, cy = harness->engine().contentHeight() / 2;
    EXPECT_DOUBLE_EQ(b->x, cx + 100 + 50 + 100);
    // From the object's place at cy - 50 the bubble rises by the same 50 and 100 as in portrait.
    EXPECT_DOUBLE_EQ(b->y, cy - 50 - 50 - 100);
}

// A red object on the left and a blue one on the right, sampled every frame: each point answers
// its own colour, in both orientations.
TEST_F(LooksSeen, TwoPointsSampledInOneFrameGiveTheirOwnColours) {
    for (const char* orientation : {"vertical", "horizontal"}) {
        SCOPED_TRACE(orientation);
        // displayPositionColor(-200, 0) and displayPositionColor(200, 0)
        const std::string open = R"([["displayPositionColor","displayPositionColor"],["(","("],)";
        // The delimiter X is needed because the closing parenthesis token contains )" and would
        // end a plain raw string early.
        const std::string tail = R"X(["number",2],["number",0],["number",0],[",",","],["number",0],[")",")"]])X";
        // The two formulas differ just in the minus after the opening parenthesis: one samples at
        // x = -200, the other at x = 200.
        const std::string sample = open + R"(["-","-"],)" + tail, right = open + tail;
        // Object 3 moves itself first and then samples both points in an endless loop, so the
        // variables keep being refreshed once both objects are in place.
        writeSimpleProject(
            {{1, "[]"},
             {2, startScript({blk("setPositionX", {num("-200")})})},
             {3, startScript({blk("setPositionX", {num("200")}), blk("cycleForever"), blk("setVariable", {gvar(1), sample}),
                              blk("setVariable", {gvar(2), right}), blk("endCycleForever")})}},
            std::string(R"({"orientation":")") + orientation +
                R"(","aspectRatio":false,"displayWidth":720,"displayHeight":1440})");
        writeFile(docs / "project_1/variables.txt", R"([[1,"a"],[2,"b"]])");
        // The 80 x 80 images are centred on the sampled points, which lie 400 apart, so neither
        // object can cover the other's point.
        for (auto [id, r, gr, b] : {std::tuple{2, 255, 0, 0}, std::tuple{3, 0, 0, 255}}) {
            std::string o = "project_1/scene_1/object_" + std::to_string(id) + "/";
            ASSERT_TRUE(testsupport::writePng(docs / (o + "image_1.png"), 80, 80, r, gr, b, 255));
            writeFile(docs / (o + "images.txt"), R"([["i",1]])");
        }
        play();
        harness->step(5);
        // If the two requests of a frame shared one result, both variables would hold the same
        // colour and one of these checks would fail.
        EXPECT_EQ(value("var_1"), "#FF0000");
        EXPECT_EQ(value("var_2"), "#0000FF");
        runner->leave();
    }
}

}  // namespace
}  // namespace lurvando
