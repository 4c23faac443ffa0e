#include "engine/lua/State.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/lua/Reentry.h"
#include "engine/lua/Support.h"

namespace engine::lua {

struct State::Memory {
    State* owner;
    std::size_t used = 0;
    std::size_t limit;
    std::uint64_t grows = 0;  // calls that allocated or grew a block
    std::size_t unchecked = 0;  // bytes grown since the allocator last read the deadline
};

namespace {

// Instructions (on LuaJIT: function entries and loop passes) between two watchdog checks: a clock
// read per thousand costs well under one per cent, and a stop comes within microseconds of the
// deadline.
constexpr int kHookInterval = 1000;
// Bytes the allocator lets a call grow between two reads of the deadline.
constexpr std::size_t kCheckedBytes = std::size_t(4) << 20;

void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* m = static_cast<State::Memory*>(ud);
    if (nsize == 0) {
        std::free(ptr);
        m->used -= ptr ? osize : 0;
        return nullptr;
    }
    if (nsize > osize && m->used + (nsize - osize) > m->limit) {
        m->owner->stop("script stopped: memory limit of " + std::to_string(m->limit >> 20) + " MB reached");
        return nullptr;
    }
    if (nsize > osize) {
        ++m->grows;
        // Making bytes is work: every few megabytes grown read the deadline, so a pass that makes
        // long texts (`..`, string functions) is stopped within the budget however few passes run.
        // The growth that finds the budget spent is refused, and the call ends as at the cap.
        m->unchecked += nsize - osize;
        if (m->unchecked >= kCheckedBytes) {
            std::size_t bytes = m->unchecked;
            m->unchecked = 0;
            if (!m->owner->spendBytes(bytes)) return nullptr;
        }
    }
    void* p = std::realloc(ptr, nsize);
    if (!p) return nsize <= osize ? ptr : nullptr;  // Lua assumes that shrinking never fails
    m->used = m->used - (ptr ? osize : 0) + nsize;
    return p;
}

#if !LURVANDO_LUAJIT
void hook(lua_State* L, lua_Debug*) {
    State* s = State::from(L);
    if (!s) return;
    if (s->stopping() || !s->spend(kHookInterval)) {
        lua_pushstring(L, s->stopMessage().c_str());
        lua_error(L);
    }
}
#else
// The budget counters of a text (withBudgetCounters) spend the tokens of the code they guard and
// call this once the kTokenInterval tokens it last gave are spent (a tight loop's thousand passes,
// a long body's one), with what the counter holds (zero or below). It spends a unit of the budget
// per ten tokens spent, so an instruction budget stops compiled loops too and counts a tight
// loop's passes, and returns the next interval. Ten thousand tokens of straight-line code run in
// microseconds compiled and well under a millisecond interpreted, so the deadline is read that often.
constexpr int kTokenInterval = 10000;

int budgetTick(lua_State* L) {
    State* s = State::from(L);
    double left = lua_tonumber(L, 1);
    std::uint64_t units = left < 0 ? std::uint64_t(std::min(-left, 1e15) + kTokenInterval) / 10 : kHookInterval;
    if (s && (s->stopping() || !s->spend(units))) {
        lua_pushstring(L, s->stopMessage().c_str());
        return lua_error(L);
    }
    lua_pushinteger(L, kTokenInterval);
    return 1;
}

// The same check for compiled code: budgetTick is a C function of the Lua API, and a trace that
// reaches one ends there; the trace after it starts inside the function that ran out and cannot
// return into the protected call below it, so the rest of that pass ran interpreted, every few
// dozen passes of a tight loop (half the time of a loop of two blocks). The text's check is this
// Lua function instead, which calls spendTokens through the FFI (compiled code calls it directly)
// and goes to budgetTick only to raise the stop. The FFI stays in its upvalues.
double spendTokens(void* state, double left) noexcept {
    auto* s = static_cast<State*>(state);
    std::uint64_t units = left < 0 ? std::uint64_t(std::min(-left, 1e15) + kTokenInterval) / 10 : kHookInterval;
    try {
        if (s->stopping() || !s->spend(units)) return -1;
    } catch (...) {
        return -1;  // the stop's message could not be made; budgetTick raises what it can
    }
    return kTokenInterval;
}

constexpr std::string_view kCompiledTick = R"LUA(local ffi, state, spend, raise = ...
state = ffi.cast("void *", state)
spend = ffi.cast("double (*)(void *, double)", spend)
return function(left)
  local interval = spend(state, left)
  if interval < 0 then return raise(left) end
  return interval
end)LUA";

constexpr const char* kTickKey = "engine.budgetTick";
constexpr const char* kFfiKey = "engine.ffi";

void openCompiledTick(lua_State* L) {
    if (luaL_loadbuffer(L, kCompiledTick.data(), kCompiledTick.size(), "=budget") != 0) lua_error(L);
    pushFfi(L);
    lua_pushlightuserdata(L, State::from(L));
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&spendTokens));
    lua_pushcfunction(L, &wrap<budgetTick>);
    lua_call(L, 4, 1);
    lua_setfield(L, LUA_REGISTRYINDEX, kTickKey);
}
#endif

int panic(lua_State* L) {
    const char* m = lua_tostring(L, -1);
    log::error(std::string("Lua error outside any protected call: ") + (m ? m : "?"));
    return 0;  // Lua then ends the process; every entry is protected, so this means a bug
}

std::string messageOf(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        return std::string(s, n);
    }
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

// The deepest level lua_getstack reaches: found by doubling then halving, since a stack of tail
// calls can be billions of levels deep and each probe walks the stack. Cost: O(log depth) probes.
int deepestLevel(lua_State* L) {
    lua_Debug ar;
    int low = 0, high = 1;  // low exists (0 is the running function), high is being probed
    while (lua_getstack(L, high, &ar)) {
        low = high;
        if (high > std::numeric_limits<int>::max() / 2) return high;
        high *= 2;
    }
    while (high - low > 1) {
        int mid = low + (high - low) / 2;
        if (lua_getstack(L, mid, &ar)) low = mid;
        else high = mid;
    }
    return low;
}

int traceback(lua_State* L) {
    State* s = State::from(L);
    std::string tb;
    lua_Debug ar;
    // The innermost twelve levels and the outermost four, one "..." between them.
    const int deepest = deepestLevel(L);
    for (int level = 1; level <= deepest && lua_getstack(L, level, &ar); ++level) {
        if (level > 12 && level < deepest - 3) {
            tb += "\n\t...";
            level = deepest - 4;
            continue;
        }
        lua_getinfo(L, "Snl", &ar);
        tb += "\n\t";
        tb += ar.short_src;
        if (ar.currentline > 0) tb += ":" + std::to_string(ar.currentline);
        tb += ": in ";
        if (ar.name && *ar.name) tb += std::string("function '") + ar.name + "'";
        else if (*ar.what == 'm') tb += "main chunk";
        else if (*ar.what == 'C') tb += "?";
        else tb += std::string("function <") + ar.short_src + ":" + std::to_string(ar.linedefined) + ">";
    }
    if (s) s->lastTraceback() = tb.empty() ? tb : "stack traceback:" + tb;
    lua_settop(L, 1);
    return 1;
}

struct CallContext {
    const std::function<int(lua_State*)>* push;
    int results;
    const std::function<void(lua_State*)>* take;
    CallResult* result;
    int traceback;  // registry reference of the message handler
};

int trampoline(lua_State* L) {
    Reentry reentry;  // an engine callback reached from a C function nests C frames as pcall does
    auto* c = static_cast<CallContext*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, c->traceback);
    int nargs = (*c->push)(L);
    int status = lua_pcall(L, nargs, c->results, 1);
    if (status != 0) {
        c->result->failed = true;
        c->result->message = messageOf(L, -1);
        if (State* s = State::from(L)) c->result->traceback = s->lastTraceback();
        return 0;
    }
    if (*c->take) (*c->take)(L);
    return 0;
}

int protectTrampoline(lua_State* L) {
    auto* fn = static_cast<const std::function<void(lua_State*)>*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    (*fn)(L);
    return 0;
}

#if LURVANDO_LUAJIT
// LuaJIT's own limits (1000 traces, 512 KB of machine code) suit one program of a few loops; a
// game runs thousands of scripts, and past those limits the compiler flushes every trace and
// compiles them again, over and over (most of the time of 300 objects moving, turning and changing
// variables went there). Traces are allocated from the state, so the memory cap covers them;
// machine code is mapped in areas as it is needed, up to 64 MB, outside the cap. Block code nests
// protected units (a body of an `if` in a `for` in an `if`), each entered through the game's
// pcall, a Lua function: at LuaJIT's own limit of 3 levels of one function the compiler gave up
// such traces as unrolled recursion.
constexpr const char* kJitLimits[] = {"maxtrace=20000", "maxmcode=65536", "callunroll=20"};

void setJitLimits(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L, -1, "jit.opt");
    lua_getfield(L, -1, "start");
    for (const char* option : kJitLimits) lua_pushstring(L, option);
    lua_call(L, int(std::size(kJitLimits)), 0);
    lua_pop(L, 2);
}
#endif

int openAll(lua_State* L) {
    auto* refs = static_cast<int*>(lua_touserdata(L, 1));
    openSandboxBase(L);
#if LURVANDO_LUAJIT
    // The built-in xpcall, which the sandbox took before it replaced it: compiled code runs
    // through it (the sandbox's is a C function), so the loop scheduler calls its passes with it.
    lua_getfield(L, LUA_REGISTRYINDEX, kBuiltinXpcallKey);
    refs[2] = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kBuiltinXpcallKey);
    setJitLimits(L);
    openCompiledTick(L);
#endif
    openPatterns(L);
    openLua51Compat(L);
    openUtf8(L);
    openJson(L);
    // The functions every call goes through are made once, so a call allocates nothing.
    lua_pushcfunction(L, &wrap<trampoline>);
    refs[0] = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, &wrap<traceback>);
    refs[1] = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

int unrefValue(lua_State* L) {
    int ref = int(reinterpret_cast<std::intptr_t>(lua_touserdata(L, 1)));
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    return 0;
}

}  // namespace

State::State(Limits limits, ErrorSink sink)
    : memory_(new Memory{this, 0, limits.memoryBytes}), limits_(limits), sink_(std::move(sink)),
      life_(std::make_shared<int>(0)) {
    L_ = lua_newstate(&allocate, memory_.get());
    if (!L_) throw std::runtime_error("cannot create a Lua state");
    lua_atpanic(L_, &panic);
#if !LURVANDO_LUAJIT
    lua_sethook(L_, &hook, LUA_MASKCOUNT, kHookInterval);
#endif
    int refs[3] = {LUA_NOREF, LUA_NOREF, LUA_NOREF};
    if (lua_cpcall(L_, &wrap<openAll>, refs) != 0) {
        std::string m = messageOf(L_, -1);
        lua_close(L_);
        L_ = nullptr;
        throw std::runtime_error("cannot open the Lua libraries: " + m);
    }
    trampolineRef_ = refs[0];
    tracebackRef_ = refs[1];
    builtinXpcallRef_ = refs[2];
}

State::~State() {
    if (L_) finishClose();
}

State* State::from(lua_State* L) {
    void* ud = nullptr;
    if (lua_getallocf(L, &ud) != &allocate || !ud) return nullptr;
    return static_cast<Memory*>(ud)->owner;
}

void State::close() {
    if (!L_) return;
    if (depth_ > 0) {
        closePending_ = true;
        return;
    }
    finishClose();
}

void State::finishClose() {
    life_.reset();  // references released by closing need not (and must not) touch the state
    lua_State* L = L_;
    L_ = nullptr;
    current_ = nullptr;
    closePending_ = false;
    lua_close(L);
}

void State::setLimits(const Limits& limits) {
    limits_ = limits;
    memory_->limit = limits.memoryBytes;
}

std::size_t State::memoryUsed() const { return memory_->used; }
std::uint64_t State::allocations() const { return memory_->grows; }

bool State::charge(std::ptrdiff_t bytes) {
    Memory& m = *memory_;
    if (bytes <= 0) {
        m.used -= std::min(m.used, std::size_t(-bytes));
        return true;
    }
    if (m.used + std::size_t(bytes) > m.limit) {
        stop("script stopped: memory limit of " + std::to_string(m.limit >> 20) + " MB reached");
        return false;
    }
    m.used += std::size_t(bytes);
    return true;
}

void State::setErrorSink(ErrorSink sink) { sink_ = std::move(sink); }

void State::report(const std::string& message) const {
    if (sink_) sink_(message);
    else log::error(message);
}

void State::reportFailure(const CallResult& r, const std::string& context) const {
    std::string m = context.empty() ? r.message : context + ": " + r.message;
    if (!r.traceback.empty()) m += "\n" + r.traceback;
    report(m);
}

bool State::spend(std::uint64_t units) {
    if (depth_ == 0) return true;
    if (stopping_) return false;
    if (limits_.callInstructions > 0) {
        spent_ += units;
        if (spent_ > limits_.callInstructions) {
            stop("script stopped: it ran longer than " + std::to_string(limits_.callInstructions) + " instructions");
            return false;
        }
        return true;
    }
    if (std::chrono::steady_clock::now() > deadline_) {
        stop("script stopped: it ran longer than " + std::to_string(limits_.callTime.count()) + " ms");
        return false;
    }
    return true;
}

void State::setFrameClock(std::function<std::uint64_t()> clock) {
    frameClock_ = std::move(clock);
    framed_ = false;
    syncFrame();
}

void State::syncFrame() {
    if (!frameClock_) return;
    std::uint64_t frame = frameClock_();
    if (framed_ && frame == frame_) return;
    framed_ = true;
    frame_ = frame;
    frameTime_ = {};
    frameInstructions_ = 0;
}

bool State::frameSpent() {
    syncFrame();
    if (!framed_) return false;
    if (limits_.callInstructions > 0) return frameInstructions_ >= limits_.callInstructions;
    return frameTime_ >= limits_.callTime;
}

bool State::spendFrameTime(std::chrono::steady_clock::duration spent) {
    syncFrame();
    if (framed_) frameTime_ += spent;
    return spent <= limits_.callTime;
}

void State::stop(const std::string& message) {
    if (depth_ == 0 || stopping_) return;
    stopping_ = true;
    stopMessage_ = message;
}

CallResult State::call(const std::function<int(lua_State*)>& push, int results,
                   const std::function<void(lua_State*)>& take) {
    CallResult r;
    if (!L_ || closePending_) {
        r.failed = true;
        r.message = "the Lua state is closed";
        return r;
    }
    lua_State* T = active();
    if (depth_ == 0) {
        stopping_ = false;
        stopMessage_.clear();
        syncFrame();
        callStart_ = std::chrono::steady_clock::now();
        if (framed_) {
            // What the frame has left of its allowance.
            spent_ = frameInstructions_;
            deadline_ = callStart_ + (limits_.callTime - std::min(frameTime_, std::chrono::steady_clock::duration(limits_.callTime)));
        } else {
            spent_ = 0;
            deadline_ = callStart_ + limits_.callTime;
        }
    }
    const bool outermost = depth_ == 0;
    ++depth_;
    ++calls_;
    lastTraceback_.clear();
    CallContext ctx{&push, results, &take, &r, tracebackRef_};
    int top = lua_gettop(T);
    int status;
    if (outermost) {
        // From the engine the main thread is idle with its stack empty, so pushing the stored
        // trampoline needs no stack growth and the call allocates nothing.
        lua_rawgeti(T, LUA_REGISTRYINDEX, trampolineRef_);
        lua_pushlightuserdata(T, &ctx);
        status = lua_pcall(T, 1, 0, 0);
    } else {
        // Nested in a C function whose stack may be nearly full: lua_cpcall makes room protected.
        status = lua_cpcall(T, &wrap<trampoline>, &ctx);
    }
    if (status != 0) {
        // The arguments could not be made (memory) or take() failed.
        r.failed = true;
        r.message = messageOf(T, -1);
    }
    lua_settop(T, top);
    --depth_;
    if (stopping_) {
        r.failed = true;
        r.stopped = true;
        r.message = stopMessage_;
    }
    if (depth_ == 0) {
        if (framed_) {
            frameTime_ += std::chrono::steady_clock::now() - callStart_;
            frameInstructions_ = spent_;
        }
        bool memoryStop = stopping_ && stopMessage_.rfind("script stopped: memory", 0) == 0;
        stopping_ = false;
        if (closePending_) {
            finishClose();
        } else if (memoryStop) {
            // Lua 5.1 does not collect when an allocation fails; without a full collection the
            // garbage of the stopped call would make the next calls fail too. The cap is lifted
            // meanwhile so the collection itself (finalisers of C++ closures) cannot fail; no Lua
            // code runs in it, since a game cannot set finalisers.
            std::size_t cap = memory_->limit;
            memory_->limit = std::numeric_limits<std::size_t>::max();
            lua_gc(T, LUA_GCCOLLECT, 0);
            memory_->limit = cap;
        }
    }
    return r;
}

CallResult State::protect(const std::function<void(lua_State*)>& fn) {
    CallResult r;
    if (!L_) {
        r.failed = true;
        r.message = "the Lua state is closed";
        return r;
    }
    lua_State* T = active();
    int top = lua_gettop(T);
    if (lua_cpcall(T, &wrap<protectTrampoline>, const_cast<std::function<void(lua_State*)>*>(&fn)) != 0) {
        r.failed = true;
        r.message = messageOf(T, -1);
    }
    lua_settop(T, top);
    return r;
}

CallResult State::run(std::string_view code, const std::string& chunkName) {
    if (!code.empty() && code[0] == LUA_SIGNATURE[0]) {
        CallResult r;
        r.failed = true;
        r.message = "binary chunks are not accepted";
        return r;
    }
    return call([&](lua_State* L) {
        if (loadText(L, code, chunkName.c_str()) != 0) lua_error(L);
        return 0;
    });
}

#if LURVANDO_LUAJIT
void pushFfi(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kFfiKey);
    if (!lua_isnil(L, -1)) return;
    lua_pop(L, 1);
    lua_pushcfunction(L, luaopen_ffi);
    lua_call(L, 0, 1);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kFfiKey);
}
#endif

int loadText(lua_State* L, std::string_view code, const char* chunkName, bool interpreted) {
    if (!code.empty() && code[0] == LUA_SIGNATURE[0]) {
        lua_pushliteral(L, "binary chunks are not accepted");
        return LUA_ERRSYNTAX;
    }
    // The counters' names are refused on both builds, so a text runs on one as on the other.
    std::string refused;
    std::optional<std::string> text = withBudgetCounters(code, refused);
    if (!text) {
        lua_pushstring(L, refused.c_str());
        return LUA_ERRSYNTAX;
    }
#if LURVANDO_LUAJIT
    if (interpreted) {
        // A text made by the game at run time compiles alone first, so it is refused exactly where PUC
        // Lua refuses it (a text that would close the function around it included).
        if (int own = luaL_loadbuffer(L, code.data(), code.size(), chunkName); own != 0) return own;
        lua_pop(L, 1);
    }
    if (int status = luaL_loadbuffer(L, text->data(), text->size(), chunkName); status != 0) {
        // The text's own message (the counted text only adds to its last line) when it fails alone.
        int own = luaL_loadbuffer(L, code.data(), code.size(), chunkName);
        if (own == 0) {
            lua_pop(L, 1);
            return status;
        }
        lua_remove(L, -2);
        return own;
    }
    if (interpreted) luaJIT_setmode(L, -1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
    // The chunk around the text takes the budget check and gives the text's function.
    lua_getfield(L, LUA_REGISTRYINDEX, kTickKey);
    if (int status = lua_pcall(L, 1, 1, 0); status != 0) return status;
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        lua_pushliteral(L, "the text closes the function it is compiled in");
        return LUA_ERRSYNTAX;
    }
    return 0;
#else
    (void)interpreted;  // the count hook reaches every function
    return luaL_loadbuffer(L, code.data(), code.size(), chunkName);
#endif
}

Ref::Ref(State& state, int index) {
    lua_State* L = state.active();
    lua_pushvalue(L, index);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    box_ = std::make_shared<Box>();
    box_->state = &state;
    box_->life = state.life();
    box_->ref = ref;
}

void Ref::push(lua_State* L) const {
    if (valid() && !box_->life.expired()) lua_rawgeti(L, LUA_REGISTRYINDEX, box_->ref);
    else lua_pushnil(L);
}

Ref::Box::~Box() {
    if (ref == LUA_NOREF || ref == LUA_REFNIL || life.expired() || state->closed()) return;
    // Protected: releasing a reference can allocate, and this may run from C++ with no Lua call
    // around it. If it fails the slot is simply not reused.
    lua_State* L = state->active();
    if (lua_cpcall(L, &wrap<unrefValue>, reinterpret_cast<void*>(std::intptr_t(ref))) != 0) lua_pop(L, 1);
}

}  // namespace engine::lua
