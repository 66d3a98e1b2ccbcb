// The interpreter's own built-ins (the `builtins` module), whoever calls us: the builtins
// of the calling frame may be a restricted mapping, and the rules mean the interpreter's.
// The execution step keeps the module's namespace in the module's Runtime (pyext/runtime.hpp).
#pragma once

#include <Python.h>

#include <source_location>

#include "ref.hpp"

namespace pyext {

// The built-in `name`, looked up at each use so that a host (or a test) that replaces one
// in the builtins module is honoured; NameError as the interpreter words it when missing.
Ref builtin(PyObject* name, std::source_location where = std::source_location::current());

// The built-in round, for money amounts that take the interpreter's own rounding.
Ref builtin_round(std::source_location where = std::source_location::current());

// The built-in named by an ASCII text, for code that runs rarely enough not to intern it.
Ref builtin(const char* name, std::source_location where = std::source_location::current());

// print(text) with the built-in print: one line for the user on the interpreter's output.
void print_line(PyObject* text, std::source_location where = std::source_location::current());

// `import name`, absolute, straight through the import system: the caller's builtins may
// have no __import__ of their own.
Ref import_module(const char* name, std::source_location where = std::source_location::current());

}  // namespace pyext
