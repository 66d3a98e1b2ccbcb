// A session whose stake can never move the balance would play (or click) forever.
#pragma once

#include <Python.h>

namespace brimlow {

// Raises ValueError, naming the parameter, when a float amount is NaN or infinite, or when
// `base_unit` is a number that is not > 0 or whose fresh stake round(5 * base_unit, 2) is
// not > 0.  Values that are not numbers are left to the arithmetic of the session, which
// refuses them as the interpreter does.
void refuse_endless_session(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss);

}  // namespace brimlow
