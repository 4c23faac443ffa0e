// Physics blocks: the running object's body (type, settings, outline), its velocity, torque,
// gravity scale and rotation, the world's gravity and the drawing of the shapes. Game y grows
// upwards and the display's downwards, so every game y is written negated. Each block evaluates
// each of its formulas once.
//
// The program's helpers (prelude::physicsFunctions): physicsRebuild gives an object a body of its
// physicsType with its physicsTable (the engine keeps motion and settings across a rebuild and
// scales the outline to the object's size now); physicsListen adds the collision listener that
// feeds the object's `collision` and `endedCollision` heads, once per pair of head lists.

#include "lurvando/frame/storage/luaString.h"
#include "lurvando/game/blocks.h"

namespace lurvando::game::blocks {
namespace {

// The coarseness at which addBody traces the outline of the object's picture.
constexpr int kDefaultCoarseness = 10;

// A setter changes one entry of the body settings and rebuilds; without a body (never made, or
// taken away by "noPhysic") it does nothing. A value that is not a number ends the unit before
// anything is stored, so a later rebuild never meets it.
BlockCode setting(const BlockRecord& r, BuildContext& ctx, const std::string& key, const std::string& divisor) {
    const std::string& t = ctx.target;
    return code("local value = tonumber(" + formulaParam(r, 0, ctx) + ")\nif value == nil or not " + t +
                ".physicsReload or type(" + t + ".physicsTable) ~= \"table\" then return end\n" + t +
                ".physicsTable." + key + " = value" + divisor + "\n" + t + ".physicsReload(" + t + ")");
}

// The choice value of addBody, through a closed table.
BlockCode addBody(const BlockRecord& r, BuildContext& ctx) {
    const ChoiceParam* c = choiceParam(r, 0);
    if (!c || !c->value) throw blockError(r, ctx, BuildFault::NoBodyType);
    const std::string* value = std::get_if<std::string>(&*c->value);
    const std::string& t = ctx.target;
    if (value && *value == "noPhysic") return code("physics.removeBody(" + t + ")\n" + t + ".physicsReload = nil");
    std::string type;
    if (value && *value == "dynamic") type = "\"dynamic\"";
    else if (value && *value == "static") type = "\"static\"";
    else throw blockError(r, ctx, BuildFault::UnknownBodyType);
    // Without a picture file there is no outline: traceOutline fails and no body is made.
    return code("local outline = physics.traceOutline(" + t + ".image_path, " + t + ".image_folder or \"documents\", " +
                std::to_string(kDefaultCoarseness) + ")\nif not outline then error(\"no picture to trace\") end\n" + t +
                ".physicsTable = {outline = outline, density = 3, friction = 0.3, bounce = 0.3}\n" + t +
                ".physicsType = " + type + "\n" + t + ".physicsReload = physicsRebuild\n" + t + ".physicsReload(" + t +
                ")\nphysicsListen(" + t + ", events_collision, events_endedCollision)");
}

BlockCode setWeight(const BlockRecord& r, BuildContext& ctx) { return setting(r, ctx, "density", ""); }
BlockCode setElasticity(const BlockRecord& r, BuildContext& ctx) { return setting(r, ctx, "bounce", " / 100"); }
BlockCode setFriction(const BlockRecord& r, BuildContext& ctx) { return setting(r, ctx, "friction", " / 100"); }

// The outline is traced again from the object's picture file; the stored one stays when the
// picture cannot be read.
BlockCode setTextelCoarseness(const BlockRecord& r, BuildContext& ctx) {
    const std::string& t = ctx.target;
    return code("local coarseness = tonumber(" + formulaParam(r, 0, ctx) + ")\nif coarseness == nil or not " + t +
                ".physicsReload or type(" + t + ".physicsTable) ~= \"table\" then return end\n"
                "local outline = physics.traceOutline(" + t + ".image_path, " + t + ".image_folder or \"documents\", coarseness)\n"
                "if not outline then return end\n" + t + ".physicsTable.outline = outline\n" + t + ".physicsReload(" + t + ")");
}

// "true": the body may turn; "false": its rotation is fixed; anything else gives no code.
BlockCode setTypeRotate(const BlockRecord& r, BuildContext& ctx) {
    const ChoiceParam* c = choiceParam(r, 0);
    const std::string* value = c && c->value ? std::get_if<std::string>(&*c->value) : nullptr;
    if (!value || (*value != "true" && *value != "false")) return code("");
    return code(ctx.target + ".isFixedRotation = " + (*value == "true" ? "false" : "true"));
}

BlockCode setGravityAllObjects(const BlockRecord& r, BuildContext& ctx) {
    std::string gx = formulaParam(r, 0, ctx), gy = formulaParam(r, 1, ctx);
    return code("local gx, gy = " + gx + ", " + gy + "\nphysics.setGravity(gx, -gy)");
}

BlockCode velocity(const BlockRecord& r, BuildContext& ctx) {
    std::string vx = formulaParam(r, 0, ctx), vy = formulaParam(r, 1, ctx);
    return code("local vx, vy = " + vx + ", " + vy + "\n" + ctx.target + ":setLinearVelocity(vx, -vy)");
}

BlockCode jumpX(const BlockRecord& r, BuildContext& ctx) {
    const std::string& t = ctx.target;
    return code("local vx = " + formulaParam(r, 0, ctx) + "\nlocal _, vy = " + t + ":getLinearVelocity()\n" + t +
                ":setLinearVelocity(vx, vy)");
}

BlockCode jumpY(const BlockRecord& r, BuildContext& ctx) {
    const std::string& t = ctx.target;
    return code("local vy = " + formulaParam(r, 0, ctx) + "\nlocal vx = " + t + ":getLinearVelocity()\n" + t +
                ":setLinearVelocity(vx, -vy)");
}

// Only while the display's vertical velocity (downwards positive) lies in [0, 1): at rest, at the
// top of a jump, starting to fall. A body resting on the ground trembles by millionths of a unit
// per second either way; within a thousandth of 0 it counts as at rest.
BlockCode jumpYIf(const BlockRecord& r, BuildContext& ctx) {
    const std::string& t = ctx.target;
    return code("local vy = " + formulaParam(r, 0, ctx) + "\nlocal vx, current = " + t +
                ":getLinearVelocity()\nif math.floor(current + 0.001) == 0 then " + t + ":setLinearVelocity(vx, -vy) end");
}

// Clockwise is positive.
BlockCode rotateLeftForever(const BlockRecord& r, BuildContext& ctx) {
    return code("local torque = " + formulaParam(r, 0, ctx) + "\n" + ctx.target + ":applyTorque(-(torque * 100))");
}

BlockCode rotateRightForever(const BlockRecord& r, BuildContext& ctx) {
    return code("local torque = " + formulaParam(r, 0, ctx) + "\n" + ctx.target + ":applyTorque(torque * 100)");
}

BlockCode setGravityScale(const BlockRecord& r, BuildContext& ctx) {
    return code("local scale = " + formulaParam(r, 0, ctx) + "\nif type(scale) ~= \"number\" then scale = 0 end\n" +
                ctx.target + ".gravityScale = scale");
}

BlockCode showHitboxes(const BlockRecord&, BuildContext&) { return code("physics.setDrawMode(\"hybrid\")"); }
BlockCode hideHitboxes(const BlockRecord&, BuildContext&) { return code("physics.setDrawMode(\"normal\")"); }

}  // namespace

void registerPhysics(BlockTable& t) {
    t.block("addBody", &addBody);
    t.block("setWeight", &setWeight);
    t.block("setElasticity", &setElasticity);
    t.block("setFriction", &setFriction);
    t.block("setTextelCoarseness", &setTextelCoarseness);
    t.block("setTypeRotate", &setTypeRotate);
    t.block("setGravityAllObjects", &setGravityAllObjects);
    t.block("speedStepsToSecoond", &velocity);
    t.block("jump", &velocity);
    t.block("jumpX", &jumpX);
    t.block("jumpY", &jumpY);
    t.block("jumpYIf", &jumpYIf);
    t.block("rotateLeftForever", &rotateLeftForever);
    t.block("rotateRightForever", &rotateRightForever);
    t.block("setGravityScale", &setGravityScale);
    t.block("showHitboxes", &showHitboxes);
    t.block("hideHitboxes", &hideHitboxes);
}

}  // namespace lurvando::game::blocks
