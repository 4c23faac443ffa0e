/*
 * Matches Lua patterns over bytes or code points and builds find, match, gmatch and gsub on one
 * templated matcher. Arguments become Text views; Matcher works on them in zero-based unit
 * indices, and results are cut from the original bytes or turned into one-based positions. The
 * views own nothing, so the string and any decoded userdata must stay on the stack or in an
 * upvalue while a view is in use. Captures remain in the Matcher after a successful match, and
 * callers push them before trying the next position.
 */
#include "engine/lua/Pattern.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/lua/State.h"
#include "engine/lua/Reentry.h"
#include "engine/lua/Support.h"
#include "engine/lua/Utf8.h"

namespace engine::lua::detail {
namespace {

constexpr int kMaxCaptures = 32;  // LUA_MAXCAPTURES
constexpr int kMaxDepth = 200;
// Zero is a valid end index, so failure needs a negative value. kCapUnfinished has the same number
// but belongs in Capture::len, not in a match result.
constexpr long kNone = -1;
constexpr long kCapUnfinished = -1;
constexpr long kCapPosition = -2;
constexpr unsigned kTickEvery = 4096;

// A subject or pattern: units, and for code points the byte offset of each unit (n + 1 entries).
template <class U>
struct Text {
    const U* u = nullptr;
    long n = 0;
    const char* bytes = nullptr;
    const std::uint32_t* offsets = nullptr;  // null for bytes: unit i is byte i

    // Index n is valid too and gives the byte just past the text, which is how the end of a span
    // is found.
    std::size_t byteAt(long i) const { return offsets ? offsets[i] : std::size_t(i); }
};

// Expects cl to be an ASCII letter. Setting bit 32 folds its case, so 'A' and 'a' pick the same
// class and the caller does the inversion. known turns false for a letter that names no class.
bool asciiClass(unsigned c, unsigned cl, bool& known) {
    known = true;
    // The folding also holds for high bytes: 0xC1 becomes 0xE1, still above 'z', so no byte past
    // 127 counts as a letter.
    bool alpha = (c | 32) >= 'a' && (c | 32) <= 'z';
    bool digit = c >= '0' && c <= '9';
    switch (cl | 32) {
        case 'a': return alpha;
        case 'c': return c < 32 || c == 127;
        case 'd': return digit;
        case 'l': return c >= 'a' && c <= 'z';
        case 'p': return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
        case 's': return c == ' ' || (c >= 9 && c <= 13);
        case 'u': return c >= 'A' && c <= 'Z';
        case 'w': return alpha || digit;
        case 'x': return digit || ((c | 32) >= 'a' && (c | 32) <= 'f');
        case 'z': return c == 0;
        default: known = false; return false;
    }
}

template <class U>
bool matchClass(U c, U cl) {
    // After '%' a unit that is not an ASCII letter stands for itself, so "%." matches just a full
    // stop.
    if (cl >= 128 || !(((cl | 32) >= 'a' && (cl | 32) <= 'z'))) return cl == c;
    bool known = false;
    bool res;
    if (sizeof(U) == 1 || c < 128) {
        res = asciiClass(unsigned(c), unsigned(cl), known);
    } else {
        known = true;
        switch (cl | 32) {
            case 'a':
            case 'w': res = utf8::isLetter(char32_t(c)); break;
            case 'l': res = utf8::isLower(char32_t(c)); break;
            case 'u': res = utf8::isUpper(char32_t(c)); break;
            // Past ASCII these classes have no members but are still known, so their capitals
            // match: %D accepts 'é' where %d refuses it.
            case 'c': case 'd': case 'p': case 's': case 'x': case 'z': res = false; break;
            default: known = false; res = false; break;
        }
    }
    if (!known) return cl == c;
    return (cl >= 'A' && cl <= 'Z') ? !res : res;
}

// A backtracking matcher for one subject and one pattern. It keeps references and raw pointers to
// both texts, so they must outlive it. One object can try many start positions: the caller sets
// level to 0 before each, while the tick count carries on, so many short attempts add up to a
// charge.
template <class U>
class Matcher {
public:
    Matcher(lua_State* L, const Text<U>& src, const Text<U>& pat)
        : L_(L), state_(State::from(L)), src_(src), pat_(pat), s_(src.u), p_(pat.u), sn_(src.n), pn_(pat.n) {}

    // init is a zero-based unit index. len is a length when it is zero or more, otherwise one of
    // the two negative markers.
    struct Capture {
        long init;
        long len;
    };
    // Captures opened so far, closed or not; entries at or above this index are stale.
    int level = 0;
    Capture capture[kMaxCaptures];

    // Matches the pattern from p against the subject from s and returns the index just past the
    // match, or kNone. Items with a single way forward advance s and p in the loop. Captures, '?'
    // and repetitions recurse for the rest of the pattern, so a successful inner result already
    // reaches the pattern's end.
    long match(long s, long p) {
        if (++depth_ > kMaxDepth) throw Error("pattern too complex");
        // Lowers the depth on each way out from here on, exceptions included.
        struct Depth {
            int& d;
            ~Depth() { --d; }
        } depth{depth_};
        while (true) {
            tick();
            if (p == pn_) return s;
            switch (p_[p]) {
                case '(':
                    // "()" records a position. Its ')' is skipped here, so endCapture does not
                    // look for a capture to close.
                    if (p + 1 < pn_ && p_[p + 1] == ')') return startCapture(s, p + 2, kCapPosition);
                    return startCapture(s, p + 1, kCapUnfinished);
                case ')': return endCapture(s, p + 1);
                case '%':
                    if (p + 1 < pn_) {
                        U n = p_[p + 1];
                        if (n == 'b') {
                            s = matchBalance(s, p + 2);
                            if (s == kNone) return kNone;
                            p += 4;
                            continue;
                        }
                        if (n == 'f') {
                            p += 2;
                            if (p >= pn_ || p_[p] != '[') throw Error("missing '[' after '%f' in pattern");
                            long ep = classEnd(p);
                            // Both ends of the subject count as a zero unit, so a frontier can
                            // hold there: in "ab", %f[%w] succeeds at 0 and %f[%W] at 2. The test
                            // consumes no subject unit.
                            U prev = s == 0 ? U(0) : s_[s - 1];
                            U cur = s < sn_ ? s_[s] : U(0);
                            if (bracketClass(prev, p, ep - 1) || !bracketClass(cur, p, ep - 1)) return kNone;
                            p = ep;
                            continue;
                        }
                        if (n >= '0' && n <= '9') {
                            s = matchCapture(s, n);
                            if (s == kNone) return kNone;
                            p += 2;
                            continue;
                        }
                    }
                    break;
                case '$':
                    // '$' is an anchor only as the last pattern unit; elsewhere it falls through
                    // and is compared literally.
                    if (p + 1 == pn_) return s == sn_ ? s : kNone;
                    break;
                default: break;
            }
            // A single unit class, maybe followed by a repetition.
            long ep = classEnd(p);
            // The end test comes first because s may equal sn_. m is then false, yet '?', '*' and
            // '-' can still go on with zero units.
            bool m = s < sn_ && singleMatch(s_[s], p, ep);
            U rep = ep < pn_ ? p_[ep] : U(0);
            bool hasRep = ep < pn_ && (rep == '?' || rep == '*' || rep == '+' || rep == '-');
            if (hasRep && rep == '?') {
                // Taking the unit is tried first. "a?ab" on "ab" takes the 'a', fails on the next
                // 'a', then goes on without it and matches.
                if (m) {
                    long res = match(s + 1, ep + 1);
                    if (res != kNone) return res;
                }
                p = ep + 1;
                continue;
            }
            if (hasRep && rep == '*') return maxExpand(s, p, ep);
            if (hasRep && rep == '+') return m ? maxExpand(s + 1, p, ep) : kNone;
            if (hasRep && rep == '-') return minExpand(s, p, ep);
            if (!m) return kNone;
            ++s;
            p = ep;
        }
    }

    // Pushes capture i of a match from s to e (the whole match when the pattern has none).
    void pushCapture(int i, long s, long e) {
        // Without captures, index 0 stands for the whole match, so "%1" in a replacement also
        // works for a pattern that has no parentheses.
        if (i >= level) {
            if (i != 0) throw Error("invalid capture index");
            pushSpan(s, e - s);
            return;
        }
        long len = capture[i].len;
        // A pattern such as "(a" can match to its end with the capture still open; that is noticed
        // here, when the value is wanted.
        if (len == kCapUnfinished) throw Error("unfinished capture");
        if (len == kCapPosition) lua_pushinteger(L_, capture[i].init + 1);
        else pushSpan(capture[i].init, len);
    }

    // Pushes every capture (or the whole match when there are none and s is given); their count.
    int pushCaptures(long s, long e, bool wholeIfNone) {
        // With no captures and wholeIfNone false nothing is pushed and s and e go unused, which
        // find relies on.
        int n = (level == 0 && wholeIfNone) ? 1 : level;
        luaL_checkstack(L_, n, "too many captures");
        for (int i = 0; i < n; ++i) pushCapture(i, s, e);
        return n;
    }

    void pushSpan(long start, long len) {
        std::size_t a = src_.byteAt(start), b = src_.byteAt(start + len);
        lua_pushlstring(L_, src_.bytes + a, b - a);
    }

private:
    void tick() {
        // Charging in blocks keeps the check cheap. A refused charge leaves by exception, through
        // all levels of the recursion at once.
        if (++ticks_ % kTickEvery == 0 && state_ && !state_->spend(kTickEvery)) throw Error(state_->stopMessage());
    }

    // Returns the index just past the single unit class at p, where a repetition sign would stand.
    // It checks for a missing ']' or a trailing '%', so it must run before singleMatch or
    // bracketClass reads those units.
    long classEnd(long p) {
        U c = p_[p++];
        if (c == '%') {
            if (p >= pn_) throw Error("malformed pattern (ends with '%')");
            return p + 1;
        }
        if (c == '[') {
            if (p < pn_ && p_[p] == '^') ++p;
            // For "[]a]" the body takes ']' before the condition is tested, then 'a', stops at
            // index 3 and gives 4. When p has passed the end, the condition leads back into the
            // body, which throws before reading.
            do {  // look for a ']'; the first one right after '[' or "[^" is a member
                if (p >= pn_) throw Error("malformed pattern (missing ']')");
                U cc = p_[p++];
                if (cc == '%' && p < pn_) ++p;
            } while (p >= pn_ || p_[p] != ']');
            return p + 1;
        }
        return p;
    }

    // p is at '[' and ec at the closing ']'. A hit returns sig and running out of members returns
    // its opposite, which is all that '^' needs.
    bool bracketClass(U c, long p, long ec) {
        bool sig = true;
        if (p_[p + 1] == '^') {
            sig = false;
            ++p;
        }
        while (++p < ec) {
            if (p_[p] == '%') {
                ++p;
                if (matchClass<U>(c, p_[p])) return sig;
            } else if (p_[p + 1] == '-' && p + 2 < ec) {
                // A range needs its upper end before ec. "[a-z]" has one; in "[a-]" ec is 3 and 1
                // + 2 is not below it, so 'a' and '-' are separate members.
                p += 2;
                if (p_[p - 2] <= c && c <= p_[p]) return sig;
            } else if (p_[p] == c) {
                return sig;
            }
        }
        return !sig;
    }

    bool singleMatch(U c, long p, long ep) {
        switch (p_[p]) {
            case '.': return true;
            case '%': return matchClass<U>(c, p_[p + 1]);
            case '[': return bracketClass(c, p, ep - 1);
            default: return p_[p] == c;
        }
    }

    // p is at the opening unit and the closing one follows it. The closing unit is tested first,
    // so with equal delimiters the second occurrence ends the match. For "%b()" on "(a(b)c)" cont
    // runs 1, 2, 1, 0 and the result is 7.
    long matchBalance(long s, long p) {
        if (p + 1 >= pn_) throw Error("unbalanced pattern");
        if (s >= sn_ || s_[s] != p_[p]) return kNone;
        U b = p_[p], e = p_[p + 1];
        int cont = 1;
        while (++s < sn_) {
            tick();
            if (s_[s] == e) {
                if (--cont == 0) return s + 1;
            } else if (s_[s] == b) {
                ++cont;
            }
        }
        return kNone;
    }

    // Takes the longest run, then gives back one unit at a time until the rest matches. "a*ab" on
    // "aaab" takes 3, fails, then succeeds with 2 and returns 4. For '+' the caller has already
    // consumed the required first unit.
    long maxExpand(long s, long p, long ep) {
        long i = 0;
        while (s + i < sn_ && singleMatch(s_[s + i], p, ep)) {
            ++i;
            tick();
        }
        while (i >= 0) {
            long res = match(s + i, ep + 1);
            if (res != kNone) return res;
            --i;
        }
        return kNone;
    }

    // Tries the rest first and takes another unit only when that fails, so the shortest run wins:
    // "a-b" on "aab" fails at 0 and 1, then succeeds at 2 and returns 3.
    long minExpand(long s, long p, long ep) {
        for (;;) {
            long res = match(s, ep + 1);
            if (res != kNone) return res;
            if (s < sn_ && singleMatch(s_[s], p, ep)) ++s;
            else return kNone;
        }
    }

    // Matches the rest of the pattern inside the call, so that a failure can take the capture off
    // again; otherwise an abandoned attempt would shift the numbers of later captures.
    long startCapture(long s, long p, long what) {
        if (level >= kMaxCaptures) throw Error("too many captures");
        capture[level] = {s, what};
        ++level;
        long res = match(s, p);
        if (res == kNone) --level;
        return res;
    }

    long endCapture(long s, long p) {
        int l = captureToClose();
        capture[l].len = s - capture[l].init;
        long res = match(s, p);
        // Reopened on failure, so that when an earlier repetition tries another length, this
        // capture is again waiting for its ')'.
        if (res == kNone) capture[l].len = kCapUnfinished;
        return res;
    }

    // Searches from the newest capture down, so nested parentheses close from the inside out.
    // Position captures carry another marker and are passed over.
    int captureToClose() {
        for (int l = level - 1; l >= 0; --l)
            if (capture[l].len == kCapUnfinished) return l;
        throw Error("invalid pattern capture");
    }

    long matchCapture(long s, U digit) {
        int l = int(digit) - '1';
        // "%0" gives l = -1 and is refused, as is a capture that is still open, as in "(a%1)".
        if (l < 0 || l >= level || capture[l].len == kCapUnfinished) throw Error("invalid capture index");
        long len = capture[l].len;
        if (len < 0) return kNone;  // a position capture matches nothing
        // The length is compared first, which keeps std::equal inside the subject.
        if (sn_ - s >= len && std::equal(s_ + capture[l].init, s_ + capture[l].init + len, s_ + s)) return s + len;
        return kNone;
    }

    lua_State* L_;
    State* state_;
    const Text<U>& src_;
    const Text<U>& pat_;
    const U* s_;
    const U* p_;
    long sn_, pn_;
    int depth_ = 0;
    unsigned ticks_ = 0;
};

// ---- Subjects ----

[[noreturn]] void notText(lua_State* L, int index, const char* fn, int arg) {
    throw Error(std::string(fn) + ": argument " + std::to_string(arg) + ": text expected, got " + typeName(L, index));
}

Text<unsigned char> bytesAt(lua_State* L, int index, const char* fn, int arg) {
    // Numbers pass this test too, and lua_tolstring then turns the stack slot itself into a
    // string. That string owns the bytes the view points to.
    if (!lua_isstring(L, index)) notText(L, index, fn, arg);
    std::size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    Text<unsigned char> t;
    t.u = reinterpret_cast<const unsigned char*>(s);
    t.n = long(n);
    t.bytes = s;
    return t;
}

// Decoded text lives in a userdata, so its memory counts against the state's cap: a count, then the
// code points, then the byte offsets (count + 1).
struct DecodedHeader {
    std::uint64_t count;
};

// Rebuilds the view from the memory layout alone, so gmatch can reuse a decoded text on each step.
// Three code points take 8 + 12 + 16 = 36 bytes.
Text<char32_t> viewDecoded(void* mem, const char* bytes) {
    auto* h = static_cast<DecodedHeader*>(mem);
    Text<char32_t> t;
    t.u = reinterpret_cast<const char32_t*>(h + 1);
    t.n = long(h->count);
    t.offsets = reinterpret_cast<const std::uint32_t*>(t.u + h->count);
    t.bytes = bytes;
    return t;
}

// Decodes the text at `index` into a userdata pushed on the stack.
Text<char32_t> charsAt(lua_State* L, int index, const char* fn, int arg) {
    if (!lua_isstring(L, index)) notText(L, index, fn, arg);
    std::size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    // Offsets are 32 bits wide and the last one equals n, so n itself has to fit.
    if (n >= std::numeric_limits<std::uint32_t>::max()) throw Error(std::string(fn) + ": text too long");
    auto* b = reinterpret_cast<const unsigned char*>(s);
    std::size_t count = 0;
    // decode moves i past each code point. This pass only counts, so that the userdata can be
    // allocated once at its exact size.
    for (std::size_t i = 0; i < n; ++count) utf8::decode(b, n, i);
    std::size_t bytes = sizeof(DecodedHeader) + count * sizeof(char32_t) + (count + 1) * sizeof(std::uint32_t);
    void* mem = lua_newuserdata(L, bytes);
    static_cast<DecodedHeader*>(mem)->count = count;
    Text<char32_t> t = viewDecoded(mem, s);
    auto* units = const_cast<char32_t*>(t.u);
    auto* offsets = const_cast<std::uint32_t*>(t.offsets);
    std::size_t i = 0;
    for (std::size_t k = 0; k < count; ++k) {
        offsets[k] = std::uint32_t(i);
        units[k] = utf8::decode(b, n, i);
    }
    // The extra entry closes the last unit: "aé" is 3 bytes long and gets the offsets 0, 1, 3.
    offsets[count] = std::uint32_t(n);
    return t;
}

template <class U>
Text<U> textAt(lua_State* L, int index, const char* fn, int arg) {
    if constexpr (sizeof(U) == 1) return bytesAt(L, index, fn, arg);
    else return charsAt(L, index, fn, arg);
}

// A whole number argument as Lua 5.1 reads one (truncated), kept within +-2^53.
long long intArg(lua_State* L, int index, const char* fn, long long fallback) {
    if (lua_isnoneornil(L, index)) return fallback;
    double v = checkNumber(L, index, fn);
    // NaN would pass through clamp and has no defined conversion to an integer, so it is dealt
    // with first.
    if (v != v) return 0;
    v = std::clamp(v, -9007199254740992.0, 9007199254740992.0);
    return (long long)v;
}

// Lua 5.1's posrelat: a negative position counts from the end.
long relative(long long pos, long len) {
    // For length 5, -1 gives 5, -10 gives -4 and so 0, and 9 gives 6. The result stays one-based,
    // with 0 meaning before the start.
    if (pos < 0) pos += len + 1;
    return pos >= 0 ? long(std::min<long long>(pos, len + 1)) : 0;
}

template <class U>
bool hasSpecials(const Text<U>& p) {
    // Units past 127 are ruled out before strchr, which would narrow them to char. Zero is
    // excluded because strchr would find the list's own terminator.
    for (long i = 0; i < p.n; ++i)
        if (p.u[i] < 128 && std::strchr("^$*+?.([%-", int(p.u[i])) && p.u[i] != 0) return true;
    return false;
}

// A plain search (Knuth, Morris and Pratt): linear in the subject and the pattern whatever the
// texts, where a naive search of a long pattern over a long text takes their product. Its table
// counts against the memory cap, and the watchdog is ticked as it goes. The first position of
// the pattern at or after `from`, or kNone.
template <class U>
long plainSearch(lua_State* L, const Text<U>& s, const Text<U>& p, long from) {
    if (p.n == 0) return from;
    if (p.n > s.n - from) return kNone;
    State* state = State::from(L);
    unsigned ticks = 0;
    auto tick = [&] {
        if (++ticks % kTickEvery == 0 && state && !state->spend(kTickEvery)) throw Error(state->stopMessage());
    };
    // fail[i]: the length of the longest proper border of p[0..i].
    std::vector<long, CountedAllocator<long>> fail(std::size_t(p.n), 0, CountedAllocator<long>(L));
    // k is the border length carried over from the previous unit; a mismatch falls back to the
    // next shorter border. "abab" gives 0, 0, 1, 2.
    for (long i = 1, k = 0; i < p.n; ++i) {
        while (k > 0 && p.u[i] != p.u[k]) k = fail[std::size_t(k - 1)], tick();
        if (p.u[i] == p.u[k]) ++k;
        fail[std::size_t(i)] = k;
        tick();
    }
    // k is how much of the pattern ends at i, and i never moves back. For "abab" in "abaabab", the
    // mismatch at i = 3 drops k from 3 through 1 to 0, and the full match at i = 6 returns 3.
    for (long i = from, k = 0; i < s.n; ++i) {
        while (k > 0 && s.u[i] != p.u[k]) k = fail[std::size_t(k - 1)], tick();
        if (s.u[i] == p.u[k]) ++k;
        if (k == p.n) return i - p.n + 1;
        tick();
    }
    return kNone;
}

template <class U>
int findAux(lua_State* L, bool find, const char* name) {
    lua_settop(L, 4);  // decoded texts go above the arguments
    Text<U> s = textAt<U>(L, 1, name, 1);
    Text<U> p = textAt<U>(L, 2, name, 2);
    // A start of -2 in a text of 5 becomes 4, then index 3. A start of 0 gives -1 here and is
    // raised to 0.
    long init = relative(intArg(L, 3, name, 1), s.n) - 1;
    if (init < 0) init = 0;
    else if (init > s.n) init = s.n;
    if (find && (lua_toboolean(L, 4) || !hasSpecials(p))) {
        long at = plainSearch(L, s, p, init);
        if (at != kNone) {
            lua_pushinteger(L, at + 1);
            lua_pushinteger(L, at + p.n);
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    Matcher<U> m(L, s, p);
    long pstart = 0;
    bool anchor = p.n > 0 && p.u[0] == '^';
    if (anchor) pstart = 1;
    long s1 = init;
    // Start positions run up to and including s.n, so a pattern that can match nothing still
    // succeeds at the end of the text. An anchored pattern is tried once.
    do {
        m.level = 0;
        long e = m.match(s1, pstart);
        if (e != kNone) {
            if (find) {
                lua_pushinteger(L, s1 + 1);
                // The exclusive zero-based end is the same number as Lua's inclusive one-based
                // end: "[b]" in "abc" has s1 = 1 and e = 2, and find returns 2, 2.
                lua_pushinteger(L, e);
                return m.pushCaptures(kNone, 0, false) + 2;
            }
            return m.pushCaptures(s1, e, true);
        }
    } while (s1++ < s.n && !anchor);
    lua_pushnil(L);
    return 1;
}

// gmatch's iterator. Upvalues: 1 subject, 2 pattern, 3 next position (units); for characters also
// 4 and 5, the decoded subject and pattern.
template <class U>
int gmatchStep(lua_State* L) {
    Text<U> s, p;
    if constexpr (sizeof(U) == 1) {
        s = bytesAt(L, lua_upvalueindex(1), "gmatch", 1);
        p = bytesAt(L, lua_upvalueindex(2), "gmatch", 2);
    } else {
        s = viewDecoded(lua_touserdata(L, lua_upvalueindex(4)), lua_tostring(L, lua_upvalueindex(1)));
        p = viewDecoded(lua_touserdata(L, lua_upvalueindex(5)), lua_tostring(L, lua_upvalueindex(2)));
    }
    Matcher<U> m(L, s, p);
    for (long src = long(lua_tointeger(L, lua_upvalueindex(3))); src <= s.n; ++src) {
        m.level = 0;
        // There is no anchor handling here: a leading '^' is compared as an ordinary unit.
        long e = m.match(src, 0);
        if (e != kNone) {
            long next = e == src ? e + 1 : e;  // an empty match moves on by one
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return m.pushCaptures(src, e, true);
        }
    }
    // Stored past the last start position, so a further call skips the loop and again returns
    // nothing.
    lua_pushinteger(L, s.n + 1);
    lua_replace(L, lua_upvalueindex(3));
    return 0;
}

template <class U>
int gmatchAux(lua_State* L, const char* name) {
    lua_settop(L, 2);
    // The views are dropped; the calls matter for their effects. A wrong argument is reported now,
    // not at the first step, and a number has become a string before it is copied into the
    // closure.
    textAt<U>(L, 1, name, 1);
    textAt<U>(L, 2, name, 2);  // for characters, the two decoded texts are now at 3 and 4
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushinteger(L, 0);
    if constexpr (sizeof(U) == 1) {
        lua_pushcclosure(L, &wrap<gmatchStep<U>>, 3);
    } else {
        // As upvalues the decoded texts live as long as the iterator and are decoded once. Their
        // order must agree with the indices in gmatchStep.
        lua_pushvalue(L, 3);
        lua_pushvalue(L, 4);
        lua_pushcclosure(L, &wrap<gmatchStep<U>>, 5);
    }
    return 1;
}

// Appends the replacement for one match to the buffer. It uses the captures still held in m, so it
// must run before the next attempt. The buffer may keep pieces on the stack, so the replacement is
// reached by its fixed index 3.
template <class U>
void addValue(lua_State* L, Matcher<U>& m, luaL_Buffer& b, const Text<U>& s, long start, long e) {
    int t = lua_type(L, 3);
    if (t == LUA_TNUMBER || t == LUA_TSTRING) {
        std::size_t l = 0;
        const char* news = lua_tolstring(L, 3, &l);
        for (std::size_t i = 0; i < l; ++i) {
            if (news[i] != '%') {
                luaL_addchar(&b, news[i]);
                continue;
            }
            // "%%" gives '%', and other escaped units that are not digits are likewise copied
            // without the '%'.
            ++i;  // skip the escape
            char c = i < l ? news[i] : '\0';
            if (c < '0' || c > '9') {
                luaL_addchar(&b, c);
            } else if (c == '0') {
                std::size_t a = s.byteAt(start), z = s.byteAt(e);
                luaL_addlstring(&b, s.bytes + a, z - a);
            } else {
                m.pushCapture(c - '1', start, e);
                luaL_addvalue(&b);
            }
        }
        return;
    }
    if (t == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        int n = m.pushCaptures(start, e, true);
        lua_call(L, n, 1);
    } else {
        // The key is the first capture, or the whole match without captures. lua_gettable puts the
        // value in its place and honours __index.
        m.pushCapture(0, start, e);
        lua_gettable(L, 3);
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        std::size_t a = s.byteAt(start), z = s.byteAt(e);
        lua_pushlstring(L, s.bytes + a, z - a);  // keep the original text
    } else if (!lua_isstring(L, -1)) {
        std::string type = luaL_typename(L, -1);
        lua_pop(L, 1);
        throw Error("invalid replacement value (a " + type + ")");
    }
    luaL_addvalue(&b);
}

template <class U>
int gsubAux(lua_State* L, const char* name) {
    lua_settop(L, 4);
    Text<U> s = textAt<U>(L, 1, name, 1);
    Text<U> p = textAt<U>(L, 2, name, 2);
    int tr = lua_type(L, 3);
    if (!(tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE))
        throw Error(std::string(name) + ": argument 3: replacement text, function or table expected, got " +
                    typeName(L, 3));
    // The default is the most matches there can be: one at each unit and one at the end.
    long long maxN = intArg(L, 4, name, (long long)s.n + 1);
    // A replacement function, or a table's __index, may call gsub again.
    std::optional<Reentry> reentry;
    if (tr == LUA_TFUNCTION || tr == LUA_TTABLE) reentry.emplace();
    long pstart = 0;
    bool anchor = p.n > 0 && p.u[0] == '^';
    if (anchor) pstart = 1;
    Matcher<U> m(L, s, p);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    long src = 0;
    long long n = 0;
    while (n < maxN) {
        // A successful match leaves its captures in place for addValue, so they are cleared before
        // the next attempt.
        m.level = 0;
        long e = m.match(src, pstart);
        if (e != kNone) {
            ++n;
            addValue(L, m, b, s, src, e);
        }
        if (e != kNone && e > src) {
            // A match that took units resumes at its end; an empty one or a failure copies one
            // unit and moves on, so the loop makes progress. "%w*" with "x" on "abc" replaces all
            // three units, then the empty match at the end, giving "xx" and 2.
            src = e;
        } else if (src < s.n) {
            std::size_t a = s.byteAt(src), z = s.byteAt(src + 1);
            luaL_addlstring(&b, s.bytes + a, z - a);
            ++src;
        } else {
            break;
        }
        if (anchor) break;
    }
    // Copies what the loop left over when it stopped at maxN or after an anchored attempt; at the
    // end of the text this span is empty.
    std::size_t a = s.byteAt(src), z = s.byteAt(s.n);
    luaL_addlstring(&b, s.bytes + a, z - a);
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

}  // namespace

int stringFind(lua_State* L) { return findAux<unsigned char>(L, true, "string.find"); }
int stringMatch(lua_State* L) { return findAux<unsigned char>(L, false, "string.match"); }
int stringGmatch(lua_State* L) { return gmatchAux<unsigned char>(L, "string.gmatch"); }
int stringGsub(lua_State* L) { return gsubAux<unsigned char>(L, "string.gsub"); }
int utf8Find(lua_State* L) { return findAux<char32_t>(L, true, "utf8.find"); }
int utf8Match(lua_State* L) { return findAux<char32_t>(L, false, "utf8.match"); }
int utf8Gmatch(lua_State* L) { return gmatchAux<char32_t>(L, "utf8.gmatch"); }
int utf8Gsub(lua_State* L) { return gsubAux<char32_t>(L, "utf8.gsub"); }

}  // namespace engine::lua::detail

namespace engine::lua {

void openPatterns(lua_State* L) {
    using namespace detail;
    // The string table must already exist as a global, so the standard library is opened before
    // this. The utf8 variants are not installed here.
    lua_getglobal(L, "string");
    setFunctions(L, -1,
                 {entry<stringFind>("find"), entry<stringMatch>("match"), entry<stringGmatch>("gmatch"),
                  entry<stringGsub>("gsub")});
    lua_pop(L, 1);
}

}  // namespace engine::lua
