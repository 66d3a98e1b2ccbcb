// The module's one function, add_code_after_line(file_path, code_to_add, target_line):
// a built-in function object that binds its arguments like the strategy's operations and
// reports the outcome of its edit by printed lines.
#pragma once

#include <Python.h>

#include "pyext/ref.hpp"

namespace registration {

// The entry point as the interpreter calls it, with a tuple and a dict: binds the
// arguments, runs the edit and reports its outcome.
PyObject* add_code_after_line_entry(PyObject* module, PyObject* args, PyObject* kwargs);

}  // namespace registration
