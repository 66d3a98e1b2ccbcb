// The module namespace at execution time.
#include "module_namespace.hpp"

#include <cstring>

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

namespace {
// Leading part of a version text: its digits up to the second dot, at most four characters
// ("3.12", "3.9").
void version_prefix(const char* version, char (&out)[5]) noexcept {
    int dots = 0;
    std::size_t length = 0;
    while (length < 4 && version[length] != '\0') {
        const char c = version[length];
        if (c == '.') {
            if (++dots == 2) {
                break;
            }
        } else if (c < '0' || c > '9') {
            break;
        }
        out[length++] = c;
    }
    out[length] = '\0';
}
}  // namespace

bool warn_unless_version_text_is_312(const char* module_name, const char* running_version) {
    if (std::strncmp(running_version, "3.12", 4) == 0) {
        return true;
    }
    char running[5];
    version_prefix(running_version, running);
    return PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                            "compiletime version %s of module '%.100s' does not match runtime version %s", "3.12",
                            module_name, running) == 0;
}

bool warn_unless_hex_version_is_312(const char* module_name, unsigned long running_hex_version) {
    const auto major = static_cast<int>((running_hex_version >> 24) & 0xFF);
    const auto minor = static_cast<int>((running_hex_version >> 16) & 0xFF);
    if (major == 3 && minor == 12) {
        return true;
    }
    return PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                            "compile time Python version %d.%d of module '%.100s' %s runtime version %d.%d", 3, 12,
                            module_name, "does not match", major, minor) == 0;
}

}  // namespace pyext
