#include "engine/lua/Support.h"

#include "engine/lua/State.h"

#include <cmath>
#include <cstring>
#include <new>

#if !LURVANDO_LUAJIT
// Lua's C++ build throws a pointer to this struct for its own errors (ldo.c, with luai_jmpbuf the
// int that luaconf.h gives C++ builds). Declared here only to recognise it and let it pass.
struct lua_longjmp {
    lua_longjmp* previous;
    int b;
    volatile int status;
};
#endif

namespace engine::lua {
namespace {

const char* const kFunctionBox = "engine.function";

int raiseMessage(lua_State* L, const char* message) {
    luaL_where(L, 1);
    lua_pushstring(L, message);
    lua_concat(L, 2);
    return lua_error(L);
}

int callBoxed(lua_State* L) {
    auto* fn = static_cast<Function*>(lua_touserdata(L, lua_upvalueindex(1)));
    return (*fn)(L);
}

int collectBox(lua_State* L) {
    auto* fn = static_cast<Function*>(lua_touserdata(L, 1));
    fn->~Function();
    return 0;
}

}  // namespace

int guard(lua_State* L, CFunction f) {
    // Work done inside f (releasing references, nested calls) uses the thread that called it.
    struct Enter {
        State* s;
        lua_State* prev;
        ~Enter() {
            if (s) s->leave(prev);
        }
    } enter{State::from(L), nullptr};
    if (enter.s) enter.prev = enter.s->enter(L);
    // The message is raised after the handler has ended, so no C++ exception is still being handled
    // while the Lua error unwinds.
    std::string message;
    try {
        return f(L);
#if LURVANDO_LUAJIT
    } catch (const std::bad_alloc&) {
        message = "not enough memory";
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        // LuaJIT's own errors are foreign exceptions, which only catch (...) sees: on their way to
        // their protected call. (Any other C++ exception reaching LuaJIT's frames becomes a Lua
        // error there too.)
        throw;
    }
#else
    } catch (lua_longjmp*) {
        throw;  // a Lua error on its way to its protected call
    } catch (const std::bad_alloc&) {
        message = "not enough memory";
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unexpected error in the engine";
    }
#endif
    return raiseMessage(L, message.c_str());
}

void setFunctions(lua_State* L, int table, std::initializer_list<Entry> entries, void* upvalue) {
    table = absIndex(L, table);
    for (const Entry& e : entries) {
        if (upvalue) {
            lua_pushlightuserdata(L, upvalue);
            lua_pushcclosure(L, e.fn, 1);
        } else {
            lua_pushcfunction(L, e.fn);
        }
        lua_setfield(L, table, e.name);
    }
}

void pushFunction(lua_State* L, Function fn) {
    void* mem = lua_newuserdata(L, sizeof(Function));
    new (mem) Function(std::move(fn));
    if (luaL_newmetatable(L, kFunctionBox)) {
        lua_pushcfunction(L, &wrap<collectBox>);
        lua_setfield(L, -2, "__gc");
        lua_pushliteral(L, "locked");
        lua_setfield(L, -2, "__metatable");
    }
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, &wrap<callBoxed>, 1);
}

std::string typeName(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TUSERDATA && lua_getmetatable(L, index)) {
        lua_getfield(L, -1, "__name");
        std::string name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "userdata";
        lua_pop(L, 2);
        return name;
    }
    return luaL_typename(L, index);
}

static Error expected(lua_State* L, int index, const char* what, const char* kind) {
    return Error(std::string(what) + ": " + kind + " expected, got " + typeName(L, index));
}

double checkNumber(lua_State* L, int index, const char* what) {
    if (!lua_isnumber(L, index)) throw expected(L, index, what, "number");
    return lua_tonumber(L, index);
}

double optNumber(lua_State* L, int index, const char* what, double fallback) {
    return lua_isnoneornil(L, index) ? fallback : checkNumber(L, index, what);
}

long long checkInteger(lua_State* L, int index, const char* what, long long lo, long long hi) {
    double v = checkNumber(L, index, what);
    if (!std::isfinite(v) || v != std::floor(v)) throw Error(std::string(what) + ": whole number expected");
    if (v < double(lo) || v > double(hi))
        throw Error(std::string(what) + ": " + std::to_string(lo) + ".." + std::to_string(hi) + " expected");
    return (long long)v;
}

std::string checkString(lua_State* L, int index, const char* what) {
    if (!lua_isstring(L, index)) throw expected(L, index, what, "text");
    std::size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return std::string(s, n);
}

bool checkBoolean(lua_State* L, int index, const char* what) {
    if (!lua_isboolean(L, index)) throw expected(L, index, what, "boolean");
    return lua_toboolean(L, index) != 0;
}

void checkFunction(lua_State* L, int index, const char* what) {
    if (!lua_isfunction(L, index)) throw expected(L, index, what, "function");
}

void checkTable(lua_State* L, int index, const char* what) {
    if (!lua_istable(L, index)) throw expected(L, index, what, "table");
}

std::string joinNames(std::initializer_list<const char*> names) {
    std::string out;
    for (const char* n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

int choiceIndex(const std::string& name, const char* what, std::initializer_list<const char*> choices) {
    int i = 0;
    for (const char* c : choices) {
        if (name == c) return i;
        ++i;
    }
    throw Error(std::string(what) + ": unknown choice '" + name + "' (valid: " + joinNames(choices) + ")");
}

int checkChoice(lua_State* L, int index, const char* what, std::initializer_list<const char*> choices) {
    if (lua_type(L, index) != LUA_TSTRING)
        throw Error(std::string(what) + ": one of " + joinNames(choices) + " expected, got " + typeName(L, index));
    return choiceIndex(lua_tostring(L, index), what, choices);
}

void checkOptionKeys(lua_State* L, int index, const char* what, std::initializer_list<const char*> keys) {
    index = absIndex(L, index);
    lua_pushnil(L);
    while (lua_next(L, index)) {
        lua_pop(L, 1);
        if (lua_type(L, -1) != LUA_TSTRING) {
            std::string t = typeName(L, -1);
            lua_pop(L, 1);
            throw Error(std::string(what) + ": option names must be texts, got " + t);
        }
        const char* k = lua_tostring(L, -1);
        bool known = false;
        for (const char* n : keys) known = known || std::strcmp(n, k) == 0;
        if (!known) {
            std::string name = k;
            lua_pop(L, 1);
            throw Error(std::string(what) + ": unknown option '" + name + "' (valid: " + joinNames(keys) + ")");
        }
    }
}

}  // namespace engine::lua
