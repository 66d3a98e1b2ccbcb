// The single-zero wheel: colours, the five double streets and the winning sets, and the
// judging of a spin number by membership exactly as the interpreter's `in` judges it.
#pragma once

#include <Python.h>

#include <cstdint>

#include "pyext/error.hpp"

namespace brimlow::wheel {

inline constexpr int red[18] = {1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36};
inline constexpr int black[18] = {2, 4, 6, 8, 10, 11, 13, 15, 17, 20, 22, 24, 26, 28, 29, 31, 33, 35};
// The six-line positions 4-9, 10-15, 16-21, 22-27 and 28-33, as the table names them.
inline constexpr long double_streets[5] = {2, 4, 6, 8, 10};

constexpr std::uint64_t mask_of(const int (&numbers)[18]) {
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
