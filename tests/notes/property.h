#pragma once
// A small property runner: a check is run for many seeds with growing sizes;
// on a failure it shrinks to the smallest size that still fails for that seed,
// then to the lowest seed failing at that size, and reports that case so it
// can be replayed with runOne(seed, size).
#include <functional>
#include <optional>
#include <string>

namespace fenk::test {

struct PropertyCase {
    int seed = 0;
    int size = 0;
    std::string detail{};
};

// A check answers nullopt when the property holds, else what went wrong.
using PropertyCheck = std::function<std::optional<std::string>(int seed, int size)>;

inline std::optional<PropertyCase> findCounterexample(int seeds, int maxSize, const PropertyCheck& check) {
    for (int seed = 0; seed < seeds; ++seed) {
        const int size = 1 + seed % maxSize;
        auto failed = check(seed, size);
        if (!failed) continue;
        PropertyCase smallest{seed, size, *failed};
        for (int s = 1; s < size; ++s) {
            if (auto f = check(seed, s)) {
                smallest = {seed, s, *f};
                break;
            }
        }
        for (int other = 0; other < smallest.seed; ++other) {
            if (auto f = check(other, smallest.size)) {
                smallest = {other, smallest.size, *f};
                break;
            }
        }
        return smallest;
    }
    return std::nullopt;
}

inline std::string describe(const PropertyCase& c) {
    return "seed " + std::to_string(c.seed) + ", size " + std::to_string(c.size) + ": " + c.detail;
}

}  // namespace fenk::test
