#include "lurvando/frame/textSplit.h"

#include <lua.hpp>
#include <mutex>

namespace lurvando {
namespace {

// The splitters as Lua functions, so the patterns mean exactly what they mean in a game.
constexpr const char* kSplitters = R"lua(
local find, gmatch, sub = string.find, string.gmatch, string.sub
local function split(text, pattern)
  local pieces, pos = {}, 1
  while true do
    local s, e = find(text, pattern, pos)
    if not s then
      pieces[#pieces + 1] = sub(text, pos)
      return pieces
    end
    if e < s then error("the pattern matches the empty text", 0) end
    pieces[#pieces + 1] = sub(text, pos, s - 1)
    pos = e + 1
  end
end
local function runs(text, separators)
  local out = {}
  for piece in gmatch(text, "[^" .. separators .. "]+") do out[#out + 1] = piece end
  return out
end
return split, runs
)lua";

// A small state with only the string library; it lives for the whole run.
struct Splitters {
    lua_State* L = nullptr;
    int splitRef = LUA_NOREF;
    int runsRef = LUA_NOREF;
    std::mutex lock;

    Splitters() {
        L = luaL_newstate();
        if (!L) return;
        lua_pushcfunction(L, luaopen_string);
        lua_pushstring(L, LUA_STRLIBNAME);
        lua_call(L, 1, 0);
        if (luaL_loadstring(L, kSplitters) != 0 || lua_pcall(L, 0, 2, 0) != 0) {
            lua_close(L);
            L = nullptr;
            return;
        }
        runsRef = luaL_ref(L, LUA_REGISTRYINDEX);
        splitRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
};

Splitters& splitters() {
    static Splitters s;
    return s;
}

Result<std::vector<std::string>> call(int ref, std::string_view text, std::string_view arg) {
    Splitters& s = splitters();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.L) return ioError("the pattern matcher is not available");
    lua_State* L = s.L;
    int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushlstring(L, text.data(), text.size());
    lua_pushlstring(L, arg.data(), arg.size());
    if (lua_pcall(L, 2, 1, 0) != 0) {
        size_t len = 0;
        const char* msg = lua_tolstring(L, -1, &len);
        Error e = refusedError(msg ? std::string(msg, len) : std::string("pattern error"));
        lua_settop(L, top);
        return e;
    }
    std::vector<std::string> out;
    int n = static_cast<int>(lua_objlen(L, -1));
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, -1, i);
        size_t len = 0;
        const char* p = lua_tolstring(L, -1, &len);
        out.emplace_back(p ? p : "", p ? len : 0);
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return out;
}

}  // namespace

Result<std::vector<std::string>> stringSplit(std::string_view text, std::string_view pattern) {
    return call(splitters().splitRef, text, pattern);
}

Result<std::vector<std::string>> utf8Split(std::string_view text, std::string_view separators) {
    return call(splitters().runsRef, text, separators);
}

}  // namespace lurvando
