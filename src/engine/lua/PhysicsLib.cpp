// The physics table as the games call it, before the physics world exists: start, stop,
// setGravity and setDrawMode check their arguments and do nothing else. The physics service
// replaces these functions (GameHost::setFunction("physics", ...)) with the same contract.

#include "engine/lua/HostImpl.h"

namespace engine::lua {
namespace {

// physics.start([allowSleep]): allowSleep a boolean (default true).
int start(lua_State* L) {
    if (!lua_isnoneornil(L, 1)) checkBoolean(L, 1, "physics.start");
    return 0;
}

int stop(lua_State*) { return 0; }

// physics.setGravity(x, y): units per second squared, y growing downwards.
int setGravity(lua_State* L) {
    checkNumber(L, 1, "physics.setGravity");
    checkNumber(L, 2, "physics.setGravity");
    return 0;
}

int setDrawMode(lua_State* L) {
    checkChoice(L, 1, "physics.setDrawMode", {"normal", "hybrid", "debug"});
    return 0;
}

}  // namespace

void openPhysics(GameHost::Impl& h, lua_State* L) {
    lua_newtable(L);
    setFunctions(L, -1,
                 {entry<start>("start"), entry<stop>("stop"), entry<setGravity>("setGravity"),
                  entry<setDrawMode>("setDrawMode")},
                 &h);
    lua_setglobal(L, "physics");
}

}  // namespace engine::lua
