// Motion and layer blocks: place, move and turn the running object and change its drawing order.
// Game y grows upwards, the display's downwards, so every game y is written negated. Each block
// evaluates each of its formulas once.

#include <cmath>

#include "lurvando/frame/storage/luaString.h"
#include "lurvando/game/blocks.h"

namespace lurvando::game::blocks {
namespace {

// The object of the running scene with the chosen id (never a clone): objects["object_<id>"].
std::string sceneObject(Id id) { return "objects[" + luaString("object_" + id.text()) + "]"; }

// With plain numbers these blocks cannot fail (a removed object ignores the writes), so they stand
// bare; objectTranslate and objectRotate are the display methods, cached by the prelude.

// x first, then y: a failing y leaves the new x in place.
BlockCode setPosition(const BlockRecord& r, BuildContext& ctx) {
    std::string x = formulaParam(r, 0, ctx), y = formulaParam(r, 1, ctx);
    return code(ctx.target + ".x = " + x + "\n" + ctx.target + ".y = -" + y,
                literalNumber(r, 0) && literalNumber(r, 1));
}

BlockCode setPositionX(const BlockRecord& r, BuildContext& ctx) {
    return code(ctx.target + ".x = " + formulaParam(r, 0, ctx), literalNumber(r, 0));
}

BlockCode setPositionY(const BlockRecord& r, BuildContext& ctx) {
    return code(ctx.target + ".y = -" + formulaParam(r, 0, ctx), literalNumber(r, 0));
}

// Relative moves touch only their own axis.
BlockCode editPositionX(const BlockRecord& r, BuildContext& ctx) {
    return code("objectTranslate(" + ctx.target + ", " + formulaParam(r, 0, ctx) + ", 0)", literalNumber(r, 0));
}

BlockCode editPositionY(const BlockRecord& r, BuildContext& ctx) {
    return code("objectTranslate(" + ctx.target + ", 0, -" + formulaParam(r, 0, ctx) + ")", literalNumber(r, 0));
}

// A linear glide that the handler does not wait for (the prelude's glide).
BlockCode transitionPosition(const BlockRecord& r, BuildContext& ctx) { return callBlock(r, ctx, "glide", 3); }

// Along the direction: 0 is up, 90 to the right.
BlockCode goSteps(const BlockRecord& r, BuildContext& ctx) {
    const std::string& t = ctx.target;
    return code("local steps = " + formulaParam(r, 0, ctx) + "\nlocal direction = mathRad(" + t +
                    ".rotation)\nobjectTranslate(" + t +
                    ", mathSin(direction) * steps, -(mathCos(direction) * steps))",
                literalNumber(r, 0));
}

BlockCode setRotate(const BlockRecord& r, BuildContext& ctx) {
    return code(ctx.target + ".rotation = " + formulaParam(r, 0, ctx), literalNumber(r, 0));
}

// The direction is never brought back into 0..360: left by 90 from 0 is -90.
BlockCode editRotateLeft(const BlockRecord& r, BuildContext& ctx) {
    return code("objectRotate(" + ctx.target + ", -" + formulaParam(r, 0, ctx) + ")", literalNumber(r, 0));
}

BlockCode editRotateRight(const BlockRecord& r, BuildContext& ctx) {
    return code("objectRotate(" + ctx.target + ", " + formulaParam(r, 0, ctx) + ")", literalNumber(r, 0));
}

// "touch": the last touch's game position (without the camera's offset); "random": whole numbers
// within the project's display size, halves cut to whole bounds; an id: onto that object.
BlockCode goTo(const BlockRecord& r, BuildContext& ctx) {
    const ChoiceParam* c = choiceParam(r, 0);
    if (!c || !c->value) throw blockError(r, ctx, BuildFault::NoPlace);
    const std::string& t = ctx.target;
    if (const Id* id = std::get_if<Id>(&*c->value))
        return code("local other = " + sceneObject(*id) + "\n" + t + ".x = other.x\n" + t + ".y = other.y");
    const std::string& v = std::get<std::string>(*c->value);
    if (v == "touch") return code(t + ".x = globalConstants.touchX\n" + t + ".y = -globalConstants.touchY");
    if (v == "random") {
        std::string w = luaNumber(std::floor(ctx.displayWidth / 2)), h = luaNumber(std::floor(ctx.displayHeight / 2));
        return code(t + ".x = math.random(-" + w + ", " + w + ")\n" + t + ".y = -math.random(-" + h + ", " + h + ")");
    }
    throw blockError(r, ctx, BuildFault::UnknownPlace);
}

// atan2 of the x difference over the game-y difference: 0 straight above, 180 straight below.
BlockCode setRotateToObject(const BlockRecord& r, BuildContext& ctx) {
    const Id* id = chosenId(r, 0);
    if (!id) return {};
    const std::string& t = ctx.target;
    return code("local other = " + sceneObject(*id) + "\nif other then\n" + t +
                ".rotation = lurvandoFuns.atan2(other.x - " + t + ".x, " + t + ".y - other.y)\nend");
}

BlockCode toFrontLayer(const BlockRecord&, BuildContext& ctx) { return code(ctx.target + ":toFront()"); }
BlockCode toBackLayer(const BlockRecord&, BuildContext& ctx) { return code(ctx.target + ":toBack()"); }

}  // namespace

void registerMotion(BlockTable& t) {
    t.block("setPosition", &setPosition);
    t.block("setPositionX", &setPositionX);
    t.block("setPositionY", &setPositionY);
    t.block("editPositionX", &editPositionX);
    t.block("editPositionY", &editPositionY);
    t.block("transitionPosition", &transitionPosition);
    t.block("goSteps", &goSteps);
    t.block("setRotate", &setRotate);
    t.block("editRotateLeft", &editRotateLeft);
    t.block("editRotateRight", &editRotateRight);
    t.block("goTo", &goTo);
    t.block("setRotateToObject", &setRotateToObject);
    t.block("toFrontLayer", &toFrontLayer);
    t.block("toBackLayer", &toBackLayer);
}

}  // namespace lurvando::game::blocks
