// The utf8 library: text functions that count characters, not bytes.

#include "engine/lua/Utf8.h"

#include <algorithm>
#include <string>

#include "engine/lua/Pattern.h"
#include "engine/lua/State.h"
#include "engine/lua/Support.h"

namespace engine::lua::utf8 {

// A code point outside the listed ranges comes back unchanged, including the escapes
// U+DC80..U+DCFF that decode gives for malformed bytes.
char32_t toLower(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    // Capitals are even here and their small letters follow, so setting the low bit turns 0x100
    // into 0x101 and leaves 0x101 alone. 0x130 and 0x131 are left out because they do not pair
    // this way.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
    // Here capitals are odd: 0x139 becomes 0x13A, while the even 0x13A is already small.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) return c | 1;
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c + 1 : c;
    return c;
}

char32_t toUpper(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t(1);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 37;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 63;
    // Must come before the range below, which would turn 0x3C2 into 0x3A2, the value toLower
    // leaves out of its Greek range.
    if (c == 0x3C2) return 0x3A3;  // final sigma
    if (c >= 0x3B1 && c <= 0x3CB) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) return c & ~char32_t(1);
    if (c == 0x4CF) return 0x4C0;
    if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c : c - 1;
    return c;
}

bool isLetter(char32_t c) {
    // Setting bit 32 folds capitals onto small letters; the neighbours @ and [ land just outside
    // a..z.
    if (c < 0x80) return (c | 32) >= 'a' && (c | 32) <= 'z';
    if (c == 0xAA || c == 0xBA) return true;
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
    if (c >= 0x370 && c <= 0x3FF) return c == 0x386 || c >= 0x388;
    return c >= 0x400 && c <= 0x52F && !(c >= 0x482 && c <= 0x489);
}

}  // namespace engine::lua::utf8

namespace engine::lua {
namespace {

using utf8::decode;

struct Bytes {
    const unsigned char* s;
    std::size_t n;
};

// Numbers pass lua_isstring too, and lua_tolstring then converts the stack slot itself to a
// string. The result points into that Lua string, so the argument must stay on the stack while the
// bytes are in use.
Bytes textArg(lua_State* L, int index, const char* fn) {
    if (!lua_isstring(L, index))
        throw Error(std::string(fn) + ": text expected, got " + typeName(L, index));
    std::size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return {reinterpret_cast<const unsigned char*>(s), n};
}

// Each decode moves i by at least one byte, so the loop ends on malformed input too, where each
// stray byte counts as one character.
long long count(Bytes b) {
    long long c = 0;
    for (std::size_t i = 0; i < b.n; ++c) decode(b.s, b.n, i);
    return c;
}

// Byte offset of character k (0-based), or the end.
std::size_t offsetOf(Bytes b, long long k) {
    std::size_t i = 0;
    for (long long c = 0; c < k && i < b.n; ++c) decode(b.s, b.n, i);
    return i;
}

long long intArg(lua_State* L, int index, const char* fn, long long fallback) {
    if (lua_isnoneornil(L, index)) return fallback;
    double v = checkNumber(L, index, fn);
    // NaN must be caught first: clamp would let it through, and casting it to an integer is
    // undefined.
    if (v != v) return 0;
    // The limits of 2^53 keep the cast in range and leave room for relative to add a length
    // without overflow. Fractions are cut towards zero.
    return (long long)std::clamp(v, -9007199254740992.0, 9007199254740992.0);
}

// Turns a position counted from the end into one from the start: with len 5, -1 gives 5, and -7
// gives -1, which becomes 0.
long long relative(long long pos, long long len) {
    if (pos < 0) pos += len + 1;
    return pos >= 0 ? pos : 0;
}

int len(lua_State* L) {
    lua_pushinteger(L, lua_Integer(count(textArg(L, 1, "utf8.len"))));
    return 1;
}

// utf8.sub(s, i [, j]): characters i to j, as string.sub counts bytes.
int sub(lua_State* L) {
    Bytes b = textArg(L, 1, "utf8.sub");
    long long i = intArg(L, 2, "utf8.sub", 1), j = intArg(L, 3, "utf8.sub", -1);
    // The full count costs a pass over the text, and relative reads the length for negative
    // positions only.
    long long n = (i < 0 || j < 0) ? count(b) : 0;
    long long start = relative(i, n), end = relative(j, n);
    if (start < 1) start = 1;
    if (end < start) {
        lua_pushliteral(L, "");
        return 1;
    }
    std::size_t a = offsetOf(b, start - 1);
    std::size_t z = a;
    // The scan goes on from a, so the text before it is not decoded twice. For -2 to -1 in a
    // 4-byte text of characters sized 1, 2 and 1, start is 2, a is 1 and z ends at 4.
    for (long long c = start; c <= end && z < b.n; ++c) decode(b.s, b.n, z);
    lua_pushlstring(L, reinterpret_cast<const char*>(b.s) + a, z - a);
    return 1;
}

int charFn(lua_State* L) {
    int n = lua_gettop(L);
    std::string out;
    for (int k = 1; k <= n; ++k) {
        long long cp = checkInteger(L, k, "utf8.char", 0, 0x10FFFF);
        // The range check still admits surrogates. encode refuses them except U+DC80..U+DCFF,
        // which append the single bytes 0x80..0xFF.
        if (!utf8::encode(char32_t(cp), out))
            throw Error("utf8.char: " + std::to_string(cp) + " is not a character");
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// utf8.codepoint(s [, i [, j]]): the code points of characters i (default 1) to j (default i).
int codepoint(lua_State* L) {
    Bytes b = textArg(L, 1, "utf8.codepoint");
    long long i = intArg(L, 2, "utf8.codepoint", 1);
    long long j = intArg(L, 3, "utf8.codepoint", i);
    long long n = (i < 0 || j < 0) ? count(b) : 0;
    long long start = relative(i, n), end = relative(j, n);
    if (start < 1) start = 1;
    if (end < start) return 0;
    std::size_t at = offsetOf(b, start - 1);
    int pushed = 0;
    for (long long c = start; c <= end && at < b.n; ++c) {
        // The number of results depends on the text, so stack room is secured before each push.
        if (!lua_checkstack(L, 1)) throw Error("utf8.codepoint: too many results");
        lua_pushinteger(L, lua_Integer(decode(b.s, b.n, at)));
        ++pushed;
    }
    return pushed;
}

// The mapping is a template argument, so each case gets a plain function of its own that entry can
// take.
template <char32_t (*Map)(char32_t)>
int mapCase(lua_State* L) {
    Bytes b = textArg(L, 1, Map == &utf8::toUpper ? "utf8.upper" : "utf8.lower");
    std::string out;
    out.reserve(b.n);
    // The result of encode can be ignored, as decode yields only values that encode accepts and
    // the mappings keep them so. Every mapping also keeps the encoded length, which makes the
    // reserve above exact.
    for (std::size_t i = 0; i < b.n;) utf8::encode(Map(decode(b.s, b.n, i)), out);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

}  // namespace

// Replaces whatever the global utf8 held before.
void openUtf8(lua_State* L) {
    lua_newtable(L);
    setFunctions(L, -1,
                 {entry<len>("len"), entry<sub>("sub"), entry<charFn>("char"), entry<codepoint>("codepoint"),
                  entry<mapCase<utf8::toUpper>>("upper"), entry<mapCase<utf8::toLower>>("lower"),
                  entry<detail::utf8Find>("find"), entry<detail::utf8Match>("match"),
                  entry<detail::utf8Gmatch>("gmatch"), entry<detail::utf8Gsub>("gsub")});
    lua_setglobal(L, "utf8");
}

}  // namespace engine::lua
