/*
 * Ties display objects to Box2D bodies and keeps the two in agreement. Each step pushes the game's
 * moves into the simulation, runs it once, and writes its results back to the objects; units and
 * metres, degrees and radians are converted at these crossings. Contact callbacks arrive while
 * Box2D is working, so they only count touches per pair of objects and queue the pair;
 * deliverCollisions() later compares the counts with what was last reported and calls the
 * listeners. Each body's record is reachable both from a map keyed by object handle and from the
 * Box2D body's user data, so it has to outlive that body. An observer on the stage drops the body
 * and the listeners of a removed object.
 */
#include "engine/physics/World.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "engine/display/Stage.h"

namespace engine::physics {
namespace {

// Radians times this give degrees, and degrees divided by it give radians: 90 / kDegrees is about
// 1.571.
constexpr double kDegrees = 180.0 / M_PI;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// The smallest box a body gets when its object has no size left (half a side, metres).
constexpr float kSmallestHalfSide = 2 * b2_linearSlop;
// The largest restitution a body gets. Above about 120 every bounce (restitution acts at 1 m/s and
// more) leaves at the simulation's top speed of 2 m a step already, so the cap changes no motion;
// without it a restitution near float range overflows the contact solver and turns bodies NaN.
constexpr double kMostBounce = 1000;
// What the simulation and this file hold for one body, one shape and one contact: the simulation's
// records with their tree nodes, the body's record, the pair's state (estimates, rounded up).
constexpr std::size_t kBodyBytes = 512;
constexpr std::size_t kFixtureBytes = 384;
constexpr std::size_t kContactBytes = 512;

// An unordered pair of objects by handle key. count() puts the smaller key in `a`, so a contact
// reported as (7, 3) and one reported as (3, 7) share one entry.
struct PairKey {
    std::uint64_t a, b;
    bool operator==(const PairKey&) const = default;
};
struct PairHash {
    std::size_t operator()(const PairKey& k) const noexcept {
        // The multiplication comes before the xor and keeps neighbouring keys apart: with a plain
        // xor, (1, 2) and (0, 3) would both give 3.
        return std::hash<std::uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b);
    }
};
// Created by count() at a pair's first contact change and erased by deliverCollisions() once the
// pair no longer touches, so the map holds only touching or queued pairs.
struct PairState {
    int touching = 0;       // shape contacts touching now
    bool reported = false;  // touching as last delivered
    bool dirty = false;     // queued for the next delivery
};

// The convex hull of a piece in metres, without points closer than the simulation welds them and
// without straight vertices; false when nothing with an area is left.
bool makePolygon(const std::vector<b2Vec2>& in, b2PolygonShape& shape) {
    // Points nearer than half a slop to one already kept are skipped. Box2D welds at the same
    // distance when it builds a polygon, so doing it here first shows whether three distinct
    // points are left.
    std::vector<b2Vec2> pts;
    const float weld = 0.5f * b2_linearSlop;
    for (const b2Vec2& p : in) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        bool close = false;
        for (const b2Vec2& q : pts)
            if (b2DistanceSquared(p, q) < weld * weld) close = true;
        if (!close) pts.push_back(p);
    }
    if (pts.size() < 3) return false;
    // Sorting by x, then y, is what the two hull passes below rely on: one walks the points left
    // to right, the other right to left.
    std::sort(pts.begin(), pts.end(), [](const b2Vec2& a, const b2Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Twice the signed area of triangle o, a, b: positive for one turning direction, negative for
    // the other, near 0 for a straight line. Computed in double because the differences of nearby
    // floats are tiny.
    auto turn = [](const b2Vec2& o, const b2Vec2& a, const b2Vec2& b) {
        return double(a.x - o.x) * double(b.y - o.y) - double(a.y - o.y) * double(b.x - o.x);
    };
    std::vector<b2Vec2> hull(2 * pts.size());
    std::size_t k = 0;
    // First chain of the hull. A point that makes the path turn the wrong way or run straight is
    // popped before the next goes in. For the unit square, (0,0), (0,1), (1,0), (1,1) come in that
    // order; (0,1) is popped when (1,0) arrives, which leaves (0,0), (1,0), (1,1).
    for (const b2Vec2& p : pts) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], p) <= 1e-12) --k;
        hull[k++] = p;
    }
    // Second chain, back from the last point but one. `t` stops the popping from eating into the
    // first chain. In the square it adds (0,1) and then (0,0) again. Since the hull is rebuilt
    // from sorted points, a mirrored object (negative scale) still gets the winding Box2D expects.
    for (std::size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && turn(hull[k - 2], hull[k - 1], pts[i]) <= 1e-12) --k;
        hull[k++] = pts[i];
    }
    // The walk ends on the point it began with, so the last entry is a duplicate and is cut off.
    hull.resize(k - 1);
    if (hull.size() < 3 || hull.size() > std::size_t(b2_maxPolygonVertices)) return false;
    // A fan of triangles from hull[0]; the sum is twice the hull's area. Slivers under 1e-5 square
    // metres (0.009 square content units) are rejected, as Box2D needs a real area to work out a
    // centroid and a mass.
    double area = 0;
    for (std::size_t i = 0; i < hull.size(); ++i) area += turn(hull[0], hull[i], hull[(i + 1) % hull.size()]);
    if (area / 2 < 1e-5) return false;
    shape.Set(hull.data(), int32(hull.size()));
    return true;
}

}  // namespace

// Held through a unique_ptr in Impl::bodies, so its address stays the same when the map rehashes;
// the Box2D body's user data points straight at it.
struct BodyRec {
    Handle object;
    BodyType type = BodyType::Dynamic;
    b2Body* body = nullptr;
    // What the object and the body held after the last exchange: a difference on the object's
    // side is a move by the game, one on the body's side a move by the simulation.
    double x = 0, y = 0, rotation = 0;
    // Kept as the floats Box2D was given or returned, so step() can tell by exact comparison
    // whether the simulation moved the body.
    b2Vec2 position{0, 0};
    float angle = 0;
};

// The state behind World, and also the object Box2D calls back for contact filtering and for
// contacts beginning and ending.
struct World::Impl : public b2ContactListener, public b2ContactFilter {
    Impl(Stage& s, bool allowSleep) : stage(s), world(b2Vec2(0.0f, 9.8f)) {
        world.SetAllowSleeping(allowSleep);
        world.SetContactListener(this);
        world.SetContactFilter(this);
    }

    // Asked before the simulation makes a contact for a pair of shapes whose boxes overlap.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        // The strict comparison lets the contact that reaches kMaxContacts through and refuses the
        // next. Below the cap, Box2D's default filter decides.
        return std::size_t(world.GetContactCount()) < kMaxContacts && b2ContactFilter::ShouldCollide(a, b);
    }
    // Raised for each shape in addBody() and lowered in destroy(). Both must stay in step, because
    // the kMaxShapes check and heldBytes() trust this number instead of walking the bodies.
    std::size_t fixtures = 0;  // shapes of every body

    Stage& stage;
    b2World world;
    std::unordered_map<std::uint64_t, std::unique_ptr<BodyRec>> bodies;  // by the object's handle key
    std::unordered_map<PairKey, PairState, PairHash> pairs;
    // Pairs waiting for the next delivery. PairState::dirty keeps a pair from being queued twice.
    std::vector<PairKey> dirty;
    struct Listener {
        std::uint64_t id;
        std::shared_ptr<CollisionListener> fn;
    };
    std::unordered_map<std::uint64_t, std::vector<Listener>> listeners;
    // Starts at 1 because addCollisionListener() returns 0 for a refusal. Ids are unique across
    // the whole world, not just within one object.
    std::uint64_t nextListener = 1;
    std::uint64_t observer = 0;
    DrawMode mode = DrawMode::Normal;
    Handle debugGroup;
    // Shapes of one outline at one scale, shared by the bodies of clones.
    using ShapeKey = std::tuple<const Outline*, double, double, double, double>;
    struct ShapeSet {
        std::shared_ptr<const Outline> outline;  // keeps the key's pointer from being reused
        std::vector<b2PolygonShape> shapes;
    };
    std::map<ShapeKey, ShapeSet> shapeCache;

    BodyRec* find(Handle h) const {
        auto it = bodies.find(h.key());
        return it == bodies.end() ? nullptr : it->second.get();
    }

    // Runs inside Box2D's step or DestroyBody, where game code must not be called, so it only
    // adjusts the count and queues the pair. An object made of several pieces can have several
    // contacts with another: two pieces touching give 2, and when one parts the pair still touches
    // at 1.
    void count(b2Contact* c, int delta) {
        auto* a = reinterpret_cast<BodyRec*>(c->GetFixtureA()->GetBody()->GetUserData().pointer);
        auto* b = reinterpret_cast<BodyRec*>(c->GetFixtureB()->GetBody()->GetUserData().pointer);
        if (!a || !b || a->object == b->object) return;
        std::uint64_t ka = a->object.key(), kb = b->object.key();
        PairKey key{std::min(ka, kb), std::max(ka, kb)};
        PairState& s = pairs[key];
        s.touching = std::max(0, s.touching + delta);
        if (!s.dirty) {
            s.dirty = true;
            dirty.push_back(key);
        }
    }
    void BeginContact(b2Contact* c) override { count(c, +1); }
    void EndContact(b2Contact* c) override { count(c, -1); }

    std::vector<b2PolygonShape> shapesFor(const DisplayObject& o, const BodyDef& def);
    void destroy(std::uint64_t key);
    void notify(Handle object, Handle other, CollisionEvent::Phase phase);
    void refreshDebug();
};

// Turns the outline's pixels into convex polygons in metres around the object's anchor, which is
// the body's origin. The result is a copy, so a later clearing of the cache does not disturb the
// caller.
std::vector<b2PolygonShape> World::Impl::shapesFor(const DisplayObject& o, const BodyDef& def) {
    Display d(&stage, o.handle);
    double w = d.width(), h = d.height();
    double ax = o.isGroupLike() ? 0 : o.anchorX, ay = o.isGroupLike() ? 0 : o.anchorY;
    std::shared_ptr<const Outline> outline = def.outline ? def.outline : boxOutline(1, 1);
    double ow = std::max(1, outline->width), oh = std::max(1, outline->height);
    // Metres per outline pixel on each axis, and the outline point that sits at the anchor.
    double kx = w / ow * o.xScale / kUnitsPerMetre, ky = h / oh * o.yScale / kUnitsPerMetre;
    ShapeKey key{outline.get(), kx, ky, ax, ay};
    if (def.outline) {
        if (auto it = shapeCache.find(key); it != shapeCache.end()) return it->second.shapes;
        // Dropping every set at once is harmless to existing bodies: Box2D clones a shape when a
        // fixture is made from it.
        if (shapeCache.size() > 512) shapeCache.clear();
    }
    ShapeSet set;
    set.outline = outline;
    for (const auto& piece : outline->pieces) {
        std::vector<b2Vec2> v;
        for (const Vec2& p : piece) v.push_back(b2Vec2(float((p.x - ax * ow) * kx), float((p.y - ay * oh) * ky)));
        b2PolygonShape s;
        if (makePolygon(v, s)) set.shapes.push_back(s);
    }
    if (set.shapes.empty()) {
        // Too small to hold its outline: the object's box, or the smallest box for no size at all.
        float hx = float(std::fabs(ow * kx) / 2), hy = float(std::fabs(oh * ky) / 2);
        float cx = float((0.5 - ax) * ow * kx), cy = float((0.5 - ay) * oh * ky);
        b2PolygonShape s;
        // Each half side is raised on its own, so a very thin object keeps its length. The sizes
        // above are absolute values, while the centre keeps its sign and so follows a mirrored
        // scale.
        s.SetAsBox(std::max(hx, kSmallestHalfSide), std::max(hy, kSmallestHalfSide), b2Vec2(cx, cy), 0);
        set.shapes.push_back(s);
    }
    if (!def.outline) return std::move(set.shapes);
    return shapeCache.emplace(key, std::move(set)).first->second.shapes;
}

// Does nothing for an object without a body. DestroyBody reports the end of each touching contact
// through EndContact before it returns, so the affected pairs are queued here and their listeners
// hear of it at the next delivery.
void World::Impl::destroy(std::uint64_t key) {
    auto it = bodies.find(key);
    if (it == bodies.end()) return;
    // The record stays until the simulation has reported the ends of the body's contacts.
    for (const b2Fixture* f = it->second->body->GetFixtureList(); f; f = f->GetNext()) --fixtures;
    world.DestroyBody(it->second->body);
    bodies.erase(key);
}

// Works on a copy of the list, since a listener may add or remove listeners and so reallocate the
// real one. The copy's shared_ptr also keeps a function alive while it runs, even if it removes
// itself. Listeners added during the call do not get this event.
void World::Impl::notify(Handle object, Handle other, CollisionEvent::Phase phase) {
    auto it = listeners.find(object.key());
    if (it == listeners.end() || it->second.empty()) return;
    std::vector<Listener> now = it->second;
    CollisionEvent e{phase, object, other};
    for (const Listener& l : now) {
        // A listener removed by an earlier one (or with its object) hears nothing.
        auto again = listeners.find(object.key());
        if (again == listeners.end()) return;
        bool present = std::any_of(again->second.begin(), again->second.end(),
                                   [&](const Listener& x) { return x.id == l.id; });
        if (present) (*l.fn)(e);
    }
}

// Throws the old drawing away and builds a new one from the current shapes. The removal comes
// before the mode test, so switching to Normal clears the screen.
void World::Impl::refreshDebug() {
    if (debugGroup) stage.remove(debugGroup);
    debugGroup = {};
    if (mode == DrawMode::Normal) return;
    Display g = stage.newGroup(stage.overlay());
    stage.insert(stage.overlay(), g.handle(), 0);  // beneath the system's notices
    debugGroup = g.handle();
    if (mode == DrawMode::Debug) {
        Display back = stage.newRect(debugGroup, 0, 0, 2e5, 2e5);
        back.setFillColor(Color::rgb255(20, 20, 24));
    }
    for (const auto& [key, rec] : bodies) {
        // Shape points are in the space of the object's parent; the parent's world transform
        // carries them to the overlay, where the debug group lives.
        Affine m = stage.worldTransform(stage.parent(rec->object));
        Color c = rec->type == BodyType::Static ? Color::rgb255(90, 220, 120) : Color::rgb255(255, 150, 40);
        for (const b2Fixture* f = rec->body->GetFixtureList(); f; f = f->GetNext()) {
            // The cast holds because addBody() is the only place that makes fixtures and it makes
            // polygons only.
            const auto* poly = static_cast<const b2PolygonShape*>(f->GetShape());
            std::vector<Vec2> pts;
            for (int i = 0; i < poly->m_count; ++i) {
                b2Vec2 p = rec->body->GetWorldPoint(poly->m_vertices[i]);
                pts.push_back(m.apply(p.x * kUnitsPerMetre, p.y * kUnitsPerMetre));
            }
            if (pts.size() < 2) continue;
            Display line = stage.newLine(debugGroup, pts[0].x, pts[0].y, pts[1].x, pts[1].y);
            for (std::size_t i = 2; i < pts.size(); ++i) line.append(pts[i].x, pts[i].y);
            line.append(pts[0].x, pts[0].y);
            line.setStrokeColor(c).setStrokeWidth(2);
        }
    }
}

World::World(Stage& stage, bool allowSleep) : impl_(std::make_unique<Impl>(stage, allowSleep)) {
    Impl* self = impl_.get();
    // The observer captures the Impl, so it must be unregistered before the Impl goes. Forgetting
    // the debug group's handle when the group is removed keeps refreshDebug() from removing it a
    // second time.
    impl_->observer = stage.addRemoveObserver([self](Handle h) {
        self->destroy(h.key());
        self->listeners.erase(h.key());
        if (h == self->debugGroup) self->debugGroup = {};
    });
}

World::~World() {
    // Unregistered first, so that removing the debug group below does not call back into this
    // world.
    impl_->stage.removeRemoveObserver(impl_->observer);
    impl_->world.SetContactListener(nullptr);
    if (impl_->debugGroup) impl_->stage.remove(impl_->debugGroup);
}

void World::step(double seconds) {
    Impl& w = *impl_;
    for (auto& [key, rec] : w.bodies) {
        const DisplayObject* o = w.stage.get(rec->object);
        // Compared with the values stored after the last exchange, so an untouched object is not
        // converted to float again and its body can go on sleeping.
        if (!o || (o->x == rec->x && o->y == rec->y && o->rotation == rec->rotation)) continue;
        rec->x = o->x, rec->y = o->y, rec->rotation = o->rotation;
        rec->position = b2Vec2(float(o->x / kUnitsPerMetre), float(o->y / kUnitsPerMetre));
        rec->angle = float(o->rotation / kDegrees);
        // The body is placed there directly and keeps its velocity. SetTransform does not wake it,
        // so without the next line a sleeping body would hang where the game put it.
        rec->body->SetTransform(rec->position, rec->angle);
        rec->body->SetAwake(true);
    }
    w.world.Step(float(seconds), kVelocityIterations, kPositionIterations);
    for (auto& [key, rec] : w.bodies) {
        const b2Vec2& p = rec->body->GetPosition();
        float a = rec->body->GetAngle();
        // A body the simulation left where it was keeps its object's exact values.
        if (p == rec->position && a == rec->angle) continue;
        DisplayObject* o = w.stage.get(rec->object);
        if (!o) continue;
        // Only what changed is written, so an axis the body did not move along stays exact.
        Display d(&w.stage, rec->object);
        if (p.x != rec->position.x) d.setX(p.x * kUnitsPerMetre);
        if (p.y != rec->position.y) d.setY(p.y * kUnitsPerMetre);
        if (a != rec->angle) d.setRotation(a * kDegrees);
        rec->position = p, rec->angle = a;
        // Read back from the object after the setters ran; otherwise the next step would take the
        // simulation's own write for a move by the game.
        rec->x = o->x, rec->y = o->y, rec->rotation = o->rotation;
    }
    if (w.mode != DrawMode::Normal) w.refreshDebug();
}

void World::deliverCollisions() {
    Impl& w = *impl_;
    if (w.dirty.empty()) return;
    // The queue is emptied before any listener runs, so pairs queued by listeners, for instance by
    // removing a body, wait for the next delivery.
    std::vector<PairKey> batch = std::move(w.dirty);
    w.dirty.clear();
    struct Change {
        CollisionEvent::Phase phase;
        Handle a, b;
    };
    std::vector<Change> changes;
    for (const PairKey& key : batch) {
        auto it = w.pairs.find(key);
        if (it == w.pairs.end()) continue;
        PairState& s = it->second;
        s.dirty = false;
        bool now = s.touching > 0;
        // Only the net change counts. A pair that met and parted since the last delivery has
        // touching 0 and reported false, so nothing is sent; likewise a touching body that was
        // rebuilt and met its partner again in between.
        if (now != s.reported) {
            changes.push_back({now ? CollisionEvent::Phase::Began : CollisionEvent::Phase::Ended, Handle::fromKey(key.a),
                               Handle::fromKey(key.b)});
            s.reported = now;
        }
        if (!now) w.pairs.erase(it);
    }
    // Listeners are called only after the loop over `pairs` is done, because they may change that
    // map. The object with the smaller handle key hears first.
    for (const Change& c : changes) {
        w.notify(c.a, c.b, c.phase);
        w.notify(c.b, c.a, c.phase);
    }
}

bool World::addBody(Handle object, const BodyDef& def) {
    Impl& w = *impl_;
    const DisplayObject* o = w.stage.get(object);
    if (!o) return false;
    BodyRec* old = w.find(object);
    // The limit applies to new bodies only; a replacement does not raise the number.
    if (!old && w.bodies.size() >= kMaxBodies) return false;
    std::vector<b2PolygonShape> shapes = w.shapesFor(*o, def);
    // The old body's pieces are taken off the total before the new ones are added: at 1,995
    // shapes, replacing 4 pieces with 9 gives exactly 2,000 and passes. The test comes before
    // destroy(), so a refusal leaves the old body in place.
    std::size_t replaced = 0;
    if (old)
        for (const b2Fixture* f = old->body->GetFixtureList(); f; f = f->GetNext()) ++replaced;
    if (w.fixtures - replaced + shapes.size() > kMaxShapes) return false;
    // A rebuild carries the motion and the settings of the body it replaces.
    b2Vec2 velocity(0, 0);
    float spin = 0, gravityScale = 1;
    bool fixed = false;
    if (old) {
        velocity = old->body->GetLinearVelocity();
        spin = old->body->GetAngularVelocity();
        gravityScale = old->body->GetGravityScale();
        fixed = old->body->IsFixedRotation();
        w.destroy(object.key());
    }
    auto rec = std::make_unique<BodyRec>();
    rec->object = object;
    rec->type = def.type;
    rec->x = o->x, rec->y = o->y, rec->rotation = o->rotation;
    rec->position = b2Vec2(float(o->x / kUnitsPerMetre), float(o->y / kUnitsPerMetre));
    rec->angle = float(o->rotation / kDegrees);
    b2BodyDef bd;
    bd.type = def.type == BodyType::Static ? b2_staticBody : b2_dynamicBody;
    bd.position = rec->position;
    bd.angle = rec->angle;
    bd.userData.pointer = reinterpret_cast<std::uintptr_t>(rec.get());
    rec->body = w.world.CreateBody(&bd);
    // Negative, NaN, infinite and too large values all become 0, so the conversions to float below
    // are in range.
    auto finite = [](double v) { return finiteAsFloat(v) ? std::max(0.0, v) : 0.0; };
    b2FixtureDef fd;
    fd.density = float(finite(def.density));
    fd.friction = float(finite(def.friction));
    fd.restitution = float(std::min(finite(def.bounce), kMostBounce));
    // CreateFixture clones the shape, so pointing at an element of a local vector is enough.
    for (const b2PolygonShape& s : shapes) {
        fd.shape = &s;
        rec->body->CreateFixture(&fd);
        ++w.fixtures;
    }
    // The velocities go last: adding fixtures moves the centre of mass, which adjusts the linear
    // velocity, and a change of the fixed rotation flag sets the spin to 0.
    if (def.type == BodyType::Dynamic) {
        rec->body->SetFixedRotation(fixed);
        rec->body->SetGravityScale(gravityScale);
        rec->body->SetLinearVelocity(velocity);
        rec->body->SetAngularVelocity(spin);
    }
    w.bodies[object.key()] = std::move(rec);
    return true;
}

bool World::removeBody(Handle object) {
    if (!impl_->find(object)) return false;
    impl_->destroy(object.key());
    return true;
}

bool World::hasBody(Handle object) const { return impl_->find(object) != nullptr; }

std::optional<BodyType> World::bodyType(Handle object) const {
    BodyRec* r = impl_->find(object);
    return r ? std::optional<BodyType>(r->type) : std::nullopt;
}

std::size_t World::bodyCount() const { return impl_->bodies.size(); }

// Ten bodies with 20 pieces and 5 contacts give 5,120 + 7,680 + 2,560 = 15,360 bytes.
std::size_t World::heldBytes() const {
    const Impl& w = *impl_;
    return w.bodies.size() * kBodyBytes + w.fixtures * kFixtureBytes +
           std::size_t(w.world.GetContactCount()) * kContactBytes;
}

Vec2 World::linearVelocity(Handle object) const {
    BodyRec* r = impl_->find(object);
    if (!r) return {};
    b2Vec2 v = r->body->GetLinearVelocity();
    return {v.x * kUnitsPerMetre, v.y * kUnitsPerMetre};
}

void World::setLinearVelocity(Handle object, Vec2 v) {
    BodyRec* r = impl_->find(object);
    // Converted first and tested after, because it is the value in metres that has to fit a float.
    // 60 units a second become 2 metres a second.
    const double x = v.x / kUnitsPerMetre, y = v.y / kUnitsPerMetre;
    if (!r || !finiteAsFloat(x) || !finiteAsFloat(y)) return;
    r->body->SetLinearVelocity(b2Vec2(float(x), float(y)));
}

double World::angularVelocity(Handle object) const {
    BodyRec* r = impl_->find(object);
    return r ? r->body->GetAngularVelocity() * kDegrees : 0;
}

void World::setAngularVelocity(Handle object, double degreesPerSecond) {
    BodyRec* r = impl_->find(object);
    const double radians = degreesPerSecond / kDegrees;
    if (r && finiteAsFloat(radians)) r->body->SetAngularVelocity(float(radians));
}

void World::applyTorque(Handle object, double torque) {
    BodyRec* r = impl_->find(object);
    // The `true` wakes a sleeping body, which would otherwise ignore the torque.
    if (r && finiteAsFloat(torque)) r->body->ApplyTorque(float(torque), true);
}

bool World::fixedRotation(Handle object) const {
    BodyRec* r = impl_->find(object);
    return r && r->body->IsFixedRotation();
}

void World::setFixedRotation(Handle object, bool fixed) {
    // When the flag changes, Box2D also sets the body's angular velocity to 0 and works out its
    // mass data again.
    if (BodyRec* r = impl_->find(object)) r->body->SetFixedRotation(fixed);
}

double World::gravityScale(Handle object) const {
    BodyRec* r = impl_->find(object);
    return r ? r->body->GetGravityScale() : 1;
}

void World::setGravityScale(Handle object, double scale) {
    BodyRec* r = impl_->find(object);
    if (r && finiteAsFloat(scale)) {
        r->body->SetGravityScale(float(scale));
        // Box2D does not wake a body for a new scale, so a resting one would not react until
        // something touched it. setGravity() wakes every body for the same reason.
        r->body->SetAwake(true);
    }
}

void World::setGravity(Vec2 g) {
    if (!finiteAsFloat(g.x) || !finiteAsFloat(g.y)) return;
    impl_->world.SetGravity(b2Vec2(float(g.x), float(g.y)));
    for (auto& [key, rec] : impl_->bodies) rec->body->SetAwake(true);
}

Vec2 World::gravity() const {
    b2Vec2 g = impl_->world.GetGravity();
    return {g.x, g.y};
}

void World::setDrawMode(DrawMode mode) {
    impl_->mode = mode;
    // Redrawn at once, so a change of mode shows without waiting for the next step.
    impl_->refreshDebug();
}

DrawMode World::drawMode() const { return impl_->mode; }

std::uint64_t World::addCollisionListener(Handle object, CollisionListener fn) {
    // The object must be alive but needs no body: listeners are kept by object, and they survive
    // removeBody() and rebuilds.
    if (!impl_->stage.alive(object) || !fn) return 0;
    std::uint64_t id = impl_->nextListener++;
    impl_->listeners[object.key()].push_back({id, std::make_shared<CollisionListener>(std::move(fn))});
    return id;
}

bool World::removeCollisionListener(Handle object, std::uint64_t id) {
    auto it = impl_->listeners.find(object.key());
    if (it == impl_->listeners.end()) return false;
    auto& v = it->second;
    auto at = std::find_if(v.begin(), v.end(), [&](const Impl::Listener& l) { return l.id == id; });
    if (at == v.end()) return false;
    v.erase(at);
    return true;
}

std::size_t World::collisionListenerCount(Handle object) const {
    auto it = impl_->listeners.find(object.key());
    return it == impl_->listeners.end() ? 0 : it->second.size();
}

// Box2D puts new fixtures at the head of its list, so the pieces come out in the reverse of the
// order they were added. The result is empty for an object without a body.
std::vector<std::vector<Vec2>> World::shapes(Handle object) const {
    std::vector<std::vector<Vec2>> out;
    BodyRec* r = impl_->find(object);
    if (!r) return out;
    for (const b2Fixture* f = r->body->GetFixtureList(); f; f = f->GetNext()) {
        const auto* poly = static_cast<const b2PolygonShape*>(f->GetShape());
        std::vector<Vec2> pts;
        for (int i = 0; i < poly->m_count; ++i) {
            b2Vec2 p = r->body->GetWorldPoint(poly->m_vertices[i]);
            pts.push_back({p.x * kUnitsPerMetre, p.y * kUnitsPerMetre});
        }
        out.push_back(std::move(pts));
    }
    return out;
}

}  // namespace engine::physics
