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
#include <optional>
#include <source_location>
#include <utility>

#include "pyext/error.hpp"
#include "pyext/ref.hpp"
#include "round_to_cents.hpp"

namespace brimlow {

// Whether `amount`'s arithmetic is the interpreter's int or float arithmetic: an exact int
// or float; a subclass of int or float (bool among them) that keeps the built-in operators,
// whose results are exact ints and floats; or a numpy float64 or integer scalar, whose
// operators are those of a C double and a machine int.  Runs no Python code.
bool int_or_float_arithmetic(PyObject* amount) noexcept;

// The same number as an exact int or float, for an amount of such arithmetic (a new
// reference); runs no Python code either.
pyext::Ref plain_number(PyObject* amount, std::source_location where = std::source_location::current());

class Money {
public:
    // Largest magnitude of a native int: up to here a double holds every int exactly, and
    // int/float arithmetic and comparison through doubles are exact.
    static constexpr double native_int_limit = 0x1p53;

    // Wraps a Python number (borrowed reference).
    static Money of(PyObject* value);
    static Money of_int(std::int64_t value) noexcept { return Money(Kind::Int, static_cast<double>(value)); }
    static Money of_float(double value) noexcept { return Money(Kind::Float, value); }
    // An int held as a double, |value| < 2**53.
    static Money of_whole(double value) noexcept { return Money(Kind::Int, value); }

    // Native amounts are plain values; a generic one owns its reference, which moves.
    Money(Money&&) noexcept = default;
    Money& operator=(Money&&) noexcept = default;
    Money(const Money&) = delete;
    Money& operator=(const Money&) = delete;
    ~Money() = default;

    // A second holder of the same amount (a new reference for a generic value).
    [[nodiscard]] Money copy() const;
    // The value of a float amount; nothing for any other.
    [[nodiscard]] std::optional<double> float_value() const noexcept {
        return kind_ == Kind::Float ? std::optional<double>(number_) : std::nullopt;
    }
    // The value of an int amount held natively; nothing for any other.
    [[nodiscard]] std::optional<double> whole_value() const noexcept {
        return kind_ == Kind::Int ? std::optional<double>(number_) : std::nullopt;
    }
    // The amount as an exact int or float when its arithmetic is theirs (a subclass's or a
    // numpy scalar's); otherwise a second holder of it, as copy().
    [[nodiscard]] Money plain() const;
    // The amount as a Python object of its own type (a new reference).
    [[nodiscard]] pyext::Ref object(std::source_location where = std::source_location::current()) const;

    // balance += amount: the interpreter's in-place addition, so an amount type with an
    // `__iadd__` of its own is honoured and a failure names `+=`.
    Money& operator+=(const Money& b);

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
    // Int and Float hold their value in `number_` (an Int one exactly); Object holds
    // the Python number itself.
    enum class Kind : std::uint8_t { Int, Float, Object };

    Money(Kind kind, double number) noexcept : kind_(kind), number_(number) {}
    explicit Money(pyext::Ref object) noexcept : kind_(Kind::Object), object_(std::move(object)) {}

    [[nodiscard]] bool is_native() const noexcept { return kind_ != Kind::Object; }
    static bool both_native(const Money& a, const Money& b) noexcept { return a.is_native() && b.is_native(); }
    static bool both_int(const Money& a, const Money& b) noexcept {
        return a.kind_ == Kind::Int && b.kind_ == Kind::Int;
    }

    // The result of a native operation; an int result beyond the native range is formed
    // again, exactly, by the interpreter.
    static Money native_result(double value, bool is_int, const Money& a, const Money& b, binaryfunc operation) {
        if (!is_int) {
            return of_float(value);
        }
        if (std::fabs(value) < native_int_limit) {
            return Money(Kind::Int, value);
        }
        return generic(a, b, operation);
    }
    static Money generic(const Money& a, const Money& b, binaryfunc operation);
    static bool generic_compare(const Money& a, const Money& b, int operation);
    static Money generic_round(const Money& a);

    Kind kind_;
    double number_ = 0.0;
    pyext::Ref object_;  // the Python number, when kind_ is Object
};

inline Money operator+(const Money& a, const Money& b) {
    if (Money::both_native(a, b)) {
        return Money::native_result(a.number_ + b.number_, Money::both_int(a, b), a, b, PyNumber_Add);
    }
    return Money::generic(a, b, PyNumber_Add);
}

inline Money& Money::operator+=(const Money& b) {
    if (both_native(*this, b)) {
        *this = native_result(number_ + b.number_, both_int(*this, b), *this, b, PyNumber_InPlaceAdd);
    } else {
        *this = generic(*this, b, PyNumber_InPlaceAdd);
    }
    return *this;
}

inline Money operator-(const Money& a, const Money& b) {
    if (Money::both_native(a, b)) {
        return Money::native_result(a.number_ - b.number_, Money::both_int(a, b), a, b, PyNumber_Subtract);
    }
    return Money::generic(a, b, PyNumber_Subtract);
}

inline Money operator*(const Money& a, const Money& b) {
    if (Money::both_native(a, b)) {
        return Money::native_result(a.number_ * b.number_, Money::both_int(a, b), a, b, PyNumber_Multiply);
    }
    return Money::generic(a, b, PyNumber_Multiply);
}

// True division; division by zero is left to the interpreter, which raises.
inline Money operator/(const Money& a, const Money& b) {
    if (Money::both_native(a, b) && b.number_ != 0.0) {
        return Money::of_float(a.number_ / b.number_);
    }
    return Money::generic(a, b, PyNumber_TrueDivide);
}

#define BRIMLOW_MONEY_COMPARISON(op, python_op)               \
    inline bool operator op(const Money& a, const Money& b) { \
        if (Money::both_native(a, b)) {                       \
            return a.number_ op b.number_;                    \
        }                                                     \
        return Money::generic_compare(a, b, python_op);       \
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
            return Money(Money::Kind::Int, a.number_);
        case Money::Kind::Float:
            return Money::of_float(round_to_cents(a.number_));
        case Money::Kind::Object:
            break;
    }
    return Money::generic_round(a);
}

// A second holder of the amount, as a Money whatever the caller's money type.
inline Money as_money(const Money& a) {
    return a.copy();
}
// A second holder of the amount, of the caller's money type.
inline Money copy_of(const Money& a) {
    return a.copy();
}
// The amount as an exact int or float where its arithmetic is theirs (Money::plain).
inline Money plain_of(const Money& a) {
    return a.plain();
}

}  // namespace brimlow
