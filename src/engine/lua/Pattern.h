#pragma once
// Lua 5.1 patterns, matched by the engine so that the watchdog reaches them: the matcher spends
// the running call's budget as it works (Lua's own matcher runs in C, where no count hook can stop
// a pattern that backtracks for minutes), and refuses nesting deeper than 200 ("pattern too
// complex") instead of overflowing the C stack.
//
// One matcher serves two libraries: string (units are bytes, the behaviour of Lua 5.1's string
// library) and utf8 (units are code points, positions count characters). Classes (%a, %l, ...) are
// ASCII's for bytes; over code points letters and case also cover Latin, Greek and Cyrillic.

#include <lua.hpp>

namespace engine::lua::detail {

// string.find, string.match, string.gmatch, string.gsub.
int stringFind(lua_State* L);
int stringMatch(lua_State* L);
int stringGmatch(lua_State* L);
int stringGsub(lua_State* L);

// utf8.find, utf8.match, utf8.gmatch, utf8.gsub: the same over characters.
int utf8Find(lua_State* L);
int utf8Match(lua_State* L);
int utf8Gmatch(lua_State* L);
int utf8Gsub(lua_State* L);

}  // namespace engine::lua::detail
