#include "lurvando/frame/plugins/noise.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

namespace lurvando::plugins::noise {
namespace {

// The reference permutation of improved Perlin noise.
constexpr std::array<int, 256> kPerm = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,
    103, 30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,
    0,   26,  197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149,
    56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166,
    77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,
    245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187,
    208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186,
    3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212,
    207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213, 119, 248,
    152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107,
    49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,
    150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,
    215, 61,  156, 180};

// The twelve gradients of 3-D simplex noise; the plane uses their first two components only.
struct Grad {
    double x, y;
};
constexpr std::array<Grad, 12> kGrad = {{{1, 1}, {-1, 1}, {1, -1}, {-1, -1},  //
                                         {1, 0}, {-1, 0}, {1, 0}, {-1, 0},    //
                                         {0, 1}, {0, -1}, {0, 1}, {0, -1}}};

const double kF2 = (std::sqrt(3.0) - 1.0) / 2.0;
const double kG2 = (3.0 - std::sqrt(3.0)) / 6.0;
constexpr double kRadius = 0.5;
constexpr double kScale = 70.1480580019;
constexpr double kSeedOffset = 100000.0;

int perm(int k) { return kPerm[static_cast<std::size_t>(k & 255)]; }

// i and j arrive already reduced to 0..255, so i + 1 and j + 1 wrap through perm().
const Grad& gradient(int i, int j) {
    return kGrad[static_cast<std::size_t>(perm(i + perm(j)) % 12)];
}

double contribution(int ci, int cj, double dx, double dy) {
    const double h = kRadius - dx * dx - dy * dy;
    if (h < 0) return 0;
    const Grad& g = gradient(ci, cj);
    const double h2 = h * h;
    return h2 * h2 * (g.x * dx + g.y * dy);
}

// A lattice coordinate modulo 256, also for negative values. fmod is exact, so this holds for
// any finite coordinate, not only those that fit an int.
int wrap256(double v) {
    double m = std::fmod(v, 256.0);
    if (m < 0) m += 256.0;
    return static_cast<int>(m);
}

std::string numberText(double v) {
    std::ostringstream out;
    out.precision(17);
    out << v;
    return out.str();
}

void checkSeed(double seed) {
    if (!std::isfinite(seed) || seed < 0 || seed > kMaxSeed || std::floor(seed) != seed) {
        throw std::invalid_argument("noise: the seed must be a whole number from 0 to " +
                                    numberText(kMaxSeed) + ", got " + numberText(seed));
    }
}

// One step of splitmix64: a generator of the call's own, so a seeded call never re-seeds or
// advances the process-wide generator that the rest of the system and the games draw from.
std::uint64_t splitmix64(std::uint64_t state) {
    std::uint64_t z = state + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

[[noreturn]] void refuseCoordinates(double x, double y) {
    throw std::invalid_argument("noise: the coordinates must be finite numbers, got (" +
                                numberText(x) + ", " + numberText(y) + ")");
}

// The shift r, from seed to 2 × seed, that a seed stands for.
std::int64_t seedShift(double seed) {
    checkSeed(seed);
    const auto s = static_cast<std::uint64_t>(seed);
    // s + 1 is at most 2^31 against 2^64 outcomes, so the modulo's bias is negligible.
    return static_cast<std::int64_t>(s + splitmix64(s) % (s + 1));
}

}  // namespace

double sample(std::optional<double> xArg, std::optional<double> yArg, std::optional<double> seed) {
    double x = xArg.value_or(0.0);
    double y = yArg.value_or(0.0);
    if (!std::isfinite(x) || !std::isfinite(y)) refuseCoordinates(x, y);
    if (seed) {
        const double shift = kSeedOffset + static_cast<double>(seedShift(*seed));
        x += shift;
        y += shift;
    }

    // Skew the plane onto the simplex lattice and find the cell's first corner.
    const double s = (x + y) * kF2;
    const double fi = std::floor(x + s);
    const double fj = std::floor(y + s);
    const double t = (fi + fj) * kG2;
    const double x0 = x - fi + t;
    const double y0 = y - fj + t;
    if (!std::isfinite(x0) || !std::isfinite(y0)) refuseCoordinates(x, y);
    const int i = wrap256(fi);
    const int j = wrap256(fj);

    const int di = y0 < x0 ? 1 : 0;
    const int dj = 1 - di;
    const double x1 = x0 - di + kG2;
    const double y1 = y0 - dj + kG2;
    const double x2 = x0 - 1 + 2 * kG2;
    const double y2 = y0 - 1 + 2 * kG2;

    const double sum = contribution(i, j, x0, y0) + contribution(i + di, j + dj, x1, y1) +
                       contribution(i + 1, j + 1, x2, y2);
    return kScale * sum;
}

}  // namespace lurvando::plugins::noise
