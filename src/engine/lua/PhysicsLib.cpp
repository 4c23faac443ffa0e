// The physics table and the body members of display objects (docs/engine-api.md, "physics").
//
// One world per game: physics.start makes it and hooks it into the frame (the step in the physics
// stage, collision delivery in the collision stage); physics.stop and the end of the game destroy
// it with every body. Collision listeners are called from the delivery, never from inside the
// step, so a listener may remove bodies, objects or the world itself.
//
// What the world holds is charged to the game's memory cap (a body past the cap is refused), and
// its step is timed against the game's budget: the step's time counts in the frame's allowance,
// and a step that alone takes longer than a call may, or takes the world past the cap, stops the
// world and ends the game.

#include <chrono>
#include <cmath>

#include "engine/core/Paths.h"
#include "engine/lua/HostImpl.h"
#include "engine/physics/Outline.h"
#include "engine/physics/World.h"

namespace engine::lua {

struct PhysicsBinding {
    explicit PhysicsBinding(GameHost::Impl& h) : host(h), outlines(h.engine.graphics()) {}
    GameHost::Impl& host;
    std::shared_ptr<physics::World> world;
    std::uint64_t stepHook = 0, deliverHook = 0;
    physics::OutlineCache outlines;
    // Kept while no world exists, handed to the next one.
    Vec2 gravity{0, 9.8};
    std::size_t charged = 0;  // of the world's heldBytes(), charged to the state
    physics::DrawMode mode = physics::DrawMode::Normal;
};

namespace {

const char* kOutlineMeta = "engine.physics.outline";

// Payload of the userdata a script holds. The shared pointer lets a body definition and the script
// use one outline, and it is why the userdata needs a __gc that runs the destructor.
struct OutlineBox {
    std::shared_ptr<const physics::Outline> outline;
};

// Creates the binding on first use. Code that only reads should go through world() or test
// h.physics, so that a game without physics never builds one.
PhysicsBinding& binding(GameHost::Impl& h) {
    if (!h.physics) h.physics = std::make_shared<PhysicsBinding>(h);
    return *h.physics;
}

// Null both before the first start and after a stop, so callers test it each time. The raw pointer
// should not be kept across calls into Lua, where a script may stop the world.
physics::World* world(GameHost::Impl& h) { return h.physics ? h.physics->world.get() : nullptr; }

// Brings the charge to what the world holds now; false when growing it was refused by the cap.
bool chargeWorld(GameHost::Impl& h, PhysicsBinding& b) {
    std::size_t now = b.world ? b.world->heldBytes() : 0;
    if (h.state.closed()) return true;
    if (!h.state.charge(std::ptrdiff_t(now) - std::ptrdiff_t(b.charged))) return false;
    b.charged = now;
    return true;
}

void stopWorld(GameHost::Impl& h) {
    if (!h.physics || !h.physics->world) return;
    PhysicsBinding& b = *h.physics;
    if (h.engineUp()) {
        h.engine.removeStageHook(b.stepHook);
        h.engine.removeStageHook(b.deliverHook);
        b.world.reset();  // a delivery in progress keeps its own reference until it returns
    } else {
        // The stage is gone with the engine: the world cannot detach from it any more.
        new std::shared_ptr<physics::World>(std::move(b.world));
    }
    b.stepHook = b.deliverHook = 0;
    chargeWorld(h, b);
}

// After each step: its time against the budget, what the world holds against the cap. The step
// cannot be cut short, so one that overran stops the world before the next frame steps it again.
void afterStep(PhysicsBinding& b, std::chrono::steady_clock::duration spent) {
    GameHost::Impl& h = b.host;
    if (h.shutDown || h.state.closed()) return;
    std::string message;
    if (!h.state.spendFrameTime(spent)) {
        message = "script stopped: the physics step took " +
                  std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()) +
                  " ms, longer than the game's time of " + std::to_string(h.state.limits().callTime.count()) +
                  " ms per frame";
    } else if (!chargeWorld(h, b)) {
        message = "script stopped: memory limit of " + std::to_string(h.state.limits().memoryBytes >> 20) +
                  " MB reached by the physics world";
    } else {
        return;
    }
    stopWorld(h);
    h.endForOverrun(message);
}

// physics.start([allowSleep]): allowSleep a boolean (default true). A running world stays as it is.
int start(lua_State* L) {
    GameHost::Impl& h = host(L);
    bool allowSleep = lua_isnoneornil(L, 1) ? true : checkBoolean(L, 1, "physics.start");
    if (h.shutDown || !h.engineUp()) return 0;
    PhysicsBinding& b = binding(h);
    if (b.world) return 0;
    b.world = std::make_shared<physics::World>(h.stage(), allowSleep);
    b.world->setGravity(b.gravity);
    b.world->setDrawMode(b.mode);
    std::weak_ptr<PhysicsBinding> weak = h.physics;
    b.stepHook = h.engine.addStageHook(FrameStage::Physics, [weak](double dt) {
        auto p = weak.lock();
        auto w = p ? p->world : nullptr;
        if (!w) return;
        auto t0 = std::chrono::steady_clock::now();
        w->step(dt);
        afterStep(*p, std::chrono::steady_clock::now() - t0);
    });
    b.deliverHook = h.engine.addStageHook(FrameStage::Collisions, [weak](double) {
        if (auto p = weak.lock())
            if (auto w = p->world) w->deliverCollisions();
    });
    return 0;
}

int stop(lua_State* L) {
    stopWorld(host(L));
    return 0;
}

// physics.setGravity(x, y): metres per second squared, y growing downwards.
int setGravity(lua_State* L) {
    GameHost::Impl& h = host(L);
    double x = checkNumber(L, 1, "physics.setGravity"), y = checkNumber(L, 2, "physics.setGravity");
    // Refused as the world refuses it, so getGravity never reports a gravity not in force.
    if (!physics::finiteAsFloat(x) || !physics::finiteAsFloat(y)) return 0;
    PhysicsBinding& b = binding(h);
    b.gravity = {x, y};
    if (b.world) b.world->setGravity(b.gravity);
    return 0;
}

int getGravity(lua_State* L) {
    GameHost::Impl& h = host(L);
    // Reads the default without creating a binding, so this literal must stay equal to the initial
    // value of PhysicsBinding::gravity.
    Vec2 g = h.physics ? h.physics->gravity : Vec2{0, 9.8};
    lua_pushnumber(L, g.x);
    lua_pushnumber(L, g.y);
    return 2;
}

int setDrawMode(lua_State* L) {
    GameHost::Impl& h = host(L);
    // The result is the position in this list, which the next lines turn into a DrawMode: "hybrid"
    // gives 1 and so Hybrid. Reordering the names means changing that mapping too.
    int m = checkChoice(L, 1, "physics.setDrawMode", {"normal", "hybrid", "debug"});
    PhysicsBinding& b = binding(h);
    b.mode = m == 0 ? physics::DrawMode::Normal : m == 1 ? physics::DrawMode::Hybrid : physics::DrawMode::Debug;
    if (b.world && h.engineUp()) b.world->setDrawMode(b.mode);
    return 0;
}

// Accepts a value only if its metatable is the very one registered under kOutlineMeta, since other
// userdata would be cast to the wrong type. The index may be relative, as addBody passes -1: it is
// used only before the metatables are pushed or after they are popped.
std::shared_ptr<const physics::Outline> checkOutline(lua_State* L, int index, const char* what) {
    void* p = lua_touserdata(L, index);
    if (p && lua_getmetatable(L, index)) {
        luaL_getmetatable(L, kOutlineMeta);
        bool same = lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
        if (same) return static_cast<OutlineBox*>(p)->outline;
    }
    throw Error(std::string(what) + ": outline expected, got " + typeName(L, index));
}

// physics.traceOutline(path, folder, coarseness): the outline of the picture's opaque area, or nil
// when the picture cannot be loaded.
int traceOutline(lua_State* L) {
    GameHost::Impl& h = host(L);
    std::string path = checkString(L, 1, "physics.traceOutline (path)");
    BaseDir folder = checkFolder(L, 2, path, "physics.traceOutline (folder)");
    double coarseness = checkNumber(L, 3, "physics.traceOutline (coarseness)");
    if (!std::isfinite(coarseness)) throw Error("physics.traceOutline (coarseness): a finite number expected");
    std::filesystem::path file = Paths::resolve(path, folder);
    if (file.empty()) throw Error("physics.traceOutline: the path '" + path + "' leaves its folder");
    if (!h.engineUp()) {
        lua_pushnil(L);
        return 1;
    }
    PhysicsBinding& b = binding(h);
    auto outline = b.outlines.get(file, coarseness);
    if (!outline) {
        lua_pushnil(L);
        return 1;
    }
    void* mem = lua_newuserdata(L, sizeof(OutlineBox));
    new (mem) OutlineBox{std::move(outline)};
    luaL_getmetatable(L, kOutlineMeta);
    lua_setmetatable(L, -2);
    return 1;
}

// physics.addBody(object, type, options): true when the object got its body.
int addBody(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = checkObject(h, L, 1, "physics.addBody");
    physics::BodyDef def;
    def.type = checkChoice(L, 2, "physics.addBody (type)", {"dynamic", "static"}) == 0 ? physics::BodyType::Dynamic
                                                                                        : physics::BodyType::Static;
    if (!lua_isnoneornil(L, 3)) {
        checkTable(L, 3, "physics.addBody (options)");
        checkOptionKeys(L, 3, "physics.addBody", {"density", "friction", "bounce", "outline"});
        const struct {
            const char* key;
            double* place;
        } numbers[] = {{"density", &def.density}, {"friction", &def.friction}, {"bounce", &def.bounce}};
        for (const auto& n : numbers) {
            lua_getfield(L, 3, n.key);
            if (!lua_isnil(L, -1)) *n.place = checkNumber(L, -1, (std::string("physics.addBody (") + n.key + ")").c_str());
            lua_pop(L, 1);
        }
        lua_getfield(L, 3, "outline");
        if (!lua_isnil(L, -1)) def.outline = checkOutline(L, -1, "physics.addBody (outline)");
        lua_pop(L, 1);
    }
    physics::World* w = world(h);
    if (!w) {
        lua_pushboolean(L, 0);
        return 1;
    }
    if (!w->hasBody(o) && w->bodyCount() >= physics::World::kMaxBodies)
        throw Error("physics.addBody: too many bodies (at most " + std::to_string(physics::World::kMaxBodies) +
                    " at once)");
    bool added = w->addBody(o, def);
    // The bodies were counted above; a live object refused has too many pieces for the world.
    if (!added && h.stage().alive(o))
        throw Error("physics.addBody: too many shapes (at most " + std::to_string(physics::World::kMaxShapes) +
                    " pieces in a world)");
    if (!chargeWorld(h, *h.physics)) {
        w->removeBody(o);
        chargeWorld(h, *h.physics);
        throw Error("physics.addBody: " + h.state.stopMessage());
    }
    lua_pushboolean(L, added);
    return 1;
}

int removeBody(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = checkObject(h, L, 1, "physics.removeBody");
    physics::World* w = world(h);
    bool removed = w && w->removeBody(o);
    if (removed) chargeWorld(h, *h.physics);
    lua_pushboolean(L, removed);
    return 1;
}

// ---- members of display objects ----------------------------------------------------------------

int setLinearVelocity(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = checkObject(h, L, 1, "setLinearVelocity");
    double vx = checkNumber(L, 2, "setLinearVelocity"), vy = checkNumber(L, 3, "setLinearVelocity");
    if (physics::World* w = world(h)) w->setLinearVelocity(o, {vx, vy});
    return 0;
}

int getLinearVelocity(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = checkObject(h, L, 1, "getLinearVelocity");
    physics::World* w = world(h);
    Vec2 v = w ? w->linearVelocity(o) : Vec2{};
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
    return 2;
}

int applyTorque(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = checkObject(h, L, 1, "applyTorque");
    double t = checkNumber(L, 2, "applyTorque");
    if (physics::World* w = world(h)) w->applyTorque(o, t);
    return 0;
}

// addCollisionListener(fn): fn(event) with phase "began" or "ended", target and other, after the
// step in which the object's body began or stopped touching the other's. Returns the id, or nil
// when the object is removed, no world runs or the game has ended.
int addCollisionListener(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = checkObject(h, L, 1, "addCollisionListener");
    checkFunction(L, 2, "addCollisionListener");
    physics::World* w = world(h);
    // The order matters: the stage is asked about the object only once the game is known to be
    // running with a world.
    if (h.shutDown || !w || !h.stage().alive(o)) {
        lua_pushnil(L);
        return 1;
    }
    // What a listener needs after this call has returned. The host pointer is plain and may be
    // followed only while life has not expired, which the callback tests first.
    struct Slot {
        std::weak_ptr<int> life;
        GameHost::Impl* host;
        Ref fn;
    };
    // Shared so that copies of the callback use one Ref and the function is released once, with
    // the last copy. Ref reads index 2 on the state's active thread, where the listener is the
    // second argument.
    auto slot = std::make_shared<Slot>(Slot{h.life, &h, Ref(h.state, 2)});
    std::uint64_t id = w->addCollisionListener(o, [slot](const physics::CollisionEvent& e) {
        if (slot->life.expired()) return;
        GameHost::Impl& hh = *slot->host;
        // The event table is built inside the call on its own thread T, and returning 1 passes it
        // as the single argument. Each listener gets a fresh table, so changes one makes are not
        // seen by another.
        hh.invoke(
            slot->fn,
            [&](lua_State* T) {
                lua_createtable(T, 0, 3);
                lua_pushstring(T, e.phase == physics::CollisionEvent::Phase::Began ? "began" : "ended");
                lua_setfield(T, -2, "phase");
                pushObject(hh, T, e.object);
                lua_setfield(T, -2, "target");
                pushObject(hh, T, e.other);
                lua_setfield(T, -2, "other");
                return 1;
            },
            0, {}, "collision listener");
    });
    lua_pushnumber(L, double(id));
    return 1;
}

int removeCollisionListener(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = checkObject(h, L, 1, "removeCollisionListener");
    double id = checkNumber(L, 2, "removeCollisionListener");
    physics::World* w = world(h);
    // Lua numbers are doubles, so the id is tested before the cast: 0, -1, 2.5 and NaN all give
    // false without reaching it.
    lua_pushboolean(L, w && id >= 1 && id == std::floor(id) && w->removeCollisionListener(o, std::uint64_t(id)));
    return 1;
}

// Stores a number under the property's name and the accessors in extraProperties; the number less
// kExtraProperty is the entry's index. With two entries present the next gets kExtraProperty + 2,
// so the size must be read before the push_back. members must be an absolute index, because the
// number is pushed before the field is set.
void addProperty(GameHost::Impl& h, lua_State* L, int members, const char* name, GameHost::PropertyGet get,
                 GameHost::PropertySet set) {
    lua_pushinteger(L, lua_Integer(kExtraProperty + h.extraProperties.size()));
    lua_setfield(L, members, name);
    h.extraProperties.push_back({std::move(get), std::move(set)});
}

// Extends the member table that h.members refers to, which therefore has to exist already.
void addBodyMembers(GameHost::Impl& h, lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.members);
    int members = lua_gettop(L);
    setFunctions(L, members,
                 {entry<setLinearVelocity>("setLinearVelocity"), entry<getLinearVelocity>("getLinearVelocity"),
                  entry<applyTorque>("applyTorque"), entry<addCollisionListener>("addCollisionListener"),
                  entry<removeCollisionListener>("removeCollisionListener")},
                 &h);
    // The accessors capture the host and look the world up on each access, so they follow every
    // start and stop. Capturing the world itself would leave them with a dead one.
    GameHost::Impl* hp = &h;
    addProperty(
        h, L, members, "angularVelocity",
        [hp](lua_State* T, Handle o) { lua_pushnumber(T, world(*hp) ? world(*hp)->angularVelocity(o) : 0); },
        [hp](lua_State* T, Handle o, int v) {
            double x = checkNumber(T, v, "angularVelocity");
            if (physics::World* w = world(*hp)) w->setAngularVelocity(o, x);
        });
    addProperty(
        h, L, members, "isFixedRotation",
        [hp](lua_State* T, Handle o) { lua_pushboolean(T, world(*hp) && world(*hp)->fixedRotation(o)); },
        [hp](lua_State* T, Handle o, int v) {
            bool fixed = checkBoolean(T, v, "isFixedRotation");
            if (physics::World* w = world(*hp)) w->setFixedRotation(o, fixed);
        });
    // Reads as 1 without a world, the factor that leaves gravity unchanged, where angularVelocity
    // reads as 0.
    addProperty(
        h, L, members, "gravityScale",
        [hp](lua_State* T, Handle o) { lua_pushnumber(T, world(*hp) ? world(*hp)->gravityScale(o) : 1); },
        [hp](lua_State* T, Handle o, int v) {
            double s = checkNumber(T, v, "gravityScale");
            if (physics::World* w = world(*hp)) w->setGravityScale(o, s);
        });
    addProperty(
        h, L, members, "bodyType",
        [hp](lua_State* T, Handle o) {
            // An empty optional, from the world or because there is none, becomes nil. This
            // property is registered with an empty setter.
            auto t = world(*hp) ? world(*hp)->bodyType(o) : std::nullopt;
            if (!t) lua_pushnil(T);
            else lua_pushstring(T, *t == physics::BodyType::Static ? "static" : "dynamic");
        },
        {});
    lua_pop(L, 1);
}

// Runs only the destructor, which gives up this share of the outline; the memory of the block
// belongs to Lua, which frees it itself.
int outlineGc(lua_State* L) {
    static_cast<OutlineBox*>(lua_touserdata(L, 1))->~OutlineBox();
    return 0;
}

int outlineToString(lua_State* L) {
    auto* box = static_cast<OutlineBox*>(lua_touserdata(L, 1));
    std::string s = "outline (" + std::to_string(box->outline ? box->outline->pieces.size() : 0) + " pieces)";
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}

}  // namespace

// The world goes first, because stopWorld finds it and its hook ids through the binding. Dropping
// the binding then also lets go of the outline cache.
void closePhysics(GameHost::Impl& h) {
    stopWorld(h);
    h.physics.reset();
}

void openPhysics(GameHost::Impl& h, lua_State* L) {
    // Registered before the physics table exists, since traceOutline and checkOutline fetch this
    // metatable by name.
    luaL_newmetatable(L, kOutlineMeta);
    lua_pushstring(L, "outline");
    lua_setfield(L, -2, "__name");
    lua_pushstring(L, "outline");
    // With this field set, Lua's standard getmetatable returns the string instead of the table,
    // which keeps __gc out of a script's reach.
    lua_setfield(L, -2, "__metatable");
    setFunctions(L, -1, {entry<outlineGc>("__gc"), entry<outlineToString>("__tostring")});
    lua_pop(L, 1);

    lua_newtable(L);
    setFunctions(L, -1,
                 {entry<start>("start"), entry<stop>("stop"), entry<setGravity>("setGravity"),
                  entry<getGravity>("getGravity"), entry<setDrawMode>("setDrawMode"),
                  entry<traceOutline>("traceOutline"), entry<addBody>("addBody"), entry<removeBody>("removeBody")},
                 &h);
    lua_setglobal(L, "physics");
    addBodyMembers(h, L);
}

}  // namespace engine::lua
