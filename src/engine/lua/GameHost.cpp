/*
 * Builds, feeds and tears down the Lua side of one running game. The constructor opens every
 * binding table in a fresh state and starts watching the stage for removed objects; from then on
 * the engine's callbacks enter Lua through invoke and loaded code through run. Both pass their
 * result to noteBudget, which ends a game that keeps using up its frame allowance. Shutdown first
 * expires the shared life token that closures held by the engine test, then takes the game's work
 * and objects out of the engine, and closes the state last.
 */
#include "engine/lua/GameHost.h"

#include <atomic>
#include <cctype>
#include <stdexcept>

#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/lua/HostImpl.h"
#include "engine/services/web/Web.h"

namespace engine::lua {
namespace {

// Owner tags of games; 0 is the system's own. Far from small numbers other callers might use.
std::atomic<std::uint32_t> nextOwner{0x4C000001};

char hostKey;  // registry key of the running host (light userdata)

// Finds the host through the registry, so it works in any function of this state, whatever its
// upvalues are. An absent entry reads as nil, which lua_touserdata turns into a null pointer.
GameHost::Impl* hostOf(lua_State* L) {
    lua_pushlightuserdata(L, &hostKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* h = static_cast<GameHost::Impl*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return h;
}

// Runs under lua_cpcall, which passes the host as light userdata at index 1. The registry entry is
// written before the libraries open, so hostOf already answers while they do.
int openBinding(lua_State* L) {
    auto* h = static_cast<GameHost::Impl*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, &hostKey);
    lua_pushlightuserdata(L, h);
    lua_rawset(L, LUA_REGISTRYINDEX);
    openObjects(*h, L);
    openGfx(*h, L);
    openParticles(*h, L);
    openTime(*h, L);
    openInput(*h, L);
    openPhysics(*h, L);
    openNetwork(*h, L);
    openLoops(*h, L);
    openAudio(*h, L);
    openDevice(*h, L);
    return 0;
}

ErrorSink sinkOf(const GameHostConfig& c) {
    if (c.errorSink) return c.errorSink;
    return [](const std::string& m) { log::error("game: " + m); };
}

}  // namespace

// Members are initialised in the order they are declared, so config is filled before state reads
// its limits and sink from it; the parameter c has been moved from by then.
GameHost::Impl::Impl(Engine& e, GameHostConfig c)
    : engine(e), config(std::move(c)), state(config.limits, sinkOf(config)), owner(nextOwner++) {
    downloads = std::make_shared<services::web::DownloadQuota>(config.downloadQuotaBytes);
    // The process id keeps two copies of the app that share the temporary folder apart.
    if (config.ownTemporaryFolder) temporaryName = "game-" + std::to_string(::getpid()) + "-" + std::to_string(owner);
    Engine* eng = &e;
    state.setFrameClock([eng] { return eng->frame(); });
}

// The function goes on the Lua stack before its arguments, and pushArgs returns how many it
// pushed. The budget is noted after the failure is reported because noteBudget may shut the game
// down, so a caller must expect a closed state when this returns.
CallResult GameHost::Impl::invoke(const Ref& fn, const std::function<int(lua_State*)>& pushArgs, int results,
                                  const std::function<void(lua_State*)>& take, const char* context) {
    CallResult r = state.call(
        [&](lua_State* L) {
            fn.push(L);
            return pushArgs ? pushArgs(L) : 0;
        },
        results, take);
    if (!r.ok()) state.reportFailure(r, context);
    noteBudget(r);
    return r;
}

// A game that has ended counts as not spent, so deferIfSpent then returns false and queues
// nothing.
bool GameHost::Impl::budgetSpent() {
    if (shutDown || state.closed()) return false;
    return state.frameSpent();
}

bool GameHost::Impl::deferIfSpent(std::function<void()> again) {
    if (!budgetSpent()) return false;
    std::weak_ptr<int> alive = life;
    engine.tasks().post([this, alive, again = std::move(again)] {
        // The token is tested first: once it has expired the host may be destroyed, and halted is
        // read through this.
        if (!alive.expired() && !halted) again();
    });
    return true;
}

namespace {
// "game:228" of the innermost place of the program in a traceback or message; empty when none.
std::string placeIn(const std::string& text) {
    // Looks for a colon, digits and a second colon. In "game:228: boom" the first colon is at 4,
    // the digits end at 8 where the next colon stands, and the result is "game:228". Lua
    // tracebacks list the innermost call first, so the first match is the one wanted.
    for (std::size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at + 1)) {
        std::size_t d = at + 1;
        while (d < text.size() && std::isdigit(static_cast<unsigned char>(text[d]))) ++d;
        if (d == at + 1 || d >= text.size() || text[d] != ':') continue;
        // Walks back to the preceding white space, which drops the tab that starts a traceback
        // line.
        std::size_t b = at;
        while (b > 0 && !std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
        std::string chunk = text.substr(b, at - b);
        if (chunk.empty() || chunk == "[C]") continue;
        return text.substr(b, d - b);
    }
    return {};
}
}  // namespace

void GameHost::Impl::noteBudget(const CallResult& r) {
    // Kept even when the checks below return early, since the message that ends the game may come
    // from a later call that was not itself stopped.
    if (r.stopped) lastStop = r;
    if (shutDown || state.closed() || !state.frameSpent()) return;
    std::uint64_t f = engine.frame();
    // Several calls can return in one spent frame, which counts once. The streak test lets frame 0
    // count, as spentFrame also starts at 0.
    if (f == spentFrame && spentStreak > 0) return;
    // Spent frames 10, 11 and 12 give 1, 2 and 3, and the game is ended at 12; spent frames 10 and
    // 12 give 1 and 1 again.
    spentStreak = (spentStreak > 0 && f == spentFrame + 1) ? spentStreak + 1 : 1;
    spentFrame = f;
    if (spentStreak < kSpentFramesToEnd) return;
    std::string where = placeIn(lastStop.traceback);
    if (where.empty()) where = placeIn(lastStop.message);
    // An instruction limit above zero takes precedence over the time limit in the message.
    std::string budget = state.limits().callInstructions > 0
                             ? std::to_string(state.limits().callInstructions) + " instructions"
                             : std::to_string(state.limits().callTime.count()) + " ms";
    std::string message = "script stopped: the game used up its time of " + budget + " per frame in " +
                          std::to_string(kSpentFramesToEnd) + " frames in a row";
    if (state.running()) return;  // ended by the next call that returns to the engine
    if (config.overBudget) {
        // A copy, so the function object outlives its own call even if the handler destroys this
        // host and its config. No member may be touched after the call.
        auto handler = config.overBudget;
        handler(message, lastStop.traceback.empty() ? lastStop.message : lastStop.traceback);
    } else {
        state.report((where.empty() ? "" : where + ": ") + message);
        shutdownNow();
    }
}

// Acts on the first overrun, without counting frames. No Lua call was stopped, so the handler gets
// an empty traceback.
void GameHost::Impl::endForOverrun(const std::string& message) {
    if (shutDown || state.closed()) return;
    if (config.overBudget) {
        auto handler = config.overBudget;
        handler(message, "");
    } else {
        state.report(message);
        shutdownNow();
    }
}

// Runs for every object that leaves the stage, also those this game did not make; for them the
// erasures find nothing.
void GameHost::Impl::onRemoved(Handle handle) {
    std::uint64_t key = handle.key();
    objectListeners.erase(key);
    created.erase(key);
    if (auto t = textBytes.find(key); t != textBytes.end()) {
        // A negative charge gives the bytes back. The size is made signed before it is negated, as
        // negating a size_t would wrap.
        if (!state.closed()) state.charge(-std::ptrdiff_t(t->second));
        textBytes.erase(t);
    }
    // An object without an entry in the live table needs no Lua work. The erase comes first in the
    // test, so the key goes even when the state is closed.
    if (!liveKeys.erase(key) || state.closed()) return;
    // The userdata stays reachable through the weak table while Lua holds it, custom fields and all.
    // Out of memory: the entry stays until the state closes.
    state.protect([&](lua_State* L) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, objectsLive);
        lua_pushlightuserdata(L, reinterpret_cast<void*>(std::uintptr_t(key)));
#if LURVANDO_LUAJIT
        // The compiled paths no longer see its fields: they are read through the environment, and
        // the table goes once nothing holds the object.
        lua_pushvalue(L, -1);
        // The stack is now live table, key, object value. The value becomes the key to clear in
        // objectFields, and either way the pop leaves live table and key for the final rawset.
        lua_rawget(L, -3);
        if (!lua_isnil(L, -1)) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, objectFields);
            lua_insert(L, -2);
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
#endif
        lua_pushnil(L);
        lua_rawset(L, -3);
    });
}

GameHost::GameHost(Engine& engine, GameHostConfig config) : impl_(std::make_unique<Impl>(engine, std::move(config))) {
    Impl& h = *impl_;
    lua_State* L = h.state.L();
    if (lua_cpcall(L, &wrap<openBinding>, &h) != 0) {
        // Copied before the pop, after which Lua may collect the string. An error value that is
        // neither string nor number gives null, hence the "?".
        std::string m = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        throw std::runtime_error("cannot open the engine binding: " + m);
    }
    std::weak_ptr<int> life = h.life;
    Impl* self = &h;
    // Registered only once the binding has opened: a constructor that throws does not run the
    // destructor, so shutdown would not remove the observer.
    h.removeObserver = engine.stage().addRemoveObserver([life, self](Handle removed) {
        if (!life.expired()) self->onRemoved(removed);
    });
}

GameHost::~GameHost() { shutdown(); }

CallResult GameHost::run(std::string_view code, const std::string& chunkName) {
    if (impl_->shutDown) {
        CallResult r;
        r.failed = true;
        r.message = "the game has ended";
        return r;
    }
    CallResult r = impl_->state.run(code, chunkName);
    impl_->noteBudget(r);
    return r;
}

void GameHost::Impl::shutdownNow() {
    Impl& h = *this;
    if (h.shutDown) return;
    // Set before anything is released, so a callback that asks for shutdown again during the steps
    // below returns at once.
    h.shutDown = true;
    // From here the remove observer and deferred callbacks do nothing; removing the game's objects
    // below therefore does not call onRemoved.
    h.life.reset();
    closePhysics(h);
    // Before the state closes: completions of the stopped playbacks find the game gone.
    releaseSounds(h);
    if (h.engineUp()) {
        h.engine.timers().cancelOwner(h.owner);
        h.engine.transitions().cancelOwner(h.owner);
        // Answers that arrive after the game ended are dropped, their download files removed.
        if (h.config.web) h.config.web->cancelOwner(h.owner);
        h.engine.input().removeListeners(h.listeners);
        for (auto& [key, ids] : h.objectListeners) Display(&h.stage(), Handle::fromKey(key)).removeTouchListeners(ids);
        // What the game made goes with it, wherever the game put it (inside the system's own
        // groups too).
        Stage& stage = h.stage();
        std::vector<Handle> made;
        made.reserve(h.created.size());
        for (std::uint64_t key : h.created) made.push_back(Handle::fromKey(key));
        stage.removeAll(made);
        stage.removeRemoveObserver(h.removeObserver);
        h.particles.reset();
    }
    removeDownloads(h);
    h.created.clear();
    h.textBytes.clear();
    h.listeners.clear();
    h.objectListeners.clear();
    h.timers.clear();
    h.transitions.clear();
    haltLoops(h);  // a run of passes this shutdown comes from runs none of the rest
    h.loops = {};
    h.liveKeys.clear();
    h.state.close();
}

void GameHost::shutdown() { impl_->shutdownNow(); }

void GameHost::halt() {
    Impl& h = *impl_;
    // Only halted is set, so a later shutdown still does its full work. Deferred callbacks already
    // posted test the flag and drop out.
    if (h.shutDown || h.halted) return;
    h.halted = true;
    h.waitingTimers.clear();  // what waited for the next frame does not run either
    if (h.engineUp()) {
        h.engine.timers().cancelOwner(h.owner);
        h.engine.transitions().cancelOwner(h.owner);
    }
    haltLoops(h);
}

bool GameHost::isShutDown() const { return impl_->shutDown; }
State& GameHost::state() { return impl_->state; }
Engine& GameHost::engine() { return impl_->engine; }
std::uint32_t GameHost::owner() const { return impl_->owner; }
std::size_t GameHost::timerCount() const { return impl_->timers.size(); }
std::size_t GameHost::loopCount() const { return liveLoops(*impl_); }
std::size_t GameHost::transitionCount() const { return impl_->transitions.size(); }
std::size_t GameHost::listenerCount() const {
    std::size_t n = impl_->listeners.size();
    // With 2 global listeners and two objects holding 1 and 3, the count is 6.
    for (auto& [key, ids] : impl_->objectListeners) n += ids.size();
    return n;
}

void GameHost::setFunction(const std::string& name, Function fn) {
    if (impl_->state.closed()) return;
    impl_->state.protect([&](lua_State* L) {
        pushFunction(L, std::move(fn));
        lua_setglobal(L, name.c_str());
    });
}

void GameHost::setFunction(const std::string& table, const std::string& name, Function fn) {
    if (impl_->state.closed()) return;
    impl_->state.protect([&](lua_State* L) {
        lua_getglobal(L, table.c_str());
        // A global of that name that is not a table is replaced by a new one. The extra pushvalue
        // keeps the table on the stack, since lua_setglobal pops its value.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setglobal(L, table.c_str());
        }
        pushFunction(L, std::move(fn));
        lua_setfield(L, -2, name.c_str());
        lua_pop(L, 1);
    });
}

void GameHost::addObjectMethod(const std::string& name, Function fn) {
    Impl& h = *impl_;
    if (h.state.closed()) return;
    bool taken = false;
    h.state.protect([&](lua_State* L) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, h.members);
        lua_getfield(L, -1, name.c_str());
        taken = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!taken) {
            pushFunction(L, std::move(fn));
            lua_setfield(L, -2, name.c_str());
        }
        lua_pop(L, 1);
    });
    // Thrown after the protected call has returned, so the exception does not have to pass through
    // Lua's own frames.
    if (taken) throw std::invalid_argument("display objects already have a member '" + name + "'");
}

void GameHost::addObjectProperty(const std::string& name, PropertyGet get, PropertySet set) {
    Impl& h = *impl_;
    if (h.state.closed()) return;
    bool taken = false;
    h.state.protect([&](lua_State* L) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, h.members);
        lua_getfield(L, -1, name.c_str());
        taken = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!taken) {
            // The number is taken from the size before the entry is added: the first property gets
            // 1000 and lands at index 0, the second 1001 at index 1. If lua_setfield raises an
            // error, nothing is appended and numbers and indexes still agree.
            lua_pushinteger(L, lua_Integer(kExtraProperty + h.extraProperties.size()));
            lua_setfield(L, -2, name.c_str());
            h.extraProperties.push_back({std::move(get), std::move(set)});
        }
        lua_pop(L, 1);
    });
    if (taken) throw std::invalid_argument("display objects already have a member '" + name + "'");
}

void GameHost::pushObject(lua_State* L, Handle handle) {
    Impl* h = hostOf(L);
    if (!h) throw Error("no game is running in this Lua state");
    lua::pushObject(*h, L, handle);
}

Handle GameHost::toObject(lua_State* L, int index) {
    Impl* h = hostOf(L);
    // Without a host this gives the null handle, while pushObject and checkObject throw.
    return h ? lua::toObject(*h, L, index) : Handle{};
}

Handle GameHost::checkObject(lua_State* L, int index, const char* what) {
    Impl* h = hostOf(L);
    if (!h) throw Error("no game is running in this Lua state");
    return lua::checkObject(*h, L, index, what);
}

}  // namespace engine::lua
