#pragma once
// The module plugins.noise: two-dimensional simplex noise, a smooth pseudo-random value for a
// point of the plane. Nothing in the system loads it. The module's one function, `new`, is
// `sample` here (`new` cannot be a C++ name).

#include <optional>

namespace lurvando::plugins::noise {

// The largest seed accepted, the largest 32-bit signed whole number: seeds have always been taken
// as such numbers, and up to here a point shifted by 100000 + 2 × seed keeps its fraction to 1e-6.
inline constexpr double kMaxSeed = 2147483647.0;

// The noise value at (x, y), roughly between −1 and 1; nothing for x or y counts as 0, so
// sample() is 0. With a seed (0 included) the point is first shifted by 100000 + r along both
// axes, r a whole number from seed to 2 × seed drawn from a generator seeded with the seed alone:
// the same seed always gives the same shift, and no other random sequence of the process is
// touched or restarted.
// Refuses (std::invalid_argument) a seed that is negative, fractional, not finite or above
// kMaxSeed, and coordinates that are not finite (or so large that the skew overflows).
// Cost: a few dozen arithmetic operations; no allocation.
double sample(std::optional<double> x = std::nullopt, std::optional<double> y = std::nullopt,
              std::optional<double> seed = std::nullopt);

}  // namespace lurvando::plugins::noise
