// Traceback entries for errors raised in C++ code, so that the host's traceback names the
// operation (or the module's initialisation) and the source line of the failing statement.
#pragma once

#include <Python.h>

#include <source_location>

namespace pyext {

// Adds the entry `File "<dir/file.cpp>", line N, in <function>` to the exception that is
// currently set.  Never raises: when the entry cannot be made the original exception
// stays set unchanged.
void add_traceback_entry(const char* function, const std::source_location& where, PyObject* globals);

}  // namespace pyext
