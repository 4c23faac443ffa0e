#include "engine/services/web/Web.h"

#include <cctype>

namespace engine::services::web {

namespace {

bool isTokenChar(unsigned char c) {
    if (std::isalnum(c)) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == ".") return false;
    if (name.find("..") != std::string::npos) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

std::string checkUrl(const std::string& url) {
    auto colon = url.find("://");
    std::string scheme = colon == std::string::npos ? "" : lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") return "only http and https addresses are allowed";
    if (url.size() == colon + 3) return "the address names no host";
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return "the address holds a space or a control character";
    return {};
}

std::string checkHeaders(const Headers& headers) {
    for (const Header& h : headers) {
        if (h.name.empty()) return "a request header has no name";
        for (unsigned char c : h.name)
            if (!isTokenChar(c)) return "request header name \"" + h.name + "\" is not a valid name";
        for (char c : h.value)
            if (c == '\r' || c == '\n' || c == '\0')
                return "request header \"" + h.name + "\" holds a line break or NUL";
    }
    return {};
}

}  // namespace engine::services::web
