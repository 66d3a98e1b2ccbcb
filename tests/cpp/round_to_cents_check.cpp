// round_to_cents against the interpreter's round(x, 2), bit for bit, on doubles of every
// kind: random bit patterns, ordinary amounts, exact halves and near-halves of a cent,
// and the band just below 2**46 where every double stops being a whole number of cents.
// Prints "checked N, mismatches M" and exits non-zero on a mismatch.
#include <Python.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "strategy/round_to_cents.hpp"

int main() {
    Py_Initialize();
    PyObject* round = PyDict_GetItemString(PyEval_GetBuiltins(), "round");
    PyObject* two = PyLong_FromLong(2);
    long checked = 0;
    long mismatches = 0;
    auto check = [&](double x) {
        PyObject* value = PyFloat_FromDouble(x);
        PyObject* rounded = PyObject_CallFunctionObjArgs(round, value, two, nullptr);
        const double expected = PyFloat_AsDouble(rounded);
        const double mine = brimlow::round_to_cents(x);
        const bool both_nan = std::isnan(expected) && std::isnan(mine);
        if (std::memcmp(&expected, &mine, sizeof mine) != 0 && !both_nan && mismatches++ < 10) {
            std::printf("round(%.17g, 2): interpreter %.17g, ours %.17g\n", x, expected, mine);
        }
        Py_DECREF(value);
        Py_DECREF(rounded);
        ++checked;
    };
    std::mt19937_64 generator(20261216);
    std::uniform_real_distribution<double> amounts(-1e6, 1e6);
    std::uniform_real_distribution<double> large(0x1p44, 0x1p47);
    for (int i = 0; i < 500000; ++i) {
        const std::uint64_t bits = generator();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        check(x);
        check(amounts(generator));
        const double big = large(generator);
        check(big);
        check(-big);
        const long long whole = static_cast<long long>(generator() % 20000000) - 10000000;
        check(static_cast<double>(whole * 10 + 5) / 1000.0);
        check(static_cast<double>(whole) / 8.0);
    }
    for (double x : {0.0, -0.0, 0.005, -0.005, 0.015, 1.005, 2.675, 0.285, 1e-300, -1e-300, 0x1p45, 0x1p46,
                     0x1p46 - 0.5, 0x1p52, 0x1p45 + 0.005}) {
        check(x);
    }
    std::printf("checked %ld, mismatches %ld\n", checked, mismatches);
    Py_Finalize();
    return mismatches == 0 ? 0 : 1;
}
