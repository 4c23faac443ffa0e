#include "lurvando/frame/textSplit.h"

#include <lua.hpp>

#include <cstdint>
#include <exception>

#include "engine/lua/State.h"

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

// Each split runs in a fresh engine state (the state type games run on), so its find and gmatch
// are the engine's matcher, which spends the state's budget as it works: a pattern that
// backtracks without end is refused when the budget runs out instead of blocking the app.
constexpr std::uint64_t kSplitInstructions = 20'000'000;
constexpr std::size_t kSplitMemory = std::size_t(64) << 20;

Result<std::vector<std::string>> call(int which, std::string_view text, std::string_view arg) {
    engine::lua::Limits limits;
    limits.callInstructions = kSplitInstructions;
    limits.memoryBytes = kSplitMemory + 4 * text.size();
    std::vector<std::string> out;
    std::string failure;
    try {
        engine::lua::State state(limits, [](const std::string&) {});
        auto r = state.call(
            [&](lua_State* L) {
                if (engine::lua::loadText(L, kSplitters, "=split") != 0) lua_error(L);
                lua_call(L, 0, 2);  // split, runs
                lua_remove(L, which == 0 ? -1 : -2);
                lua_pushlstring(L, text.data(), text.size());
                lua_pushlstring(L, arg.data(), arg.size());
                return 2;
            },
            1,
            [&](lua_State* L) {
                int n = static_cast<int>(lua_objlen(L, -1));
                out.reserve(static_cast<std::size_t>(n));
                for (int i = 1; i <= n; ++i) {
                    lua_rawgeti(L, -1, i);
                    size_t len = 0;
                    const char* p = lua_tolstring(L, -1, &len);
                    out.emplace_back(p ? p : "", p ? len : 0);
                    lua_pop(L, 1);
                }
            });
        if (r.failed) failure = r.message.empty() ? "pattern error" : r.message;
    } catch (const std::exception& e) {
        return ioError(std::string("the pattern matcher is not available: ") + e.what());
    }
    if (!failure.empty()) return refusedError(failure);
    return out;
}

}  // namespace

Result<std::vector<std::string>> stringSplit(std::string_view text, std::string_view pattern) {
    return call(0, text, pattern);
}

Result<std::vector<std::string>> utf8Split(std::string_view text, std::string_view separators) {
    return call(1, text, separators);
}

}  // namespace lurvando
