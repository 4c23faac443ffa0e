#pragma once
// A handle names an engine object by slot and generation. It stays a valid value after the object
// is removed: lookups of a stale handle find nothing (or the object's last values, see Stage), so
// timers, transitions, Lua values and screens may hold handles across frames without dangling.

#include <cstdint>
#include <functional>

namespace engine {

struct Handle {
    std::uint32_t slot = 0;  // 0 is never used: a default Handle is null
    std::uint32_t gen = 0;

    explicit operator bool() const { return slot != 0; }
    bool operator==(const Handle&) const = default;
    std::uint64_t key() const { return (std::uint64_t(gen) << 32) | slot; }
    static Handle fromKey(std::uint64_t k) { return {std::uint32_t(k & 0xffffffffu), std::uint32_t(k >> 32)}; }
};

}  // namespace engine

template <>
struct std::hash<engine::Handle> {
    std::size_t operator()(const engine::Handle& h) const noexcept { return std::hash<std::uint64_t>()(h.key()); }
};
