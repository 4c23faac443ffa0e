#pragma once
// Helpers shared by every file of the Lua binding: the one wrapper through which each C++ function
// registered in Lua passes, argument checks that say what they expected, and small pushes.
//
// Errors. Both Lua builds the engine can link unwind C++ frames properly on a Lua error: the C++
// build of PUC Lua 5.1 throws a C++ exception of its own, LuaJIT raises a foreign exception. A
// binding function reports bad input by throwing lua::Error (or any std::exception); wrap() turns it
// into a Lua error carrying the calling line, so no C++ exception ever reaches Lua's own frames.
// Lua's own errors pass through wrap() untouched.
//
// Cost: wrap() is a try block around the call; the checks are a type test each.

#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine::lua {

// A message raised as a Lua error at the calling line ("game:12: insert: display object expected,
// got nil").
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using CFunction = int (*)(lua_State*);

// Runs f, turning C++ exceptions into Lua errors. Every registered function goes through here.
int guard(lua_State* L, CFunction f);

template <CFunction F>
int wrap(lua_State* L) {
    return guard(L, F);
}

// A named entry for setFunctions; entry<F>("name") routes F through wrap().
struct Entry {
    const char* name;
    lua_CFunction fn;
};
template <CFunction F>
constexpr Entry entry(const char* name) {
    return {name, &wrap<F>};
}

// Sets each entry as a field of the table at `table`. With `upvalue` (a light userdata, usually the
// owner of the functions) each function gets it as its first upvalue.
void setFunctions(lua_State* L, int table, std::initializer_list<Entry> entries, void* upvalue = nullptr);

// A C++ closure callable from Lua. It runs through the same wrapper; the closure is destroyed with
// the Lua function that holds it (or when the state closes).
using Function = std::function<int(lua_State*)>;
void pushFunction(lua_State* L, Function fn);

// ---- Argument checks: each throws Error("<what>: <expected> expected, got <type>") ----

// The type of a value as messages name it ("nil", "number", "display object", ...).
std::string typeName(lua_State* L, int index);

// A number (or a text that reads as one, as Lua's arithmetic allows).
double checkNumber(lua_State* L, int index, const char* what);
double optNumber(lua_State* L, int index, const char* what, double fallback);
// A whole number in [lo, hi]; refuses fractions, NaN and out-of-range values by name.
long long checkInteger(lua_State* L, int index, const char* what, long long lo, long long hi);
std::string checkString(lua_State* L, int index, const char* what);  // a text (or a number, as text)
bool checkBoolean(lua_State* L, int index, const char* what);
void checkFunction(lua_State* L, int index, const char* what);
void checkTable(lua_State* L, int index, const char* what);

// One of `choices` by name; an unknown name lists the valid ones. Returns its position.
int checkChoice(lua_State* L, int index, const char* what, std::initializer_list<const char*> choices);
int choiceIndex(const std::string& name, const char* what, std::initializer_list<const char*> choices);

// Refuses keys of the option table at `index` that are not in `keys` ("transition.to: unknown option
// 'tim' (valid: time, delay, ...)"), and keys that are not texts.
void checkOptionKeys(lua_State* L, int index, const char* what, std::initializer_list<const char*> keys);

// An index that stays valid while values are pushed (Lua 5.1 has no lua_absindex).
inline int absIndex(lua_State* L, int index) {
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

// "a, b, c" for messages.
std::string joinNames(std::initializer_list<const char*> names);

}  // namespace engine::lua
