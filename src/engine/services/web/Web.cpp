/*
 * Supplies the request checks and the byte accounting that the web services share. checkUrl and
 * checkHeaders return the reason for a refusal as text and look only at characters; no name is
 * resolved here. isPublicAddress judges the raw bytes of an address instead, so it can be asked
 * after resolution. DownloadQuota is a lock-free counter that take() raises and giveBack() lowers.
 */
#include "engine/services/web/Web.h"

#include <algorithm>
#include <cctype>
#include <cstring>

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
    // The inner cast is needed because std::tolower is undefined for negative values, which a
    // plain char above 0x7F can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool DownloadQuota::take(std::size_t bytes) {
    std::size_t now = used_.load();
    do {
        // Compared by subtraction so that no sum can overflow: with limit 100 and 90 used, 20
        // bytes fail since 90 > 80. A failed exchange reloads now, so this test runs again on the
        // fresh value.
        if (bytes > limit_ || now > limit_ - bytes) return false;
    } while (!used_.compare_exchange_weak(now, now + bytes));
    return true;
}

void DownloadQuota::giveBack(std::size_t bytes) {
    std::size_t now = used_.load();
    // Giving back 50 when 30 are used leaves 0 instead of wrapping round.
    while (!used_.compare_exchange_weak(now, now - std::min(now, bytes))) {
    }
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == ".") return false;
    if (name.find("..") != std::string::npos) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

namespace {

bool isPublicV4(const unsigned char* a) {
    unsigned b0 = a[0], b1 = a[1], b2 = a[2];
    if (b0 == 0 || b0 == 10 || b0 == 127 || b0 >= 224) return false;
    // The mask keeps the top two bits, so b1 from 64 to 127 matches.
    if (b0 == 100 && (b1 & 0xC0) == 64) return false;   // 100.64/10, shared address space
    if (b0 == 169 && b1 == 254) return false;            // link-local
    if (b0 == 172 && (b1 & 0xF0) == 16) return false;    // 172.16/12
    if (b0 == 192 && b1 == 168) return false;
    if (b0 == 192 && b1 == 0 && b2 == 0) return false;   // 192.0.0/24, protocol assignments
    if (b0 == 198 && (b1 & 0xFE) == 18) return false;    // 198.18/15, benchmarking
    return true;
}

}  // namespace

bool isPublicAddress(const unsigned char* a, std::size_t length) {
    if (length == 4) return isPublicV4(a);
    if (length != 16) return false;
    static const unsigned char zeros[12] = {};
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static const unsigned char nat64[12] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(a, mapped, 12) == 0 || std::memcmp(a, nat64, 12) == 0) return isPublicV4(a + 12);
    if (std::memcmp(a, zeros, 12) == 0) return isPublicV4(a + 12);  // ::, ::1 and ::a.b.c.d
    if ((a[0] & 0xFE) == 0xFC) return false;                          // fc00::/7, unique local
    if (a[0] == 0xFE && (a[1] & 0x80) == 0x80) return false;          // fe80::/10 and fec0::/10
    if (a[0] == 0xFF) return false;                                   // multicast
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
        // A line break inside a value would end this header and start another one in the request.
        for (char c : h.value)
            if (c == '\r' || c == '\n' || c == '\0')
                return "request header \"" + h.name + "\" holds a line break or NUL";
    }
    return {};
}

}  // namespace engine::services::web
