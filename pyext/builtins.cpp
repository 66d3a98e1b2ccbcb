// The interpreter's built-ins.
#include "builtins.hpp"

#include "error.hpp"

namespace pyext {
namespace {
// The namespace of the builtins module; one interpreter per runtime holds our modules.
PyObject* builtins_namespace = nullptr;
// "round", interned.
PyObject* round_name = nullptr;
}  // namespace

bool remember_builtins() {
    if (builtins_namespace != nullptr) {
        return true;
    }
    if (round_name == nullptr) {
        round_name = PyUnicode_InternFromString("round");
        if (round_name == nullptr) {
            return false;
        }
    }
    PyObject* module = PyImport_ImportModuleLevel("builtins", nullptr, nullptr, nullptr, 0);
    if (module == nullptr) {
        return false;
    }
    // Held for the life of the runtime, like the module objects themselves.
    builtins_namespace = Py_NewRef(PyModule_GetDict(module));
    Py_DECREF(module);
    return true;
}

void forget_builtins() noexcept {
    builtins_namespace = nullptr;
    round_name = nullptr;
}

Ref builtin(PyObject* name, std::source_location where) {
    PyObject* found = PyDict_GetItemWithError(builtins_namespace, name);
    if (found == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
        }
        fail(where);
    }
    return Ref::borrow(found);
}

Ref builtin_round(std::source_location where) {
    return builtin(round_name, where);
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
