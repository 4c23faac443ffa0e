// Clone and broadcast blocks in a running game: who a clone belongs to, which handlers it runs,
// who receives a broadcast and when, and dispatches that survive handlers which clone, delete
// or change the scene.

#include <gtest/gtest.h>

#include "blocks_fixture.h"
#include "engine/render/Texture.h"

namespace lurvando {
namespace {

using namespace testing;

std::string fun(int id) { return R"(["function",)" + std::to_string(id) + "]"; }
std::string funHead(int id) { return R"(["function",[["function",)" + std::to_string(id) + "]]]"; }
std::string objects(int id) { return R"(["objects",)" + std::to_string(id) + "]"; }
std::string add(int var, const std::string& formula) { return blk("editVariable", {gvar(var), formula}); }
std::string atX(const std::string& x) { return blk("setPositionX", {num(x)}); }
// positionX = n
std::string xIs(const std::string& n) {
    std::string f = R"([["positionX","positionX"],["=","="])";
    for (char ch : n) f += R"(,["number",)" + std::string(1, ch) + "]";
    return f + "]";
}

class CloneBlocks : public BlocksFixture {
protected:
    // Objects 1 (background), 2 and 3 with these scripts; scene functions 1 to 3.
    void scene(const std::string& two, const std::string& three = "[]") {
        writeSimpleProject({{1, "[]"}, {2, two}, {3, three}});
        writeFile(docs / "project_1/variables.txt", R"([[1,"a"],[2,"b"],[3,"c"],[4,"d"],[5,"e"]])");
        writeFile(docs / "project_1/scene_1/functions.txt", R"([[1,"f1",0],[2,"f2",0],[3,"f3",0]])");
    }
    std::size_t clonesOnStage() { return gameObjects().size() - 3; }
};

// Three clones at x 1, 10 and 100, the object itself at 1000; f2 deletes the clone at 10 (twice:
// a second delete of the same clone must not take another one), f1 sums the receivers' x.
TEST_F(CloneBlocks, ASecondCloneDeletesItselfAndTheOthersStillReceiveBroadcasts) {
    scene(scripts({startScript({atX("1"), blk("clone"), atX("10"), blk("clone"), atX("100"), blk("clone"), atX("1000"),
                                blk("deleteClone"), blk("broadcastFunctionAndWait", {fun(2)}),
                                blk("broadcastFunctionAndWait", {fun(1)})}),
                   script(funHead(1), {add(1, token("positionX"))}),
                   script(funHead(2), {blk("if", {xIs("10")}), blk("deleteClone"), blk("deleteClone"), blk("endIf")})}));
    play();
    harness->step(1);
    EXPECT_EQ(var(1), 1000 + 1 + 100);
    ASSERT_EQ(clonesOnStage(), 2u);  // the object stays: deleteClone does nothing on it
    EXPECT_EQ(obj(3).x, 1);
    EXPECT_EQ(obj(4).x, 100);
    EXPECT_EQ(value(objectExpr(3) + ".idClone"), "1");
    EXPECT_EQ(value(objectExpr(4) + ".idClone"), "2");
    EXPECT_EQ(value("#" + objectExpr(1) + ".clones"), "2");
    EXPECT_EQ(value(objectExpr(1) + ".idClone"), "nil");
}

// A clone made by a clone belongs to the object, after all its clones; made during a broadcast it
// gets nothing of that broadcast.
TEST_F(CloneBlocks, ACloneOfACloneBelongsToTheOriginal) {
    scene(scripts({startScript({atX("1"), blk("clone"), atX("2"), blk("clone"), atX("0"),
                                blk("broadcastFunctionAndWait", {fun(1)})}),
                   script(funHead(1), {add(1, num("1")), blk("if", {xIs("1")}), atX("5"), blk("clone"), blk("endIf")})}));
    play();
    harness->step(1);
    EXPECT_EQ(var(1), 3);  // the object and its two clones; the new clone came after the snapshot
    ASSERT_EQ(clonesOnStage(), 3u);
    EXPECT_EQ(obj(5).x, 5);
    EXPECT_EQ(value("#" + objectExpr(1) + ".clones"), "3");
    EXPECT_EQ(value(objectExpr(1) + ".clones[3] == " + objectExpr(5)), "true");
    EXPECT_EQ(value(objectExpr(5) + ".parent_obj == " + objectExpr(1)), "true");
    EXPECT_EQ(value(objectExpr(5) + ".idClone"), "3");
}

// Object 2 clones object 3: the clone runs 2's startClone and touch heads, never 3's, and takes
// 3's broadcasts.
TEST_F(CloneBlocks, ACloneOfAnotherObjectRunsTheMakersHeadsAndTheSourcesBroadcasts) {
    scene(scripts({startScript({blk("clone", {objects(3)}), blk("broadcastFunction", {fun(1)})}),
                   script(R"(["startClone",[]])", {atX("200"), add(4, num("1"))}),
                   script(R"(["touchObject",[]])", {add(2, num("1"))})}),
          scripts({script(funHead(1), {add(3, token("positionX"))}), script(R"(["startClone",[]])", {add(4, num("100"))}),
                   script(R"(["touchObject",[]])", {add(5, num("1"))})}));
    images(2, {{40, 40}});
    images(3, {{100, 100}});
    play();
    harness->step(2);  // the start body, then the broadcast in the frame after
    ASSERT_EQ(clonesOnStage(), 1u);
    EXPECT_EQ(var(4), 1);    // 2's startClone, at once
    EXPECT_EQ(var(3), 200);  // 3's handler ran on 3 (x 0) and on the clone (x 200)
    EXPECT_EQ(value(objectExpr(3) + ".parent_obj == " + objectExpr(2)), "true");
    EXPECT_EQ(obj(3).width, 100);  // it shows 3's picture
    harness->tap(g.CENTER_X + 200, g.CENTER_Y);
    EXPECT_EQ(var(2), 1);
    EXPECT_EQ(var(5), 0);
}

// The handler sets var 1 to 5; the block after the broadcast copies var 1 into var 2.
TEST_F(CloneBlocks, ABroadcastRunsInTheNextFrameAndAndWaitAtOnce) {
    for (const char* block : {"broadcastFunction", "broadcastFunctionAndWait"}) {
        SCOPED_TRACE(block);
        scene(startScript({blk(block, {fun(1)}), blk("setVariable", {gvar(2), readVar(1)})}),
              script(funHead(1), {blk("setVariable", {gvar(1), num("5")})}));
        play();
        harness->step(1);
        EXPECT_EQ(var(2), std::string(block) == "broadcastFunction" ? 0 : 5);
        harness->step(1);
        EXPECT_EQ(var(1), 5);
        runner->leave();
    }
}

TEST_F(CloneBlocks, ABroadcastFollowedByCancelAllTimersRunsNoHandler) {
    scene(startScript({blk("broadcastFunction", {fun(1)}), blk("cancelAllTimers")}),
          script(funHead(1), {add(1, num("1"))}));
    play();
    harness->step(5);
    EXPECT_EQ(var(1), 0);
}

// Each broadcast block against who it reaches: object 3 at x 1000 with clones at 1 and 10 sums
// the receivers' x into var 1; object 2 (x 0, no clones) adds 100000.
TEST_F(CloneBlocks, EachBroadcastReachesItsReceivers) {
    struct Case {
        std::string block;
        double sum;
    };
    const std::vector<Case> cases = {
        {blk("broadcastFunctionAndWait", {fun(1)}), 100000 + 1011},
        {blk("broadcastFun>allObjects", {fun(1)}), 100000 + 1000},
        {blk("broadcastFun>allClones", {fun(1)}), 11},
        {blk("broadcastFun>objectAndClones", {objects(3), fun(1)}), 1011},
        {blk("broadcastFun>object", {objects(3), fun(1)}), 1000},
        {blk("broadcastFun>clones", {objects(3), fun(1)}), 11},
        {blk("broadcastFun>object", {R"(["objects"])", fun(1)}), 100000},  // no object: the block's own
        {blk("broadcastFun>objectAndClones", {objects(3), fun(3)}), 0},    // a function nobody handles
        {blk("broadcastFun>object", {objects(3), R"(["function"])"}), 0},  // no function: no code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        // Object 3 sends f2 once its clones are made; only object 2 handles f2, with the block.
        scene(scripts({script(funHead(2), {c.block}), script(funHead(1), {add(1, num("100000"))})}),
              scripts({startScript({atX("1"), blk("clone"), atX("10"), blk("clone"), atX("1000"),
                                    blk("broadcastFunctionAndWait", {fun(2)})}),
                       script(funHead(1), {add(1, token("positionX"))})}));
        play();
        harness->step(1);
        EXPECT_EQ(var(1), c.sum);
        runner->leave();
    }
}

// Two clones register under one name: the second wins; a deleted clone still receives by name;
// a name nobody registered reaches nobody.
TEST_F(CloneBlocks, AddNameCloneTwiceTheBroadcastByNameReachesTheSecond) {
    scene(scripts({startScript({atX("1"), blk("clone"), atX("10"), blk("clone"), atX("0"),
                                blk("broadcastFun>allClones", {fun(2)}),
                                blk("broadcastFun>nameClone", {text("a"), fun(1)}),
                                blk("broadcastFun>nameClone", {text("b"), fun(1)}),
                                blk("broadcastFun>allClones", {fun(3)}),
                                blk("broadcastFun>nameClone", {text("a"), fun(1)})}),
                   script(funHead(1), {add(1, token("positionX"))}),
                   script(funHead(2), {blk("addNameClone", {text("a")})}),
                   script(funHead(3), {blk("if", {xIs("10")}), blk("deleteClone"), blk("endIf")})}));
    play();
    harness->step(1);
    EXPECT_EQ(var(1), 20);
    EXPECT_EQ(clonesOnStage(), 1u);
    EXPECT_EQ(value(objectExpr(3) + ".nameObject"), "object_2");
}

// A handler that deletes its clone or changes the scene during a dispatch.
TEST_F(CloneBlocks, DispatchesSkipNobodyWhenHandlersDeleteAndStopWhenTheSceneChanges) {
    scene(scripts({startScript({atX("1"), blk("clone"), atX("10"), blk("clone"), atX("100"), blk("clone"), atX("0"),
                                blk("broadcastFunctionAndWait", {fun(1)})}),
                   script(funHead(1), {add(1, token("positionX")), blk("deleteClone")})}));
    play();
    harness->step(1);
    EXPECT_EQ(var(1), 111);
    EXPECT_EQ(clonesOnStage(), 0u);
    runner->leave();

    // Scene 2 holds only a background; the handler's scene change ends the broadcast at once.
    scene(scripts({startScript({blk("clone"), blk("clone"), blk("broadcastFunctionAndWait", {fun(1)})}),
                   script(funHead(1), {add(1, num("1")), blk("runScene", {R"(["scenes",2])"})})}));
    writeFile(docs / "project_1/scenes.txt", R"([["one",1],["two",2]])");
    writeFile(docs / "project_1/scene_2/functions.txt", "[]");
    writeFile(docs / "project_1/scene_2/objects.txt", R"([["bg",7]])");
    for (const char* f : {"images.txt", "sounds.txt", "variables.txt", "arrays.txt", "scripts.txt"})
        writeFile(docs / "project_1/scene_2/object_7" / f, "[]");
    play();
    harness->step(2);
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(gameObjects().size(), 1u);
}

// Touch handlers run as if touched, without recording a touch.
TEST_F(CloneBlocks, BlockTouchAndBlockTouchScreenRunTheHandlersWithoutATouch) {
    scene(scripts({startScript({blk("clone"), blk("blockTouch"), blk("blockTouchScreen"),
                                blk("setVariable", {gvar(4), token("countTouchDisplay")})}),
                   script(R"(["touchObject",[]])", {add(1, num("1"))}),
                   script(R"(["touchScreen",[]])", {add(3, num("1"))})}),
          script(R"(["touchScreen",[]])", {add(2, num("1"))}));
    play();
    harness->step(1);
    EXPECT_EQ(var(1), 1);  // the running object only
    EXPECT_EQ(var(2), 1);  // object 3
    EXPECT_EQ(var(3), 2);  // object 2 and its clone
    EXPECT_EQ(var(4), 0);
}

// What a clone takes from its source, and the body hook: the source's rebuild runs with the
// clone on a copy of the settings.
TEST_F(CloneBlocks, ACloneTakesItsSourcesLooksAndABodyOfItsOwn) {
    scene(scripts({startScript({blk("setSize", {num("50")}), blk("setAlpha", {num("30")}), blk("setRotate", {num("45")}),
                                blk("setBrightness", {num("150")}), blk("setColor", {num("20")}), blk("hide"),
                                atX("7")}),
                   script(R"(["touchScreen",[]])", {blk("clone")}),
                   script(R"(["startClone",[]])", {blk("editBrightness", {num("10")}), blk("editColor", {num("1")})})}));
    writeFile(docs / "project_1/scene_1/object_2/variables.txt", R"([[9,"own"]])");
    images(2, {{80, 40}});
    play();
    harness->step(1);
    lua(objectExpr(1) + ".physicsReload = function(o) rebuilt = o end " + objectExpr(1) +
        ".physicsType = 'dynamic' " + objectExpr(1) + ".physicsTable = {density = 3, outline = {1, 2}}");
    harness->tap(10, 10);
    ASSERT_EQ(clonesOnStage(), 1u);
    const engine::DisplayObject& c = obj(3);
    EXPECT_EQ(c.x, 7);
    EXPECT_DOUBLE_EQ(c.alpha, 0.7);
    EXPECT_EQ(c.rotation, 45);
    EXPECT_FALSE(c.isVisible);
    EXPECT_EQ(c.width, 40);
    EXPECT_EQ(c.height, 20);
    const std::string m = objectExpr(3);
    EXPECT_EQ(value(m + ".property_size"), "50");
    EXPECT_EQ(value(m + ".property_brightness"), "160");
    EXPECT_EQ(value(m + ".property_color"), "21");
    EXPECT_EQ(value(m + ".origWidth"), "80");
    EXPECT_EQ(value(m + ".image_path"), "project_1/scene_1/object_2/image_1.png");
    EXPECT_EQ(value(m + ".var_9"), "nil");
    EXPECT_EQ(value(m + ".nameObject"), "nil");
    EXPECT_EQ(value("rebuilt == " + m), "true");
    EXPECT_EQ(value(m + ".physicsType"), "dynamic");
    EXPECT_EQ(value(m + ".physicsTable.outline[2]"), "2");
    EXPECT_EQ(value(m + ".physicsTable.outline == " + objectExpr(1) + ".physicsTable.outline"), "false");
}

// Every clone clones itself every frame: the number doubles each frame until the game's memory
// cap ends the game. The editor gets the error and the screen back, and the next game runs.
TEST_F(CloneBlocks, ACloneBombEndsWithTheMemoryErrorAndTheEditorComesBack) {
    runner.reset();
    engine::lua::Limits limits;
    limits.memoryBytes = std::size_t(8) << 20;
    runner = std::make_unique<game::GameRunner>(harness->engine(), limits);
    std::vector<std::string> errors;
    runner->setStopHandler([&](const std::string& text) { errors.push_back(text); });
    scene(scripts({startScript({blk("clone")}),
                   script(R"(["startClone",[]])", {blk("cycleForever"), blk("clone"), blk("endCycleForever")})}));
    play();
    int frames = 0;
    while (runner->running() && frames < 40) harness->step(1), ++frames;
    EXPECT_FALSE(runner->running());
    EXPECT_LT(frames, 20);
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(errors, std::vector<std::string>{"Ошибка:script stopped: memory limit of 8 MB reached"});
    EXPECT_EQ(gameRoot(), engine::Handle{});
    EXPECT_TRUE(harness->stage().alive(editor.handle()));

    scene(startScript({blk("setVariable", {gvar(1), num("3")})}));
    play();
    harness->step(1);
    EXPECT_EQ(var(1), 3);
    EXPECT_EQ(errors.size(), 1u);
}

// A clone of a dynamic body falls on a body of its own; a clone of an object without one stays.
TEST_F(CloneBlocks, ACloneOfABodyGetsABodyOfItsOwn) {
    scene(startScript({blk("addBody", {R"(["typeBody","dynamic"])"}), atX("100"), blk("clone")}),
          startScript({blk("clone")}));
    images(2, {{40, 40}});
    images(3, {{40, 40}});
    play();
    harness->step(30);
    ASSERT_EQ(clonesOnStage(), 2u);
    // Clones in the order made: object 2's, then object 3's.
    EXPECT_GT(std::stod(value("(select(2, " + objectExpr(3) + ":getLinearVelocity()))")), 0);
    EXPECT_GT(obj(3).y, 0);
    EXPECT_EQ(value(objectExpr(3) + ".physicsType"), "dynamic");
    EXPECT_EQ(obj(4).y, 0);
    EXPECT_EQ(value(objectExpr(4) + ".physicsType"), "static");
}

// A picture downloaded into the temporary folder keeps that folder: a clone shows it.
TEST_F(CloneBlocks, ACloneOfADownloadedPictureShowsIt) {
    scene(scripts({startScript({blk("getLinkImage", {text("https://example.com/i.png")})}),
                   script(R"(["touchScreen",[]])", {blk("clone")})}));
    images(2, {{20, 10}});
    play();
    harness->step(1);
    ASSERT_EQ(web->sent().size(), 1u);
    auto png = docs / "dl.png";
    ASSERT_TRUE(testsupport::writePng(png, 64, 32, 1, 2, 3, 255));
    web->respond(web->sent()[0].id, engine::services::web::Response{200, "", readFile(png), {}});
    harness->step(1);
    harness->tap(10, 10);
    ASSERT_EQ(clonesOnStage(), 1u);
    EXPECT_EQ(obj(3).width, 64);
    EXPECT_EQ(value(objectExpr(3) + ".image_path"), "objectImage_2.png");
    EXPECT_EQ(value(objectExpr(3) + ".image_folder"), "temporary");
    ASSERT_TRUE(obj(3).fill.texture);
    EXPECT_EQ(obj(3).fill.texture->width(), 64);  // the downloaded picture itself
}

}  // namespace
}  // namespace lurvando
