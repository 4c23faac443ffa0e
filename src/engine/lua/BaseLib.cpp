// The sandboxed standard libraries: what a game may reach of base, coroutine, string, table, math
// and os, with the calls that could read files, load bytecode, change environments or swallow a
// watchdog stop replaced or removed.

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/lua/Reentry.h"
#include "engine/lua/State.h"
#include "engine/lua/Support.h"

namespace engine::lua {
namespace {

// After a protected call inside Lua: a stopped call goes on ending, whatever the game catches.
void rethrowIfStopping(lua_State* L) {
    State* s = State::from(L);
    if (s && s->stopping()) {
        lua_pushstring(L, s->stopMessage().c_str());
        lua_error(L);
    }
}

// The protected call made from C. On LuaJIT the game's pcall is the built-in one (below), and this
// one stays for xpcall's shape and for PUC Lua, where nothing is compiled.
int safePcall(lua_State* L) {
    luaL_checkany(L, 1);
    Reentry reentry;
    int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    rethrowIfStopping(L);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

#if LURVANDO_LUAJIT
// What the protected call below runs after a failed call: a stopped call goes on ending.
int rethrowStop(lua_State* L) {
    rethrowIfStopping(L);
    return 0;
}

// LuaJIT compiles its own pcall into the trace of the calling loop, but leaves compiled code for
// a C function such as safePcall (a trace ends at each call). So there pcall is the built-in one
// (upvalue `rawPcall`) in a Lua function that asks for the stop only when the call failed.
// The LuaJIT the build links has a fault such traces meet: it keeps a table's length read once
// across a change of that table made through another reference to it in the same trace (the same
// global read in another function), with no error. Ten lines show it, wrong from the 58th pass:
//   g = 0  stack = {}
//   local function get(i, t) g = g + 1 return t[i] end
//   local function pop() stack[#stack] = nil end
//   for pass = 1, 200 do
//     stack[1], stack[2] = 1, 2
//     local hi = get(#stack, stack) pop()
//     local lo = get(#stack, stack) pop()   -- lo is nil: #stack is still 2
//   end
// So code that changes a list's length calls `lengthChanged` right after the change. It clears a
// table of its own with table.clear, which the compiler takes as a change of any table's length
// it cannot tell apart from that one, so the next length read in the trace reads anew; it stays
// in compiled code (a C function called there would end the trace, and the trace after it,
// started inside a protected unit, cannot return out of it: the rest of the pass ran interpreted).
constexpr std::string_view kCompiledPcall = R"LUA(local rawPcall, rethrowStop = ...
local function finish(ok, ...)
  if not ok then rethrowStop() end
  return ok, ...
end
return function(f, ...) return finish(rawPcall(f, ...)) end)LUA";

constexpr std::string_view kLengthChanged = R"LUA(local clear, barrier = ...
return function() clear(barrier) end)LUA";

// Without table.clear, a C function that does nothing: the trace ends at it, slower but right.
int endTrace(lua_State*) { return 0; }
#endif

// The game's message handler (upvalue 1), called through this. Lua calls a message handler
// from inside the count hook when the watchdog stops a call, and there the hook is switched off:
// a handler that loops would never be stopped. Once the call is stopping the handler is skipped
// and the message goes on as it is; before that it runs as any Lua code does, under the hook.
int watchedHandler(lua_State* L) {
    State* s = State::from(L);
    if (s && s->stopping()) {
        lua_settop(L, 1);
        return 1;
    }
    int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, 1);
    return 1;
}

int safeXpcall(lua_State* L) {
    luaL_checkany(L, 2);
    Reentry reentry;
    lua_settop(L, 2);
    lua_pushcclosure(L, &wrap<watchedHandler>, 1);
    lua_insert(L, 1);  // the handler goes below the function
    int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    rethrowIfStopping(L);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// coroutine.resume around the original (upvalue 1).
int safeResume(lua_State* L) {
    Reentry reentry;
    int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    rethrowIfStopping(L);
    return lua_gettop(L);
}

// The function coroutine.wrap returns: resumes its coroutine (upvalue 1) through the original
// resume (upvalue 2) and raises the coroutine's error at the caller's line, as Lua's own wrap does.
// Lua's own wraps resume from C without passing through safeResume.
int wrappedResume(lua_State* L) {
    Reentry reentry;
    int n = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_insert(L, 1);
    lua_call(L, n + 1, LUA_MULTRET);
    rethrowIfStopping(L);
    if (!lua_toboolean(L, 1)) {
        lua_settop(L, 2);
        if (lua_isstring(L, 2)) {
            luaL_where(L, 1);
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
        return lua_error(L);
    }
    lua_remove(L, 1);
    return lua_gettop(L);
}

// coroutine.wrap(f): a coroutine made by the original create (upvalue 1), resumed by wrappedResume.
int safeWrap(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushcclosure(L, &wrap<wrappedResume>, 2);
    return 1;
}

// table.sort(t [, less]): Lua 5.1's quicksort, with the watchdog ticked as it compares. Lua's own
// sort runs in C, where the count hook never fires, so sorting millions of numbers (or an order
// that defeats the median of three) could hold the frame for seconds.
class Sorter {
public:
    explicit Sorter(lua_State* L) : L_(L), state_(State::from(L)), custom_(!lua_isnil(L, 2)) {}

    void sort(int l, int u) {
        while (l < u) {  // the larger part loops, the smaller recurses: depth stays logarithmic
            lua_rawgeti(L_, 1, l);
            lua_rawgeti(L_, 1, u);
            if (less(-1, -2)) set2(l, u);  // a[u] < a[l]
            else lua_pop(L_, 2);
            if (u - l == 1) break;
            int i = l + (u - l) / 2;
            lua_rawgeti(L_, 1, i);
            lua_rawgeti(L_, 1, l);
            if (less(-2, -1)) {  // a[i] < a[l]
                set2(i, l);
            } else {
                lua_pop(L_, 1);
                lua_rawgeti(L_, 1, u);
                if (less(-1, -2)) set2(i, u);  // a[u] < a[i]
                else lua_pop(L_, 2);
            }
            if (u - l == 2) break;
            lua_rawgeti(L_, 1, i);  // the pivot
            lua_pushvalue(L_, -1);
            lua_rawgeti(L_, 1, u - 1);
            set2(i, u - 1);
            // a[l] <= P == a[u-1] <= a[u]: only l+1 .. u-2 are left to sort
            i = l;
            int j = u - 1;
            for (;;) {
                while (lua_rawgeti(L_, 1, ++i), less(-1, -2)) {
                    if (i > u) throw Error("invalid order function for sorting");
                    lua_pop(L_, 1);
                }
                while (lua_rawgeti(L_, 1, --j), less(-3, -1)) {
                    if (j < l) throw Error("invalid order function for sorting");
                    lua_pop(L_, 1);
                }
                if (j < i) {
                    lua_pop(L_, 3);
                    break;
                }
                set2(i, j);
            }
            lua_rawgeti(L_, 1, u - 1);
            lua_rawgeti(L_, 1, i);
            set2(u - 1, i);
            if (i - l < u - i) {
                j = l;
                i = i - 1;
                l = i + 2;
            } else {
                j = i + 1;
                i = u;
                u = j - 2;
            }
            sort(j, i);
        }
    }

private:
    static constexpr unsigned kTickEvery = 1024;

    void set2(int i, int j) {
        lua_rawseti(L_, 1, i);
        lua_rawseti(L_, 1, j);
    }

    bool less(int a, int b) {
        if (++compared_ % kTickEvery == 0 && state_ && !state_->spend(kTickEvery)) throw Error(state_->stopMessage());
        if (!custom_) return lua_lessthan(L_, a, b) != 0;
        lua_pushvalue(L_, 2);
        lua_pushvalue(L_, a - 1);
        lua_pushvalue(L_, b - 2);
        lua_call(L_, 2, 1);
        bool r = lua_toboolean(L_, -1) != 0;
        lua_pop(L_, 1);
        return r;
    }

    lua_State* L_;
    State* state_;
    bool custom_;
    unsigned compared_ = 0;
};

int tableSort(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    int n = int(lua_objlen(L, 1));
    luaL_checkstack(L, 40, "");
    if (!lua_isnone(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    Reentry reentry;  // the comparator, or a __lt, calls back into Lua
    Sorter(L).sort(1, n);
    return 0;
}

// table.insert and table.remove around the originals (upvalue 1): inserting or removing at the
// front moves every element in C, a long while for a long table with the count hook blind to it,
// so the watchdog is first charged with the elements that may move.
int tickedShift(lua_State* L) {
    if (lua_istable(L, 1)) {
        State* s = State::from(L);
        std::size_t n = lua_objlen(L, 1);
        if (s && !s->spend(n / 4 + 1)) throw Error(s->stopMessage());
    }
    int args = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, args, LUA_MULTRET);
    return lua_gettop(L);
}

// Work below this many bytes is left to the counters of the loop that calls it.
constexpr std::size_t kChargedBytes = 16 << 10;

void spendBytes(lua_State* L, double bytes) {
    if (bytes < double(kChargedBytes)) return;
    State* s = State::from(L);
    if (s && !s->spendBytes(bytes > 1e15 ? std::size_t(1e15) : std::size_t(bytes))) throw Error(s->stopMessage());
}

// Calls the original (upvalue 1) with the arguments in place; its results stay on the stack.
int callOriginal(lua_State* L) {
    int args = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, args, LUA_MULTRET);
    return lua_gettop(L);
}

// string.rep(s, n [, sep]) around the original (upvalue 1): Lua's own loops n times in C even when
// each turn adds nothing, so an empty text repeated two billion times held the frame for seconds.
// The bytes it will make are charged first, so repeating long texts pass after pass is stopped
// within the budget (the memory cap bounds one call).
int safeRep(lua_State* L) {
    std::size_t len = 0, sepLen = 0;
    luaL_checklstring(L, 1, &len);
    lua_Integer n = luaL_checkinteger(L, 2);
    if (!lua_isnoneornil(L, 3)) luaL_checklstring(L, 3, &sepLen);
    if ((len == 0 && sepLen == 0) || n <= 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    spendBytes(L, double(len) * double(n) + double(sepLen) * double(n - 1));
    lua_settop(L, lua_isnoneornil(L, 3) ? 2 : 3);
    callOriginal(L);
    return 1;
}

// string.upper, lower and reverse around the original (upvalue 1): charged with the bytes of the
// text they copy.
int chargedCopy(lua_State* L) {
    std::size_t len = 0;
    luaL_checklstring(L, 1, &len);
    spendBytes(L, double(len));
    return callOriginal(L);
}

// string.format and table.concat around the original (upvalue 1): charged after the call with the
// bytes of the text made (and, for concat, the elements read).
int chargedResult(lua_State* L) {
    double elements = lua_istable(L, 1) ? double(lua_objlen(L, 1)) * 16 : 0;
    int n = callOriginal(L);
    std::size_t len = 0;
    if (n >= 1 && lua_type(L, -n) == LUA_TSTRING) lua_tolstring(L, -n, &len);
    spendBytes(L, double(len) + elements);
    return n;
}

// collectgarbage around the original (upvalue 1): a full collection or a step walks the heap in C,
// so it is charged with the memory in use; a call that finds the budget spent ends there.
int chargedCollect(lua_State* L) {
    const char* option = luaL_optstring(L, 1, "collect");
    if (std::string_view(option) == "collect" || std::string_view(option) == "step") {
        State* s = State::from(L);
        if (s && !s->spendBytes(s->memoryUsed())) throw Error(s->stopMessage());
    }
    return callOriginal(L);
}

// loadstring(text [, chunkname]): text only, compiled in the game's environment (the globals of the
// state; nothing can change a function's environment).
int safeLoadstring(lua_State* L) {
    std::size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    const char* name = luaL_optstring(L, 2, s);
    if (len > 0 && s[0] == LUA_SIGNATURE[0]) {
        lua_pushnil(L);
        lua_pushliteral(L, "loadstring: binary chunks are not accepted");
        return 2;
    }
    // Compiling takes time in proportion to the text, so it is charged before.
    if (State* st = State::from(L); st && !st->spendBytes(len)) throw Error(st->stopMessage());
    // Texts made at run time stay interpreted, they and every function in them.
    if (loadText(L, std::string_view(s, len), name, true) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// What a game may write to the log through print; past it lines are dropped, with one notice.
constexpr std::size_t kLogBytes = std::size_t(1) << 20;

// print writes to the engine log, one line per call, charged with its bytes, up to kLogBytes per
// state (the count is upvalue 1).
int logPrint(lua_State* L) {
    int n = lua_gettop(L);
    std::string line;
    Reentry reentry;  // tostring may call a __tostring that prints
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        std::size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        if (!s) return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1) line += '\t';
        line.append(s, len);
        lua_pop(L, 1);
        if (line.size() > kLogBytes) break;
    }
    State* st = State::from(L);
    if (st && !st->spendBytes(line.size())) throw Error(st->stopMessage());
    auto* logged = static_cast<std::size_t*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (*logged >= kLogBytes) return 0;
    *logged += line.size() + 1;
    if (*logged < kLogBytes) log::info(line);
    else log::info("print: the game wrote " + std::to_string(kLogBytes >> 20) + " MB to the log; what it prints next is dropped");
    return 0;
}

// Halves go upwards: round(2.5) = 3, round(-2.5) = -2. Computed from the floor, so values just
// below a half (0.49999999999999994) are not pushed over it by the addition of 0.5.
int mathRound(lua_State* L) {
    double x = luaL_checknumber(L, 1);
    double f = std::floor(x);
    lua_pushnumber(L, x - f >= 0.5 ? f + 1 : f);
    return 1;
}

// A generator of the state's own, so that a game's randomseed never moves the sequences of the
// system or of another game. Same contract as Lua's math.random.
struct Random {
    std::mt19937_64 gen{std::random_device{}()};
    double next() { return double(gen() >> 11) * 0x1.0p-53; }
};

// An integer argument as Lua 5.1 reads it (truncated towards zero), refused where the number has
// no int to stand for: NaN, infinities and values past the int range would be undefined in the cast.
int checkIntArg(lua_State* L, int i) {
    double d = luaL_checknumber(L, i);
    if (!(d > double(INT_MIN) - 1 && d < double(INT_MAX) + 1)) luaL_argerror(L, i, "number has no integer representation");
    return int(d);
}

int mathRandom(lua_State* L) {
    auto* r = static_cast<Random*>(lua_touserdata(L, lua_upvalueindex(1)));
    double x = r->next();
    switch (lua_gettop(L)) {
        case 0: lua_pushnumber(L, x); return 1;
        case 1: {
            int u = checkIntArg(L, 1);
            luaL_argcheck(L, 1 <= u, 1, "interval is empty");
            lua_pushnumber(L, std::floor(x * u) + 1);
            return 1;
        }
        case 2: {
            int l = checkIntArg(L, 1), u = checkIntArg(L, 2);
            luaL_argcheck(L, l <= u, 2, "interval is empty");
            lua_pushnumber(L, std::floor(x * (double(u) - l + 1)) + l);
            return 1;
        }
        default: return luaL_error(L, "wrong number of arguments");
    }
}

int mathRandomseed(lua_State* L) {
    auto* r = static_cast<Random*>(lua_touserdata(L, lua_upvalueindex(1)));
    double d = luaL_checknumber(L, 1);
    // An int seed gives the sequence it always gave; any other number seeds from its bits.
    std::uint64_t seed;
    if (d > double(INT_MIN) - 1 && d < double(INT_MAX) + 1) seed = std::uint64_t(std::int64_t(int(d)));
    else std::memcpy(&seed, &d, sizeof seed);
    r->gen.seed(seed);
    return 0;
}

void openStandard(lua_State* L, lua_CFunction open, const char* name) {
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

void setGlobalNil(lua_State* L, const char* name) {
    lua_pushnil(L);
    lua_setglobal(L, name);
}

}  // namespace

void openSandboxBase(lua_State* L) {
    openStandard(L, luaopen_base, "");
    openStandard(L, luaopen_table, LUA_TABLIBNAME);
    openStandard(L, luaopen_string, LUA_STRLIBNAME);
    openStandard(L, luaopen_math, LUA_MATHLIBNAME);
    openStandard(L, luaopen_os, LUA_OSLIBNAME);

    // Base: nothing that reads files, loads functions, reaches environments or runs finalizers
    // written in Lua.
    for (const char* name : {"dofile", "loadfile", "load", "getfenv", "setfenv", "newproxy", "gcinfo"})
        setGlobalNil(L, name);
#if LURVANDO_LUAJIT
    if (luaL_loadbuffer(L, kCompiledPcall.data(), kCompiledPcall.size(), "=pcall") != 0) lua_error(L);
    lua_getglobal(L, "pcall");
    lua_pushcfunction(L, &wrap<rethrowStop>);
    lua_call(L, 2, 1);
    const int compiledPcall = lua_gettop(L);
    lua_getglobal(L, "xpcall");
    lua_setfield(L, LUA_REGISTRYINDEX, kBuiltinXpcallKey);
#endif
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    setFunctions(L, -1,
                 {entry<safeLoadstring>("loadstring"), entry<safePcall>("pcall"), entry<safeXpcall>("xpcall")});
    *static_cast<std::size_t*>(lua_newuserdata(L, sizeof(std::size_t))) = 0;
    lua_pushcclosure(L, &wrap<logPrint>, 1);
    lua_setfield(L, -2, "print");
    lua_getfield(L, -1, "collectgarbage");
    lua_pushcclosure(L, &wrap<chargedCollect>, 1);
    lua_setfield(L, -2, "collectgarbage");
    lua_pop(L, 1);
#if LURVANDO_LUAJIT
    lua_pushvalue(L, compiledPcall);
    lua_setglobal(L, "pcall");
    lua_pop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
    lua_getfield(L, -1, "table.clear");
    lua_remove(L, -2);
    if (lua_isfunction(L, -1)) {
        lua_call(L, 0, 1);  // the table.clear function
        if (luaL_loadbuffer(L, kLengthChanged.data(), kLengthChanged.size(), "=lengthChanged") != 0) lua_error(L);
        lua_insert(L, -2);
        lua_newtable(L);
        lua_call(L, 2, 1);
    } else {
        lua_pop(L, 1);
        lua_pushcfunction(L, &endTrace);
    }
    lua_setglobal(L, "lengthChanged");
#endif

    lua_getglobal(L, "coroutine");
    lua_getfield(L, -1, "create");
    lua_getfield(L, -2, "resume");
    lua_pushcclosure(L, &wrap<safeWrap>, 2);
    lua_setfield(L, -2, "wrap");
    lua_getfield(L, -1, "resume");
    lua_pushcclosure(L, &wrap<safeResume>, 1);
    lua_setfield(L, -2, "resume");
    lua_pop(L, 1);

    lua_getglobal(L, "table");
    setFunctions(L, -1, {entry<tableSort>("sort")});
    lua_getfield(L, -1, "concat");
    lua_pushcclosure(L, &wrap<chargedResult>, 1);
    lua_setfield(L, -2, "concat");
    for (const char* name : {"insert", "remove"}) {
        lua_getfield(L, -1, name);
        lua_pushcclosure(L, &wrap<tickedShift>, 1);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);

    lua_getglobal(L, "string");
    lua_getfield(L, -1, "rep");
    lua_pushcclosure(L, &wrap<safeRep>, 1);
    lua_setfield(L, -2, "rep");
    for (const char* name : {"upper", "lower", "reverse"}) {
        lua_getfield(L, -1, name);
        lua_pushcclosure(L, &wrap<chargedCopy>, 1);
        lua_setfield(L, -2, name);
    }
    lua_getfield(L, -1, "format");
    lua_pushcclosure(L, &wrap<chargedResult>, 1);
    lua_setfield(L, -2, "format");
    for (const char* name : {"dump", "gfind"}) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);

    // math: round added; pow, log10 and fmod are Lua 5.1's own; random from the state's generator.
    lua_getglobal(L, "math");
    setFunctions(L, -1, {entry<mathRound>("round")});
    void* mem = lua_newuserdata(L, sizeof(Random));
    new (mem) Random();  // trivially destructible state: no finaliser needed
    int rnd = lua_gettop(L);
    lua_pushvalue(L, rnd);
    lua_pushcclosure(L, &wrap<mathRandom>, 1);
    lua_setfield(L, -3, "random");
    lua_pushvalue(L, rnd);
    lua_pushcclosure(L, &wrap<mathRandomseed>, 1);
    lua_setfield(L, -3, "randomseed");
    lua_pop(L, 2);

    // os: the clock and the calendar only.
    lua_getglobal(L, "os");
    lua_newtable(L);
    for (const char* name : {"time", "date", "clock", "difftime"}) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, "os");
    lua_pop(L, 1);

    for (const char* name : {"io", "require", "package", "debug", "module"}) setGlobalNil(L, name);

#if LURVANDO_LUAJIT
    // Opening the jit library is what switches LuaJIT's compiler on; the library itself (and ffi and
    // bit, never opened) stays out of the game's reach.
    openStandard(L, luaopen_jit, LUA_JITLIBNAME);
    setGlobalNil(L, LUA_JITLIBNAME);
#endif
}

}  // namespace engine::lua
