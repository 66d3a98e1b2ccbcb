// The interpreter's built-in functions as the running code sees them, looked up at each use
// so that a host (or a test) that replaces one in the builtins module is honoured.
#pragma once

#include <Python.h>

#include "pyext/ref.hpp"

namespace registration {

// The built-in `name`; NameError as the interpreter words it when there is none.
pyext::Ref builtin(const char* name);

// print(text): one line for the user on the interpreter's standard output.
void print_line(PyObject* text);

}  // namespace registration
