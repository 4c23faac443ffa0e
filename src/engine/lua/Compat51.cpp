// What Lua 5.1 games use that one of the two Lua builds lacks or does its own way, made the same on
// both: math.mod (fmod's old name), string.gfind (gmatch's old name, on the engine's matcher) and,
// on LuaJIT, string.format's %q as Lua 5.1 writes it.

#include <cstring>

#include "engine/lua/State.h"
#include "engine/lua/Reentry.h"
#include "engine/lua/Support.h"

namespace engine::lua {
namespace {

void alias(lua_State* L, const char* table, const char* from, const char* to) {
    lua_getglobal(L, table);
    lua_getfield(L, -1, from);
    lua_setfield(L, -2, to);
    lua_pop(L, 1);
}

#if LURVANDO_LUAJIT
// Lua 5.1's quoting: the text between double quotes, with '"', '\' and a line break escaped by a
// backslash, CR as \r and NUL as \000 (LuaJIT writes \0); every other byte as it is.
void addQuoted(lua_State* L, luaL_Buffer& b, int arg) {
    std::size_t n = 0;
    const char* s = luaL_checklstring(L, arg, &n);
    luaL_addchar(&b, '"');
    for (std::size_t i = 0; i < n; ++i) {
        switch (s[i]) {
            case '"': case '\\': case '\n':
                luaL_addchar(&b, '\\');
                luaL_addchar(&b, s[i]);
                break;
            case '\r': luaL_addlstring(&b, "\\r", 2); break;
            case '\0': luaL_addlstring(&b, "\\000", 4); break;
            default: luaL_addchar(&b, s[i]);
        }
    }
    luaL_addchar(&b, '"');
}

// The conversion letter of the format spec that starts at f[i] == '%' (flags, width, precision).
std::size_t conversionAt(const char* f, std::size_t n, std::size_t i) {
    std::size_t j = i + 1;
    while (j < n && std::strchr("-+ #0123456789.", f[j])) ++j;
    return j;
}

// string.format around the original (upvalue 1): each %q's argument is quoted here and given to
// the original as a %s, so every other conversion (and its errors) stays LuaJIT's own.
int format51(lua_State* L) {
    std::size_t n = 0;
    const char* f = luaL_checklstring(L, 1, &n);
    bool quotes = false;
    int arg = 1;
    for (std::size_t i = 0; i < n; ++i) {
        if (f[i] != '%') continue;
        if (i + 1 < n && f[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = conversionAt(f, n, i);
        ++arg;
        if (j < n && f[j] == 'q') {
            if (arg > lua_gettop(L)) luaL_argerror(L, arg, "no value");  // Lua 5.1's words
            quotes = true;
            luaL_Buffer q;
            luaL_buffinit(L, &q);
            addQuoted(L, q, arg);
            luaL_pushresult(&q);
            lua_replace(L, arg);
        }
        i = j;
    }
    if (quotes) {
        luaL_Buffer b;
        luaL_buffinit(L, &b);
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t j = f[i] == '%' && i + 1 < n && f[i + 1] != '%' ? conversionAt(f, n, i) : i;
            if (j != i && j < n && f[j] == 'q') {
                luaL_addlstring(&b, "%s", 2);
                i = j;
            } else if (f[i] == '%' && i + 1 < n && f[i + 1] == '%') {
                luaL_addlstring(&b, "%%", 2);
                ++i;
            } else {
                luaL_addchar(&b, f[i]);
            }
        }
        luaL_pushresult(&b);
        lua_replace(L, 1);
    }
    int args = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    // The original calls __tostring, which may call format again: this frame is C recursion.
    Reentry hold;
    lua_call(L, args, 1);
    return 1;
}
#endif

}  // namespace

void openLua51Compat(lua_State* L) {
    alias(L, "math", "fmod", "mod");
    alias(L, "string", "gmatch", "gfind");
#if LURVANDO_LUAJIT
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "format");
    lua_pushcclosure(L, &wrap<format51>, 1);
    lua_setfield(L, -2, "format");
    lua_pop(L, 1);
#endif
}

}  // namespace engine::lua
