#pragma once
// UTF-8 decoding, encoding and case mapping for the utf8 library and the pattern matcher.
//
// Decoding is lenient and lossless: a byte that does not begin a well-formed sequence (a stray
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a cut sequence) stands
// for itself as one character, the code point U+DC80..U+DCFF, and encodes back to the same byte.
// Case mapping covers ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic (Russian included).

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine::lua::utf8 {

constexpr char32_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF: a byte that is not well-formed UTF-8

// Decodes the character at s[i] (i < n) and moves i past it.
inline char32_t decode(const unsigned char* s, std::size_t n, std::size_t& i) {
    unsigned char c = s[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || c > 0xF4 || i + std::size_t(len) > n) {
        ++i;
        return kEscapeBase + c;
    }
    char32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char cc = s[i + std::size_t(k)];
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return kEscapeBase + c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kEscapeBase + c;
    }
    i += std::size_t(len);
    return cp;
}

inline bool isEscape(char32_t cp) { return cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF; }

// Appends cp (an escape appends its byte). Returns false for a value that is no character.
inline bool encode(char32_t cp, std::string& out) {
    if (isEscape(cp)) {
        out += char(cp - kEscapeBase);
    } else if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        return false;
    }
    return true;
}

char32_t toLower(char32_t c);
char32_t toUpper(char32_t c);
// Letters: ASCII, and the Latin, Greek and Cyrillic blocks named above.
bool isLetter(char32_t c);
inline bool isLower(char32_t c) { return toUpper(c) != c || c == 0xDF; }
inline bool isUpper(char32_t c) { return toLower(c) != c; }

}  // namespace engine::lua::utf8
