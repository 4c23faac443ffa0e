// Motion and layer blocks: place, move and turn the running object and change its drawing order.
// Game y grows upwards, the display's downwards, so every game y is written negated. Each block
// evaluates each of its formulas once.

#include <cmath>

#include "lurvando/frame/storage/luaString.h"
#include "lurvando/game/blocks.h"

namespace lurvando::game::blocks {
namespace {

BlockCode code(std::string text) { return {std::move(text), {}, {}}; }

// The object of the running scene with the chosen id (never a clone): objects["object_<id>"].
std::string sceneObject(Id id) { return "objects[" + luaString("object_" + id.text()) + "]"; }

}  // namespace

BlockCode setPositionX(const BlockRecord& r, BuildContext& ctx) {
    return code(ctx.target + ".x = " + formulaParam(r, 0, ctx));
}

BlockCode setPositionY(const BlockRecord& r, BuildContext& ctx) {
    return code(ctx.target + ".y = -" + formulaParam(r, 0, ctx));
}

// Relative moves touch only their own axis.
BlockCode editPositionX(const BlockRecord& r, BuildContext& ctx) {
    return code(ctx.target + ":translate(" + formulaParam(r, 0, ctx) + ", 0)");
}

BlockCode editPositionY(const BlockRecord& r, BuildContext& ctx) {
    return code(ctx.target + ":translate(0, -" + formulaParam(r, 0, ctx) + ")");
}

// Along the direction: 0 is up, 90 to the right.
BlockCode goSteps(const BlockRecord& r, BuildContext& ctx) {
    const std::string& t = ctx.target;
    return code("local steps = " + formulaParam(r, 0, ctx) + "\nlocal direction = " + t + ".rotation\n" + t +
                ":translate(lurvandoFuns.sin(direction) * steps, -(lurvandoFuns.cos(direction) * steps))");
}

BlockCode setRotate(const BlockRecord& r, BuildContext& ctx) {
    return code(ctx.target + ".rotation = " + formulaParam(r, 0, ctx));
}

// The direction is never brought back into 0..360: left by 90 from 0 is -90.
BlockCode editRotateLeft(const BlockRecord& r, BuildContext& ctx) {
    return code(ctx.target + ":rotate(-" + formulaParam(r, 0, ctx) + ")");
}

BlockCode editRotateRight(const BlockRecord& r, BuildContext& ctx) {
    return code(ctx.target + ":rotate(" + formulaParam(r, 0, ctx) + ")");
}

// "touch": the last touch's game position (without the camera's offset); "random": whole numbers
// within the project's display size, halves cut to whole bounds; an id: onto that object.
BlockCode goTo(const BlockRecord& r, BuildContext& ctx) {
    const ChoiceParam* c = choiceParam(r, 0);
    if (!c || !c->value) throw blockError(r, ctx, "no place chosen");
    const std::string& t = ctx.target;
    if (const Id* id = std::get_if<Id>(&*c->value))
        return code("local other = " + sceneObject(*id) + "\n" + t + ".x = other.x\n" + t + ".y = other.y");
    const std::string& v = std::get<std::string>(*c->value);
    if (v == "touch") return code(t + ".x = globalConstants.touchX\n" + t + ".y = -globalConstants.touchY");
    if (v == "random") {
        std::string w = luaNumber(std::floor(ctx.displayWidth / 2)), h = luaNumber(std::floor(ctx.displayHeight / 2));
        return code(t + ".x = math.random(-" + w + ", " + w + ")\n" + t + ".y = -math.random(-" + h + ", " + h + ")");
    }
    throw blockError(r, ctx, "unknown place");
}

// atan2 of the x difference over the game-y difference: 0 straight above, 180 straight below.
BlockCode setRotateToObject(const BlockRecord& r, BuildContext& ctx) {
    const ChoiceParam* c = choiceParam(r, 0);
    const Id* id = c && c->value ? std::get_if<Id>(&*c->value) : nullptr;
    if (!id) return {};
    const std::string& t = ctx.target;
    return code("local other = " + sceneObject(*id) + "\nif other then\n" + t +
                ".rotation = lurvandoFuns.atan2(other.x - " + t + ".x, " + t + ".y - other.y)\nend");
}

BlockCode toFrontLayer(const BlockRecord&, BuildContext& ctx) { return code(ctx.target + ":toFront()"); }
BlockCode toBackLayer(const BlockRecord&, BuildContext& ctx) { return code(ctx.target + ":toBack()"); }

}  // namespace lurvando::game::blocks
