#pragma once
// A bound on C frames nested through Lua. A C function that calls back into Lua (pcall, xpcall,
// coroutine.resume and wrap, a gsub replacement function or table, a sort comparator, print's
// tostring) stacks C frames that Lua's own stack limit does not see: each coroutine has a Lua stack
// of its own, so a coroutine that resumes a new one per level overflowed the C stack. Such a
// function holds a Reentry for the length of its call back; past kMaxReentry nested holders the
// call is refused with an error, before any frame is added.
//
// The count is per thread, as the C stack is, and shared by every state on it. Both Lua builds
// unwind C++ frames on a Lua error, so a holder that an error passes gives its level back.
// Cost: an increment, a compare and a decrement.

#include "engine/lua/Support.h"

namespace engine::lua {

// Below the C call limit of PUC Lua 5.1 (200) even on the paths that spend two of its C calls per
// level (a resume), so both builds stop at the same depth with the same message.
inline constexpr int kMaxReentry = 90;

class Reentry {
public:
    Reentry() {
        if (depth() >= kMaxReentry)
            throw Error("stack overflow: more than " + std::to_string(kMaxReentry) +
                        " nested calls through pcall, coroutines, gsub, sort or tostring");
        ++depth();
    }
    ~Reentry() { --depth(); }
    Reentry(const Reentry&) = delete;
    Reentry& operator=(const Reentry&) = delete;

    static int& depth() {
        thread_local int d = 0;
        return d;
    }
};

}  // namespace engine::lua
