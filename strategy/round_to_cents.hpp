// round(x, 2) of the interpreter on a float, in plain double arithmetic.
//
// Free of the Python headers and of every library function that rounds (fabs and copysign
// only move a sign bit): it runs several times per simulated spin, and it must give the
// same bits on every platform the host runs on.  A C runtime's fma cannot be trusted for
// that (one widespread runtime misrounds it on processors without the instruction), so the
// exact error of the product is found with Dekker's method instead.  Every step is one correctly rounded IEEE
// operation; a compiler that fused a multiply and an add would break the splitting, so contraction is off here for
// every compiler: by pragma for Clang and MSVC, and by -ffp-contract=off (set by CMakeLists.txt) for GCC, which has no
// pragma for it in C++.
#pragma once

#include <cmath>

#if defined(_MSC_VER) && !defined(__clang__)
#pragma fp_contract(off)
#endif

namespace brimlow {

namespace cents_detail {

// Veltkamp's split: a == high + low exactly, each with at most 26 significant bits, so
// that the product of two halves is exact.  2**27 + 1 is the splitting factor for doubles.
struct Split {
    double high;
    double low;
};

inline Split veltkamp_split(double a) noexcept {
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif
    const double scaled = 134217729.0 * a;
    const double high = scaled - (scaled - a);
    return {high, a - high};
}

// Dekker's TwoProduct: a * b - product exactly, where product is a * b rounded (no
// overflow or underflow on the way, which the caller's range guarantees).
inline double product_error(double a, double b, double product) noexcept {
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif
    const Split x = veltkamp_split(a);
    const Split y = veltkamp_split(b);
    return (((x.high * y.high - product) + x.high * y.low) + x.low * y.high) + x.low * y.low;
}

}  // namespace cents_detail

// Correctly rounded to cents from the exact binary value, an exact half going to the
// even cent; NaN and the infinities come back unchanged.
inline double round_to_cents(double x) noexcept {
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif
    if (!(std::fabs(x) < 0x1p46)) {
        // From 2**46 on, a double is closer to its own value rounded to cents than to
        // any other double: round gives x back.
        return x;
    }
    const double scaled = x * 100.0;
    double cents = scaled;
    if (std::fabs(scaled) < 0x1p52) {
        // Adding and taking away 2**52 rounds to a whole number, half to even.  From 2**52
        // on, `scaled` is whole already, and its own rounding was the right one (the
        // product rounded to the nearest whole number, half to even).
        const double shift = std::copysign(0x1p52, scaled);
        cents = (scaled + shift) - shift;
    }
    if (std::fabs(scaled - cents) == 0.5) {
        // `scaled` itself was rounded: the exact product may lie off the half-way point,
        // and then the side it lies on decides.  |scaled| >= 0.5 here, far from underflow.
        const double error = cents_detail::product_error(x, 100.0, scaled);
        if (error > 0) {
            cents = scaled + 0.5;
        } else if (error < 0) {
            cents = scaled - 0.5;
        }
    }
    return std::copysign(cents, scaled) / 100.0;
}

}  // namespace brimlow
