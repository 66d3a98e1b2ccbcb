// Money amounts with the interpreter's own semantics.
//
// The host passes balances, stakes and limits as Python numbers and sees what comes back,
// so every operation here gives exactly what the same Python expression would give.
// Exact ints within +-2**53 and exact floats are held natively (where int/float
// arithmetic, true division and comparison via double are exact); any other number
// (bool, bigger ints, Decimal, Fraction, subclasses with operators of their own) is held
// as the Python object and goes through the number protocol.  A native result that
// leaves the native range is handed to the generic path, and a generic result that is
// an exact int or float comes back to the native one: the rules never see the difference.
#pragma once

#include <Python.h>

#include <cmath>
#include <cstdint>
#include <source_location>

#include "pyext/error.hpp"
#include "pyext/ref.hpp"

namespace brimlow {

// round(x, 2) of the interpreter on a float: correctly rounded to cents from the exact
// binary value, an exact half going to the even cent.
inline double round_to_cents(double x) noexcept {
    // Beyond 2**46 every double is already a whole number of cents.
    if (!std::isfinite(x) || std::fabs(x) >= 0x1p46) {
        return x;
    }
    const double scaled = x * 100.0;
    double cents = std::nearbyint(scaled);
    if (std::fabs(scaled - std::trunc(scaled)) == 0.5) {
        // `scaled` itself was rounded: the exact product may lie off the half-way point,
        // and then the side it lies on decides.
        const double remainder = std::fma(x, 100.0, -scaled);
        if (remainder > 0) {
            cents = std::ceil(scaled);
        } else if (remainder < 0) {
            cents = std::floor(scaled);
        }
    }
    return cents / 100.0;
}

class Money {
public:
    // Largest magnitude of a native int: up to here double conversions are exact.
    static constexpr std::int64_t native_int_limit = std::int64_t{1} << 53;

    // Wraps a Python number (borrowed reference).
    static Money of(PyObject* value);
    static Money of_int(std::int64_t value) noexcept { return Money(Kind::Int, value, 0.0); }
    static Money of_float(double value) noexcept { return Money(Kind::Float, 0, value); }

    Money(Money&&) noexcept = default;
    Money& operator=(Money&&) noexcept = default;

    // A second holder of the same amount (a new reference for a generic value).
    [[nodiscard]] Money copy() const;
    // The amount as a Python object of its own type (a new reference).
    [[nodiscard]] pyext::Ref object(std::source_location where = std::source_location::current()) const;

    [[nodiscard]] bool is_native() const noexcept { return kind_ != Kind::Object; }
    [[nodiscard]] bool is_float() const noexcept { return kind_ == Kind::Float; }
    [[nodiscard]] double float_value() const noexcept { return real_; }

    friend Money operator+(const Money& a, const Money& b);
    friend Money operator-(const Money& a, const Money& b);
    friend Money operator*(const Money& a, const Money& b);
    friend Money operator/(const Money& a, const Money& b);
    friend bool operator>=(const Money& a, const Money& b);
    friend bool operator<(const Money& a, const Money& b);
    friend bool operator<=(const Money& a, const Money& b);
    friend bool operator>(const Money& a, const Money& b);
    friend bool operator!=(const Money& a, const Money& b);
    friend Money round2(const Money& a);

private:
    enum class Kind : std::uint8_t { Int, Float, Object };

    Money(Kind kind, std::int64_t whole, double real) noexcept : kind_(kind), whole_(whole), real_(real) {}
    explicit Money(pyext::Ref object) noexcept : kind_(Kind::Object), object_(std::move(object)) {}

    [[nodiscard]] double as_double() const noexcept {
        return kind_ == Kind::Int ? static_cast<double>(whole_) : real_;
    }
    static Money native_int_or_object(std::int64_t value);
    static Money generic(const Money& a, const Money& b, binaryfunc operation);
    static bool generic_compare(const Money& a, const Money& b, int operation);
    static Money generic_round(const Money& a);

    Kind kind_;
    std::int64_t whole_ = 0;
    double real_ = 0.0;
    pyext::Ref object_;
};

inline Money Money::native_int_or_object(std::int64_t value) {
    if (value > native_int_limit || value < -native_int_limit) {
        return Money(pyext::checked(PyLong_FromLongLong(value)));
    }
    return of_int(value);
}

inline Money operator+(const Money& a, const Money& b) {
    if (a.kind_ == Money::Kind::Int && b.kind_ == Money::Kind::Int) {
        return Money::native_int_or_object(a.whole_ + b.whole_);
    }
    if (a.is_native() && b.is_native()) {
        return Money::of_float(a.as_double() + b.as_double());
    }
    return Money::generic(a, b, PyNumber_Add);
}

inline Money operator-(const Money& a, const Money& b) {
    if (a.kind_ == Money::Kind::Int && b.kind_ == Money::Kind::Int) {
        return Money::native_int_or_object(a.whole_ - b.whole_);
    }
    if (a.is_native() && b.is_native()) {
        return Money::of_float(a.as_double() - b.as_double());
    }
    return Money::generic(a, b, PyNumber_Subtract);
}

inline Money operator*(const Money& a, const Money& b) {
    if (a.kind_ == Money::Kind::Int && b.kind_ == Money::Kind::Int) {
        constexpr std::int64_t small = std::int64_t{1} << 31;
        if (a.whole_ < small && a.whole_ > -small && b.whole_ < small && b.whole_ > -small) {
            return Money::native_int_or_object(a.whole_ * b.whole_);
        }
        return Money::generic(a, b, PyNumber_Multiply);
    }
    if (a.is_native() && b.is_native()) {
        return Money::of_float(a.as_double() * b.as_double());
    }
    return Money::generic(a, b, PyNumber_Multiply);
}

// True division; division by zero is left to the interpreter, which raises.
inline Money operator/(const Money& a, const Money& b) {
    if (a.is_native() && b.is_native() && b.as_double() != 0.0) {
        return Money::of_float(a.as_double() / b.as_double());
    }
    return Money::generic(a, b, PyNumber_TrueDivide);
}

#define BRIMLOW_MONEY_COMPARISON(op, python_op)                                   \
    inline bool operator op(const Money& a, const Money& b) {                     \
        if (a.kind_ == Money::Kind::Int && b.kind_ == Money::Kind::Int) {         \
            return a.whole_ op b.whole_;                                          \
        }                                                                         \
        if (a.is_native() && b.is_native()) {                                     \
            return a.as_double() op b.as_double();                                \
        }                                                                         \
        return Money::generic_compare(a, b, python_op);                           \
    }
BRIMLOW_MONEY_COMPARISON(>=, Py_GE)
BRIMLOW_MONEY_COMPARISON(<, Py_LT)
BRIMLOW_MONEY_COMPARISON(<=, Py_LE)
BRIMLOW_MONEY_COMPARISON(>, Py_GT)
BRIMLOW_MONEY_COMPARISON(!=, Py_NE)
#undef BRIMLOW_MONEY_COMPARISON

// round(x, 2): an int comes back unchanged, a float to the nearest cent.
inline Money round2(const Money& a) {
    switch (a.kind_) {
        case Money::Kind::Int:
            return Money::of_int(a.whole_);
        case Money::Kind::Float:
            return Money::of_float(round_to_cents(a.real_));
        case Money::Kind::Object:
            break;
    }
    return Money::generic_round(a);
}

}  // namespace brimlow
