// The device table of a game: the vibrator, through the engine's haptics service (on the desktop a
// form that does nothing).

#include "engine/lua/HostImpl.h"
#include "engine/services/haptics/Haptics.h"

namespace engine::lua {
namespace {

// device.vibrate(): one short impact pulse; nothing without a vibrator or after the game ended.
int vibrate(lua_State* L) {
    GameHost::Impl& h = host(L);
    if (!h.shutDown && h.config.haptics) h.config.haptics->impact();
    return 0;
}

}  // namespace

void openDevice(GameHost::Impl& h, lua_State* L) {
    lua_newtable(L);
    setFunctions(L, lua_gettop(L), {entry<vibrate>("vibrate")}, &h);
    lua_setglobal(L, "device");
}

}  // namespace engine::lua
