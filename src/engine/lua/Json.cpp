// The json library: json.encode(value) and json.decode(text), through nlohmann::json.
//
// Lua to JSON: a table whose keys are exactly 1..n is an array (an empty table is []), any other
// table an object whose keys are texts (number keys are written as their numeral); whole numbers
// within 2^53 are written without a fraction, others with 17 significant digits; json.null is null.
// Refused with an error naming the fault: infinity and NaN, a table inside itself, nesting deeper
// than 200, keys that are neither texts nor numbers, functions and other values JSON cannot hold,
// text that is not valid UTF-8, and output larger than the state's memory cap (the text is built
// outside Lua's allocator, and a table can hold one long text many times).
//
// JSON to Lua: objects and arrays become tables, null becomes json.null (so array positions stay),
// numbers become Lua numbers (integers past 2^53 lose precision). A text that is not JSON, that
// nests deeper than 200, or that is longer than an eighth of the memory cap (its parsed form is
// built outside Lua's allocator, several times the text's size), gives nil and the reason.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "engine/lua/State.h"
#include "engine/lua/Support.h"

namespace engine::lua {
namespace {

using nlohmann::json;

constexpr int kMaxDepth = 200;
constexpr double kExactInteger = 9007199254740992.0;  // 2^53

// The json.null value: a light userdata that no other value equals.
char nullTag;
void* nullValue() { return &nullTag; }

json numberValue(double v, const std::string& where) {
    if (!std::isfinite(v)) throw Error("json.encode: " + where + "cannot encode " + (v != v ? "NaN" : "infinity"));
    if (v == std::floor(v) && std::fabs(v) <= kExactInteger) return json(static_cast<std::int64_t>(v));
    return json(v);
}

std::string numeral(double v) {
    if (v == std::floor(v) && std::fabs(v) <= kExactInteger) return std::to_string(static_cast<std::int64_t>(v));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Bytes the encoder may still produce.
struct Budget {
    std::size_t left;
    void spend(std::size_t n) {
        if (n > left) throw Error("json.encode: the text would be larger than the memory limit");
        left -= n;
    }
};

std::size_t memoryCap(lua_State* L) {
    State* s = State::from(L);
    return s ? s->limits().memoryBytes : std::size_t(512) << 20;
}

json toJson(lua_State* L, int index, int depth, std::unordered_set<const void*>& path, Budget& budget) {
    index = absIndex(L, index);
    budget.spend(8);
    switch (lua_type(L, index)) {
        case LUA_TNIL: return json(nullptr);
        case LUA_TBOOLEAN: return json(lua_toboolean(L, index) != 0);
        case LUA_TNUMBER: return numberValue(lua_tonumber(L, index), "");
        case LUA_TSTRING: {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            budget.spend(n);
            return json(std::string(s, n));
        }
        case LUA_TLIGHTUSERDATA:
            if (lua_touserdata(L, index) == nullValue()) return json(nullptr);
            break;
        case LUA_TTABLE: {
            if (depth >= kMaxDepth) throw Error("json.encode: nesting deeper than " + std::to_string(kMaxDepth));
            const void* id = lua_topointer(L, index);
            if (!path.insert(id).second) throw Error("json.encode: a table contains itself");
            if (!lua_checkstack(L, 3)) throw Error("json.encode: nesting too deep");
            // An array when the keys are exactly 1..n.
            std::size_t count = 0;
            double maxKey = 0;
            bool sequence = true;
            lua_pushnil(L);
            while (lua_next(L, index)) {
                lua_pop(L, 1);
                ++count;
                if (lua_type(L, -1) != LUA_TNUMBER) {
                    sequence = false;
                } else {
                    double k = lua_tonumber(L, -1);
                    if (k != std::floor(k) || k < 1) sequence = false;
                    maxKey = std::max(maxKey, k);
                }
            }
            // Distinct whole keys from 1 whose largest is their count are exactly 1..count.
            if (sequence && maxKey != double(count)) sequence = false;
            json out = sequence ? json::array() : json::object();
            if (sequence) {
                for (std::size_t i = 1; i <= count; ++i) {
                    lua_rawgeti(L, index, int(i));
                    out.push_back(toJson(L, -1, depth + 1, path, budget));
                    lua_pop(L, 1);
                }
            } else {
                lua_pushnil(L);
                while (lua_next(L, index)) {
                    std::string key;
                    if (lua_type(L, -2) == LUA_TSTRING) {
                        std::size_t n = 0;
                        const char* s = lua_tolstring(L, -2, &n);
                        key.assign(s, n);
                    } else if (lua_type(L, -2) == LUA_TNUMBER) {
                        double k = lua_tonumber(L, -2);
                        if (!std::isfinite(k)) throw Error("json.encode: cannot encode a key that is not finite");
                        key = numeral(k);
                    } else {
                        throw Error(std::string("json.encode: cannot encode a key of type ") + luaL_typename(L, -2));
                    }
                    budget.spend(key.size());
                    out[key] = toJson(L, -1, depth + 1, path, budget);
                    lua_pop(L, 1);
                }
            }
            path.erase(id);
            return out;
        }
        default: break;
    }
    throw Error("json.encode: cannot encode a value of type " + typeName(L, index));
}

void pushJson(lua_State* L, const json& v, int depth) {
    if (depth > kMaxDepth) throw Error("nesting deeper than " + std::to_string(kMaxDepth));
    if (!lua_checkstack(L, 3)) throw Error("nesting too deep");
    switch (v.type()) {
        case json::value_t::null: lua_pushlightuserdata(L, nullValue()); return;
        case json::value_t::boolean: lua_pushboolean(L, v.get<bool>()); return;
        case json::value_t::number_integer: lua_pushnumber(L, double(v.get<std::int64_t>())); return;
        case json::value_t::number_unsigned: lua_pushnumber(L, double(v.get<std::uint64_t>())); return;
        case json::value_t::number_float: lua_pushnumber(L, v.get<double>()); return;
        case json::value_t::string: {
            const auto& s = v.get_ref<const std::string&>();
            lua_pushlstring(L, s.data(), s.size());
            return;
        }
        case json::value_t::array: {
            lua_createtable(L, int(std::min<std::size_t>(v.size(), 1u << 20)), 0);
            int i = 1;
            for (const auto& e : v) {
                pushJson(L, e, depth + 1);
                lua_rawseti(L, -2, i++);
            }
            return;
        }
        case json::value_t::object: {
            lua_createtable(L, 0, int(std::min<std::size_t>(v.size(), 1u << 20)));
            for (auto it = v.begin(); it != v.end(); ++it) {
                lua_pushlstring(L, it.key().data(), it.key().size());
                pushJson(L, it.value(), depth + 1);
                lua_rawset(L, -3);
            }
            return;
        }
        default: lua_pushnil(L); return;  // binary values do not come out of the parser
    }
}

// nlohmann's messages begin with "[json.exception.parse_error.101] "; the rest is the reason.
std::string reason(const std::exception& e) {
    std::string m = e.what();
    if (!m.empty() && m[0] == '[') {
        auto close = m.find("] ");
        if (close != std::string::npos) m = m.substr(close + 2);
    }
    return m;
}

int encode(lua_State* L) {
    luaL_checkany(L, 1);
    std::unordered_set<const void*> path;
    Budget budget{memoryCap(L)};
    json v = toJson(L, 1, 0, path, budget);
    std::string out;
    try {
        out = v.dump();
    } catch (const json::type_error&) {
        throw Error("json.encode: text is not valid UTF-8");
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int decode(lua_State* L) {
    std::string text = checkString(L, 1, "json.decode");
    if (text.size() > memoryCap(L) / 8) {
        lua_pushnil(L);
        std::string m = "json.decode: text longer than " + std::to_string((memoryCap(L) / 8) >> 20) + " MB";
        lua_pushstring(L, m.c_str());
        return 2;
    }
    json v;
    try {
        v = json::parse(text);
    } catch (const json::exception& e) {
        lua_pushnil(L);
        lua_pushstring(L, ("json.decode: " + reason(e)).c_str());
        return 2;
    }
    int top = lua_gettop(L);
    try {
        pushJson(L, v, 0);
    } catch (const Error& e) {
        lua_settop(L, top);
        lua_pushnil(L);
        lua_pushstring(L, (std::string("json.decode: ") + e.what()).c_str());
        return 2;
    }
    return 1;
}

}  // namespace

void openJson(lua_State* L) {
    lua_newtable(L);
    setFunctions(L, -1, {entry<encode>("encode"), entry<decode>("decode")});
    lua_pushlightuserdata(L, nullValue());
    lua_setfield(L, -2, "null");
    lua_setglobal(L, "json");
}

}  // namespace engine::lua
