#pragma once
// One physics world: bodies attached to display objects, a fixed step, collision events delivered
// after the step, and a debug drawing of the shapes.
//
// Space. A body lives in its display object's parent space: its position is the object's (x, y)
// and its angle the object's rotation; kUnitsPerMetre content units make one metre of the
// simulation. Axes are the display's: y grows downwards and positive angles turn clockwise, so
// velocities, gravity and torques read the same way (a positive torque turns clockwise).
//
// Each step first takes over what the game wrote to a body's object since the last step (a moved
// or turned object puts its body there), then steps the simulation once, then writes every body's
// position and rotation back to its object. Nothing is created or destroyed during the step, and
// nothing outside the engine is called from it.
//
// Collisions are counted per pair of display objects: a pair touches while any shape of one
// touches any shape of the other. deliverCollisions() reports each pair whose touching changed
// since the last delivery, once, to the listeners of both objects (began or ended). A body that
// is rebuilt keeps its pairs: replacing it while it touches reports nothing. A listener may remove
// bodies and objects, add and remove listeners; what is gone hears nothing more.
//
// Values. The simulation keeps floats: a value that is no finite float (NaN, an infinity, or a
// magnitude beyond about 3.4e38 once in the simulation's units) is refused. The setters then
// ignore it; a BodyDef field takes 0, as below 0 does.
//
// Removal. The world watches the stage: a removed display object loses its body and its
// listeners at once. Destroying the world removes every body.
//
// Costs: a step is the simulation's own step plus one read and one write per body; a collision
// that begins or ends costs a hash lookup; delivery is one call per listener per changed pair.
//
// Bounds. A pile of bodies on one point made a contact for every pair of them (2,000 bodies took
// a gigabyte and seconds a step). A world holds at most kMaxBodies bodies of kMaxShapes convex
// pieces in all, and once kMaxContacts pairs of pieces are in contact no new contact is made:
// pieces that meet then pass through each other until others part. So bounded, a pile of them on
// one point steps in about a tenth of a second. heldBytes() estimates what the world holds, for a
// caller that counts memory.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Handle.h"
#include "engine/physics/Outline.h"

namespace engine {
class Stage;
}

namespace engine::physics {

constexpr double kUnitsPerMetre = 30;

// The test for a value the simulation will hold: a double that is finite but beyond float range
// becomes an infinity there (and converting it is undefined), which turns bodies NaN.
inline bool finiteAsFloat(double v) {
    return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max());
}

enum class BodyType { Dynamic, Static };
enum class DrawMode { Normal, Hybrid, Debug };

struct BodyDef {
    BodyType type = BodyType::Dynamic;
    double density = 1;     // kilograms per square metre; below 0 or no finite float taken as 0
    double friction = 0.3;  // 0 = none; below 0 or no finite float taken as 0
    // Restitution: 0 = none, 1 = elastic; below 0 or no finite float taken as 0, above 1000 as 1000.
    double bounce = 0;
    // The shape in the picture's pixels, scaled so that the picture covers the object's size
    // (width x height, times xScale, yScale, around its anchor). Null: the object's own box.
    std::shared_ptr<const Outline> outline;
};

struct CollisionEvent {
    enum class Phase { Began, Ended };
    Phase phase = Phase::Began;
    Handle object;  // the object whose listener is called
    Handle other;   // the object it touched (it may have been removed since)
};
using CollisionListener = std::function<void(const CollisionEvent&)>;

class World {
public:
    static constexpr std::size_t kMaxBodies = 1000;
    static constexpr std::size_t kMaxShapes = 2000;  // convex pieces of every body together
    static constexpr std::size_t kMaxContacts = 5000;

    // allowSleep false keeps every body awake (resting bodies still react to changes at once).
    explicit World(Stage& stage, bool allowSleep = true);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // One step of `seconds` (the frame's fixed 1/60 s), then the debug drawing when it is on.
    void step(double seconds);
    // Reports the pairs whose touching changed since the last call (see above).
    void deliverCollisions();

    // Gives a live object a body. An object that has one gets the new body in its place, which
    // keeps the old one's velocity, angular velocity, fixed rotation and gravity scale (a rebuild
    // after a size or setting change). False for a removed or null object, for a new body past
    // kMaxBodies and for one whose pieces would take the world past kMaxShapes (an old body then
    // stays as it was).
    bool addBody(Handle object, const BodyDef& def);
    // True when the object had a body.
    bool removeBody(Handle object);
    bool hasBody(Handle object) const;
    std::optional<BodyType> bodyType(Handle object) const;
    std::size_t bodyCount() const;
    // The memory the world holds for its bodies, their shapes and their contacts (an estimate,
    // rounded up). Cost: constant.
    std::size_t heldBytes() const;

    // Per body, in content units per second and degrees per second; objects without a body give
    // 0 (false for fixedRotation, 1 for gravityScale) and ignore the setters.
    Vec2 linearVelocity(Handle object) const;
    void setLinearVelocity(Handle object, Vec2 unitsPerSecond);
    double angularVelocity(Handle object) const;
    void setAngularVelocity(Handle object, double degreesPerSecond);
    // Acts during the next step only (newton metres).
    void applyTorque(Handle object, double torque);
    bool fixedRotation(Handle object) const;
    void setFixedRotation(Handle object, bool fixed);
    double gravityScale(Handle object) const;
    void setGravityScale(Handle object, double scale);

    // Metres per second squared, y down; (0, 9.8) at first.
    void setGravity(Vec2 metresPerSecond2);
    Vec2 gravity() const;

    // Hybrid draws every body's shapes over the picture, Debug over a dark layer that hides it.
    void setDrawMode(DrawMode mode);
    DrawMode drawMode() const;

    // Listeners of one object, called in the order added. Ids are never 0.
    std::uint64_t addCollisionListener(Handle object, CollisionListener fn);
    bool removeCollisionListener(Handle object, std::uint64_t id);
    std::size_t collisionListenerCount(Handle object) const;

    // A body's shapes, in its object's parent space (content units), as the simulation holds them.
    std::vector<std::vector<Vec2>> shapes(Handle object) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::physics
