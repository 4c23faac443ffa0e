// The json library: json.encode(value) and json.decode(text), written straight between Lua values
// and text. Everything they build (the output, the sorted keys, the strings being decoded) takes
// its memory through the state's allocator, so it counts against the memory cap, and both tick the
// watchdog as they go: no JSON work can run past a call's budget or outside its cap.
//
// Lua to JSON: a table whose keys are exactly 1..n is an array (an empty table is []), any other
// table an object whose keys are texts (number keys are written as their numeral), in byte order
// of the keys; whole numbers within 2^53 are written without a fraction, others as the shortest
// text that reads back to the same number; json.null is null. Texts are written as UTF-8 with
// quotes, backslashes and control characters escaped. Refused with an error naming the fault:
// infinity and NaN, a table inside itself, nesting deeper than 200, keys that are neither texts
// nor numbers, functions and other values JSON cannot hold, text that is not valid UTF-8, and
// output larger than the memory the state has left.
//
// JSON to Lua: objects and arrays become tables (a repeated key keeps its last value), null
// becomes json.null (so array positions stay), numbers become Lua numbers (integers past 2^53
// lose precision). A text that is not JSON (the reason names its line and column), that nests
// deeper than 200, or that is longer than an eighth of the memory cap, gives nil and the reason.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/lua/State.h"
#include "engine/lua/Support.h"
#include "engine/lua/Utf8.h"

namespace engine::lua {
namespace {

constexpr int kMaxDepth = 200;
constexpr double kExactInteger = 9007199254740992.0;  // 2^53
constexpr std::size_t kTickBytes = 1 << 16;          // work between two watchdog ticks

// The json.null value: a light userdata that no other value equals.
char nullTag;
void* nullValue() { return &nullTag; }

using Bytes = std::basic_string<char, std::char_traits<char>, CountedAllocator<char>>;

std::size_t memoryCap(lua_State* L) {
    State* s = State::from(L);
    return s ? s->limits().memoryBytes : std::size_t(512) << 20;
}

// The output the encoder may write: a third of the memory left, since the text is built in a
// growing buffer and then copied into a Lua string.
std::size_t outputRoom(lua_State* L) {
    State* s = State::from(L);
    if (!s) return memoryCap(L) / 3;
    std::size_t used = s->memoryUsed(), cap = s->limits().memoryBytes;
    return used < cap ? (cap - used) / 3 : 0;
}

// Spends the running call's budget by the work done; throws the stop once it is spent.
struct Ticker {
    State* state;
    std::size_t work = 0;
    void add(std::size_t n) {
        work += n;
        if (work < kTickBytes) return;
        if (state && !state->spend(work / 64)) throw Error(state->stopMessage());
        work = 0;
    }
};

// Appends the shortest text that reads back as v (v finite), as JSON writers commonly do:
// "0.1", "1e+300", "1.5e-07".
void appendNumber(Bytes& out, double v) {
    char buf[64];
    if (v == std::floor(v) && std::fabs(v) <= kExactInteger) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
        out.append(buf, r.ptr);
        return;
    }
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

std::string numeral(double v) {
    char buf[64];
    if (v == std::floor(v) && std::fabs(v) <= kExactInteger) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
        return std::string(buf, r.ptr);
    }
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, end);
}

class Encoder {
public:
    explicit Encoder(lua_State* L)
        : L_(L), out_(CountedAllocator<char>(L)), path_(CountedAllocator<const void*>(L)),
          ticker_{State::from(L)}, left_(outputRoom(L)) {}

    void value(int index, int depth) {
        index = absIndex(L_, index);
        switch (lua_type(L_, index)) {
            case LUA_TNIL: return put("null", 4);
            case LUA_TBOOLEAN: return lua_toboolean(L_, index) ? put("true", 4) : put("false", 5);
            case LUA_TNUMBER: return number(lua_tonumber(L_, index));
            case LUA_TSTRING: {
                std::size_t n = 0;
                const char* s = lua_tolstring(L_, index, &n);
                return text(s, n);
            }
            case LUA_TLIGHTUSERDATA:
                if (lua_touserdata(L_, index) == nullValue()) return put("null", 4);
                break;
            case LUA_TTABLE: return table(index, depth);
            default: break;
        }
        throw Error("json.encode: cannot encode a value of type " + typeName(L_, index));
    }

    Bytes& output() { return out_; }

private:
    struct Key {
        const char* bytes;  // a text key's, held by the table while we work; unused for numbers
        std::size_t size;
        std::size_t order;  // position in the table's traversal: of equal keys the last one wins
        double number;      // the key as stored, when it is a number
        bool isNumber;
        char numeral[32];
    };

    static const char* bytesOf(const Key& k) { return k.isNumber ? k.numeral : k.bytes; }

    void spend(std::size_t n) {
        if (n > left_) throw Error("json.encode: the text would be larger than the memory limit");
        left_ -= n;
        ticker_.add(n + 1);
    }
    void put(const char* s, std::size_t n) {
        spend(n);
        out_.append(s, n);
    }
    void put(char c) {
        spend(1);
        out_.push_back(c);
    }

    void number(double v) {
        if (!std::isfinite(v)) throw Error(std::string("json.encode: cannot encode ") + (v != v ? "NaN" : "infinity"));
        spend(32);
        appendNumber(out_, v);
    }

    void text(const char* s, std::size_t n) {
        spend(n + 2);
        out_.push_back('"');
        auto* b = reinterpret_cast<const unsigned char*>(s);
        for (std::size_t i = 0; i < n;) {
            unsigned char c = b[i];
            if (c >= 0x80) {
                std::size_t start = i;
                char32_t cp = utf8::decode(b, n, i);
                if (utf8::isEscape(cp)) throw Error("json.encode: text is not valid UTF-8");
                out_.append(s + start, i - start);
                continue;
            }
            ++i;
            const char* esc = nullptr;
            switch (c) {
                case '"': esc = "\\\""; break;
                case '\\': esc = "\\\\"; break;
                case '\b': esc = "\\b"; break;
                case '\f': esc = "\\f"; break;
                case '\n': esc = "\\n"; break;
                case '\r': esc = "\\r"; break;
                case '\t': esc = "\\t"; break;
                default: break;
            }
            if (esc) {
                spend(1);
                out_.append(esc, 2);
            } else if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                spend(5);
                out_.append(u, 6);
            } else {
                out_.push_back(char(c));
            }
        }
        out_.push_back('"');
    }

    void table(int index, int depth) {
        if (depth >= kMaxDepth) throw Error("json.encode: nesting deeper than " + std::to_string(kMaxDepth));
        const void* id = lua_topointer(L_, index);
        if (std::find(path_.begin(), path_.end(), id) != path_.end()) throw Error("json.encode: a table contains itself");
        if (!lua_checkstack(L_, 4)) throw Error("json.encode: nesting too deep");
        path_.push_back(id);
        // An array when the keys are exactly 1..n.
        std::size_t count = 0;
        double maxKey = 0;
        bool sequence = true;
        lua_pushnil(L_);
        while (lua_next(L_, index)) {
            lua_pop(L_, 1);
            ++count;
            ticker_.add(16);
            if (lua_type(L_, -1) != LUA_TNUMBER) {
                sequence = false;
            } else {
                double k = lua_tonumber(L_, -1);
                if (k != std::floor(k) || k < 1) sequence = false;
                maxKey = std::max(maxKey, k);
            }
        }
        // Distinct whole keys from 1 whose largest is their count are exactly 1..count.
        if (sequence && maxKey != double(count)) sequence = false;
        if (sequence) {
            put('[');
            for (std::size_t i = 1; i <= count; ++i) {
                if (i > 1) put(',');
                lua_rawgeti(L_, index, int(i));
                value(-1, depth + 1);
                lua_pop(L_, 1);
            }
            put(']');
        } else {
            object(index, depth, count);
        }
        path_.pop_back();
    }

    void object(int index, int depth, std::size_t count) {
        std::vector<Key, CountedAllocator<Key>> keys{CountedAllocator<Key>(L_)};
        keys.reserve(count);
        lua_pushnil(L_);
        while (lua_next(L_, index)) {
            lua_pop(L_, 1);
            Key k{};
            k.order = keys.size();
            if (lua_type(L_, -1) == LUA_TSTRING) {
                k.bytes = lua_tolstring(L_, -1, &k.size);  // the table holds the key while we work
            } else if (lua_type(L_, -1) == LUA_TNUMBER) {
                k.number = lua_tonumber(L_, -1);
                k.isNumber = true;
                if (!std::isfinite(k.number)) throw Error("json.encode: cannot encode a key that is not finite");
                std::string n = numeral(k.number);
                std::memcpy(k.numeral, n.data(), n.size());
                k.size = n.size();
            } else {
                throw Error(std::string("json.encode: cannot encode a key of type ") + luaL_typename(L_, -1));
            }
            keys.push_back(k);
        }
        auto less = [this](const Key& a, const Key& b) {
            ticker_.add(16);
            int c = std::memcmp(bytesOf(a), bytesOf(b), std::min(a.size, b.size));
            if (c != 0) return c < 0;
            if (a.size != b.size) return a.size < b.size;
            return a.order < b.order;
        };
        std::sort(keys.begin(), keys.end(), less);
        put('{');
        bool first = true;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const Key& k = keys[i];
            const Key* next = i + 1 < keys.size() ? &keys[i + 1] : nullptr;
            if (next && next->size == k.size && std::memcmp(bytesOf(*next), bytesOf(k), k.size) == 0) continue;
            if (!first) put(',');
            first = false;
            text(bytesOf(k), k.size);
            put(':');
            if (k.isNumber) lua_pushnumber(L_, k.number);
            else lua_pushlstring(L_, k.bytes, k.size);
            lua_rawget(L_, index);
            value(-1, depth + 1);
            lua_pop(L_, 1);
        }
        put('}');
    }

    lua_State* L_;
    Bytes out_;
    std::vector<const void*, CountedAllocator<const void*>> path_;
    Ticker ticker_;
    std::size_t left_;
};

struct SyntaxError {
    std::string reason;
};

class Decoder {
public:
    Decoder(lua_State* L, const char* s, std::size_t n)
        : L_(L), s_(s), n_(n), text_(CountedAllocator<char>(L)), ticker_{State::from(L)} {}

    void run() {
        if (n_ >= 3 && std::memcmp(s_, "\xEF\xBB\xBF", 3) == 0) i_ = 3;  // a byte order mark
        skipSpace();
        value(0);
        skipSpace();
        if (i_ < n_) fail("unexpected " + describe() + "; expected end of input");
    }

    // "line 1, column 4" of the byte at i_.
    std::string where() const {
        std::size_t line = 1, column = 1;
        for (std::size_t k = 0; k < i_ && k < n_; ++k) {
            if (s_[k] == '\n') ++line, column = 1;
            else ++column;
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(column);
    }

private:
    [[noreturn]] void fail(const std::string& why) { throw SyntaxError{why}; }

    std::string describe() const {
        if (i_ >= n_) return "end of input";
        unsigned char c = static_cast<unsigned char>(s_[i_]);
        if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X", c);
            return std::string("byte ") + buf;
        }
        return std::string("'") + char(c) + "'";
    }

    void skipSpace() {
        while (i_ < n_ && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    void value(int depth) {
        ticker_.add(16);
        if (i_ >= n_) fail("unexpected end of input; expected a value");
        char c = s_[i_];
        switch (c) {
            case '{': return object(depth);
            case '[': return array(depth);
            case '"': return string();
            case 't': return literal("true", [this] { lua_pushboolean(L_, 1); });
            case 'f': return literal("false", [this] { lua_pushboolean(L_, 0); });
            case 'n': return literal("null", [this] { lua_pushlightuserdata(L_, nullValue()); });
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return number();
                fail("unexpected " + describe() + "; expected a value");
        }
    }

    template <class Push>
    void literal(const char* word, Push push) {
        std::size_t len = std::strlen(word);
        if (n_ - i_ < len || std::memcmp(s_ + i_, word, len) != 0) fail("invalid literal; expected " + std::string(word));
        i_ += len;
        push();
    }

    void open(int depth) {
        if (depth >= kMaxDepth) fail("nesting deeper than " + std::to_string(kMaxDepth));
        if (!lua_checkstack(L_, 4)) fail("nesting too deep");
        ++i_;
        skipSpace();
    }

    void array(int depth) {
        open(depth);
        lua_newtable(L_);
        if (i_ < n_ && s_[i_] == ']') {
            ++i_;
            return;
        }
        for (int k = 1;; ++k) {
            skipSpace();
            value(depth + 1);
            lua_rawseti(L_, -2, k);
            skipSpace();
            if (i_ < n_ && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < n_ && s_[i_] == ']') {
                ++i_;
                return;
            }
            fail("unexpected " + describe() + "; expected ',' or ']'");
        }
    }

    void object(int depth) {
        open(depth);
        lua_newtable(L_);
        if (i_ < n_ && s_[i_] == '}') {
            ++i_;
            return;
        }
        for (;;) {
            skipSpace();
            if (i_ >= n_ || s_[i_] != '"') fail("unexpected " + describe() + "; expected a key text");
            string();
            skipSpace();
            if (i_ >= n_ || s_[i_] != ':') fail("unexpected " + describe() + "; expected ':'");
            ++i_;
            skipSpace();
            value(depth + 1);
            lua_rawset(L_, -3);
            skipSpace();
            if (i_ < n_ && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < n_ && s_[i_] == '}') {
                ++i_;
                return;
            }
            fail("unexpected " + describe() + "; expected ',' or '}'");
        }
    }

    unsigned hex4() {
        if (n_ - i_ < 4) fail("invalid escape: four hexadecimal digits expected after \\u");
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else fail("invalid escape: four hexadecimal digits expected after \\u");
        }
        return v;
    }

    void string() {
        ++i_;  // the opening quote
        text_.clear();
        auto* b = reinterpret_cast<const unsigned char*>(s_);
        for (;;) {
            if (i_ >= n_) fail("unexpected end of input; expected '\"'");
            unsigned char c = b[i_];
            if (c == '"') {
                ++i_;
                break;
            }
            if (c < 0x20) fail("control character " + describe() + " must be escaped");
            if (c >= 0x80) {
                std::size_t start = i_;
                if (utf8::isEscape(utf8::decode(b, n_, i_))) {
                    i_ = start;
                    fail("ill-formed UTF-8 " + describe());
                }
                text_.append(s_ + start, i_ - start);
                continue;
            }
            ++i_;
            if (c != '\\') {
                text_.push_back(char(c));
                continue;
            }
            if (i_ >= n_) fail("unexpected end of input in an escape");
            char e = s_[i_++];
            switch (e) {
                case '"': text_.push_back('"'); break;
                case '\\': text_.push_back('\\'); break;
                case '/': text_.push_back('/'); break;
                case 'b': text_.push_back('\b'); break;
                case 'f': text_.push_back('\f'); break;
                case 'n': text_.push_back('\n'); break;
                case 'r': text_.push_back('\r'); break;
                case 't': text_.push_back('\t'); break;
                case 'u': {
                    char32_t cp = hex4();
                    if (cp >= 0xDC00 && cp <= 0xDFFF) fail("invalid escape: a low surrogate without a high one");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (n_ - i_ < 2 || s_[i_] != '\\' || s_[i_ + 1] != 'u')
                            fail("invalid escape: a high surrogate without a low one");
                        i_ += 2;
                        char32_t lo = hex4();
                        if (lo < 0xDC00 || lo > 0xDFFF) fail("invalid escape: a high surrogate without a low one");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    std::string enc;
                    utf8::encode(cp, enc);
                    text_.append(enc.data(), enc.size());
                    break;
                }
                default: --i_; fail("invalid escape " + describe());
            }
        }
        ticker_.add(text_.size());
        lua_pushlstring(L_, text_.data(), text_.size());
    }

    void number() {
        std::size_t start = i_;
        bool whole = true;
        if (s_[i_] == '-') ++i_;
        auto digits = [&] {
            std::size_t d = i_;
            while (i_ < n_ && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            return i_ - d;
        };
        if (i_ < n_ && s_[i_] == '0') {
            ++i_;
        } else if (digits() == 0) {
            fail("invalid number; expected a digit");
        }
        if (i_ < n_ && s_[i_] == '.') {
            whole = false;
            ++i_;
            if (digits() == 0) fail("invalid number; expected a digit after '.'");
        }
        bool negativeExponent = false;
        if (i_ < n_ && (s_[i_] == 'e' || s_[i_] == 'E')) {
            whole = false;
            ++i_;
            if (i_ < n_ && (s_[i_] == '+' || s_[i_] == '-')) negativeExponent = s_[i_++] == '-';
            if (digits() == 0) fail("invalid number; expected a digit in the exponent");
        }
        const char* first = s_ + start;
        const char* last = s_ + i_;
        if (whole) {
            long long v = 0;
            if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last) {
                lua_pushnumber(L_, double(v));
                return;
            }
        }
        double d = 0;
        auto r = std::from_chars(first, last, d);
        if (r.ec == std::errc::result_out_of_range) {
            if (!negativeExponent || whole) {
                i_ = start;
                fail("number overflow parsing '" + std::string(first, last) + "'");
            }
            d = *first == '-' ? -0.0 : 0.0;  // too small to hold: zero, as readers commonly give
        } else if (r.ec != std::errc() || r.ptr != last) {
            i_ = start;
            fail("invalid number");
        }
        lua_pushnumber(L_, d);
    }

    lua_State* L_;
    const char* s_;
    std::size_t n_;
    std::size_t i_ = 0;
    Bytes text_;
    Ticker ticker_;
};

int encode(lua_State* L) {
    luaL_checkany(L, 1);
    lua_settop(L, 1);
    Encoder e(L);
    e.value(1, 0);
    lua_pushlstring(L, e.output().data(), e.output().size());
    return 1;
}

int decode(lua_State* L) {
    if (!lua_isstring(L, 1)) throw Error("json.decode: text expected, got " + typeName(L, 1));
    lua_settop(L, 1);
    std::size_t n = 0;
    const char* s = lua_tolstring(L, 1, &n);
    if (n > memoryCap(L) / 8) {
        lua_pushnil(L);
        std::string m = "json.decode: text longer than " + std::to_string((memoryCap(L) / 8) >> 20) + " MB";
        lua_pushstring(L, m.c_str());
        return 2;
    }
    Decoder d(L, s, n);
    try {
        d.run();
    } catch (const SyntaxError& e) {
        std::string m = "json.decode: syntax error at " + d.where() + ": " + e.reason;
        lua_settop(L, 1);
        lua_pushnil(L);
        lua_pushlstring(L, m.data(), m.size());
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
