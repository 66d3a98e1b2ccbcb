// The simulator's fast path: an exact int or float amount as one double, with no Python
// object behind it.  Used while every int of a session stays below 2**48, so that no sum
// or product of one spin (a product by at most rules::largest_factor(), and a few additions)
// reaches 2**53, where a double stops holding ints exactly; beyond that the session goes
// on with Money.
#pragma once

#include <Python.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "money.hpp"
#include "rules.hpp"

namespace brimlow {

struct NativeMoney {
    double value;
    bool is_int;

    static constexpr double safe_int_limit = 0x1p48;
    // A product keeps a factor of two below 2**53 for the additions of the spin.
    static_assert(rules::largest_factor() * safe_int_limit <= 0x1p52, "a spin's product could leave the exact range");

    static NativeMoney of_int(std::int64_t whole) noexcept { return {static_cast<double>(whole), true}; }

    // An exact int well inside the safe range, or an exact float; nothing else.
    static std::optional<NativeMoney> of(PyObject* number) noexcept {
        if (PyFloat_CheckExact(number)) {
            return NativeMoney{PyFloat_AS_DOUBLE(number), false};
        }
        if (PyLong_CheckExact(number) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(number))) {
            const auto whole = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(number));
            constexpr auto limit = static_cast<Py_ssize_t>(safe_int_limit);
            if (whole > -limit && whole < limit) {
                return of_int(whole);
            }
        }
        return std::nullopt;
    }

    [[nodiscard]] bool safe() const noexcept { return !is_int || std::fabs(value) < safe_int_limit; }
    [[nodiscard]] std::optional<double> float_value() const noexcept {
        return is_int ? std::nullopt : std::optional<double>(value);
    }
    [[nodiscard]] Money money() const noexcept { return is_int ? Money::of_whole(value) : Money::of_float(value); }
};

inline NativeMoney operator+(NativeMoney a, NativeMoney b) noexcept {
    return {a.value + b.value, a.is_int && b.is_int};
}
inline NativeMoney& operator+=(NativeMoney& a, NativeMoney b) noexcept {
    a = a + b;
    return a;
}
inline NativeMoney operator-(NativeMoney a, NativeMoney b) noexcept {
    return {a.value - b.value, a.is_int && b.is_int};
}
inline NativeMoney operator*(NativeMoney a, NativeMoney b) noexcept {
    return {a.value * b.value, a.is_int && b.is_int};
}
// Only ever divided by the nonzero constants of the rules.
inline NativeMoney operator/(NativeMoney a, NativeMoney b) noexcept {
    return {a.value / b.value, false};
}
inline bool operator>=(NativeMoney a, NativeMoney b) noexcept {
    return a.value >= b.value;
}
inline bool operator<(NativeMoney a, NativeMoney b) noexcept {
    return a.value < b.value;
}

inline NativeMoney round2(NativeMoney a) noexcept {
    return a.is_int ? a : NativeMoney{round_to_cents(a.value), false};
}

inline bool operator<=(NativeMoney a, NativeMoney b) noexcept {
    return a.value <= b.value;
}

inline Money as_money(NativeMoney a) noexcept {
    return a.money();
}
inline NativeMoney copy_of(NativeMoney a) noexcept {
    return a;
}
inline NativeMoney plain_of(NativeMoney a) noexcept {
    return a;
}

// An amount on the fast path, when it fits there.
inline std::optional<NativeMoney> native(NativeMoney a) noexcept {
    return a;
}
inline std::optional<NativeMoney> native(const Money& a) noexcept {
    if (const auto value = a.float_value()) {
        return NativeMoney{*value, false};
    }
    if (const auto whole = a.whole_value(); whole && std::fabs(*whole) < NativeMoney::safe_int_limit) {
        return NativeMoney{*whole, true};
    }
    return std::nullopt;
}

}  // namespace brimlow
