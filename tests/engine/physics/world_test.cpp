// The physics world on display objects: falling and resting, the signs of gravity and velocity,
// moves by the game, rebuilds, collisions once per pair, removal in every order, debug drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/World.h"
#include "engine/testing/Harness.h"

using namespace engine;
using namespace engine::physics;

namespace {

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.ready()); }
    void TearDown() override { h.stage().clear(); }

    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            world.step(1.0 / 60);
            world.deliverCollisions();
        }
    }
    Display rect(double x, double y, double w, double hh) { return h.stage().newRect({}, x, y, w, hh); }
    Display floorAt(double y) {
        Display f = rect(360, y, 600, 40);
        world.addBody(f.handle(), BodyDef{.type = BodyType::Static, .outline = {}});
        return f;
    }
    Rect shapeBounds(Handle o) {
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (auto& piece : world.shapes(o))
            for (auto& p : piece) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // A U-shaped outline (90 x 60 pixels): two legs and a bar at the top.
    static std::shared_ptr<const Outline> uOutline() {
        std::vector<std::uint8_t> px(90 * 60 * 4, 0);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 90; ++x)
                if (x < 20 || x >= 70 || y < 20) px[(y * 90 + x) * 4 + 3] = 255;
        return traceOutline(px.data(), 90, 60, 90 * 4, 10);
    }

    engine::testing::Harness h;
    World world{h.stage(), false};
};

struct Heard {
    std::string phase;
    Handle object, other;
};

std::vector<Heard>* listenInto(World& w, Handle o, std::vector<Heard>& log) {
    w.addCollisionListener(o, [&log](const CollisionEvent& e) {
        log.push_back({e.phase == CollisionEvent::Phase::Began ? "began" : "ended", e.object, e.other});
    });
    return &log;
}

}  // namespace

TEST_F(WorldTest, ABoxFallsOntoAStaticFloorAndRestsThere) {
    Display floor = floorAt(1000);
    Display box = rect(360, 500, 40, 40);
    ASSERT_TRUE(world.addBody(box.handle(), {}));
    steps(30);
    // Half a second of free fall at 9.8 m/s2, 30 units a metre (the stepper's sum over 30 steps).
    EXPECT_NEAR(box.y() - 500, 9.8 * 30 * (30 * 31 / 2.0) / 3600, 0.05);
    EXPECT_NEAR(world.linearVelocity(box.handle()).y, 9.8 * 30 * 0.5, 0.01);
    steps(150);
    EXPECT_NEAR(box.y(), 1000 - 20 - 20, 1.0);  // resting on the floor's top
    EXPECT_NEAR(box.x(), 360, 0.01);
    EXPECT_NEAR(box.rotation(), 0, 0.01);
    // The floor was never moved by the simulation, so it keeps its exact values.
    EXPECT_EQ(floor.x(), 360);
    EXPECT_EQ(floor.y(), 1000);
    EXPECT_EQ(world.bodyType(box.handle()), BodyType::Dynamic);
}

TEST_F(WorldTest, SignsOfGravityVelocityAndTorqueFollowTheDisplayAxes) {
    const struct {
        const char* name;
        Vec2 gravity;
        double scale;
        Vec2 velocity;  // units per second, y down
        double dx, dy;  // expected sign of the move after 20 steps
    } cases[] = {
        {"gravity down", {0, 9.8}, 1, {0, 0}, 0, 1},
        {"gravity up", {0, -9.8}, 1, {0, 0}, 0, -1},
        {"gravity right", {5, 0}, 1, {0, 0}, 1, 0},
        {"no gravity for the body", {0, 9.8}, 0, {0, 0}, 0, 0},
        {"moving up", {0, 0}, 1, {0, -50}, 0, -1},
        {"moving right", {0, 0}, 1, {30, 0}, 1, 0},
    };
    for (const auto& c : cases) {
        world.setGravity(c.gravity);
        Display b = rect(360, 700, 20, 20);
        world.addBody(b.handle(), {});
        world.setGravityScale(b.handle(), c.scale);
        world.setLinearVelocity(b.handle(), c.velocity);
        steps(20);
        auto sign = [](double v) { return std::fabs(v) < 1e-3 ? 0 : v > 0 ? 1 : -1; };
        EXPECT_EQ(sign(b.x() - 360), c.dx) << c.name;
        EXPECT_EQ(sign(b.y() - 700), c.dy) << c.name;
        b.remove();
    }
    // Speeds are in units per second: 30 units/s for one second is 30 units.
    world.setGravity({0, 0});
    Display b = rect(100, 100, 20, 20);
    world.addBody(b.handle(), {});
    world.setLinearVelocity(b.handle(), {30, -45});
    steps(60);
    EXPECT_NEAR(b.x(), 130, 0.01);
    EXPECT_NEAR(b.y(), 55, 0.01);
    // Twice the gravity scale, twice the fall.
    world.setGravity({0, 9.8});
    Display one = rect(200, 100, 20, 20), two = rect(300, 100, 20, 20);
    world.addBody(one.handle(), {});
    world.addBody(two.handle(), {});
    world.setGravityScale(two.handle(), 2);
    steps(20);
    EXPECT_NEAR((two.y() - 100) / (one.y() - 100), 2.0, 1e-3);
    // A positive torque turns clockwise, a negative one anticlockwise.
    Display t = rect(500, 100, 30, 30);
    world.addBody(t.handle(), {});
    world.applyTorque(t.handle(), 100);
    steps(1);
    EXPECT_GT(world.angularVelocity(t.handle()), 0);
    EXPECT_GT(t.rotation(), 0);
    world.applyTorque(t.handle(), -400);
    steps(1);
    EXPECT_LT(world.angularVelocity(t.handle()), 0);
    world.setFixedRotation(t.handle(), true);
    EXPECT_DOUBLE_EQ(world.angularVelocity(t.handle()), 0);
}

TEST_F(WorldTest, TheGameMovesAndTurnsBodiesThroughTheirObjects) {
    world.setGravity({0, 0});
    Display b = rect(100, 100, 40, 20);
    world.addBody(b.handle(), {});
    b.setPosition(400, 250).setRotation(90);
    steps(1);
    Rect r = shapeBounds(b.handle());
    EXPECT_NEAR(r.centerX(), 400, 0.01);
    EXPECT_NEAR(r.centerY(), 250, 0.01);
    EXPECT_NEAR(r.w, 20, 0.05);  // turned a quarter: the long side stands upright
    EXPECT_NEAR(r.h, 40, 0.05);
    EXPECT_DOUBLE_EQ(b.x(), 400);  // at rest: the written values stay exact
}

TEST_F(WorldTest, ARebuildKeepsMotionAndSettingsAndTakesTheNewSize) {
    world.setGravity({0, 0});
    Display b = rect(300, 300, 90, 60);
    BodyDef def;
    def.outline = uOutline();
    world.addBody(b.handle(), def);
    world.setFixedRotation(b.handle(), true);
    world.setGravityScale(b.handle(), 0.5);
    world.setLinearVelocity(b.handle(), {20, -10});
    steps(1);
    Rect before = shapeBounds(b.handle());
    EXPECT_NEAR(before.w, 90, 0.5);
    EXPECT_NEAR(before.h, 60, 0.5);
    b.setWidth(180).setHeight(30);
    def.density = 5;
    ASSERT_TRUE(world.addBody(b.handle(), def));
    EXPECT_TRUE(world.fixedRotation(b.handle()));
    EXPECT_DOUBLE_EQ(world.gravityScale(b.handle()), 0.5);
    EXPECT_NEAR(world.linearVelocity(b.handle()).x, 20, 1e-4);
    EXPECT_NEAR(world.linearVelocity(b.handle()).y, -10, 1e-4);
    Rect after = shapeBounds(b.handle());
    EXPECT_NEAR(after.w, 180, 0.5);
    EXPECT_NEAR(after.h, 30, 0.5);
    EXPECT_EQ(world.bodyCount(), 1u);
    // Scale counts too, and an object shrunk to nothing still gets a (tiny) body.
    b.setScale(0.5, 2);
    world.addBody(b.handle(), def);
    EXPECT_NEAR(shapeBounds(b.handle()).w, 90, 0.5);
    EXPECT_NEAR(shapeBounds(b.handle()).h, 60, 0.5);
    b.setWidth(0).setHeight(0);
    ASSERT_TRUE(world.addBody(b.handle(), def));
    EXPECT_FALSE(world.shapes(b.handle()).empty());
    steps(5);
}

TEST_F(WorldTest, AConcaveBodyOnTheFloorIsOneCollisionPair) {
    Display floor = floorAt(1000);
    Display u = rect(360, 900, 90, 60);
    BodyDef def;
    def.outline = uOutline();
    ASSERT_GE(def.outline->pieces.size(), 2u);
    world.addBody(u.handle(), def);
    std::vector<Heard> onU, onFloor;
    listenInto(world, u.handle(), onU);
    listenInto(world, floor.handle(), onFloor);
    steps(90);
    ASSERT_EQ(onU.size(), 1u);  // both legs touch, one pair
    EXPECT_EQ(onU[0].phase, "began");
    EXPECT_EQ(onU[0].object, u.handle());
    EXPECT_EQ(onU[0].other, floor.handle());
    ASSERT_EQ(onFloor.size(), 1u);
    EXPECT_EQ(onFloor[0].other, u.handle());
    // A rebuild while touching reports nothing.
    u.setWidth(100);
    world.addBody(u.handle(), def);
    steps(10);
    EXPECT_EQ(onU.size(), 1u);
    // Thrown up: one end for the pair.
    world.setLinearVelocity(u.handle(), {0, -600});
    steps(10);
    ASSERT_EQ(onU.size(), 2u);
    EXPECT_EQ(onU[1].phase, "ended");
    ASSERT_EQ(onFloor.size(), 2u);
    EXPECT_EQ(onFloor[1].phase, "ended");
}

TEST_F(WorldTest, ListenersMayRemoveObjectsBodiesAndListeners) {
    for (int variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(variant);
        Display floor = floorAt(1000);
        Display box = rect(360, 960, 40, 40);
        world.addBody(box.handle(), {});
        int heardBox = 0, heardFloor = 0;
        std::uint64_t floorListener = 0;
        world.addCollisionListener(box.handle(), [&](const CollisionEvent&) {
            ++heardBox;
            if (variant == 0) box.remove();                         // itself
            if (variant == 1) floor.remove();                       // the other, before it hears
            if (variant == 2) world.removeBody(box.handle());        // its own body only
            if (variant == 3) world.removeCollisionListener(floor.handle(), floorListener);
        });
        floorListener = world.addCollisionListener(floor.handle(), [&](const CollisionEvent&) { ++heardFloor; });
        steps(30);
        // Whichever of the pair is told first, what is gone hears nothing more; a pair whose
        // body went ends.
        const int expectedBox[] = {1, 2, 2, 1};
        EXPECT_EQ(heardBox, expectedBox[variant]);
        if (variant == 1 || variant == 3) EXPECT_LE(heardFloor, 1);
        else EXPECT_EQ(heardFloor, 2);  // began, then ended
        box.remove();
        floor.remove();
        steps(2);
        EXPECT_EQ(world.bodyCount(), 0u);
        EXPECT_EQ(world.collisionListenerCount(box.handle()), 0u);
    }
}

TEST_F(WorldTest, BodiesGoWithTheirObjectsAndTheirGroups) {
    Display group = h.stage().newGroup();
    Display a = rect(100, 100, 10, 10), b = rect(200, 100, 10, 10);
    group.insert(a);
    group.insert(b);
    world.addBody(a.handle(), {});
    world.addBody(b.handle(), BodyDef{.type = BodyType::Static, .outline = {}});
    world.addCollisionListener(a.handle(), [](const CollisionEvent&) {});
    EXPECT_EQ(world.bodyCount(), 2u);
    group.remove();
    EXPECT_EQ(world.bodyCount(), 0u);
    EXPECT_EQ(world.collisionListenerCount(a.handle()), 0u);
    EXPECT_FALSE(world.addBody(a.handle(), {}));  // a removed object gets no body
    EXPECT_FALSE(world.addCollisionListener(a.handle(), [](const CollisionEvent&) {}));
    steps(2);
    // Reads of objects without bodies give the neutral values; writes do nothing.
    world.setLinearVelocity(a.handle(), {5, 5});
    EXPECT_DOUBLE_EQ(world.linearVelocity(a.handle()).x, 0);
    EXPECT_DOUBLE_EQ(world.gravityScale(a.handle()), 1);
    EXPECT_FALSE(world.fixedRotation(a.handle()));
}

TEST_F(WorldTest, HybridDrawingOutlinesEveryBodyOverThePicture) {
    h.engine().setBackgroundColor({0, 0, 0, 1});
    Display box = rect(200, 300, 100, 100);
    box.setFillColor({0, 0, 1, 1});
    world.addBody(box.handle(), BodyDef{.type = BodyType::Static, .outline = {}});
    world.setDrawMode(DrawMode::Hybrid);
    steps(1);
    Color edge = h.pixel(150, 300), middle = h.pixel(200, 300);
    EXPECT_GT(edge.g, 0.6f);  // the static body's green outline, drawn over the blue box
    EXPECT_LT(edge.b, 0.6f);
    EXPECT_TRUE(engine::testing::near(middle, {0, 0, 1, 1}));
    world.setDrawMode(DrawMode::Debug);
    steps(1);
    EXPECT_LT(h.pixel(200, 300).b, 0.3f);  // the picture is hidden
    world.setDrawMode(DrawMode::Normal);
    steps(1);
    EXPECT_TRUE(engine::testing::near(h.pixel(150, 300), {0, 0, 1, 1}));
    EXPECT_EQ(h.stage().numChildren(h.stage().overlay()), 0u);
}

// A pile of bodies on one point made a contact for every pair (2,000 took a gigabyte): a world
// takes at most kMaxBodies bodies and makes no contact past kMaxContacts, and what it holds comes
// back when its bodies go.
TEST_F(WorldTest, APileOnOnePointStaysWithinTheBodyAndContactBounds) {
    std::vector<Display> pile;
    for (std::size_t i = 0; i < World::kMaxBodies; ++i) {
        pile.push_back(rect(360, 300, 20, 20));
        ASSERT_TRUE(world.addBody(pile.back().handle(), BodyDef{}));
    }
    Display extra = rect(0, 0, 20, 20);
    EXPECT_FALSE(world.addBody(extra.handle(), BodyDef{})) << "one body past the bound";
    EXPECT_TRUE(world.addBody(pile[0].handle(), BodyDef{.type = BodyType::Static, .outline = {}})) << "a rebuild is no new body";
    std::size_t bodies = world.heldBytes();
    steps(3);
    EXPECT_EQ(world.bodyCount(), World::kMaxBodies);
    EXPECT_GT(world.heldBytes(), bodies) << "contacts count";
    EXPECT_LE(world.heldBytes(), bodies + World::kMaxContacts * 512);
    for (Display& d : pile) h.stage().remove(d.handle());
    steps(1);
    EXPECT_EQ(world.heldBytes(), 0u);
    EXPECT_TRUE(world.addBody(extra.handle(), BodyDef{}));
}

// Bodies of many pieces each piled up as slowly as many bodies (2,100 pieces took most of a second
// a step): the world refuses a body whose pieces would pass kMaxShapes, and a rebuild counts the
// pieces it gives back.
TEST_F(WorldTest, PiecesOfEveryBodyStayWithinTheShapeBound) {
    auto u = uOutline();
    const std::size_t pieces = u->pieces.size();
    ASSERT_GT(pieces, 1u);
    std::vector<Display> made;
    for (;;) {
        made.push_back(rect(360, 300, 90, 60));
        if (!world.addBody(made.back().handle(), BodyDef{.outline = u})) break;
        ASSERT_LE(made.size(), World::kMaxShapes) << "never refused";
    }
    EXPECT_EQ(made.size() - 1, World::kMaxShapes / pieces);
    EXPECT_FALSE(world.hasBody(made.back().handle()));
    EXPECT_TRUE(world.addBody(made[0].handle(), BodyDef{})) << "a rebuild as a box gives pieces back";
    EXPECT_TRUE(world.addBody(made[0].handle(), BodyDef{.outline = u})) << "and takes them again";
    EXPECT_EQ(world.addBody(made.back().handle(), BodyDef{}), World::kMaxShapes % pieces != 0) << "a box where one fits";
    steps(2);
}
