#pragma once
// A bound on C frames nested through Lua. A C function that calls back into Lua (pcall, xpcall,
// coroutine.resume and wrap, a gsub replacement function or table, a sort comparator, print's
// tostring, an engine callback) stacks C frames that Lua's own stack limit does not see: each
// coroutine has a Lua stack of its own, so a coroutine that resumed a new one per level overflowed
// the C stack. Such a function holds a Reentry for the length of its call back; it is refused with
// an error, before any frame is added, past kMaxReentry nested holders or once the C stack holds
// more than kMaxReentryStack bytes since the outermost holder. The second bound covers what C
// recursion Lua does without a holder (tostring calling __tostring): that is bounded by one
// coroutine's Lua stack, and a new coroutine needs a holder to start.
//
// The count is per thread, as the C stack is, and shared by every state on it. Both Lua builds
// unwind C++ frames on a Lua error, so a holder that an error passes gives its level back.
// Cost: a few compares, an increment and a decrement.

#include <cstdint>
#include <string>

#include "engine/lua/Support.h"

namespace engine::lua {

// Below the C call limit of PUC Lua 5.1 (200) even on the paths that spend two of its C calls per
// level (a resume), so both builds stop at the same depth with the same message.
inline constexpr int kMaxReentry = 90;
// A small part of the main thread's C stack (8 MB on Linux).
inline constexpr std::uintptr_t kMaxReentryStack = std::uintptr_t(1) << 20;

class Reentry {
public:
    Reentry() {
        // The frame, not a local's address: the address sanitizer may move locals off the stack.
        const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        if (depth() == 0) base() = here;
        // The stack grows downwards on every platform the engine builds for.
        if (depth() >= kMaxReentry || (base() > here && base() - here > kMaxReentryStack))
            throw Error("stack overflow: calls nested too deeply through pcall, coroutines, gsub, sort or "
                        "tostring (at most " + std::to_string(kMaxReentry) + ")");
        ++depth();
    }
    ~Reentry() { --depth(); }
    Reentry(const Reentry&) = delete;
    Reentry& operator=(const Reentry&) = delete;

    static int& depth() {
        thread_local int d = 0;
        return d;
    }

private:
    static std::uintptr_t& base() {
        thread_local std::uintptr_t b = 0;
        return b;
    }
};

}  // namespace engine::lua
