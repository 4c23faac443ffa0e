#include "lurvando/frame/formulaCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>

#include <lua.hpp>

#include "engine/lua/State.h"
#include "engine/lua/Support.h"
#include "lurvando/frame/storage/formulaTokens.h"

namespace lurvando {
namespace {

// Lua longjmps through the functions below on an error, so none of them may hold an object with
// a destructor while it calls into Lua.

int getHex(lua_State* L) { lua_pushliteral(L, "#FFFFFF"); return 1; }
int getFalse(lua_State* L) { lua_pushboolean(L, 0); return 1; }
int get0(lua_State* L) { lua_pushnumber(L, 0); return 1; }

void setFunction(lua_State* L, const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, name);
}

// The globals an expression may reach: everything else the engine's sandbox opens is removed.
bool keptGlobal(const char* name) {
    for (const char* kept : {"math", "utf8", "string", "lurvandoFuns"})
        if (std::strcmp(name, kept) == 0) return true;
    return false;
}

// The token table's formula functions, made into a table (`return lurvandoFuns` ends the text).
const std::string& functionsChunk() {
    static const std::string chunk = std::string(formulaFunctionsText()) + "\nreturn lurvandoFuns";
    return chunk;
}

// Runs the formula functions' text in an environment of its own that holds the few globals it
// reads (the engine's math, type, error, ipairs, select, tonumber, string with the budgeted
// matcher, utf8), so the functions keep them after the globals are trimmed and no expression
// reaches them; leaves lurvandoFuns on the stack.
void pushFormulaFunctions(lua_State* L) {
    if (engine::lua::loadText(L, functionsChunk(), "=formulaFunctions", true) != 0) lua_error(L);
    lua_newtable(L);
    for (const char* name : {"math", "type", "error", "ipairs", "select", "tonumber", "string", "utf8"}) {
        lua_getglobal(L, name);
        lua_setfield(L, -2, name);
    }
    lua_setfenv(L, -2);
    lua_call(L, 0, 1);
}

// Makes lurvandoFuns, trims the engine's sandbox down to math and utf8.len, takes the engine's
// matcher out of the string library (whose table and metatable then go, so no text can be
// indexed), and makes allFunsRedRorms, the check's own stand-ins for what reads a running game.
void prepare(lua_State* L) {
    pushFormulaFunctions(L);
    lua_setglobal(L, "lurvandoFuns");
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        lua_pop(L, 1);
        if (lua_type(L, -1) != LUA_TSTRING || !keptGlobal(lua_tostring(L, -1))) {
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, LUA_GLOBALSINDEX);  // clearing a field during the traversal is allowed
        }
    }
    lua_pushnil(L);
    lua_setglobal(L, "string");
    lua_pushliteral(L, "");
    lua_pushnil(L);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);

    lua_getglobal(L, "math");
    lua_pushnil(L);
    lua_setfield(L, -2, "randomseed");
    lua_pop(L, 1);

    lua_getglobal(L, "utf8");
    lua_newtable(L);
    lua_getfield(L, -2, "len");
    lua_setfield(L, -2, "len");
    lua_setglobal(L, "utf8");
    lua_pop(L, 1);

    lua_newtable(L);  // allFunsRedRorms
    lua_getglobal(L, "lurvandoFuns");
    lua_getfield(L, -1, "random");  // the game's own draw: the display and the game agree
    lua_setfield(L, -3, "random");
    lua_pop(L, 1);
    setFunction(L, "getHEX", getHex);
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

// The registers a Lua function holds at most, on both builds.
constexpr int kLuaRegisters = 250;

// The registers the room leaves out, held by locals in front of the expression.
const std::string& heldRegisters() {
    static const std::string text = [] {
        std::string t = "local r1";
        for (int i = 2; i <= kLuaRegisters - kFormulaRegisters; ++i) t += ", r" + std::to_string(i);
        return t + "\nreturn ";
    }();
    return text;
}

// The expression inside `brackets` brackets, after the held registers.
std::string inBrackets(std::string_view expression, int brackets) {
    return heldRegisters() + std::string(std::size_t(brackets), '(') + std::string(expression) +
           std::string(std::size_t(brackets), ')');
}

bool compiles(lua_State* L, const std::string& text) {
    const bool ok = engine::lua::loadText(L, text, "=formula", true) == 0;
    lua_pop(L, 1);
    return ok;
}

// The most brackets around a number that this Lua compiles from where the check compiles: the
// parser's level limit less what the chunk itself takes (PUC Lua also counts the C calls it is
// loaded from). Found once by halving.
int bracketsAvailable(lua_State* L) {
    int low = 0, high = 1000;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (compiles(L, inBrackets("1", mid))) low = mid;
        else high = mid - 1;
    }
    return low;
}

}  // namespace

bool formulaFitsGame(std::string_view gameExpression) {
    bool fits = false;
    try {
        engine::lua::Limits limits;
        limits.memoryBytes = FormulaCheckLimits{}.maxMemoryBytes;
        engine::lua::State state(limits, [](const std::string&) {});
        auto run = state.protect([&](lua_State* L) {
            static const int available = bracketsAvailable(L);
            fits = available > kFormulaLevels && compiles(L, inBrackets(gameExpression, available - kFormulaLevels));
        });
        if (run.failed) return false;
    } catch (const std::exception&) {
        return false;
    }
    return fits;
}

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
