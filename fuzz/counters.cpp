// Fuzz target for the budget counters (withBudgetCounters). For every input:
//  - a text that compiles alone compiles counted too (or is refused for naming the counter), and
//    the counted text has the same number of lines plus the one that closes it;
//  - the counted text, run in a bare Lua state (no libraries) whose budget check ends the run after
//    a few thousand checks, ends: a loop the counters missed runs until the fuzzer's timeout, which
//    reports it.
// Built with clang as a libFuzzer target; with another compiler, driver.cpp runs it over files.

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/lua/State.h"

namespace {

constexpr std::size_t kMemory = std::size_t(64) << 20;
constexpr int kTicks = 2000;

struct Budget {
    std::size_t used = 0;
    int ticks = 0;
};

void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* b = static_cast<Budget*>(ud);
    if (nsize == 0) {
        std::free(ptr);
        b->used -= ptr ? osize : 0;
        return nullptr;
    }
    if (nsize > osize && b->used + (nsize - osize) > kMemory) return nullptr;
    void* p = std::realloc(ptr, nsize);
    if (!p) return nsize <= osize ? ptr : nullptr;
    b->used = b->used - (ptr ? osize : 0) + nsize;
    return p;
}

int tick(lua_State* L) {
    auto* b = static_cast<Budget*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (++b->ticks > kTicks) return luaL_error(L, "budget spent");
    lua_pushinteger(L, 10000);
    return 1;
}

int lineCount(std::string_view s) { return int(std::count(s.begin(), s.end(), '\n')); }

void check(bool ok, const char* what, std::string_view code) {
    if (ok) return;
    std::fprintf(stderr, "counters fuzz: %s\n--- text ---\n%.*s\n", what, int(code.size()), code.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view code(reinterpret_cast<const char*>(data), size);
    if (!code.empty() && code[0] == LUA_SIGNATURE[0]) return 0;  // bytecode never reaches the counters
    Budget budget;
    lua_State* L = lua_newstate(&allocate, &budget);
    if (!L) return 0;
    bool alone = luaL_loadbuffer(L, code.data(), code.size(), "=alone") == 0;
    lua_settop(L, 0);
    std::string refused;
    std::optional<std::string> counted = engine::lua::withBudgetCounters(code, refused);
    if (!counted) {
        check(refused.find("the name '__budget_") != std::string::npos, "refused for another reason", code);
    } else {
        check(lineCount(*counted) == lineCount(code) + 1, "the counted text moves lines", code);
        int status = luaL_loadbuffer(L, counted->data(), counted->size(), "=counted");
        check(!alone || status == 0, "compiles alone but not counted", code);
        if (alone && status == 0) {
            lua_pushlightuserdata(L, &budget);
            lua_pushcclosure(L, &tick, 1);
            // The chunk around the text gives the text's function; then the text runs.
            if (lua_pcall(L, 1, 1, 0) == 0 && lua_isfunction(L, -1)) lua_pcall(L, 0, 0, 0);
        }
    }
    lua_close(L);
    return 0;
}
