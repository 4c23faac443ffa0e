// Particle emitters: the simulation alone, then emitters on a stage as the renderer draws them.

#include "engine/particles/Emitter.h"
#include "engine/particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/images.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/testing/Harness.h"

using namespace engine;
using namespace engine::particles;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Advances whole frames at 60 a second. Rounding keeps a product that lands just under a whole
// number from losing a frame, so 0.9 seconds is 54 updates.
void run(Emitter& e, double seconds, Vec2 at = {}) {
    for (int i = 0; i < int(std::lround(seconds * 60)); ++i) e.update(kFrame, at);
}

// Baseline for the simulation tests: 60 particles that live 1 second give 60 births a second, one
// per frame. With a lifespan of exactly 1, a particle's age in seconds is 1 minus its timeToLive,
// which the tests below rely on.
EmitterDef still() {
    EmitterDef d;
    d.speed = 0;
    d.maxParticles = 60;
    d.lifespan = 1;
    return d;
}

}  // namespace

TEST(Emitter, SteadyRateKeepsMaxParticlesAlive) {
    Emitter e(still(), nullptr);
    run(e, 0.5);
    EXPECT_NEAR(double(e.count()), 30, 1);
    // By 2.5 seconds particles have been dying for 1.5, so births and deaths balance. The two
    // missing from 60 allow for a birth and a death falling on different frames.
    run(e, 2);
    EXPECT_LE(e.count(), 60u);
    EXPECT_GE(e.count(), 58u);
}

TEST(Emitter, MotionFollowsAngleSpeedAndGravity) {
    struct Case {
        const char* name;
        double angle, speed, gravityY;
        int signX, signY;  // of every particle's position after a while (0: stays on that axis)
    } cases[] = {
        {"angle 90 goes up", 90, 100, 0, 0, -1},
        {"angle 0 goes right", 0, 100, 0, 1, 0},
        {"negative gravity pulls up", 0, 0, -100, 0, -1},
        {"positive gravity pulls down", 0, 0, 100, 0, 1},
    };
    for (const Case& c : cases) {
        EmitterDef d = still();
        d.angle = c.angle, d.speed = c.speed, d.gravityY = c.gravityY;
        Emitter e(d, nullptr);
        run(e, 0.5);
        // Without enough particles the loop below would pass while checking next to nothing.
        ASSERT_GT(e.count(), 10u) << c.name;
        for (const Particle& p : e.particles()) {
            if (p.timeToLive > 0.97f) continue;  // just born: has not moved far yet
            // The tolerance is needed because the sine or cosine of a right angle need not come
            // out as exactly zero, which would give a tiny drift on the idle axis.
            auto sign = [](float v) { return std::fabs(v) < 1e-3f ? 0 : v > 0 ? 1 : -1; };
            EXPECT_EQ(sign(p.x), c.signX) << c.name;
            EXPECT_EQ(sign(p.y), c.signY) << c.name;
        }
    }
}

TEST(Emitter, RadialParticlesCircleFromTheMaximumToTheMinimumRadius) {
    EmitterDef d = still();
    d.mode = EmitterMode::Radial;
    d.maxRadius = 100, d.minRadius = 20, d.rotatePerSecond = 90;
    Emitter e(d, nullptr);
    // Stops short of the 1 second lifespan, so ages run over nearly the whole range. At age 0.5
    // the radius is 100 - 40 = 60 and the angle 90 + 45 = 135.
    run(e, 0.9);
    for (const Particle& p : e.particles()) {
        double age = 1 - p.timeToLive;
        EXPECT_NEAR(std::hypot(p.x, p.y), 100 - 80 * age, 1.0);
        EXPECT_NEAR(p.angle, 90 + 90 * age, 1.0);
    }
}

TEST(Emitter, SizeRotationAndColourMoveFromStartToFinish) {
    EmitterDef d = still();
    d.startSize = 10, d.finishSize = 30, d.rotationStart = 0, d.rotationEnd = 180;
    d.startColor = {1, 0, 0, 1}, d.finishColor = {0, 0, 1, 0.5f};
    d.startColorVariance = {4, 0, 0, 0};  // far out of range: each component still ends up in 0..1
    Emitter e(d, nullptr);
    run(e, 0.75);
    for (const Particle& p : e.particles()) {
        double age = 1 - p.timeToLive;
        EXPECT_NEAR(p.size, 10 + 20 * age, 0.05);
        EXPECT_NEAR(p.rotation, 180 * age, 0.5);
        EXPECT_NEAR(p.b, age, 0.01);
        EXPECT_NEAR(p.a, 1 - 0.5 * age, 0.01);
        // dr is the change of red per second, so stepping back by the age recovers the value at
        // birth: red 0.5 at age 0.5 with dr -1 gives 1.
        EXPECT_GE(p.r + p.dr * -float(age), -0.01f);  // the birth colour was within 0..1
        EXPECT_LE(p.r + p.dr * -float(age), 1.01f);
    }
}

TEST(Emitter, AbsoluteParticlesKeepTheOriginTheyWereBornAt) {
    EmitterDef d = still();
    d.absolutePosition = true;
    Emitter e(d, nullptr);
    run(e, 0.2, {10, 20});
    // Only 0.4 seconds pass in total, so the particles born at the first origin are still alive
    // beside those born at the second.
    run(e, 0.2, {300, 400});
    bool old = false, young = false;
    for (const Particle& p : e.particles()) {
        old |= p.ox == 10 && p.oy == 20;
        young |= p.ox == 300 && p.oy == 400;
    }
    EXPECT_TRUE(old && young);

    Emitter relative(still(), nullptr);
    run(relative, 0.2, {10, 20});
    for (const Particle& p : relative.particles()) EXPECT_TRUE(p.ox == 0 && p.oy == 0);
}

TEST(Emitter, DescriptionsFromSharedProjectsAreBounded) {
    EmitterDef d;
    d.maxParticles = 1 << 30;
    d.angle = std::nan("");
    d.lifespan = 1e-9;  // a huge rate
    Emitter huge(d, nullptr);
    EXPECT_EQ(huge.def().maxParticles, kMaxParticles);
    EXPECT_EQ(huge.def().angle, 0);
    huge.update(kFrame, {});  // bounded by maxParticles, not by the rate
    EXPECT_LE(huge.count(), std::size_t(kMaxParticles));

    EmitterDef dead = still();
    dead.lifespan = 0;
    Emitter none(dead, nullptr);
    run(none, 1);
    EXPECT_EQ(none.count(), 0u);

    // About half the births come out with no life. They count towards a frame's bound of
    // maxParticles births, so a frame at a huge rate ends after that many births instead of going
    // on until maxParticles are alive.
    EmitterDef mostlyDead = still();
    mostlyDead.lifespan = 1e-6, mostlyDead.lifespanVariance = 100, mostlyDead.maxParticles = kMaxParticles;
    Emitter some(mostlyDead, nullptr);
    some.update(kFrame, {});
    EXPECT_GT(some.count(), 0u);
    // About half the bound survives, so three quarters leaves room for chance, yet a loop that
    // filled the emitter would still fail here.
    EXPECT_LT(some.count(), std::size_t(kMaxParticles) * 3 / 4);

    EXPECT_EQ(blendFactorFromGl(0), BlendFactor::Zero);
    EXPECT_EQ(blendFactorFromGl(776), BlendFactor::SrcAlphaSaturate);
    EXPECT_FALSE(blendFactorFromGl(2));
    // A fractional code is refused, not cut down to 770. Refusal is an empty result, distinct from
    // the valid factor Zero that code 0 gives.
    EXPECT_FALSE(blendFactorFromGl(770.5));
}

// Emission stops after 15 frames, hence 15 particles. finished() also waits for the last of them
// to die, so it is still false at 0.5 seconds and true at 1.5.
TEST(Emitter, DurationEndsEmission) {
    EmitterDef d = still();
    d.duration = 0.25;
    Emitter e(d, nullptr);
    run(e, 0.5);
    EXPECT_NEAR(double(e.count()), 15, 1);
    EXPECT_FALSE(e.finished());
    run(e, 1);
    EXPECT_EQ(e.count(), 0u);
    EXPECT_TRUE(e.finished());
}

namespace {

class Emitters : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.ready());
        picture = "particle_test_white.png";
        // Opaque white leaves a particle's own colour unchanged when the two are multiplied, so
        // pixels can be compared with the colour in the definition.
        ASSERT_TRUE(testsupport::writePng(Paths::temporaryDir() / picture, 4, 4, 255, 255, 255, 255));
        h.engine().setBackgroundColor(Color{0.2f, 0, 0, 1});
    }
    // One big still particle at (360, 720) of the given colour and blend factors.
    Display big(Color c, BlendFactor src, BlendFactor dst) {
        EmitterDef d = still();
        // The square covers 260 to 460 across and 620 to 820 down, which leaves (360, 900) showing
        // the background.
        d.startSize = d.finishSize = 200;
        d.startColor = d.finishColor = c;
        d.maxParticles = 1;
        d.lifespan = 100;
        d.blendSource = src, d.blendDestination = dst;
        auto r = make(d);
        // An ASSERT cannot be used here, since it returns without a value and this function
        // returns a Display.
        EXPECT_TRUE(r.emitter) << r.error;
        r.emitter.setPosition(360, 720);
        return r.emitter;
    }

    CreateResult make(const EmitterDef& d, const std::string& file = "") {
        return system.create({}, d, h.engine().graphics().loadTexture(Paths::temporaryDir() / (file.empty() ? picture : file)));
    }

    // Must stay declared before the particle system, which is built from its engine and has to be
    // destroyed first.
    engine::testing::Harness h;
    ParticleSystem system{h.engine()};
    std::string picture;
};

}  // namespace

TEST_F(Emitters, RunAtTheParticleStageAndEndWithTheirObject) {
    auto r = make(still());
    ASSERT_TRUE(r.emitter);
    EXPECT_EQ(r.emitter.kind(), Kind::Emitter);
    h.step(30);
    Emitter* e = system.emitterOf(r.emitter.handle());
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(double(e->count()), 30, 1);
    r.emitter.remove();
    // Looked up again by handle, because the pointer e must not be used once the object is
    // removed.
    EXPECT_EQ(system.emitterOf(r.emitter.handle()), nullptr);
    EXPECT_EQ(system.count(), 0u);
    h.step(2);

    auto missing = make(still(), "no_such_picture.png");
    EXPECT_FALSE(missing.emitter);
    EXPECT_NE(missing.error.find("no picture"), std::string::npos);
}

TEST_F(Emitters, TakeNoTouches) {
    Display e = make(still()).emitter;
    e.setPosition(100, 100);
    bool heard = false;
    // The assignment also returns true.
    e.addTouchListener([&](const TouchEvent&) { return heard = true; });
    h.tap(100, 100);
    EXPECT_FALSE(heard);
    EXPECT_TRUE(h.engine().input().hitTest(100, 100).empty());
}

TEST_F(Emitters, AtMostSixtyFourAtOnce) {
    std::vector<Display> made;
    for (int i = 0; i < kMaxEmitters; ++i) made.push_back(make(still()).emitter);
    auto over = make(still());
    EXPECT_FALSE(over.emitter);
    EXPECT_NE(over.error.find("too many emitters"), std::string::npos);
    // The place is free at once, with no frame in between.
    made.front().remove();
    EXPECT_TRUE(make(still()).emitter);
}

TEST_F(Emitters, DrawnInOneBatchWithTheirColours) {
    big({0, 1, 0, 1}, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha);
    h.step(3);
    EXPECT_TRUE(engine::testing::near(h.pixel(360, 720), Color{0, 1, 0, 1}));
    EXPECT_TRUE(engine::testing::near(h.pixel(360, 900), Color{0.2f, 0, 0, 1}));
    EXPECT_EQ(h.engine().renderer().stats().batches, 1u);
}

TEST_F(Emitters, BlendFactorsReachTheRendererOrFallBackWithOneWarning) {
    std::vector<std::string> warnings;
    log::setSink([&](log::Level level, const std::string& m) {
        if (level == log::Level::Warning) warnings.push_back(m);
    });
    // One, one: a custom additive mode where the renderer takes it, additive blending where not.
    Display add = big({0, 0.5f, 0, 1}, BlendFactor::One, BlendFactor::One);
    h.step(3);
    EXPECT_TRUE(engine::testing::near(h.pixel(360, 720), Color{0.2f, 0.5f, 0, 1}, 0.03f));
    // Left in place, this particle would add its green to the next one's and the pixel would read
    // 1 instead of 0.5.
    add.remove();
    // Counted from here because the first pair of factors may or may not have warned, depending on
    // the renderer.
    std::size_t before = warnings.size();

    // Source alpha saturate has no SDL equivalent: the nearest standard mode, additive, once warned.
    big({0, 0.5f, 0, 1}, BlendFactor::SrcAlphaSaturate, BlendFactor::One);
    h.step(3);
    EXPECT_TRUE(engine::testing::near(h.pixel(360, 720), Color{0.2f, 0.5f, 0, 1}, 0.03f));
    // More frames with the same factors must not warn again.
    h.step(3);
    // The sink refers to the local vector, so it is reset before the ASSERT, which could leave the
    // test early.
    log::setSink(nullptr);
    ASSERT_EQ(warnings.size(), before + 1);
    EXPECT_NE(warnings.back().find("776, 1 cannot be drawn"), std::string::npos) << warnings.back();
    EXPECT_NE(warnings.back().find("additive"), std::string::npos);
}

TEST_F(Emitters, ZeroAndSourceColourMultiplyTheBackground) {
    h.engine().setBackgroundColor(Color{0.8f, 0.8f, 0.8f, 1});
    // The result is background times particle colour: 0.8 x 0.5 = 0.4, 0.8 x 1 = 0.8 and 0.8 x 0 =
    // 0. The grey background gives every channel something to multiply.
    big({0.5f, 1, 0, 1}, BlendFactor::Zero, BlendFactor::SrcColor);
    h.step(3);
    EXPECT_TRUE(engine::testing::near(h.pixel(360, 720), Color{0.4f, 0.8f, 0, 1}, 0.03f));
}
