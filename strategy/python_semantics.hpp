// Python semantics that the live session relies on, with the interpreter's own error
// texts: `a, b = value`, `for _ in range(count)`, and comparisons with 0.
#pragma once

#include <Python.h>

#include <utility>

#include "pyext/ref.hpp"

namespace brimlow {

// `first, second = value`.
std::pair<pyext::Ref, pyext::Ref> unpack_pair(PyObject* value);

// The number of passes of `for _ in range(count)`.
Py_ssize_t repetitions(PyObject* count);

// `value != 0` and `value == 0` as the interpreter judges them.
bool differs_from_zero(PyObject* value);
bool equals_zero(PyObject* value);

}  // namespace brimlow
