// The game's loop scheduler. A loop is a slot holding its clock, its pass function and the
// argument each pass gets in tables kept for the scheduler (placed once, when the loop starts, at
// the slot's position); one engine timer
// of the game runs every due slot, in start order, in a single call from the engine into Lua per
// frame. On LuaJIT one Lua function runs the passes in that call, each in a protected call of
// Lua's own xpcall, so that compiled code goes from one pass into the next without leaving for C;
// on PUC Lua, where a call from C costs no more than one from Lua, a C function runs them. The
// passes, the message handler and the positions a call skips are kept in tables and the registry,
// so a frame of passes allocates nothing.
//
// A pass's clock is counted when the pass begins, as the engine's timers count theirs. The Lua
// side only notes which pass it has begun; whatever in C looks at the slots while passes run (a
// cancel, a failed pass, the end of the call) first counts the passes begun since.
//
// Failures: a pass that raises an error is reported to the error sink and its loop goes on next
// frame. A pass that the watchdog or the memory cap stops ends its loop only: the call into Lua
// ends there, and the loops after it run in a fresh call of the same frame, with what the frame's
// budget (shared with every other callback of the game) has left; once that is used up, the loops
// still due wait for the next frame.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/lua/HostImpl.h"

namespace engine::lua {
namespace {

// Clock values are sums of 1000/60; the same allowance as the engine's timers, so 500 ms is due
// exactly at frame 30.
constexpr double kClockSlack = 1e-6;
// What the engine holds for one loop beyond Lua's own memory: its slot in the vector (which may
// hold twice its size) and its entries in the tables of passes and arguments (an estimate, rounded
// up). Each live
// slot is charged to the game's memory cap, like a timer, so loops without end stop at it.
constexpr std::ptrdiff_t kLoopBytes = 192;

#if LURVANDO_LUAJIT
// The runner: passes[first..last] are the slots' pass functions (false for an ended one), args
// their arguments (args itself where a pass takes none), skips
// the `skipped` positions among them whose passes are not due, in order; passes[0] is set to the
// position of each pass as it begins. `failed` (C) reports a failure and gives true when the call
// is to end there: the pass was stopped, or the game ended. Engine code without budget counters:
// it loops once per slot, and every pass counts its own work.
constexpr const char* kRunner = R"LUA(
local xpcall, handler, failed = ...
return function(passes, args, first, last, skips, skipped)
  local k, skip = 1, skipped > 0 and skips[1] or 0
  for i = first, last do
    if i == skip then
      k = k + 1
      skip = k <= skipped and skips[k] or 0
    else
      local pass = passes[i]
      if pass then
        passes[0] = i
        local arg, ok, message = args[i]
        if arg == args then ok, message = xpcall(pass, handler) else ok, message = xpcall(pass, handler, arg) end
        if not ok and failed(i, message) then return end
      end
    end
  end
end
)LUA";
#endif

bool isDue(const Loop& l, std::uint64_t frame, double now) {
    return !l.ended && l.createdFrame < frame && l.due <= now + kClockSlack;
}

Loop* findLoop(LoopSet& set, std::uint64_t id) {
    // Slots stay in start order, so their ids rise.
    auto it = std::lower_bound(set.loops.begin(), set.loops.end(), id,
                               [](const Loop& l, std::uint64_t v) { return l.id < v; });
    return it != set.loops.end() && it->id == id && !it->ended ? &*it : nullptr;
}

// Pushes the table of passes on the running thread (which, inside a binding function or an
// engine call, has room for it).
lua_State* pushPasses(GameHost::Impl& h) {
    lua_State* L = h.state.active();
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.loopPasses);
    return L;
}

// Marks the slot at `at` ended; its pass never begins again, in this call or a later one, and its
// argument is let go.
void endSlot(GameHost::Impl& h, std::size_t at) {
    h.loops.loops[at].ended = true;
    h.loops.anyEnded = true;
    if (h.state.closed()) return;
    lua_State* L = pushPasses(h);
    lua_pushboolean(L, 0);
    lua_rawseti(L, -2, int(at + 1));
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.loopArgs);
    lua_pushnil(L);
    lua_rawseti(L, -2, int(at + 1));
    lua_pop(L, 2);
}

// Counts the passes of the present call's slots at positions up to `begun` (1-based), as each was
// counted when it began: a slot ended before its pass began did not run.
void countBegun(GameHost::Impl& h, std::size_t begun) {
    LoopSet& set = h.loops;
    for (; set.counted < set.due.size() && set.due[set.counted] < begun; ++set.counted) {
        const std::size_t at = set.due[set.counted];
        Loop& slot = set.loops[at];
        if (slot.ended) continue;
        ++slot.count;
        if (slot.remaining > 0 && slot.count >= slot.remaining) endSlot(h, at);
        else slot.due += slot.delay;
    }
}

// While passes run: counts those begun since C last looked.
void catchUp(GameHost::Impl& h) {
    if (!h.loops.running || h.state.closed()) return;
#if LURVANDO_LUAJIT
    lua_State* L = pushPasses(h);
    lua_rawgeti(L, -1, 0);
    const auto begun = std::size_t(std::max<lua_Integer>(lua_tointeger(L, -1), 0));
    lua_pop(L, 2);
#else
    const std::size_t begun = h.loops.begun;
#endif
    countBegun(h, begun);
}

// Drops ended slots, their pass functions and arguments with them, and gives back their charge.
// Runs inside a call into Lua, before any pass of the frame.
void compact(GameHost::Impl& h, lua_State* L) {
    LoopSet& set = h.loops;
    if (!set.anyEnded) return;
    set.anyEnded = false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.loopPasses);
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.loopArgs);
    const std::size_t n = set.loops.size();
    std::size_t kept = 0;
    for (std::size_t at = 0; at < n; ++at) {
        if (set.loops[at].ended) {
            h.state.charge(-kLoopBytes);
            continue;
        }
        if (kept != at) {
            set.loops[kept] = set.loops[at];
            for (int table : {-2, -1}) {
                lua_rawgeti(L, table, int(at + 1));
                lua_rawseti(L, table - 1, int(kept + 1));
            }
        }
        ++kept;
    }
    for (std::size_t at = kept; at < n; ++at) {
        for (int table : {-2, -1}) {
            lua_pushnil(L);
            lua_rawseti(L, table - 1, int(at + 1));
        }
    }
    lua_pop(L, 2);
    set.loops.resize(kept);
}

// The pass at `position` (1-based) raised the error at `message`. True when the call of passes is
// to end there: the pass was stopped, or the game ended.
bool passFailed(GameHost::Impl& h, lua_State* L, std::size_t position, int message) {
    if (h.shutDown) return true;  // the game ended inside the pass; its loops are gone
    LoopSet& set = h.loops;
    if (position < 1 || position > set.loops.size()) throw Error("loop: no such pass");
    countBegun(h, position);
    if (h.state.stopping()) {
        // The stop goes on ending this call (the caller reports it); the passes after the stopped
        // one have not begun, and go in a fresh call.
        endSlot(h, position - 1);
        set.stopped = true;
        set.stoppedSlot = position - 1;
        set.stoppedTraceback = h.state.lastTraceback();
        return true;
    }
    CallResult r;
    r.failed = true;
    r.message = lua_tostring(L, message) ? lua_tostring(L, message) : "(error object is not a text)";
    r.traceback = h.state.lastTraceback();
    h.state.lastTraceback().clear();
    h.state.reportFailure(r, "loop");
    return h.shutDown;
}

#if LURVANDO_LUAJIT
// failed(i, message) of the runner.
int failedFromLua(lua_State* L) {
    lua_pushboolean(L, passFailed(host(L), L, std::size_t(lua_tointeger(L, 1)), 2));
    return 1;
}
#else
// The runner on PUC Lua, where a loop in Lua would only add its interpreted instructions: each due
// pass is a protected call with the state's message handler, noted in LoopSet::begun as it begins.
int runPasses(lua_State* L) {
    GameHost::Impl& h = host(L);
    LoopSet& set = h.loops;
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.state.tracebackRef());
    const int handler = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.loopPasses);
    const int passes = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.loopArgs);
    const int args = lua_gettop(L);
    // By index: a pass may start loops, which grows the slots (never this list).
    for (std::size_t i = 0; i < set.due.size(); ++i) {
        const auto position = int(set.due[i] + 1);
        lua_rawgeti(L, passes, position);
        if (!lua_toboolean(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        // The argument before the count, which lets go of it when this is the loop's last pass.
        lua_rawgeti(L, args, position);
        const bool none = lua_rawequal(L, -1, args);
        if (none) lua_pop(L, 1);
        set.begun = std::size_t(position);
        countBegun(h, set.begun);
        const int status = lua_pcall(L, none ? 0 : 1, 0, handler);
        if (h.shutDown) return 0;  // the game ended inside the pass; its loops are gone
        if (status == 0) continue;
        if (passFailed(h, L, std::size_t(position), -1)) return 0;
        lua_pop(L, 1);
    }
    return 0;
}
#endif

// Takes the due slots from `cursor` on into the present call, and pushes the runner and its
// arguments; gives their number.
int pushRun(GameHost::Impl& h, lua_State* L, std::size_t cursor, std::uint64_t frame, double now) {
    LoopSet& set = h.loops;
    set.due.clear();
    set.counted = 0;
    for (std::size_t at = cursor; at < set.loops.size(); ++at)
        if (isDue(set.loops[at], frame, now)) set.due.push_back(at);
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.loopRunner);
#if LURVANDO_LUAJIT
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.loopPasses);
    lua_pushinteger(L, 0);
    lua_rawseti(L, -2, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.loopArgs);
    // The live slots between the first due one and the last whose passes are not due.
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.loopSkips);
    int skipped = 0;
    if (!set.due.empty()) {
        for (std::size_t at = set.due.front() + 1; at < set.due.back(); ++at) {
            if (set.loops[at].ended || isDue(set.loops[at], frame, now)) continue;
            lua_pushinteger(L, lua_Integer(at + 1));
            lua_rawseti(L, -2, ++skipped);
        }
    }
    // With none due (the call only drops ended slots) the range is empty.
    lua_pushinteger(L, set.due.empty() ? 1 : lua_Integer(set.due.front() + 1));
    lua_insert(L, -2);
    lua_pushinteger(L, set.due.empty() ? 0 : lua_Integer(set.due.back() + 1));
    lua_insert(L, -2);
    lua_pushinteger(L, skipped);
    return 6;
#else
    set.begun = 0;
    return 0;
#endif
}

void ensureScheduler(GameHost::Impl& h) {
    if (h.loops.engineTimer) return;
    GameHost::Impl* self = &h;
    std::weak_ptr<int> life = h.life;
    // The game's owner tag: timer.cancelAll and shutdown stop the scheduler with the game's other
    // timers (both end every loop as well).
    h.loops.engineTimer = h.engine.timers().add(
        0,
        [self, life](const TimerEvent&) {
            if (!life.expired()) runLoops(*self);
        },
        0, h.owner);
}

}  // namespace

void runLoops(GameHost::Impl& h) {
    LoopSet& set = h.loops;
    if (set.running) return;
    const std::uint64_t frame = h.engine.frame();
    const double now = h.engine.timeMs();
    std::size_t cursor = 0;  // the first slot to look at
    // One call normally; after a stopped pass the loops after it run in a fresh call.
    for (bool first = true; !h.shutDown && !h.halted && !h.state.closed(); first = false) {
        auto due = [&](const Loop& l) { return isDue(l, frame, now); };
        const bool anyDue = std::any_of(set.loops.begin() + std::ptrdiff_t(std::min(cursor, set.loops.size())),
                                        set.loops.end(), due);
        if (!anyDue && !(first && set.anyEnded)) return;  // nothing to do: no call into Lua
        // The frame's budget is shared with every other callback: once it is used up, the loops
        // still due wait for the next frame (they stay due, so they come then, in start order).
        if (h.budgetSpent()) return;
        set.stopped = false;
        CallResult r = h.state.call([&](lua_State* L) {
            if (first) compact(h, L);
            set.running = true;
            return pushRun(h, L, cursor, frame, now);
        });
        if (h.shutDown) return;  // the game ended inside a pass; its loops are gone
        catchUp(h);
        set.running = false;
        const bool stopped = set.stopped;
        if (!r.ok()) {
            if (stopped) r.traceback = set.stoppedTraceback;
            set.stoppedTraceback.clear();
            h.state.reportFailure(r, "loop");
        }
        h.noteBudget(r);  // may end the game
        if (r.ok() || !stopped) return;
        cursor = set.stoppedSlot + 1;
    }
}

std::uint64_t startLoop(GameHost::Impl& h, lua_State* L, int fnIndex, int argIndex, double delayMs, int iterations) {
    if (!std::isfinite(delayMs) || delayMs < 0) delayMs = 0;
    if (argIndex < 0) argIndex = lua_gettop(L) + argIndex + 1;
    const int position = int(h.loops.loops.size() + 1);
    // The tables grow first (at the cap that raises here, before anything is held).
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.loopPasses);
    lua_pushvalue(L, fnIndex);
    lua_rawseti(L, -2, position);
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.loopArgs);
    if (argIndex) lua_pushvalue(L, argIndex);
    else lua_pushvalue(L, -1);  // none: the table itself
    lua_rawseti(L, -2, position);
    if (!h.state.charge(kLoopBytes)) {
        for (int table : {-2, -1}) {
            lua_pushnil(L);
            lua_rawseti(L, table - 1, position);
        }
        throw Error("timer.loop: " + h.state.stopMessage());
    }
    lua_pop(L, 2);
    ensureScheduler(h);
    Loop slot;
    slot.id = h.loops.nextId++;
    slot.delay = delayMs;
    slot.due = h.engine.timeMs() + delayMs;
    slot.remaining = iterations <= 0 ? 0 : iterations;
    slot.createdFrame = h.engine.frame();
    h.loops.loops.push_back(slot);
    return slot.id;
}

bool endLoop(GameHost::Impl& h, std::uint64_t id) {
    catchUp(h);
    Loop* l = findLoop(h.loops, id);
    if (!l) return false;
    endSlot(h, std::size_t(l - h.loops.loops.data()));
    return true;
}

void haltLoops(GameHost::Impl& h) {
    catchUp(h);
    for (std::size_t at = 0; at < h.loops.loops.size(); ++at)
        if (!h.loops.loops[at].ended) endSlot(h, at);
}

void endAllLoops(GameHost::Impl& h, lua_State* L) {
    haltLoops(h);
    // Outside a run the pass functions go at once: with the scheduler's timer cancelled nothing
    // would drop them before the next loop starts.
    if (!h.loops.running) compact(h, L);
    // timer.cancelAll has stopped the scheduler's timer too; the next loop makes a new one.
    h.loops.engineTimer = 0;
}

std::size_t liveLoops(GameHost::Impl& h) {
    catchUp(h);
    return std::size_t(std::count_if(h.loops.loops.begin(), h.loops.loops.end(), [](const Loop& l) { return !l.ended; }));
}

void openLoops(GameHost::Impl& h, lua_State* L) {
    lua_newtable(L);
    h.loopPasses = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    h.loopArgs = luaL_ref(L, LUA_REGISTRYINDEX);
#if LURVANDO_LUAJIT
    lua_newtable(L);
    h.loopSkips = luaL_ref(L, LUA_REGISTRYINDEX);
    if (luaL_loadbuffer(L, kRunner, std::strlen(kRunner), "=loops") != 0) lua_error(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.state.builtinXpcallRef());
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.state.tracebackRef());
    lua_pushlightuserdata(L, &h);
    lua_pushcclosure(L, &wrap<failedFromLua>, 1);
    lua_call(L, 3, 1);
#else
    lua_pushlightuserdata(L, &h);
    lua_pushcclosure(L, &wrap<runPasses>, 1);
#endif
    h.loopRunner = luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace engine::lua
