// Built-in lookups for the page edit: `open` and `print`.
#include "builtins.hpp"

#include "pyext/builtins.hpp"
#include "pyext/error.hpp"

namespace registration {

using pyext::checked;
using pyext::Ref;

Ref builtin(const char* name) {
    Ref key = checked(PyUnicode_InternFromString(name));
    return pyext::builtin(key.get());
}

void print_line(PyObject* text) {
    Ref print = builtin("print");
    checked(PyObject_CallOneArg(print.get(), text));
}

}  // namespace registration
