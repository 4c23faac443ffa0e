// Motion blocks: placing and moving an object. Game y grows upwards, the display's downwards, so
// every game y is written negated.

#include "lurvando/game/blocks.h"

namespace lurvando::game::blocks {

// x first, then y: a failing y leaves the new x in place.
BlockCode setPosition(const BlockRecord& r, BuildContext& ctx) {
    std::string x = formulaParam(r, 0, ctx), y = formulaParam(r, 1, ctx);
    return {ctx.target + ".x = " + x + "\n" + ctx.target + ".y = -" + y, {}, {}};
}

// A linear glide that the handler does not wait for.
BlockCode transitionPosition(const BlockRecord& r, BuildContext& ctx) {
    std::string seconds = formulaParam(r, 0, ctx), x = formulaParam(r, 1, ctx), y = formulaParam(r, 2, ctx);
    return {"transition.to(" + ctx.target + ", {time = " + seconds + " * 1000, x = " + x + ", y = -" + y + "})", {}, {}};
}

}  // namespace lurvando::game::blocks
