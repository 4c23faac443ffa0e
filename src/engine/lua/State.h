#pragma once
// A sandboxed Lua 5.1 state: the libraries a game may use, a watchdog on every call into Lua, a cap
// on its memory, and one protected way in.
//
// Libraries: base without dofile, loadfile, load, getfenv, setfenv, newproxy and gcinfo, and with
// `loadstring` taking text only (a binary chunk is refused); string without dump (its find, match,
// gmatch and gsub run on the engine's own matcher so the watchdog reaches them); table; math with
// round, pow, log10, fmod and a random generator of the state's own; os with time, date, clock and
// difftime only; coroutine; and the engine's utf8 and json. No io, require, package or debug.
//
// Watchdog: every call from C++ into Lua (call(), run()) has a budget, of wall time measured with a
// steady clock, or of instructions for deterministic tests. On PUC Lua a count hook checks it every
// thousand instructions. On LuaJIT, whose compiled code never calls a hook (and whose interpreter
// with a hook set runs every instruction through it), there is no hook: every text is compiled by
// loadText with budget counters that check it every thousand function entries and loop passes, and
// loadstring texts run with the compiler off for them and their functions. A call past its budget
// ends with an error; pcall, xpcall and coroutine.resume inside Lua cannot swallow it. Nested calls
// share the outer call's budget, and with a frame clock the calls of one frame share one budget.
//
// Memory: a custom allocator refuses to grow the state past its cap, so a runaway game gets a Lua
// error ("script stopped: memory limit ... reached") instead of exhausting the process; the call in
// which it happens ends like a watchdog stop.
//
// Errors that reach call() are returned in a CallResult; report() hands a message to the error sink
// (the engine log by default). Nothing here stops the engine.

#include <lua.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace engine::lua {

struct Limits {
    std::chrono::milliseconds callTime{2000};  // wall time of one call from C++ into Lua
    std::uint64_t callInstructions = 0;        // when > 0, replaces callTime: a budget of VM instructions
                                               // (on LuaJIT of function entries and loop passes)
    std::size_t memoryBytes = std::size_t(512) << 20;
};

struct CallResult {
    bool ok() const { return !failed; }
    bool failed = false;
    bool stopped = false;   // ended by the watchdog or the memory cap
    std::string message;    // the error message as Lua gives it (first line "chunk:line: text")
    std::string traceback;  // where it happened, innermost first
};

using ErrorSink = std::function<void(const std::string& message)>;

class State {
public:
    explicit State(Limits limits = {}, ErrorSink sink = {});
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The main thread; null once closed.
    lua_State* L() const { return L_; }
    // The thread running now (a coroutine while one runs), else the main thread.
    lua_State* active() const { return current_ ? current_ : L_; }
    bool closed() const { return L_ == nullptr; }
    // Closes the state. When Lua is running (close() called from inside a call), closing waits
    // until the outermost call returns; no new call starts meanwhile.
    void close();

    // Compiles text (never bytecode) as one chunk and runs it. chunkName as for luaL_loadbuffer
    // ("=game" gives messages "game:12: ...").
    CallResult run(std::string_view code, const std::string& chunkName = "=game");

    // The one way into Lua. `push` runs inside a protected call, pushes the function and its
    // arguments and returns the number of arguments; `take` (optional) reads the `results` results.
    // Errors (also from push) come back in the CallResult; they are not reported here.
    CallResult call(const std::function<int(lua_State*)>& push, int results = 0,
                const std::function<void(lua_State*)>& take = {});

    // Runs fn inside a protected call on the active thread, for work on the state that calls no
    // Lua function (registry updates, adding globals). Lua errors (memory) come back in the CallResult.
    CallResult protect(const std::function<void(lua_State*)>& fn);

    // Hands a message to the error sink.
    void report(const std::string& message) const;
    // report() of a failed CallResult: message and traceback.
    void reportFailure(const CallResult& r, const std::string& context = "") const;
    void setErrorSink(ErrorSink sink);

    void setLimits(const Limits& limits);
    const Limits& limits() const { return limits_; }
    std::size_t memoryUsed() const;
    // Allocator calls that made or grew a block since the state opened (tests count them).
    std::uint64_t allocations() const;
    // Calls into Lua made through call() and run(), nested ones included.
    std::uint64_t calls() const { return calls_; }
    // The registry reference of the message handler that fills lastTraceback(), for C code that
    // makes protected calls of its own inside a call (the game's loop scheduler).
    int tracebackRef() const { return tracebackRef_; }
    // LuaJIT: the registry reference of Lua's own xpcall, which the sandbox hides from games: it
    // does not go on ending a stopped call, so Lua code of the engine's that calls it must check
    // stopping() after a failure (the game's loop scheduler).
    int builtinXpcallRef() const { return builtinXpcallRef_; }
    // Counts memory the engine holds for the game outside Lua (the pictures of its texts) against
    // the cap: a positive charge past the cap is refused (false, and the running call is stopped as
    // the allocator stops it); a negative one gives memory back.
    bool charge(std::ptrdiff_t bytes);
    // True while a call runs.
    bool running() const { return depth_ > 0; }

    // For the hook and the engine's own long loops (the pattern matcher): spends `units` of the
    // budget; false (and the call marked stopped) once the budget is spent.
    bool spend(std::uint64_t units);
    // For C functions whose work grows with the bytes they make or read (string.rep, table.concat,
    // print, loadstring, a collection): spends a unit per kilobyte and reads the deadline; false
    // (and the call marked stopped) once the budget is spent. A few hundred bytes cost one unit.
    bool spendBytes(std::size_t bytes) { return spend(bytes / 1024 + 1); }
    bool stopping() const { return stopping_; }

    // One budget per frame: with a frame clock (the engine's frame number), every outermost call
    // made while the clock shows the same frame spends from one allowance of limits() (a call gets
    // what the frame has left, and is stopped when that runs out). Without a clock each call has
    // an allowance of its own.
    void setFrameClock(std::function<std::uint64_t()> clock);
    // The present frame's allowance is used up: a call made now would be stopped at once.
    bool frameSpent();
    // Work the engine did for the game outside Lua in the present frame (its physics step) spends
    // the frame's allowance of time as a call does. False when that work alone took longer than a
    // call may (limits().callTime), whether or not a frame clock is set.
    bool spendFrameTime(std::chrono::steady_clock::duration spent);
    const std::string& stopMessage() const { return stopMessage_; }
    // Marks the running call stopped (the allocator uses it when it refuses to grow).
    void stop(const std::string& message);

    // The State of a Lua state or thread made by this class.
    static State* from(lua_State* L);

    // Called by the wrapper around every registered function so that work done inside it (such as
    // releasing references) uses the thread that called it.
    lua_State* enter(lua_State* L) {
        lua_State* prev = current_;
        current_ = L;
        return prev;
    }
    void leave(lua_State* prev) { current_ = prev; }

    // A token that is alive as long as this state is open; closures held by the engine check it.
    std::weak_ptr<void> life() const { return life_; }

    // The traceback of the last error handled by the traceback handler (internal).
    std::string& lastTraceback() { return lastTraceback_; }

    struct Memory;  // the allocator's accounts (State.cpp)

private:
    void finishClose();

    lua_State* L_ = nullptr;
    lua_State* current_ = nullptr;
    std::unique_ptr<Memory> memory_;
    Limits limits_;
    ErrorSink sink_;
    int depth_ = 0;
    std::uint64_t calls_ = 0;
    int trampolineRef_ = LUA_NOREF;
    int tracebackRef_ = LUA_NOREF;
    int builtinXpcallRef_ = LUA_NOREF;
    bool closePending_ = false;
    bool stopping_ = false;
    std::string stopMessage_;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::steady_clock::time_point callStart_;
    std::function<std::uint64_t()> frameClock_;
    void syncFrame();
    bool framed_ = false;
    std::uint64_t frame_ = 0;
    std::chrono::steady_clock::duration frameTime_{};  // spent in this frame's calls
    std::uint64_t frameInstructions_ = 0;
    std::uint64_t spent_ = 0;
    std::string lastTraceback_;
    std::shared_ptr<int> life_;
};

// A reference to a Lua value (usually a function) held by C++ closures that the engine keeps:
// timers, transitions and listeners. Released when the last copy goes, if the state is still open.
class Ref {
public:
    Ref() = default;
    // References the value at `index` of the active thread (the value stays on the stack).
    Ref(State& state, int index);
    bool valid() const { return box_ && box_->ref != LUA_NOREF; }
    // Pushes the value (nil when released or the state is closed).
    void push(lua_State* L) const;

private:
    struct Box {
        State* state;
        std::weak_ptr<void> life;
        int ref = LUA_NOREF;
        ~Box();
    };
    std::shared_ptr<Box> box_;
};

// An allocator for the C++ containers that library functions fill while they work (JSON trees,
// search tables): it takes memory through the state's own allocator, so the memory counts against
// the cap, and a refusal (std::bad_alloc, which the binding's wrapper turns into a Lua error) ends
// the call as the cap ends Lua's own allocations. Only for containers that live inside one call.
template <class T>
struct CountedAllocator {
    using value_type = T;
    lua_State* L;

    explicit CountedAllocator(lua_State* state) : L(state) {}
    template <class U>
    CountedAllocator(const CountedAllocator<U>& other) : L(other.L) {}

    T* allocate(std::size_t n) {
        void* ud = nullptr;
        lua_Alloc f = lua_getallocf(L, &ud);
        void* p = n ? f(ud, nullptr, 0, n * sizeof(T)) : nullptr;
        if (n && !p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        if (!p) return;
        void* ud = nullptr;
        lua_Alloc f = lua_getallocf(L, &ud);
        f(ud, p, n * sizeof(T), 0);
    }
    template <class U>
    bool operator==(const CountedAllocator<U>& other) const { return L == other.L; }
};

// The text with a budget counter at each function entry, at the top of each loop body and before
// each goto, on the same lines, inside a chunk that takes the budget check as its argument and
// returns the text's own function (Counters.cpp). Nothing, with `refused` saying why, for a text
// that names the counter's reserved names (those starting "__budget_").
std::optional<std::string> withBudgetCounters(std::string_view code, std::string& refused);

// Compiles text (never bytecode) into a function pushed on L's stack, as luaL_loadbuffer does:
// 0, or an error status with the message pushed instead. Every text the engine hands to Lua comes
// through here: on LuaJIT it carries budget counters (withBudgetCounters), and with `interpreted`
// (texts made by the game at run time) it and its functions also stay out of the compiler.
int loadText(lua_State* L, std::string_view code, const char* chunkName, bool interpreted = false);

#if LURVANDO_LUAJIT
// Pushes the state's FFI module, opened on first use and kept in the registry, out of the game's
// reach. Opening the FFI again would start a new table of C types under the cdata already made
// (their ids then name other types), so every user in the engine takes it from here.
void pushFfi(lua_State* L);
// The registry key under which openSandboxBase leaves Lua's own xpcall, before it replaces it.
inline constexpr const char* kBuiltinXpcallKey = "engine.xpcall";
#endif

// Opening of the library sets (used by State; exposed for the formula sandbox and tests).
void openSandboxBase(lua_State* L);   // base, coroutine, string, table, math, os (restricted)
void openPatterns(lua_State* L);      // string.find/match/gmatch/gsub on the engine's matcher
void openLua51Compat(lua_State* L);   // math.mod, string.gfind, and %q in string.format as Lua 5.1 has them
void openUtf8(lua_State* L);          // utf8
void openJson(lua_State* L);          // json

}  // namespace engine::lua
