// Budget counters for every text a state compiles (loadText). A JIT-compiled loop never reaches a
// count hook, so on LuaJIT these counters are the watchdog: one decremented at every function
// entry and at the top of every loop body (the back-edge, as each pass goes through it) calls the
// state's budget check once per interval, compiled code included.
//
// The text is scanned with Lua's own lexical rules (comments, quoted and long strings), and the
// counter goes after `do` (for, while and plain blocks), after `repeat`, after the parameter list of
// each `function`, and before each `goto` (every jump back goes through one; a counter after a
// label would take a trailing label out of its block's end, where a jump past a local may land).
// Nothing goes on a new line, so every line number (and every error message) stays as it was.
//
// The counter's two locals belong to a function around the text. A text that names them itself
// could reset its own counter, so such a text is refused.

#include <algorithm>
#include <cctype>

#include "engine/lua/State.h"

namespace engine::lua {
namespace {

constexpr std::string_view kReserved = "__budget_";
constexpr std::string_view kCounter =
    " __budget_n = __budget_n - 1 if __budget_n < 0 then __budget_n = __budget_tick() end ";

bool nameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The level of a long bracket opening at `i` ("[[" is 0, "[==[" is 2), or -1.
int longOpen(std::string_view s, std::size_t i) {
    if (i >= s.size() || s[i] != '[') return -1;
    std::size_t j = i + 1;
    while (j < s.size() && s[j] == '=') ++j;
    return j < s.size() && s[j] == '[' ? int(j - i - 1) : -1;
}

// The position after the long bracket closing at level `level`, searching from `i`.
std::size_t longClose(std::string_view s, std::size_t i, int level) {
    std::string close = "]" + std::string(std::size_t(level), '=') + "]";
    std::size_t at = s.find(close, i);
    return at == std::string_view::npos ? s.size() : at + close.size();
}

}  // namespace

std::optional<std::string> withBudgetCounters(std::string_view s, std::string& refused) {
    std::string out;
    out.reserve(s.size() + s.size() / 4 + 64);
    // The counter's locals come first, on the text's first line, in the chunk around the text; the
    // chunk's argument is the budget check (loadText passes it) and it returns the text's function.
    out += "local __budget_n, __budget_tick = 0, ... return function(...) ";
    std::size_t i = 0, copied = 0;
    bool afterFunction = false;  // between `function` and its parameter list's ")"
    auto insertAt = [&](std::size_t at) {
        out.append(s, copied, at - copied);
        out += kCounter;
        copied = at;
    };
    while (i < s.size()) {
        char c = s[i];
        if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            int level = longOpen(s, i + 2);
            if (level >= 0) {
                i = longClose(s, i + 4 + std::size_t(level), level);
            } else {
                std::size_t nl = s.find('\n', i);
                i = nl == std::string_view::npos ? s.size() : nl;
            }
        } else if (c == '"' || c == '\'') {
            ++i;
            while (i < s.size() && s[i] != c) i += s[i] == '\\' ? 2 : 1;
            ++i;
        } else if (int level = longOpen(s, i); level >= 0) {
            i = longClose(s, i + 2 + std::size_t(level), level);
        } else if (nameStart(c)) {
            std::size_t j = i;
            while (j < s.size() && nameChar(s[j])) ++j;
            std::string_view word = s.substr(i, j - i);
            if (word == "function") afterFunction = true;
            else if (word == "do" || word == "repeat") insertAt(j);
            else if (word == "goto") insertAt(i);
            else if (word.substr(0, kReserved.size()) == kReserved) {
                refused = "line " + std::to_string(1 + std::count(s.begin(), s.begin() + std::ptrdiff_t(i), '\n')) +
                          ": the name '" + std::string(word) + "' is reserved";
                return std::nullopt;
            }
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // A number, with its exponent sign: 1e-5, 0x1p+4.
            while (i < s.size() && (nameChar(s[i]) || s[i] == '.' ||
                                    ((s[i] == '-' || s[i] == '+') && (s[i - 1] == 'e' || s[i - 1] == 'E' ||
                                                                      s[i - 1] == 'p' || s[i - 1] == 'P'))))
                ++i;
        } else if (c == ')' && afterFunction) {
            // Parameter lists hold no parentheses, so the first ")" after `function` closes one.
            afterFunction = false;
            insertAt(++i);
        } else {
            ++i;
        }
    }
    out.append(s, copied, std::string_view::npos);
    out += "\nend";
    return out;
}

}  // namespace engine::lua
