// Built-in lookups for the page edit: `open` and `print`.
#include "builtins.hpp"

#include "pyext/error.hpp"

namespace registration {

using pyext::checked;
using pyext::Ref;

Ref builtin(const char* name) {
    // The builtins of the calling code: during the import, those of the importing interpreter.
    PyObject* builtins = PyEval_GetBuiltins();
    Ref key = checked(PyUnicode_FromString(name));
    Ref value = Ref::steal(PyObject_GetItem(builtins, key.get()));
    if (!value) {
        if (PyErr_ExceptionMatches(PyExc_KeyError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
        }
        pyext::fail();
    }
    return value;
}

void print_line(PyObject* text) {
    Ref print = builtin("print");
    checked(PyObject_CallOneArg(print.get(), text));
}

}  // namespace registration
