#include "lurvando/frame/formulaCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <lua.hpp>

namespace lurvando {
namespace {

// Lua longjmps through the functions below on an error, so none of them may hold an object with
// a destructor while it calls into Lua.

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr int kResultSlot = 1;  // registry index of the expression's value

// Patterns longer than this are refused, which also bounds the matcher's recursion depth.
constexpr std::size_t kMaxPatternBytes = 128;
// An estimate of the matcher's worst case, (text length + 1)^(quantifiers + 1), above which a
// pattern is refused: every quantifier may try each remaining position against the rest.
constexpr double kMaxMatchSteps = 1e8;

struct Arena {
    std::size_t used = 0;
    std::size_t cap = 0;
};

void* cappedAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* arena = static_cast<Arena*>(ud);
    if (nsize == 0) {
        std::free(ptr);
        arena->used -= osize;
        return nullptr;
    }
    // Lua 5.1 assumes a shrinking block never fails; only growth is refused.
    if (nsize > osize && arena->used - osize + nsize > arena->cap) return nullptr;
    void* p = std::realloc(ptr, nsize);
    if (!p) return nullptr;
    arena->used = arena->used - osize + nsize;
    return p;
}

void budgetSpent(lua_State* L, lua_Debug*) { luaL_error(L, "the formula runs too long"); }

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
int mathRound(lua_State* L) { lua_pushnumber(L, std::floor(luaL_checknumber(L, 1) + 0.5)); return 1; }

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

int regularExpression(lua_State* L) {
    std::size_t patternLength = 0, textLength = 0;
    const char* pattern = luaL_checklstring(L, 1, &patternLength);
    luaL_checklstring(L, 2, &textLength);
    if (patternLength > kMaxPatternBytes) return luaL_error(L, "pattern too long");
    int quantifiers = 0;
    for (std::size_t i = 0; i < patternLength; ++i)
        if (pattern[i] == '*' || pattern[i] == '+' || pattern[i] == '-' || pattern[i] == '?') ++quantifiers;
    if (std::pow(double(textLength) + 1, quantifiers + 1) > kMaxMatchSteps)
        return luaL_error(L, "pattern too costly for this text");
    lua_pushvalue(L, lua_upvalueindex(1));  // string.match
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

int utf8Len(lua_State* L) {
    std::size_t n = 0;
    const char* s = luaL_checklstring(L, 1, &n);
    lua_pushnumber(L, static_cast<lua_Number>(utf8Count(s, n)));
    return 1;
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

struct Job {
    const std::string* chunk;
    int instructionBudget;
};

// Builds the environment, compiles and runs the chunk, and keeps its first value in the registry.
int runProtected(lua_State* L) {
    auto* job = static_cast<Job*>(lua_touserdata(L, 1));
    lua_settop(L, 0);

    // The string library is opened only to take its pattern matcher; its table and the string
    // metatable are removed again, so no expression can index a text to reach it.
    lua_pushcfunction(L, luaopen_string);
    lua_call(L, 0, 0);
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "match");  // stack: string, match
    lua_pushnil(L);
    lua_setglobal(L, "string");
    lua_pushliteral(L, "");
    lua_pushnil(L);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);

    lua_pushcfunction(L, luaopen_math);
    lua_call(L, 0, 0);
    lua_getglobal(L, "math");  // stack: string, match, math
    lua_pushnil(L);
    lua_setfield(L, -2, "randomseed");  // it would reseed the process's C random numbers
    setFunction(L, "round", mathRound);
    lua_getfield(L, -1, "random");  // stack: string, match, math, random

    lua_newtable(L);
    setFunction(L, "len", utf8Len);
    lua_setglobal(L, "utf8");

    lua_newtable(L);  // allFunsRedRorms
    lua_pushvalue(L, 4);
    lua_pushcclosure(L, guardedRandom, 1);
    lua_setfield(L, -2, "random");
    lua_pushvalue(L, 2);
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
    lua_settop(L, 0);

    if (luaL_loadbuffer(L, job->chunk->data(), job->chunk->size(), "=formula") != 0) return lua_error(L);
    lua_sethook(L, budgetSpent, LUA_MASKCOUNT, job->instructionBudget);
    lua_call(L, 0, 1);
    lua_sethook(L, nullptr, 0, 0);
    lua_rawseti(L, LUA_REGISTRYINDEX, kResultSlot);
    return 0;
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
    Arena arena;
    arena.cap = limits.maxMemoryBytes;
    lua_State* L = lua_newstate(cappedAlloc, &arena);
    if (!L) return std::nullopt;
    Job job{&chunk, static_cast<int>(std::min<std::size_t>(limits.maxInstructions, 0x7fffffff))};
    if (job.instructionBudget < 1) job.instructionBudget = 1;
    std::optional<FormulaValue> result;
    if (lua_cpcall(L, runProtected, &job) == 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, kResultSlot);
        result = valueAt(L, -1);
    }
    lua_close(L);
    return result;
}

}  // namespace funsL
}  // namespace lurvando
