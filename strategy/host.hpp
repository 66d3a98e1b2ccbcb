// Calls into the host: Kestrano, Vostrel, Odalis and the standard modules time and
// datetime.  Every call looks the module up in our own namespace and takes the attribute
// afresh, so a host that rebinds either is honoured; arguments are positional.
#pragma once

#include <Python.h>

#include <initializer_list>
#include <source_location>

#include "names.hpp"
#include "pyext/error.hpp"
#include "pyext/module_namespace.hpp"
#include "pyext/ref.hpp"

namespace brimlow {

class Host {
public:
    explicit Host(PyObject* module) noexcept : module_(module), globals_(PyModule_GetDict(module)) {}

    [[nodiscard]] PyObject* module() const noexcept { return module_; }

    // A global name of our namespace, as Python code of the module would see it
    // (the namespace, then the builtins).
    [[nodiscard]] pyext::Ref global(PyObject* name, std::source_location where = std::source_location::current()) const;

    // module.operation(arguments...) with the module looked up by name.
    pyext::Ref call(PyObject* module_name, PyObject* operation, std::initializer_list<PyObject*> arguments,
                    std::source_location where = std::source_location::current()) const;

    // object.method(arguments...), positional.
    static pyext::Ref call_method(PyObject* object, PyObject* method, std::initializer_list<PyObject*> arguments,
                                  std::source_location where = std::source_location::current());

    // callable(arguments...), positional.
    static pyext::Ref call_object(PyObject* callable, std::initializer_list<PyObject*> arguments,
                                  std::source_location where = std::source_location::current());

    // callable(arguments..., keyword=value): the report's one keyword argument.
    static pyext::Ref call_with_keyword(PyObject* callable, std::initializer_list<PyObject*> arguments,
                                        PyObject* keyword, PyObject* value,
                                        std::source_location where = std::source_location::current());

    // print(text), the built-in as our namespace sees it, so that the host's stdout is honoured.
    void print(PyObject* text, std::source_location where = std::source_location::current()) const {
        pyext::Ref function = global(names().print, where);
        call_object(function.get(), {text}, where);
    }

    // Odalis.spin_wheel(): the simulator's one host call per spin, kept inline.
    pyext::Ref spin(std::source_location where = std::source_location::current()) const {
        pyext::Ref odalis = global(names().Odalis, where);
        pyext::Ref spin_wheel = pyext::checked(PyObject_GetAttr(odalis.get(), names().spin_wheel), where);
        return pyext::checked(PyObject_CallNoArgs(spin_wheel.get()), where);
    }

private:
    PyObject* module_;  // borrowed: the module outlives every call
    PyObject* globals_;
};

inline pyext::Ref Host::global(PyObject* name, std::source_location where) const {
    return pyext::global(globals_, name, where);
}

}  // namespace brimlow
