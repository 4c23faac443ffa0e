// The game's loop scheduler. A loop is a slot holding its pass function (a registry reference made
// once, when the loop starts) and its clock; one engine timer of the game runs every due slot, in
// start order, in a single call from the engine into Lua per frame. A pass is one protected call
// made from C with a message handler kept in the registry, so a frame of passes allocates nothing.
//
// Failures: a pass that raises an error is reported to the error sink and its loop goes on next
// frame. A pass that the watchdog or the memory cap stops ends its loop only: the call into Lua
// ends there, and the loops after it run in a fresh call of the same frame, with what the frame's
// budget (shared with every other callback of the game) has left; once that is used up, the loops
// still due wait for the next frame.

#include <algorithm>
#include <cmath>

#include "engine/lua/HostImpl.h"

namespace engine::lua {
namespace {

// Clock values are sums of 1000/60; the same allowance as the engine's timers, so 500 ms is due
// exactly at frame 30.
constexpr double kClockSlack = 1e-6;
// What the engine holds for one loop beyond Lua's own memory: its slot in the vector (which may
// hold twice its size) and the registry entries of its pass function and argument (an estimate,
// rounded up). Each
// live slot is charged to the game's memory cap, like a timer, so loops without end stop at it.
constexpr std::ptrdiff_t kLoopBytes = 192;

struct PassRun {
    GameHost::Impl* host;
    std::uint64_t frame;
    double now;
    std::size_t cursor;  // next slot to look at
    std::size_t end;     // slots started before this frame's run began
    bool stopped = false;
    std::string traceback;  // of the stopped pass
};

Loop* findLoop(LoopSet& set, std::uint64_t id) {
    // Slots stay in start order, so their ids rise.
    auto it = std::lower_bound(set.loops.begin(), set.loops.end(), id,
                               [](const Loop& l, std::uint64_t v) { return l.id < v; });
    return it != set.loops.end() && it->id == id && !it->ended ? &*it : nullptr;
}

// Drops ended slots, releases their pass functions and gives back their charge. Runs inside a
// call into Lua.
void compact(LoopSet& set, State& state, lua_State* L) {
    if (!set.anyEnded) return;
    set.anyEnded = false;
    auto keep = std::remove_if(set.loops.begin(), set.loops.end(), [&](const Loop& l) {
        if (l.ended) {
            luaL_unref(L, LUA_REGISTRYINDEX, l.ref);
            luaL_unref(L, LUA_REGISTRYINDEX, l.argRef);
            state.charge(-kLoopBytes);
        }
        return l.ended;
    });
    set.loops.erase(keep, set.loops.end());
}

// Runs the due slots from run->cursor on (argument 1: the PassRun).
int runPasses(lua_State* L) {
    auto* run = static_cast<PassRun*>(lua_touserdata(L, 1));
    GameHost::Impl& h = *run->host;
    LoopSet& set = h.loops;
    // While passes run, slots are only marked ended, never removed: the loop below holds indexes.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(set.running);
    lua_rawgeti(L, LUA_REGISTRYINDEX, h.state.tracebackRef());
    const int handler = lua_gettop(L);
    while (run->cursor < run->end) {
        // By index: a pass may start loops, which grows the vector.
        const std::size_t at = run->cursor++;
        Loop& slot = set.loops[at];
        if (slot.ended || slot.createdFrame >= run->frame || slot.due > run->now + kClockSlack) continue;
        ++slot.count;
        if (slot.remaining > 0 && slot.count >= slot.remaining) {
            slot.ended = true;
            set.anyEnded = true;
        } else {
            slot.due += slot.delay;
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, slot.ref);
        const int args = slot.argRef == LUA_NOREF ? 0 : 1;
        if (args) lua_rawgeti(L, LUA_REGISTRYINDEX, slot.argRef);
        const int status = lua_pcall(L, args, 0, handler);
        if (h.shutDown) return 0;  // the game ended inside the pass; its loops are gone
        if (status == 0) continue;
        if (h.state.stopping()) {
            set.loops[at].ended = true;
            set.anyEnded = true;
            run->stopped = true;
            run->traceback = h.state.lastTraceback();
            return 0;  // the stop goes on ending this call; the caller reports it
        }
        CallResult r;
        r.failed = true;
        r.message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object is not a text)";
        r.traceback = h.state.lastTraceback();
        h.state.lastTraceback().clear();
        lua_pop(L, 1);
        h.state.reportFailure(r, "loop");
    }
    compact(set, h.state, L);
    return 0;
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
    PassRun run{&h, h.engine.frame(), h.engine.timeMs(), 0, h.loops.loops.size(), false, {}};
    // One call normally; after a stopped pass the loops after it run in a fresh call.
    while (!h.shutDown && !h.halted && !h.state.closed()) {
        std::size_t first = run.cursor;
        while (first < run.end) {
            const Loop& l = h.loops.loops[first];
            if (!l.ended && l.createdFrame < run.frame && l.due <= run.now + kClockSlack) break;
            ++first;
        }
        if (first == run.end && !h.loops.anyEnded) return;  // nothing due: no call into Lua
        // The frame's budget is shared with every other callback: once it is used up, the loops
        // still due wait for the next frame (they stay due, so they come then, in start order).
        if (h.budgetSpent()) return;
        run.cursor = first;
        run.stopped = false;
        CallResult r = h.state.call([&](lua_State* L) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, h.loopRunner);
            lua_pushlightuserdata(L, &run);
            return 1;
        });
        if (!r.ok()) {
            if (r.traceback.empty()) r.traceback = run.traceback;
            h.state.reportFailure(r, "loop");
        }
        h.noteBudget(r);  // may end the game
        if (r.ok() || !run.stopped) return;
    }
}

std::uint64_t startLoop(GameHost::Impl& h, lua_State* L, int fnIndex, int argIndex, double delayMs, int iterations) {
    if (!std::isfinite(delayMs) || delayMs < 0) delayMs = 0;
    if (!h.state.charge(kLoopBytes)) throw Error("timer.loop: " + h.state.stopMessage());
    ensureScheduler(h);
    Loop slot;
    slot.id = h.loops.nextId++;
    lua_pushvalue(L, fnIndex);
    slot.ref = luaL_ref(L, LUA_REGISTRYINDEX);
    if (argIndex) {
        lua_pushvalue(L, argIndex);
        slot.argRef = luaL_ref(L, LUA_REGISTRYINDEX);  // nil gives LUA_REFNIL, which reads back as nil
    }
    slot.delay = delayMs;
    slot.due = h.engine.timeMs() + delayMs;
    slot.remaining = iterations <= 0 ? 0 : iterations;
    slot.createdFrame = h.engine.frame();
    h.loops.loops.push_back(slot);
    return slot.id;
}

bool endLoop(GameHost::Impl& h, std::uint64_t id) {
    Loop* l = findLoop(h.loops, id);
    if (!l) return false;
    l->ended = true;
    h.loops.anyEnded = true;
    return true;
}

void endAllLoops(GameHost::Impl& h, lua_State* L) {
    for (Loop& l : h.loops.loops) l.ended = true;
    h.loops.anyEnded = !h.loops.loops.empty();
    // Outside a run the pass functions go at once: with the scheduler's timer cancelled nothing
    // would drop them before the next loop starts.
    if (!h.loops.running) compact(h.loops, h.state, L);
    // timer.cancelAll has stopped the scheduler's timer too; the next loop makes a new one.
    h.loops.engineTimer = 0;
}

std::size_t liveLoops(const GameHost::Impl& h) {
    return std::size_t(std::count_if(h.loops.loops.begin(), h.loops.loops.end(), [](const Loop& l) { return !l.ended; }));
}

void openLoops(GameHost::Impl& h, lua_State* L) {
    lua_pushlightuserdata(L, &h);
    lua_pushcclosure(L, &wrap<runPasses>, 1);
    h.loopRunner = luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace engine::lua
