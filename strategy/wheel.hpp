// The single-zero wheel and its layout: the colours, the halves of the even chances, the
// six-lines and the strategy's double streets; and the judging of a spin number by
// membership exactly as the interpreter's `in` judges it.  What the strategy stakes of them
// is in rules.hpp.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "pyext/error.hpp"

namespace brimlow::wheel {

inline constexpr int wheel_size = 37;
inline constexpr int red[] = {1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36};
inline constexpr int black[] = {2, 4, 6, 8, 10, 11, 13, 15, 17, 20, 22, 24, 26, 28, 29, 31, 33, 35};

template <std::size_t size>
constexpr std::uint64_t mask_of(const int (&numbers)[size]) {
    std::uint64_t mask = 0;
    for (int number : numbers) {
        mask |= std::uint64_t{1} << number;
    }
    return mask;
}
constexpr std::uint64_t mask_of_range(int start, int stop) {
    std::uint64_t mask = 0;
    for (int number = start; number < stop; ++number) {
        mask |= std::uint64_t{1} << number;
    }
    return mask;
}

inline constexpr std::uint64_t red_mask = mask_of(red);
inline constexpr std::uint64_t black_mask = mask_of(black);

// A run of numbers, range(start, stop), judged by membership.
struct Numbers {
    constexpr Numbers(int first, int after_last) noexcept
        : start(first), stop(after_last), mask(mask_of_range(first, after_last)) {}
    int start;
    int stop;
    std::uint64_t mask;  // bit n for each number n of the range
};

// The halves of the layout's even chances: 1 to 18 and 19 to 36.
inline constexpr Numbers low_half{1, 19};
inline constexpr Numbers high_half{19, wheel_size};

// The numbers of six-line `position` (1 to 11): line 1 covers 1-6, line 2 4-9, ...,
// line 11 31-36.
constexpr Numbers six_line(long position) noexcept {
    const int first = 3 * static_cast<int>(position) - 2;
    return {first, first + 6};
}

// The six-lines that the strategy's double streets stake (4-9, 10-15, 16-21, 22-27, 28-33),
// by the positions the table names them with, and the numbers they cover together.
inline constexpr long double_street_positions[] = {2, 4, 6, 8, 10};
inline constexpr long double_street_count = static_cast<long>(std::size(double_street_positions));
inline constexpr Numbers double_street_numbers{six_line(double_street_positions[0]).start,
                                               six_line(double_street_positions[double_street_count - 1]).stop};

consteval bool double_streets_cover_one_run() {
    std::uint64_t covered = 0;
    for (long position : double_street_positions) {
        covered |= six_line(position).mask;
    }
    return covered == double_street_numbers.mask;
}
static_assert(double_streets_cover_one_run(), "the double streets are judged as one range: they must cover one run");

// `number in container`: an exact int by its value, anything else as `in` would judge
// it against the same numbers held as a Python container.
inline bool contains(PyObject* number, std::uint64_t mask, PyObject* container) {
    if (PyLong_CheckExact(number)) {
        if (PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(number))) {
            const auto value = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(number));
            return value >= 0 && value < 64 && ((mask >> value) & 1U) != 0;
        }
        int overflow = 0;
        long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
        return overflow == 0 && value >= 0 && value < 64 && ((mask >> value) & 1U) != 0;
    }
    return pyext::checked_status(PySequence_Contains(container, number)) != 0;
}

}  // namespace brimlow::wheel
