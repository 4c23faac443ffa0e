// Budget counters for every text a state compiles (loadText). A JIT-compiled loop never reaches a
// count hook, so on LuaJIT these counters are the watchdog: one at every function entry, at the top
// of every loop body (the back-edge, as each pass goes through it) and before every goto statement
// spends the work that can run until the next counter, and calls the state's budget check once the
// chunk's allowance is used up, compiled code included.
//
// The text is cut into tokens by Lua's own lexical rules (LuaJIT's where the two differ, since the
// counters run only there): line comments end at CR or LF; long strings and comments of any level;
// escapes, a backslash before a line break included; numbers with their exponent sign (`1e-5`,
// `0x1p+4`, but `0x1e+f()` is a number, a plus and a call); names that hold bytes from 0x80 up;
// `goto` a statement only where a name follows it at the start of a statement, a name elsewhere.
// A counter goes after `do` (for, while and plain blocks), after `repeat`, after the parameter list
// of each `function`, and before each goto statement (every jump back goes through one; a counter
// after a label would take a trailing label out of its block's end, where a jump past a local may
// land). Nothing goes on a new line, so every line number (and every error message) stays as it was.
//
// Each counter spends the tokens of the code it guards: a loop's counter the whole loop (its
// condition included), a function's its body, a goto's the code back to its label. A pass through
// a long straight-line body thus spends in proportion to its length, and the check comes as often
// in time as for a short one.
//
// The counter's locals belong to a function around the text. A text that names them itself could
// reset its own counter, so such a text is refused.
//
// Lua 5.1 gives a vararg function whose body does not use `...` a local `arg` holding its extra
// arguments and their count n (LUA_COMPAT_VARARG, on in the 5.1 the PUC build links); LuaJIT has
// no such local. Where a function's parameter list ends in `...`, its body does not use `...` and
// it names `arg` (itself, or in a function inside it that does not make its own), the counter
// after the parameter list is followed by `local arg = {n = select('#', ...), ...}` on the same
// line, with the `select` the chunk found when it was loaded.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/lua/State.h"

namespace engine::lua {
namespace {

constexpr std::string_view kReserved = "__budget_";
// What a counter spends at least: the tokens of a tight loop's pass, so that a budget of units
// (State's tick spends one per ten tokens) counts such a loop's passes one by one.
constexpr std::size_t kLeastWeight = 10;
// What a `..` spends: joining copies both texts, which may be long, so a loop that joins checks
// the deadline a hundred times as often as one that adds.
constexpr std::size_t kJoinWeight = 100;

enum class Kind { Name, Number, String, Symbol };

struct Token {
    Kind kind;
    std::size_t begin, end;  // byte range in the text
    int line;                // 1-based, as Lua counts lines
};

bool alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
// LuaJIT takes every byte from 0x80 up as a letter of a name.
bool nameStart(unsigned char c) { return alpha(c) || c == '_' || c >= 0x80; }
bool nameChar(unsigned char c) { return nameStart(c) || digit(c); }
bool lineBreak(char c) { return c == '\n' || c == '\r'; }

class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    // Every token of the text, in order. A text Lua refuses is cut as far as it goes the same way.
    std::vector<Token> tokens() {
        std::vector<Token> out;
        if (at(0) == '#') skipFirstLine();
        while (skipSpaceAndComments()) {
            std::size_t b = i_;
            int line = line_;
            Kind k = next();
            out.push_back(Token{k, b, i_, line});
        }
        return out;
    }

private:
    char at(std::size_t j) const { return j < s_.size() ? s_[j] : '\0'; }

    // "\n", "\r", "\r\n" and "\n\r" are one line break each, as for Lua.
    void newline() {
        char first = s_[i_++];
        if (i_ < s_.size() && lineBreak(s_[i_]) && s_[i_] != first) ++i_;
        ++line_;
    }

    // The level of a long bracket opening at i ("[[" is 0, "[==[" is 2), or -1.
    int longOpen(std::size_t j) const {
        if (at(j) != '[') return -1;
        std::size_t k = j + 1;
        while (at(k) == '=') ++k;
        return k < s_.size() && s_[k] == '[' ? int(k - j - 1) : -1;
    }

    // From just after the opening bracket to just after the closing one (or the text's end).
    void longBody(int level) {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ']') {
                std::size_t k = i_ + 1;
                while (at(k) == '=') ++k;
                if (at(k) == ']' && int(k - i_ - 1) == level) {
                    i_ = k + 1;
                    return;
                }
                i_ = k;  // the '=' run cannot start a closing bracket; a ']' after it can
            } else if (lineBreak(c)) {
                newline();
            } else {
                ++i_;
            }
        }
    }

    // LuaJIT skips a first line that starts with '#' (a "#!" line) as a comment.
    void skipFirstLine() {
        while (i_ < s_.size() && !lineBreak(s_[i_])) ++i_;
    }

    // False at the text's end.
    bool skipSpaceAndComments() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (lineBreak(c)) {
                newline();
            } else if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
                ++i_;
            } else if (c == '-' && at(i_ + 1) == '-') {
                i_ += 2;
                if (int level = longOpen(i_); level >= 0) {
                    i_ += std::size_t(level) + 2;
                    longBody(level);
                } else {
                    while (i_ < s_.size() && !lineBreak(s_[i_])) ++i_;
                }
            } else {
                return true;
            }
        }
        return false;
    }

    Kind next() {
        unsigned char c = static_cast<unsigned char>(s_[i_]);
        if (nameStart(c)) {
            while (i_ < s_.size() && nameChar(static_cast<unsigned char>(s_[i_]))) ++i_;
            return Kind::Name;
        }
        if (digit(c) || (c == '.' && digit(static_cast<unsigned char>(at(i_ + 1))))) {
            number();
            return Kind::Number;
        }
        if (c == '"' || c == '\'') {
            quoted(char(c));
            return Kind::String;
        }
        if (int level = longOpen(i_); level >= 0) {
            i_ += std::size_t(level) + 2;
            longBody(level);
            return Kind::String;
        }
        // Symbols of more than one character: only `..`, `...` and `::` matter here.
        if (c == '.' && at(i_ + 1) == '.') i_ += at(i_ + 2) == '.' ? 3 : 2;
        else if (c == ':' && at(i_ + 1) == ':') i_ += 2;
        else if ((c == '=' || c == '~' || c == '<' || c == '>') && at(i_ + 1) == '=') i_ += 2;
        else ++i_;
        return Kind::Symbol;
    }

    // A sign belongs to the number only after the exponent letter of its base: e or E in a decimal,
    // p or P in a hexadecimal number.
    void number() {
        char exponent = 'e';
        if (s_[i_] == '0' && (at(i_ + 1) | 0x20) == 'x') exponent = 'p';
        char prev = '\0';
        while (i_ < s_.size()) {
            char c = s_[i_];
            bool sign = (c == '-' || c == '+') && (prev | 0x20) == exponent;
            if (!nameChar(static_cast<unsigned char>(c)) && c != '.' && !sign) break;
            prev = c;
            ++i_;
        }
    }

    // A quoted string ends at its quote; an unescaped line break ends it too (Lua refuses the text).
    void quoted(char quote) {
        ++i_;
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == quote) {
                ++i_;
                return;
            }
            if (lineBreak(c)) return;
            if (c == '\\') {
                ++i_;
                if (i_ < s_.size() && lineBreak(s_[i_])) newline();
                else if (i_ < s_.size()) ++i_;
            } else {
                ++i_;
            }
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
    int line_ = 1;
};

bool reserved(std::string_view w) {
    for (std::string_view k : {"and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
                               "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"})
        if (w == k) return true;
    return false;
}

// A goto statement starts a statement, and a statement can start after these tokens (the previous
// statement's last token or a block's first); after an operator, `.`, `:`, `local`, `function` and
// the like `goto` is a name.
bool statementMayFollow(std::string_view s, const std::vector<Token>& toks, std::size_t k) {
    if (k == 0) return true;
    auto text = [&](std::size_t j) { return s.substr(toks[j].begin, toks[j].end - toks[j].begin); };
    const Token* prev = &toks[k - 1];
    std::string_view t = text(k - 1);
    switch (prev->kind) {
        case Kind::Number:
        case Kind::String: return true;
        case Kind::Symbol:
            // The "::" that closes a label ends a statement; the one that opens it does not.
            if (t == "::") return k >= 3 && toks[k - 2].kind == Kind::Name && text(k - 3) == "::";
            return t == ")" || t == "]" || t == "}" || t == ";" || t == "...";
        case Kind::Name:
            for (std::string_view w : {"and", "or", "not", "local", "function", "for", "in", "if", "elseif", "while",
                                       "until", "return", "goto"})
                if (t == w) return false;
            return true;
    }
    return true;
}

struct Counter {
    std::size_t at;       // byte offset the counter goes before
    std::size_t from;     // first token of the code it guards
    std::size_t to = 0;   // one past its last token (filled when the block closes)
    bool argLocal = false;  // followed by the 5.1 `arg` local
};

// An open block: `function`, `do`, `repeat` or `if`, with the counter it owns (or none).
struct Block {
    enum Type { Function, Do, Repeat, If } type = Do;
    int counter = -1;
    std::size_t loopStart = std::size_t(-1);  // a `while` or `for` whose `do` is still to come
    std::vector<int> untils;                  // counters of closed repeat loops whose condition runs here
    int function = 0;                         // the function the block is in (for labels)
};

struct Label {
    std::string_view name;
    std::size_t token;
    int function;
};

// What the 5.1 `arg` local needs to know of a function (index 0: the text itself, which has none).
struct FunctionUse {
    int parent = 0;
    int counter = -1;     // its entry counter
    bool vararg = false;  // its parameter list ends in `...`
    bool dots = false;    // its body uses `...`
    bool namesArg = false;
};

constexpr std::string_view kArgLocal = " local arg = {n = __budget_select('#', ...), ...}";

}  // namespace

std::optional<std::string> withBudgetCounters(std::string_view s, std::string& refused) {
    std::vector<Token> toks = Lexer(s).tokens();
    auto text = [&](std::size_t k) { return s.substr(toks[k].begin, toks[k].end - toks[k].begin); };

    std::vector<Counter> counters;
    std::vector<Block> blocks(1);  // the text itself, never closed
    std::vector<Label> labels;
    std::vector<FunctionUse> uses(1);
    int functions = 0;
    int params = -1;  // the counter of a `function` whose parameter list's ")" is still to come

    auto close = [&](std::size_t to) {
        Block b = std::move(blocks.back());
        blocks.pop_back();
        if (b.counter >= 0) counters[std::size_t(b.counter)].to = to;
        for (int u : b.untils) counters[std::size_t(u)].to = to;
        return b;
    };
    auto open = [&](Block::Type type, int counter) {
        Block b;
        b.type = type;
        b.counter = counter;
        b.function = type == Block::Function ? ++functions : blocks.back().function;
        blocks.push_back(std::move(b));
    };

    for (std::size_t k = 0; k < toks.size(); ++k) {
        const Token& t = toks[k];
        if (t.kind == Kind::Symbol) {
            std::string_view w = text(k);
            if (w == ")" && params >= 0) {
                // Parameter lists hold no parentheses, so the first ")" after `function` closes one.
                counters[std::size_t(params)].at = t.end;
                params = -1;
                uses.back().vararg = k > 0 && text(k - 1) == "...";
            } else if (w == "..." && params < 0) {
                uses[std::size_t(blocks.back().function)].dots = true;
            } else if (w == "::" && k + 2 < toks.size() && toks[k + 1].kind == Kind::Name && text(k + 2) == "::") {
                labels.push_back(Label{text(k + 1), k, blocks.back().function});
            }
            continue;
        }
        if (t.kind != Kind::Name) continue;
        std::string_view w = text(k);
        if (w.substr(0, kReserved.size()) == kReserved) {
            refused = "line " + std::to_string(t.line) + ": the name '" + std::string(w) + "' is reserved";
            return std::nullopt;
        }
        if (w == "function") {
            counters.push_back(Counter{t.end, k});
            int parent = blocks.back().function;
            open(Block::Function, int(counters.size() - 1));
            params = int(counters.size() - 1);
            uses.push_back(FunctionUse{parent, params});
        } else if (w == "arg" && (k == 0 || (text(k - 1) != "." && text(k - 1) != ":"))) {
            // The `arg` of the nearest vararg function around it (a field name marks one needlessly,
            // which costs a table and changes nothing 5.1 would not).
            for (int f = blocks.back().function; f > 0; f = uses[std::size_t(f)].parent) {
                uses[std::size_t(f)].namesArg = true;
                if (uses[std::size_t(f)].vararg) break;
            }
        } else if (w == "while" || w == "for") {
            blocks.back().loopStart = k;
        } else if (w == "do") {
            std::size_t from = blocks.back().loopStart != std::size_t(-1) ? blocks.back().loopStart : k;
            blocks.back().loopStart = std::size_t(-1);
            counters.push_back(Counter{t.end, from});
            open(Block::Do, int(counters.size() - 1));
        } else if (w == "repeat") {
            counters.push_back(Counter{t.end, k});
            open(Block::Repeat, int(counters.size() - 1));
        } else if (w == "if") {
            open(Block::If, -1);
        } else if (w == "end" || w == "until") {
            if (blocks.size() == 1) continue;  // unbalanced: Lua refuses the text
            if (w == "until" && blocks.back().type == Block::Repeat) {
                // The condition runs on each pass and ends somewhere in the enclosing block: the
                // counter guards up to that block's end.
                int c = blocks.back().counter;
                blocks.back().counter = -1;
                close(k + 1);
                blocks.back().untils.push_back(c);
            } else {
                close(k + 1);
            }
        } else if (w == "goto" && k + 1 < toks.size() && toks[k + 1].kind == Kind::Name && !reserved(text(k + 1)) &&
                   statementMayFollow(s, toks, k)) {
            // A jump back runs the code from its label: the earliest label of that name before it in
            // the same function (a jump forward runs nothing again).
            std::size_t from = k;
            for (const Label& l : labels)
                if (l.function == blocks.back().function && l.name == text(k + 1)) {
                    from = l.token;
                    break;
                }
            counters.push_back(Counter{t.begin, from, k + 2});
        }
    }
    while (blocks.size() > 1) close(toks.size());
    for (int u : blocks.back().untils) counters[std::size_t(u)].to = toks.size();
    for (const FunctionUse& f : uses)
        if (f.counter >= 0 && f.vararg && f.namesArg && !f.dots) counters[std::size_t(f.counter)].argLocal = true;

    // The work up to each token: one a token, more for `..`, which copies both texts on each pass.
    std::vector<std::size_t> work(toks.size() + 1, 0);
    for (std::size_t k = 0; k < toks.size(); ++k)
        work[k + 1] = work[k] + (toks[k].kind == Kind::Symbol && text(k) == ".." ? kJoinWeight : 1);

    std::sort(counters.begin(), counters.end(), [](const Counter& a, const Counter& b) { return a.at < b.at; });
    std::string out;
    out.reserve(s.size() + counters.size() * 100 + 64);
    // The counter's locals come first, on the text's first line, in the chunk around the text; the
    // chunk's argument is the budget check (loadText passes it) and it returns the text's function.
    out += "local __budget_n, __budget_tick = 0, ... local __budget_select = select return function(...) ";
    std::size_t copied = 0;
    if (!s.empty() && s[0] == '#') out += "--";  // the "#" line stays a comment after the prefix
    for (const Counter& c : counters) {
        std::size_t to = std::min(c.to, toks.size());
        std::size_t weight = std::max(kLeastWeight, to > c.from ? work[to] - work[c.from] : 0);
        out.append(s, copied, c.at - copied);
        out += " __budget_n = __budget_n - ";
        out += std::to_string(weight);
        out += " if __budget_n < 0 then __budget_n = __budget_tick(__budget_n) end ";
        if (c.argLocal) out += kArgLocal;
        copied = c.at;
    }
    out.append(s, copied, std::string_view::npos);
    out += "\nend";
    return out;
}

}  // namespace engine::lua
