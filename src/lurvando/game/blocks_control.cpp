// Control blocks: bodies that run later on a timer.

#include "lurvando/game/blocks.h"

namespace lurvando::game::blocks {

// `timer` count, seconds: count passes of the body, one every given seconds (0 and -1: without
// end). The handler goes on at once; the body runs in the timer's callback.
BlockCode timer(const BlockRecord& r, BuildContext& ctx) {
    std::string count = formulaParam(r, 0, ctx), seconds = formulaParam(r, 1, ctx);
    return {"timer.GameNew(" + seconds + " * 1000, " + count + ", function()", "end)", {}};
}

}  // namespace lurvando::game::blocks
