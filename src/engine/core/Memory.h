#pragma once
// Giving freed memory back to the system. The C allocator keeps what a program frees for its next
// requests: after a screen or a game of thousands of objects has gone, most of its pages stay
// resident though nothing uses them.

namespace engine {

// Returns the allocator's free pages to the system (glibc: malloc_trim); nothing elsewhere.
// Cost: a walk over the allocator's free lists, a few milliseconds after a large screen or game;
// call it when one has ended, never per frame.
void releaseFreedMemory();

}  // namespace engine
