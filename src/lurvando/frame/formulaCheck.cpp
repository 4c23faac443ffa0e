#include "lurvando/frame/formulaCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

#include <lua.hpp>

#include "engine/lua/State.h"
#include "engine/lua/Support.h"

namespace lurvando {
namespace {

// Lua longjmps through the functions below on an error, so none of them may hold an object with
// a destructor while it calls into Lua.

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
int degSin(lua_State* L) { lua_pushnumber(L, std::sin(luaL_checknumber(L, 1) * kDegree)); return 1; }
int degCos(lua_State* L) { lua_pushnumber(L, std::cos(luaL_checknumber(L, 1) * kDegree)); return 1; }
int degTan(lua_State* L) { lua_pushnumber(L, std::tan(luaL_checknumber(L, 1) * kDegree)); return 1; }
int degAsin(lua_State* L) { lua_pushnumber(L, std::asin(luaL_checknumber(L, 1)) / kDegree); return 1; }
int degAcos(lua_State* L) { lua_pushnumber(L, std::acos(luaL_checknumber(L, 1)) / kDegree); return 1; }
int degAtan(lua_State* L) { lua_pushnumber(L, std::atan(luaL_checknumber(L, 1)) / kDegree); return 1; }
int degAtan2(lua_State* L) {
    lua_pushnumber(L, std::atan2(luaL_checknumber(L, 1), luaL_checknumber(L, 2)) / kDegree);
    return 1;
}
int roundUp(lua_State* L) { lua_pushnumber(L, std::floor(luaL_checknumber(L, 1)) + 1); return 1; }

// random(a, b): math.random(a, b) for two numbers with a < b, a when a >= b, nothing otherwise.
int guardedRandom(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TNUMBER) return 0;
    double a = lua_tonumber(L, 1), b = lua_tonumber(L, 2);
    if (!(a < b)) {
        lua_pushvalue(L, 1);
        return 1;
    }
    // math.random converts its bounds to int; outside that range the conversion is undefined.
    if (a < -2147483647.0 || b > 2147483647.0) return luaL_error(L, "random bounds out of range");
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

bool joinable(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TNUMBER; }

int connect(lua_State* L) {
    int n = lua_isnoneornil(L, 3) ? 2 : 3;
    for (int i = 1; i <= n; ++i)
        if (!joinable(L, i)) return luaL_error(L, "connect: argument %d is neither a text nor a number", i);
    lua_settop(L, n);
    lua_concat(L, n);
    return 1;
}

int ternary(lua_State* L) {
    lua_settop(L, 3);
    lua_pushvalue(L, lua_toboolean(L, 1) && lua_toboolean(L, 2) ? 2 : 3);
    return 1;
}

// regularExpression(pattern, text): the engine's string.match (upvalue 1), which spends the
// check's budget as it works, so a pattern that backtracks for long ends like any runaway formula.
int regularExpression(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 1);
    lua_call(L, 2, 1);  // the whole match, or the first capture
    return 1;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

long long utf8Count(const char* s, std::size_t n) {
    long long count = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!isContinuation(static_cast<unsigned char>(s[i]))) ++count;
    return count;
}

// characterFromText(position, text): the UTF-8 character at the 1-based position; a negative
// position counts from the end; outside the text the empty text.
int characterFromText(lua_State* L) {
    double position = luaL_checknumber(L, 1);
    std::size_t n = 0;
    const char* s = luaL_checklstring(L, 2, &n);
    long long length = utf8Count(s, n);
    double p = std::trunc(position);
    if (p < 0) p = double(length) + p + 1;
    if (!(p >= 1 && p <= double(length))) {
        lua_pushliteral(L, "");
        return 1;
    }
    long long want = static_cast<long long>(p), seen = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (isContinuation(static_cast<unsigned char>(s[i]))) continue;
        if (++seen == want) {
            start = i;
            break;
        }
    }
    std::size_t end = start + 1;
    while (end < n && isContinuation(static_cast<unsigned char>(s[end]))) ++end;
    lua_pushlstring(L, s + start, end - start);
    return 1;
}

int getHex(lua_State* L) { lua_pushliteral(L, "#FFFFFF"); return 1; }
int getNil(lua_State* L) { lua_pushliteral(L, ""); return 1; }
int getFalse(lua_State* L) { lua_pushboolean(L, 0); return 1; }
int get0(lua_State* L) { lua_pushnumber(L, 0); return 1; }

void setFunction(lua_State* L, const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, name);
}

// The globals an expression may reach: everything else the engine's sandbox opens is removed.
bool keptGlobal(const char* name) {
    return std::strcmp(name, "math") == 0 || std::strcmp(name, "utf8") == 0 || std::strcmp(name, "string") == 0;
}

// Trims the engine's sandbox down to math and utf8.len, takes the engine's matcher out of the
// string library (whose table and metatable then go, so no text can be indexed), and makes
// allFunsRedRorms.
void prepare(lua_State* L) {
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) != LUA_TSTRING || !keptGlobal(lua_tostring(L, -1))) {
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, LUA_GLOBALSINDEX);  // clearing a field during the traversal is allowed
        }
    }
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "match");
    int match = lua_gettop(L);
    lua_pushnil(L);
    lua_setglobal(L, "string");
    lua_pushliteral(L, "");
    lua_pushnil(L);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);

    lua_getglobal(L, "math");
    lua_pushnil(L);
    lua_setfield(L, -2, "randomseed");
    lua_getfield(L, -1, "random");
    int random = lua_gettop(L);

    lua_getglobal(L, "utf8");
    lua_newtable(L);
    lua_getfield(L, -2, "len");
    lua_setfield(L, -2, "len");
    lua_setglobal(L, "utf8");
    lua_pop(L, 1);

    lua_newtable(L);  // allFunsRedRorms
    lua_pushvalue(L, random);
    lua_pushcclosure(L, guardedRandom, 1);
    lua_setfield(L, -2, "random");
    lua_pushvalue(L, match);
    lua_pushcclosure(L, regularExpression, 1);
    lua_setfield(L, -2, "regularExpression");
    setFunction(L, "sin", degSin);
    setFunction(L, "cos", degCos);
    setFunction(L, "tan", degTan);
    setFunction(L, "asin", degAsin);
    setFunction(L, "acos", degAcos);
    setFunction(L, "atan", degAtan);
    setFunction(L, "atan2", degAtan2);
    setFunction(L, "roundUp", roundUp);
    setFunction(L, "connect", connect);
    setFunction(L, "ternaryExpression", ternary);
    setFunction(L, "characterFromText", characterFromText);
    setFunction(L, "getHEX", getHex);
    setFunction(L, "getNil", getNil);
    setFunction(L, "getFalse", getFalse);
    setFunction(L, "get0", get0);
    lua_setglobal(L, "allFunsRedRorms");
}

// Reads the value at the top of the stack without allocating inside the state.
std::optional<FormulaValue> valueAt(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN: return FormulaValue(lua_toboolean(L, index) != 0);
        case LUA_TNUMBER: return FormulaValue(double(lua_tonumber(L, index)));
        case LUA_TSTRING: {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            return FormulaValue(std::string(s, n));
        }
        case LUA_TTABLE: {
            FormulaList list;
            std::size_t n = lua_objlen(L, index);
            list.reserve(n);
            for (std::size_t i = 1; i <= n; ++i) {
                lua_rawgeti(L, index, static_cast<int>(i));
                int t = lua_type(L, -1);
                if (t == LUA_TNUMBER) {
                    list.emplace_back(double(lua_tonumber(L, -1)));
                } else if (t == LUA_TSTRING) {
                    std::size_t len = 0;
                    const char* s = lua_tolstring(L, -1, &len);
                    list.emplace_back(std::string(s, len));
                } else {
                    lua_pop(L, 1);
                    return std::nullopt;  // the value display could not show it
                }
                lua_pop(L, 1);
            }
            return FormulaValue(std::move(list));
        }
        default: return std::nullopt;  // nothing, a function, or a value no formula gives
    }
}

}  // namespace

namespace funsL {

std::optional<FormulaValue> checkFormula(std::string_view expressionText, const FormulaCheckLimits& limits) {
    const std::string chunk = "return " + std::string(expressionText);
    engine::lua::Limits stateLimits;
    stateLimits.callInstructions = std::max<std::uint64_t>(limits.maxInstructions, 1);
    stateLimits.memoryBytes = limits.maxMemoryBytes;
    std::optional<FormulaValue> result;
    try {
        // The engine's sandbox opens its libraries within the cap; a cap too small for that is a
        // check that fails, not an error of the caller.
        engine::lua::State state(stateLimits, [](const std::string&) {});
        if (state.protect(prepare).failed) return std::nullopt;
        auto run = state.call(
            [&](lua_State* L) {
                if (engine::lua::loadText(L, chunk, "=formula", true) != 0) lua_error(L);
                return 0;
            },
            1, [&](lua_State* L) { result = valueAt(L, -1); });
        if (run.failed) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return result;
}

}  // namespace funsL
}  // namespace lurvando
