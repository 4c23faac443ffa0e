#pragma once
// A running game for binding tests: a headless engine, a GameHost over it whose uncaught errors are
// collected, and helpers to run Lua and read values back as text.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/lua/GameHost.h"
#include "engine/testing/Harness.h"

namespace luatest {

// A Lua value as text: numbers with %.14g, booleans, nil, strings as they are, other types by name.
inline std::string show(lua_State* L, int i) {
    switch (lua_type(L, i)) {
        case LUA_TNIL: return "nil";
        case LUA_TBOOLEAN: return lua_toboolean(L, i) ? "true" : "false";
        case LUA_TNUMBER: {
            char buf[64];
            snprintf(buf, sizeof buf, "%.14g", lua_tonumber(L, i));
            return buf;
        }
        case LUA_TSTRING: {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, i, &n);
            return std::string(s, n);
        }
        default: return luaL_typename(L, i);
    }
}

// Runs `return <expr>` in a state; the results joined by ", ", or "error: <message>".
inline std::string eval(engine::lua::State& s, const std::string& expr) {
    std::string code = "return " + expr, out;
    auto r = s.call(
        [&](lua_State* L) {
            if (engine::lua::loadText(L, code, "=test") != 0) lua_error(L);
            return 0;
        },
        LUA_MULTRET, [&](lua_State* L) {
            // Results sit above the traceback handler at index 1.
            for (int i = 2; i <= lua_gettop(L); ++i) out += (i > 2 ? ", " : "") + show(L, i);
        });
    return r.ok() ? out : "error: " + r.message;
}

class Game : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.ready());
        start();
    }

    void start(engine::lua::Limits limits = {}) {
        game.reset();
        engine::lua::GameHostConfig c;
        c.limits = limits;
        c.errorSink = [this](const std::string& m) { errors.push_back(m); };
        c.lockOrientation = [this](engine::lua::Orientation o) { orientations.push_back(o); };
        game = std::make_unique<engine::lua::GameHost>(h.engine(), c);
    }

    // Runs a chunk and expects it to succeed.
    void run(const std::string& code) {
        auto r = game->run(code);
        ASSERT_TRUE(r.ok()) << r.message << "\n" << r.traceback;
    }
    std::string eval(const std::string& expr) { return luatest::eval(game->state(), expr); }
    // The error message of a chunk expected to fail.
    std::string failure(const std::string& code) {
        auto r = game->run(code);
        EXPECT_FALSE(r.ok()) << "ran without error: " << code;
        return r.message;
    }
    // The handle of the display object an expression gives (null for anything else).
    engine::Handle object(const std::string& expr) {
        engine::Handle out;
        std::string code = "return " + expr;
        game->state().call(
            [&](lua_State* L) {
                if (engine::lua::loadText(L, code, "=test") != 0) lua_error(L);
                return 0;
            },
            1, [&](lua_State* L) { out = engine::lua::GameHost::toObject(L, -1); });
        return out;
    }

    engine::testing::Harness h;
    std::unique_ptr<engine::lua::GameHost> game;
    std::vector<std::string> errors;
    std::vector<engine::lua::Orientation> orientations;
};

}  // namespace luatest
