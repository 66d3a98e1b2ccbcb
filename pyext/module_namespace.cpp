// The module namespace at execution time.
#include "module_namespace.hpp"

#include "builtins.hpp"
#include "error.hpp"

namespace pyext {

void bind(PyObject* module, const char* name, PyObject* value, std::source_location where) {
    checked_status(PyModule_AddObjectRef(module, name, value), where);
}

Ref add_function(PyObject* module, PyMethodDef& definition, std::source_location where) {
    Ref module_name = checked(PyModule_GetNameObject(module), where);
    Ref function = checked(PyCFunction_NewEx(&definition, module, module_name.get()), where);
    bind(module, definition.ml_name, function.get(), where);
    return function;
}

Ref import_into(PyObject* module, const char* name, std::source_location where) {
    Ref imported = checked(PyImport_ImportModuleLevel(name, PyModule_GetDict(module), nullptr, nullptr, 0), where);
    bind(module, name, imported.get(), where);
    return imported;
}

void import_from_into(PyObject* module, const char* from, const char* name, std::source_location where) {
    Ref wanted = checked(PyUnicode_FromString(name), where);
    Ref from_list = checked(PyTuple_Pack(1, wanted.get()), where);
    Ref imported =
        checked(PyImport_ImportModuleLevel(from, PyModule_GetDict(module), nullptr, from_list.get(), 0), where);
    Ref value = Ref::steal(PyObject_GetAttr(imported.get(), wanted.get()));
    if (!value) {
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_ImportError, "cannot import name %S", wanted.get());
        }
        fail(where);
    }
    bind(module, name, value.get(), where);
}

Ref global_outside(PyObject* name, std::source_location where) {
    if (PyErr_Occurred()) {
        fail(where);
    }
    return builtin(name, where);
}

}  // namespace pyext
