// Particle emitter blocks: emitters per object keyed by the block's value, placed in the world
// group at the centre of the game area and moved with y up; the blend factors through their
// closed table, one the renderer cannot draw falling back with one warning.

#include <gtest/gtest.h>

#include "blocks_fixture.h"
#include "lurvando/frame/words.h"
#include "engine/core/Log.h"
#include "engine/particles/Emitter.h"

namespace lurvando {
namespace {

using namespace testing;

// Checks particle emitters from the block record through to the engine's emitter definition and
// live particles. The helpers write long parameter lists in a fixed order: key, image, numbers,
// colours, then source and destination blend factors. Tests either play such a record and search
// the world group for emitters, or cut a piece out of the text to get a faulty record and look at
// the build error. Because parameters are found by place, a change to a helper's list also changes
// which parameter a test replaces or names.
std::string gl(const std::string& v) { return R"(["GL",")" + v + R"("])"; }

// A radial emitter under `key` with image 1: 50 particles living 1 s, 20 units, maxRadius 100.
std::string radial(const std::string& key, const std::string& src = "GL_SRC_ALPHA",
                   const std::string& dst = "GL_ONE_MINUS_SRC_ALPHA") {
    std::vector<std::string> p = {num(key), R"(["images",1])"};
    // The order matters, not just the values: the count comes first, maxRadius fifth and the
    // lifetime eleventh.
    const char* a[20] = {"50", "0", "90", "0", "100", "0", "0", "0", "0", "0",
                         "1",  "0", "20", "0", "20",  "0", "0", "0", "0", "0"};
    for (const char* v : a) p.push_back(num(v));
    // The first and third colours become the start and finish colours that a test below reads back
    // as red and blue.
    for (const char* c : {"#FF0000", "#000000", "#0000FF", "#000000"}) p.push_back(text(c));
    p.push_back(gl(src));
    p.push_back(gl(dst));
    return blk("createRadialParticle", p);
}

// A gravity emitter: no speed, gravity y as given (game units, positive pulls up).
std::string gravity(const std::string& key, const std::string& gy) {
    std::vector<std::string> p = {num(key), R"(["images",1])"};
    // Gravity along y is the tenth of these 24 numbers. The array holds std::string because gy
    // arrives as one, next to the literals.
    std::string b[24] = {"50", "0", "90", "0", "0", "0", "0", "0", "0", gy, "0", "0",
                         "0",  "0", "1",  "0", "20", "0", "20", "0", "0", "0", "0", "0"};
    for (const auto& v : b) p.push_back(num(v));
    for (const char* c : {"#FFFFFF", "#000000", "#FFFFFF", "#101010"}) p.push_back(text(c));
    p.push_back(gl("GL_ONE"));
    p.push_back(gl("GL_ZERO"));
    return blk("createLinearParticle", p);
}

class ParticleBlocks : public BlocksFixture {
protected:
    // The picture must be in place before play, since the emitters use image 1 of object 2. The
    // one step lets the start blocks create them.
    void startWith(const std::vector<std::string>& blocks) {
        project(startScript(blocks));
        images(2, {{8, 8}});
        play();
        harness->step(1);
    }
    // The emitters in the world group, bottom to top.
    std::vector<const engine::DisplayObject*> emitters() {
        auto& st = harness->stage();
        engine::Handle world = st.child(gameRoot(), 0);
        std::vector<const engine::DisplayObject*> out;
        for (std::size_t i = 0; i < st.numChildren(world); ++i) {
            const engine::DisplayObject* o = st.get(st.child(world, i));
            // The world group holds the game objects too, so children are picked by kind. The
            // pointers lead into the stage; take the list after the steps it is meant to describe.
            if (o->kind == engine::Kind::Emitter) out.push_back(o);
        }
        return out;
    }
};

// Creating under a key in use replaces the emitter, deleting an unknown key such as 3 changes
// nothing, and after deleteAllParticles a new key works as before.
TEST_F(ParticleBlocks, EmittersAreKeptPerKey) {
    struct Case {
        std::vector<std::string> blocks;
        std::size_t emitters;
    } cases[] = {
        {{radial("1"), radial("1")}, 1},
        {{radial("1"), radial("2")}, 2},
        {{radial("1"), radial("2"), blk("deleteParticle", {num("3")})}, 2},
        {{radial("1"), radial("2"), blk("deleteParticle", {num("1")})}, 1},
        {{radial("1"), radial("2"), blk("deleteAllParticles"), radial("5")}, 1},
    };
    for (const Case& c : cases) {
        startWith(c.blocks);
        EXPECT_EQ(emitters().size(), c.emitters);
        runner->leave();
        EXPECT_TRUE(emitters().empty() || !gameRoot());
    }
}

TEST_F(ParticleBlocks, ANewEmitterLiesAboveTheObjectsAtTheCentreAndMovesWithYUp) {
    // Traced: x is 50 + 10 = 60 and game y is 100 + 5 = 105, stored as -105. Key 7 has no emitter,
    // so its block must do nothing and leave the others to run.
    startWith({radial("1"), blk("setPositionParticle", {num("1"), num("50"), num("100")}),
               blk("editPositionXParticle", {num("1"), num("10")}), blk("editPositionYParticle", {num("1"), num("5")}),
               blk("setPositionParticle", {num("7"), num("1"), num("1")})});
    auto e = emitters();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0]->x, 60);
    EXPECT_EQ(e[0]->y, -105);
    EXPECT_GT(harness->zOrder(e[0]->handle), harness->zOrder(gameObjects()[1]));
    EXPECT_EQ(e[0]->emitter->def().mode, engine::particles::EmitterMode::Radial);
    EXPECT_EQ(e[0]->emitter->def().maxParticles, 50);
    EXPECT_EQ(e[0]->emitter->def().startColor, (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(e[0]->emitter->def().finishColor, (engine::Color{0, 0, 1, 1}));
    // Read from the Lua side as text, hence the comparison with "0". The black variance colour
    // gives three zeros.
    EXPECT_EQ(value("finishVarianceRgb[1] + finishVarianceRgb[2] + finishVarianceRgb[3]"), "0");
}

TEST_F(ParticleBlocks, GravityAlongYPullsUpForPositiveValues) {
    startWith({gravity("1", "100"), gravity("2", "-100")});
    // Half a second gives the particles, which live for 1 s, time to fall or rise.
    harness->step(30);
    auto e = emitters();
    ASSERT_EQ(e.size(), 2u);
    // The sign is turned on the way to the engine: 100 upwards in the game is -100 where y grows
    // downwards.
    EXPECT_EQ(e[0]->emitter->def().gravityY, -100);
    EXPECT_EQ(e[0]->emitter->def().blendSource, engine::particles::BlendFactor::One);
    EXPECT_EQ(e[0]->emitter->def().blendDestination, engine::particles::BlendFactor::Zero) << "GL_ZERO means zero";
    // Only particles older than 0.1 s are looked at. They start without speed, and after 0.1 s a
    // gravity of 100 has moved them just 0.5 units, so younger ones may still lie at the start.
    for (const auto& p : e[0]->emitter->particles())
        if (p.timeToLive < 0.9f) {
            EXPECT_LT(p.y, 0);
        }
    for (const auto& p : e[1]->emitter->particles())
        if (p.timeToLive < 0.9f) {
            EXPECT_GT(p.y, 0);
        }
}

TEST_F(ParticleBlocks, AMissingImageMakesNoEmitterAndTheOldOneIsGone) {
    // The second emitter under the key names an image the object does not have.
    std::string missing = radial("1");
    // The 12 is the exact length of the replaced image parameter; a wrong count would damage the
    // record around it.
    missing.replace(missing.find(R"(["images",1])"), 12, R"(["images",9])");
    // The Lua line between the two emitters and the variable after them show that the script got
    // past both. The old emitter under key 1 must be gone although nothing takes its place.
    startWith({radial("1"), blk("lua", {text("first = true")}), missing, blk("setVariable", {gvar(1), num("1")})});
    EXPECT_EQ(value("first"), "true");
    EXPECT_TRUE(emitters().empty());
    EXPECT_EQ(var(1), 1);
}

TEST_F(ParticleBlocks, ABlendFactorTheRendererCannotDrawFallsBackWithOneWarning) {
    std::vector<std::string> warnings;
    // Installed before the game starts, so that no warning from the creation or the first frame is
    // missed.
    engine::log::setSink([&](engine::log::Level level, const std::string& m) {
        if (level == engine::log::Level::Warning) warnings.push_back(m);
    });
    startWith({radial("1", "GL_SRC_ALPHA_SATURATE", "GL_ONE")});
    // Ten more frames of drawing: a warning given per frame would push the count below above 1.
    harness->step(10);
    // The sink refers to the local list of warnings, so it must be taken out before the test ends.
    engine::log::setSink(nullptr);
    std::size_t n = 0;
    // Each comparison adds 0 or 1. The message names the factors by number, 776 for
    // GL_SRC_ALPHA_SATURATE and 1 for GL_ONE.
    for (const auto& w : warnings) n += w.find("776, 1 cannot be drawn") != std::string::npos;
    EXPECT_EQ(n, 1u);
    ASSERT_EQ(emitters().size(), 1u);
    EXPECT_GT(emitters()[0]->emitter->count(), 0u);
}

TEST_F(ParticleBlocks, BlendChoicesOutsideTheTableStopTheBuild) {
    for (const char* bad : {"GL_BLEND", ""}) {
        project(startScript({radial("1", bad)}));
        images(2, {{8, 8}});
        // The record reader already refuses a value outside the list; the build stops either way.
        EXPECT_EQ(buildError(), "Ошибка: " + wordsWith(480, {{"<file>", "project_1/scene_1/object_2/scripts.txt"}})) << bad;
        EXPECT_FALSE(runner->running());
    }
    std::string empty = radial("1");
    // Removes the chosen factor but keeps the parameter. The error counts parameters from 1: key,
    // image, 20 numbers and 4 colours make 26, so the source factor is number 27.
    empty.replace(empty.find(R"(["GL","GL_SRC_ALPHA"])"), 21, R"(["GL"])");
    project(startScript({empty}));
    EXPECT_EQ(buildError(), "Ошибка: " + wordsWith(506, {{"<n>", "27"}}) + " — " +
                                wordsWith(504, {{"<block>", "createRadialParticle"}, {"<object>", "obj2"}, {"<scene>", "Сцена"}}));
    std::string noImage = radial("1");
    // An image left unchosen is milder than a blend factor left unchosen: the build goes through
    // and only this block is dropped.
    noImage.replace(noImage.find(R"(["images",1])"), 12, R"(["images"])");
    project(startScript({noImage, blk("setVariable", {gvar(1), num("2")})}));
    play();
    harness->step(1);
    EXPECT_EQ(var(1), 2) << "without an image the block gives no code";
}

TEST_F(ParticleBlocks, SharedProjectsCannotAskForUnboundedEmitters) {
    std::string many = radial("1");
    // The first "50" in the record is the particle count, so only that number grows. The
    // definition must end up at kMaxParticles and not at 100000.
    many.replace(many.find(num("50")), num("50").size(), num("100000"));
    startWith({blk("for", {num("1"), num("100"), gvar(1)}), many, blk("endFor")});
    // The key is 1 each time in this record, so one emitter; its particles are bounded.
    ASSERT_EQ(emitters().size(), 1u);
    EXPECT_EQ(emitters()[0]->emitter->def().maxParticles, engine::particles::kMaxParticles);
}

}  // namespace
}  // namespace lurvando
