#pragma once
// A small pseudo-random generator whose sequence is fixed by its seed on every compiler and
// library: the standard distributions differ between implementations, so none is used here.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tallyport::samples {

class Prng {
public:
    explicit Prng(uint64_t seed) : state_(seed) {}

    // SplitMix64.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // A whole number in [0, n); n must be above 0.
    uint64_t below(uint64_t n) {
        return static_cast<uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
    }
    // A whole number in [low, high].
    int64_t between(int64_t low, int64_t high) {
        return low + static_cast<int64_t>(below(static_cast<uint64_t>(high - low) + 1));
    }
    // A real in [0, 1) with 53 random bits.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double probability) { return unit() < probability; }

    template <typename T>
    const T& pick(std::span<const T> items) {
        return items[below(items.size())];
    }
    // An index chosen with the given weights (not all zero).
    size_t weighted(std::span<const int> weights) {
        int64_t total = 0;
        for (int w : weights) total += w;
        int64_t roll = static_cast<int64_t>(below(static_cast<uint64_t>(total)));
        for (size_t i = 0; i < weights.size(); ++i) {
            roll -= weights[i];
            if (roll < 0) return i;
        }
        return weights.size() - 1;
    }

private:
    uint64_t state_;
};

}  // namespace tallyport::samples
