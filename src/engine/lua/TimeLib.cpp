// The timer and transition tables. Both run on the engine's frame clock (60 frames per second, so
// 500 ms is frame 30), carry the game's owner tag, and accept handles of this game only: a game
// cannot cancel the system's timers by guessing numbers. Every timer and transition a game makes
// is charged to its memory cap while the engine holds it, so millions of them end the call that
// makes one too many instead of taking the process's memory.

#include <cmath>
#include <string>

#include "engine/lua/HostImpl.h"

namespace engine::lua {
namespace {

// What the engine holds for one timer or transition beyond Lua's own memory: its table entry, the
// callback, the slot, the function's reference and the game's id entry (an estimate, rounded up).
constexpr std::ptrdiff_t kTimerBytes = 352;
constexpr std::ptrdiff_t kTransitionBytes = 448;

// Charges `bytes` for a new engine object made by `what`; past the cap the call ends with the
// cap's message, naming the call.
void chargeOrRefuse(GameHost::Impl& h, std::ptrdiff_t bytes, const char* what) {
    if (!h.state.charge(bytes)) throw Error(std::string(what) + ": " + h.state.stopMessage());
}

// Gives back a charge when the engine drops what was charged; nothing once the state is closed.
void giveBack(GameHost::Impl& h, std::ptrdiff_t bytes) {
    if (!h.state.closed()) h.state.charge(-bytes);
}

// Held by the engine's copy of a callback; when the engine drops the callback (finished, cancelled)
// the game forgets the id and the Lua function is released.
struct TimerSlot {
    std::weak_ptr<int> life;
    GameHost::Impl* host;
    Ref fn;
    std::uint64_t id = 0;
    bool charged = false;
    ~TimerSlot() {
        if (life.expired()) return;
        host->timers.erase(id);
        if (charged) giveBack(*host, kTimerBytes);
    }
};

// Runs a timer's function, or, when the frame's budget is used up, in the next frame.
void fireTimer(const std::shared_ptr<TimerSlot>& slot, int count, std::uint64_t id) {
    GameHost::Impl& hh = *slot->host;
    auto again = [slot, count, id] {
        if (slot->life.expired() || !slot->host->waitingTimers.erase(id)) return;  // cancelled meanwhile
        fireTimer(slot, count, id);
    };
    if (hh.deferIfSpent(again)) {
        hh.waitingTimers.insert(id);
        return;
    }
    CallResult r = hh.invoke(
        slot->fn,
        [&](lua_State* T) {
            lua_createtable(T, 0, 2);
            lua_pushinteger(T, count);
            lua_setfield(T, -2, "count");
            lua_pushnumber(T, double(id));
            lua_setfield(T, -2, "timer");
            return 1;
        },
        0, {}, "timer");
    // A callback the watchdog had to stop would stall every frame it fires in.
    if (r.stopped && !slot->life.expired()) hh.engine.timers().cancel(id);
}

// timer.start(delayMs, fn [, iterations]): fn(event) after the delay, then after every further
// delay; iterations nil or 1 = once, 0 or -1 = without end, n = n times. Returns the timer's id.
int timerStart(lua_State* L) {
    GameHost::Impl& h = host(L);
    double delay = checkNumber(L, 1, "timer.start (delay)");
    checkFunction(L, 2, "timer.start (function)");
    int iterations = 1;
    if (!lua_isnoneornil(L, 3)) {
        double n = checkNumber(L, 3, "timer.start (iterations)");
        if (!std::isfinite(n)) throw Error("timer.start (iterations): a finite number expected");
        iterations = n <= 0 ? 0 : int(std::min(n, 2.0e9));  // fractions are cut; 0, -1 and below: endless
    }
    if (!std::isfinite(delay) || delay < 0) delay = 0;
    if (h.shutDown) {
        lua_pushnil(L);
        return 1;
    }
    chargeOrRefuse(h, kTimerBytes, "timer.start");
    auto slot = std::make_shared<TimerSlot>();
    slot->life = h.life;
    slot->host = &h;
    slot->charged = true;
    slot->fn = Ref(h.state, 2);
    Timers& timers = h.engine.timers();
    std::uint64_t id = timers.add(
        delay,
        [slot](const TimerEvent& e) {
            if (slot->life.expired()) return;
            // A firing that waits for the next frame stands in for this one.
            if (slot->host->waitingTimers.count(e.id)) return;
            fireTimer(slot, e.count, e.id);
        },
        iterations, h.owner);
    slot->id = id;
    h.timers.insert(id);
    lua_pushnumber(L, double(id));
    return 1;
}

// timer.loop(delayMs, fn [, iterations [, argument]]): fn(argument) on the game's scheduler (fn()
// without one); the same clock and counts as timer.start, without an event table. Returns the
// loop's id, which timer.cancel takes.
int timerLoop(lua_State* L) {
    GameHost::Impl& h = host(L);
    double delay = checkNumber(L, 1, "timer.loop (delay)");
    checkFunction(L, 2, "timer.loop (function)");
    int iterations = 1;
    if (!lua_isnoneornil(L, 3)) {
        double n = checkNumber(L, 3, "timer.loop (iterations)");
        if (!std::isfinite(n)) throw Error("timer.loop (iterations): a finite number expected");
        iterations = n <= 0 ? 0 : int(std::min(n, 2.0e9));
    }
    if (h.shutDown) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushnumber(L, double(startLoop(h, L, 2, lua_gettop(L) >= 4 ? 4 : 0, delay, iterations)));
    return 1;
}

std::uint64_t ownTimer(lua_State* L, const char* what) {
    GameHost::Impl& h = host(L);
    if (lua_isnoneornil(L, 1)) return 0;
    double id = checkNumber(L, 1, what);
    if (!(id >= 1) || id != std::floor(id)) return 0;
    return h.timers.count(std::uint64_t(id)) ? std::uint64_t(id) : 0;
}

int timerCancel(lua_State* L) {
    if (lua_type(L, 1) == LUA_TNUMBER && lua_tonumber(L, 1) >= double(kFirstLoopId)) {
        double id = lua_tonumber(L, 1);
        lua_pushboolean(L, id == std::floor(id) && endLoop(host(L), std::uint64_t(id)));
        return 1;
    }
    std::uint64_t id = ownTimer(L, "timer.cancel");
    bool waited = id && host(L).waitingTimers.erase(id);
    lua_pushboolean(L, (id && host(L).engine.timers().cancel(id)) || waited);
    return 1;
}

int timerPause(lua_State* L) {
    std::uint64_t id = ownTimer(L, "timer.pause");
    lua_pushboolean(L, id && host(L).engine.timers().pause(id));
    return 1;
}

int timerResume(lua_State* L) {
    std::uint64_t id = ownTimer(L, "timer.resume");
    lua_pushboolean(L, id && host(L).engine.timers().resume(id));
    return 1;
}

// timer.cancelAll(): every timer and loop of this game; the system's keep running.
int timerCancelAll(lua_State* L) {
    GameHost::Impl& h = host(L);
    h.engine.timers().cancelOwner(h.owner);
    endAllLoops(h, L);
    h.waitingTimers.clear();
    return 0;
}

struct TransitionSlot {
    std::weak_ptr<int> life;
    GameHost::Impl* host;
    Ref fn;  // onComplete, may be empty
    std::uint64_t id = 0;
    bool charged = false;
    ~TransitionSlot() {
        if (life.expired()) return;
        host->transitions.erase(id);
        if (charged) giveBack(*host, kTransitionBytes);
    }
};

// A transition's onComplete, or, when the frame's budget is used up, in the next frame.
void completeTransition(const std::shared_ptr<TransitionSlot>& slot, Handle target) {
    if (slot->life.expired() || !slot->fn.valid()) return;
    GameHost::Impl& hh = *slot->host;
    if (hh.deferIfSpent([slot, target] { completeTransition(slot, target); })) return;
    hh.invoke(
        slot->fn,
        [&](lua_State* T) {
            pushObject(hh, T, target);
            return 1;
        },
        0, {}, "transition onComplete");
}

// transition.to(object, {time=, delay=, x=, y=, alpha=, xScale=, yScale=, rotation=, width=,
// height=, easing=, onComplete=}): returns the transition's id, or nil for a removed object.
int transitionTo(lua_State* L) {
    GameHost::Impl& h = host(L);
    const char* what = "transition.to";
    Handle o = checkObject(h, L, 1, what);
    checkTable(L, 2, what);
    checkOptionKeys(L, 2, what,
                    {"time", "delay", "x", "y", "alpha", "xScale", "yScale", "rotation", "width", "height", "easing",
                     "onComplete"});
    TransitionParams p;
    auto number = [&](const char* key) -> std::optional<double> {
        lua_getfield(L, 2, key);
        std::optional<double> v;
        if (!lua_isnil(L, -1)) v = checkNumber(L, -1, key);
        lua_pop(L, 1);
        return v;
    };
    if (auto t = number("time")) p.timeMs = *t;
    if (auto d = number("delay")) p.delayMs = *d;
    p.x = number("x"), p.y = number("y"), p.alpha = number("alpha");
    p.xScale = number("xScale"), p.yScale = number("yScale"), p.rotation = number("rotation");
    p.width = number("width"), p.height = number("height");
    lua_getfield(L, 2, "easing");
    if (!lua_isnil(L, -1)) {
        std::string name = checkString(L, -1, "easing");
        if (!easingByName(name, p.easing))
            choiceIndex(name, "easing", {"linear", "inQuad", "outQuad", "inOutQuad", "inSine", "outSine", "inOutSine"});
    }
    lua_pop(L, 1);
    auto slot = std::make_shared<TransitionSlot>();
    slot->life = h.life;
    slot->host = &h;
    lua_getfield(L, 2, "onComplete");
    if (!lua_isnil(L, -1)) {
        checkFunction(L, -1, "onComplete");
        slot->fn = Ref(h.state, -1);
    }
    lua_pop(L, 1);
    if (h.shutDown || !h.stage().alive(o)) {
        lua_pushnil(L);
        return 1;
    }
    chargeOrRefuse(h, kTransitionBytes, "transition.to");
    slot->charged = true;
    p.owner = h.owner;
    p.onComplete = [slot](Handle target) { completeTransition(slot, target); };
    std::uint64_t id = h.engine.transitions().to(o, std::move(p));
    if (!id) {
        lua_pushnil(L);
        return 1;
    }
    slot->id = id;
    h.transitions.insert(id);
    lua_pushnumber(L, double(id));
    return 1;
}

// transition.cancel(id or object): that transition, or every transition of this game on the object.
int transitionCancel(lua_State* L) {
    GameHost::Impl& h = host(L);
    Handle o = toObject(h, L, 1);
    Transitions& tr = h.engine.transitions();
    if (o) {
        tr.cancelObject(o, h.owner);
        return 0;
    }
    if (lua_isnoneornil(L, 1)) return 0;
    double id = checkNumber(L, 1, "transition.cancel (id or display object)");
    if (id >= 1 && id == std::floor(id) && h.transitions.count(std::uint64_t(id))) tr.cancel(std::uint64_t(id));
    return 0;
}

int transitionCancelAll(lua_State* L) {
    GameHost::Impl& h = host(L);
    h.engine.transitions().cancelOwner(h.owner);
    return 0;
}

}  // namespace

void openTime(GameHost::Impl& h, lua_State* L) {
    lua_newtable(L);
    setFunctions(L, -1,
                 {entry<timerStart>("start"), entry<timerLoop>("loop"), entry<timerCancel>("cancel"), entry<timerPause>("pause"),
                  entry<timerResume>("resume"), entry<timerCancelAll>("cancelAll")},
                 &h);
    lua_setglobal(L, "timer");
    lua_newtable(L);
    setFunctions(L, -1,
                 {entry<transitionTo>("to"), entry<transitionCancel>("cancel"),
                  entry<transitionCancelAll>("cancelAll")},
                 &h);
    lua_setglobal(L, "transition");
}

}  // namespace engine::lua
