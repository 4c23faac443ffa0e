// Faults that a small game showed, one row each: the game is built from block records as Play
// builds them, stepped, and read. Back leaves a scene that has no touchBack script; a head naming
// a function the scene lacks is left out and the rest of its object set up; the volume before a
// game comes back after it; emitters under nil or NaN keys leave nothing behind; physics values
// beyond what the simulation holds are refused; a pen that failed to start is not left down.

#include <gtest/gtest.h>

#include <cmath>

#include "blocks_fixture.h"

namespace lurvando {
namespace {

using namespace testing;

// One scripts.txt from the records of several scripts, in order.
std::string scripts(const std::vector<std::vector<std::string>>& heads) {
    std::string s = "[";
    for (const auto& h : heads)
        for (const auto& b : h) s += (s.size() > 1 ? "," : "") + b;
    return s + "]";
}
std::string after(const char* seconds, const std::vector<std::string>& body) {
    std::string s = blk("timer", {num("1"), num(seconds)});
    for (const auto& b : body) s += "," + b;
    return s + "," + blk("endTimer");
}
const std::string kZeroByZero = R"([["number",0],["÷","÷"],["number",0]])";
const std::string kBeyondFloat = num("1" + std::string(40, '0'));  // 1e40

// A radial emitter of image 1 under the key formula `key`.
std::string emitter(const std::string& key) {
    std::vector<std::string> p = {key, R"(["images",1])"};
    for (const char* v : {"20", "0", "90", "0", "100", "0", "0", "0", "0", "0", "1", "0", "20", "0", "20", "0", "0",
                          "0", "0", "0"})
        p.push_back(num(v));
    for (const char* c : {"#FF0000", "#000000", "#0000FF", "#000000"}) p.push_back(text(c));
    p.push_back(R"(["GL","GL_SRC_ALPHA"])");
    p.push_back(R"(["GL","GL_ONE_MINUS_SRC_ALPHA"])");
    return blk("createRadialParticle", p);
}

class GameFaults : public BlocksFixture {
public:
    void backLeavesASceneWithoutTouchBack();
    void missingFunctionHeadIsLeftOut();
    void volumeBeforeTheGameComesBack();
    void badParticleKeysLeaveNothing();
    void physicsBeyondFloatIsRefused();
    void penThatFailedToStartDrawsLater();

protected:
    // A second scene with one object, 7, running `scripts`.
    void secondScene(const std::string& scripts) {
        writeFile(docs / "project_1/scenes.txt", R"([["one",1],["two",2]])");
        writeFile(docs / "project_1/scene_2/functions.txt", "[]");
        writeFile(docs / "project_1/scene_2/objects.txt", R"([["seven",7]])");
        for (const char* f : {"images.txt", "sounds.txt", "variables.txt", "arrays.txt"})
            writeFile(docs / "project_1/scene_2/object_7" / f, "[]");
        writeFile(docs / "project_1/scene_2/object_7/scripts.txt", scripts);
    }
    // The display objects of `kind` anywhere on the stage.
    std::vector<const engine::DisplayObject*> allOf(engine::Kind kind) {
        std::vector<const engine::DisplayObject*> out;
        auto& st = harness->stage();
        std::vector<engine::Handle> todo = {st.root()};
        while (!todo.empty()) {
            engine::Handle h = todo.back();
            todo.pop_back();
            const engine::DisplayObject* o = st.get(h);
            if (o && o->kind == kind) out.push_back(o);
            for (std::size_t i = 0; i < st.numChildren(h); ++i) todo.push_back(st.child(h, i));
        }
        return out;
    }
};

// One `touchBack` script in the first scene does not make Back dispatch in the second, which
// has none: there Back ends the game as in a project without any.
void GameFaults::backLeavesASceneWithoutTouchBack() {
    project(scripts({{blk("touchBack"), blk("editVariable", {gvar(1), num("1")}), blk("runScene", {R"(["scenes",2])"})}}));
    secondScene(startScript({blk("setVariable", {gvar(2), num("5")})}));
    play();
    harness->step(1);
    harness->pressKey("deleteBack");
    harness->step(2);
    ASSERT_TRUE(runner->running()) << "the first scene's touchBack script runs instead";
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(var(2), 5) << "the second scene started";
    harness->pressKey("deleteBack");
    harness->step(1);
    EXPECT_FALSE(runner->running()) << "Back leaves the scene without a touchBack script";
    EXPECT_EQ(restored, 1);
}

// The head naming function 9, which functions.txt lacks, never runs; the start scripts before
// and after it and the head of a function the scene has still work.
void GameFaults::missingFunctionHeadIsLeftOut() {
    const std::string funHead9 = R"(["function",[["function",9]]])", funHead1 = R"(["function",[["function",1]]])";
    project(scripts({{blk("start"), blk("setVariable", {gvar(1), num("1")})},
                     {funHead9, blk("setVariable", {gvar(2), num("2")})},
                     {funHead1, blk("setVariable", {gvar(3), num("3")})},
                     {blk("start"), blk("broadcastFunction", {R"(["function",1])"}),
                      blk("broadcastFunction", {R"(["function",9])"}), blk("setVariable", {gvar(4), num("4")})}}));
    writeFile(docs / "project_1/scene_1/functions.txt", R"([[1,"f1",0]])");
    play();
    harness->step(3);
    EXPECT_EQ(var(1), 1);
    EXPECT_EQ(var(2), 0) << "the head of a missing function never runs";
    EXPECT_EQ(var(3), 3);
    EXPECT_EQ(var(4), 4);
}

// A game that silences the master volume and a channel hands both back when it ends, so the
// editor's preview and the next game play at the volume set before.
void GameFaults::volumeBeforeTheGameComesBack() {
    audio->setMasterVolume(0.8);
    audio->setVolume(3, 0.5);
    project(startScript({blk("setVolumeSound", {num("0")}), blk("lua", {text("audio.setVolume(0, 3)")})}));
    play();
    harness->step(1);
    EXPECT_EQ(audio->masterVolume(), 0);
    EXPECT_EQ(audio->volume(3), 0);
    harness->pressKey("deleteBack");
    ASSERT_FALSE(runner->running());
    EXPECT_EQ(audio->masterVolume(), 0.8);
    EXPECT_EQ(audio->volume(3), 0.5);

    project(startScript({blk("lua", {text("heard = audio.getVolume()")})}));
    play();
    harness->step(1);
    EXPECT_EQ(value("heard"), "0.8") << "the next game starts at the volume before";
    runner->leave();
}

// Emitters asked for under nil (a variable a `lua` block cleared) and NaN (0 / 0) are never
// made: none stays on the screen unrecorded, so after deleteAllParticles nothing is left, and
// more than the game's 64 of them still leave room for a later emitter.
void GameFaults::badParticleKeysLeaveNothing() {
    project(startScript({blk("lua", {text("var_1 = nil")}), emitter(readVar(1)), emitter(kZeroByZero),
                         blk("repeat", {num("70")}), emitter(readVar(1)), blk("endRepeat"),
                         after("2", {blk("deleteAllParticles"), emitter(num("1"))})}));
    images(2, {{8, 8}});
    play();
    harness->step(2);
    EXPECT_TRUE(allOf(engine::Kind::Emitter).empty());
    harness->step(130);
    EXPECT_EQ(allOf(engine::Kind::Emitter).size(), 1u) << "only the emitter with a key, made after all the others";
}

// Each setting of 1e40 on a body that falls onto the floor beside an untouched body resting
// there: the setting is refused as NaN is (a weight taken as 0, an elasticity held at the most a
// bounce can use), so neither body turns NaN and the untouched one stays on the floor.
void GameFaults::physicsBeyondFloatIsRefused() {
    const struct {
        const char* name;
        std::string block;
    } settings[] = {
        {"elasticity", blk("setElasticity", {kBeyondFloat})},
        {"weight", blk("setWeight", {kBeyondFloat})},
        {"gravity scale", blk("setGravityScale", {kBeyondFloat})},
        {"gravity", blk("setGravityAllObjects", {num("0"), num("-1" + std::string(40, '0'))})},
    };
    auto body = [](const char* type) { return blk("addBody", {R"(["typeBody",")" + std::string(type) + R"("])"}); };
    auto at = [](const char* x, const char* y) { return blk("setPosition", {num(x), num(y)}); };
    for (const auto& s : settings) {
        SCOPED_TRACE(s.name);
        // Object 2 is untouched, object 3 the floor (its top at game y -280), object 4 is set.
        writeSimpleProject({{1, "[]"},
                            {2, startScript({at("-150", "-260"), body("dynamic")})},
                            {3, startScript({at("0", "-300"), body("static"), blk("setElasticity", {num("0")})})},
                            {4, startScript({at("150", "-100"), body("dynamic"), s.block})}});
        images(2, {{40, 40}});
        images(3, {{600, 40}});
        images(4, {{40, 40}});
        play();
        harness->step(120);
        EXPECT_NEAR(obj(1).y, 260, 1) << "the untouched body rests on the floor";
        EXPECT_NEAR(obj(1).x, -150, 0.5);
        for (std::size_t i : {1u, 3u}) {
            SCOPED_TRACE("object " + std::to_string(i + 1));
            lua("local vx, vy = " + objectExpr(i) + ":getLinearVelocity()\nprobe = vx + vy");
            EXPECT_TRUE(std::isfinite(number("probe"))) << "velocity";
            EXPECT_TRUE(std::isfinite(obj(i).x) && std::isfinite(obj(i).y));
            EXPECT_LE(obj(i).y, 261) << "not through the floor";
        }
        runner->leave();
    }
}

// lowerPen with a text for a colour fails without making a line and leaves the pen up; the
// next lowerPen, with a valid colour, draws its line as the object moves.
void GameFaults::penThatFailedToStartDrawsLater() {
    project(startScript({blk("setColorPen", {text("red"), num("0"), num("0")}), blk("lowerPen"),
                         blk("setColorPen", {num("255"), num("0"), num("0")}), blk("lowerPen"),
                         after("0.2", {blk("setPositionX", {num("100")})})}));
    play();
    harness->step(30);
    auto lines = allOf(engine::Kind::Line);
    ASSERT_EQ(lines.size(), 1u) << "the failed start left no line";
    EXPECT_TRUE(engine::testing::near(lines[0]->strokeColor, engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(lines[0]->points.back().x, 100) << "the line follows the object";
}

struct Row {
    const char* name;
    void (GameFaults::*run)();
};
const Row kRows[] = {
    {"BackLeavesASceneWithoutTouchBack", &GameFaults::backLeavesASceneWithoutTouchBack},
    {"MissingFunctionHeadIsLeftOut", &GameFaults::missingFunctionHeadIsLeftOut},
    {"VolumeBeforeTheGameComesBack", &GameFaults::volumeBeforeTheGameComesBack},
    {"BadParticleKeysLeaveNothing", &GameFaults::badParticleKeysLeaveNothing},
    {"PhysicsBeyondFloatIsRefused", &GameFaults::physicsBeyondFloatIsRefused},
    {"PenThatFailedToStartDrawsLater", &GameFaults::penThatFailedToStartDrawsLater},
};

class GameFault : public GameFaults, public ::testing::WithParamInterface<Row> {};

TEST_P(GameFault, Holds) { (this->*GetParam().run)(); }

INSTANTIATE_TEST_SUITE_P(Rows, GameFault, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lurvando
