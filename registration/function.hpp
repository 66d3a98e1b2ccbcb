// The module's one function, add_code_after_line(file_path, code_to_add, target_line):
// a built-in function object that binds its arguments like the strategy's operations and
// reports the outcome of its edit by printed lines.
#pragma once

#include <Python.h>

#include "pyext/ref.hpp"

namespace registration {

// Makes the function object, binds it in the module namespace and hands it back; throws
// pyext::PythonError on failure.
pyext::Ref publish_function(PyObject* module);

}  // namespace registration
