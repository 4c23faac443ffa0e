/*
 * Prepares text in two independent ways: as a quoted Lua literal, and with uniform line breaks.
 */
#include "lurvando/frame/storage/luaString.h"

#include <cstdio>

namespace lurvando {

std::string luaString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (unsigned char c : text) {
        // Other bytes, including those from 0x80 up, pass through unchanged.
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '"' || c == '\'') {
            char buf[5];
            // All three digits are needed: a line feed followed by "5" becomes \0105, which Lua
            // reads as \010 and then "5", while \105 would be the letter "i". With the backslash
            // and the closing zero that fills buf exactly.
            std::snprintf(buf, sizeof buf, "\\%03u", unsigned(c));
            out += buf;
        } else {
            out.push_back(char(c));
        }
    }
    out.push_back('"');
    return out;
}

std::string normaliseLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the "\r" is skipped here; the next turn copies the "\n".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace lurvando
