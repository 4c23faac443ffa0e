// The input table: global touch and key listeners, touch focus and multitouch.

#include <cmath>
#include <string>

#include "engine/input/Input.h"
#include "engine/lua/HostImpl.h"

namespace engine::lua {

void pushTouch(GameHost::Impl&, lua_State* L, const TouchEvent& e) {
    lua_createtable(L, 0, 7);
    lua_pushstring(L, phaseName(e.phase));
    lua_setfield(L, -2, "phase");
    lua_pushnumber(L, double(e.id));
    lua_setfield(L, -2, "id");
    lua_pushnumber(L, e.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, e.y);
    lua_setfield(L, -2, "y");
    lua_pushnumber(L, e.xStart);
    lua_setfield(L, -2, "xStart");
    lua_pushnumber(L, e.yStart);
    lua_setfield(L, -2, "yStart");
}

namespace {

struct ListenerSlot {
    std::weak_ptr<int> life;
    GameHost::Impl* host;
    Ref fn;
};

template <class Event>
Input::Id addListener(GameHost::Impl& h, lua_State* L, const char* what,
                      void (*pushEvent)(GameHost::Impl&, lua_State*, const Event&),
                      Input::Id (Input::*add)(std::function<bool(const Event&)>)) {
    checkFunction(L, 1, what);
    if (h.shutDown) return 0;
    auto slot = std::make_shared<ListenerSlot>(ListenerSlot{h.life, &h, Ref(h.state, 1)});
    Input::Id id = (h.engine.input().*add)([slot, pushEvent, what](const Event& e) {
        if (slot->life.expired()) return false;
        GameHost::Impl& hh = *slot->host;
        if (hh.budgetSpent()) return false;  // the frame's time is used up: not handled
        bool consumed = false;
        hh.invoke(
            slot->fn,
            [&](lua_State* T) {
                pushEvent(hh, T, e);
                return 1;
            },
            1, [&](lua_State* T) { consumed = lua_toboolean(T, -1) != 0; }, what);
        return consumed;
    });
    h.listeners.insert(id);
    return id;
}


void pushKey(GameHost::Impl&, lua_State* L, const KeyEvent& e) {
    lua_createtable(L, 0, 2);
    lua_pushlstring(L, e.name.data(), e.name.size());
    lua_setfield(L, -2, "name");
    lua_pushlstring(L, e.phase.data(), e.phase.size());
    lua_setfield(L, -2, "phase");
}

void pushId(lua_State* L, Input::Id id) {
    if (id) lua_pushnumber(L, double(id));
    else lua_pushnil(L);
}

// input.addTouchListener(fn): fn(event) for touches that no object handled; returning true stops
// the listeners registered after it.
int addTouchListener(lua_State* L) {
    pushId(L, addListener<TouchEvent>(host(L), L, "input.addTouchListener", &pushTouch, &Input::addTouchListener));
    return 1;
}

// input.addKeyListener(fn [, first]): fn({name=, phase=}) for every key; returning true consumes
// the key. With first true the listener goes ahead of every key listener added before it, the
// system's own included.
int addKeyListener(lua_State* L) {
    bool first = !lua_isnoneornil(L, 2) && checkBoolean(L, 2, "input.addKeyListener (first)");
    pushId(L, addListener<KeyEvent>(host(L), L, "input.addKeyListener", &pushKey,
                                    first ? &Input::addKeyListenerFirst : &Input::addKeyListener));
    return 1;
}

// input.removeListener(id): true when id named a listener of this game.
int removeListener(lua_State* L) {
    GameHost::Impl& h = host(L);
    double id = checkNumber(L, 1, "input.removeListener");
    bool ours = id >= 1 && id == std::floor(id) && h.listeners.erase(std::uint64_t(id));
    if (ours) h.engine.input().removeListener(std::uint64_t(id));
    lua_pushboolean(L, ours);
    return 1;
}

// input.setFocus(object or nil, touchId): the rest of that touch goes to the object (nil: released).
int setFocus(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = optObject(h, L, 1, "input.setFocus");
    double id = checkNumber(L, 2, "input.setFocus (touch id)");
    if (!std::isfinite(id)) return 0;
    h.engine.input().setFocus(o, std::int64_t(id));
    return 0;
}

int setMultitouch(lua_State* L) {
    host(L).engine.input().setMultitouch(checkBoolean(L, 1, "input.setMultitouch"));
    return 0;
}

}  // namespace

void openInput(GameHost::Impl& h, lua_State* L) {
    lua_newtable(L);
    setFunctions(L, -1,
                 {entry<addTouchListener>("addTouchListener"), entry<addKeyListener>("addKeyListener"),
                  entry<removeListener>("removeListener"), entry<setFocus>("setFocus"),
                  entry<setMultitouch>("setMultitouch")},
                 &h);
    lua_setglobal(L, "input");
}

}  // namespace engine::lua
