// The interpreter's built-ins.
#include "builtins.hpp"

#include "error.hpp"
#include "runtime.hpp"

namespace pyext {

Ref builtin(PyObject* name, std::source_location where) {
    PyObject* found = PyDict_GetItemWithError(runtime().builtins(), name);
    if (found == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
        }
        fail(where);
    }
    return Ref::borrow(found);
}

Ref builtin_round(std::source_location where) {
    return builtin(runtime().round_name(), where);
}

Ref builtin(const char* name, std::source_location where) {
    Ref key = checked(PyUnicode_InternFromString(name), where);
    return builtin(key.get(), where);
}

void print_line(PyObject* text, std::source_location where) {
    Ref print = builtin("print", where);
    checked(PyObject_CallOneArg(print.get(), text), where);
}

Ref import_module(const char* name, std::source_location where) {
    return checked(PyImport_ImportModuleLevel(name, nullptr, nullptr, nullptr, 0), where);
}

}  // namespace pyext
