// Calls into the host modules and the standard services.
#include "host.hpp"

#include <vector>

namespace brimlow {

using pyext::checked;
using pyext::Ref;

Ref Host::call(PyObject* module_name, PyObject* operation, std::initializer_list<PyObject*> arguments,
               std::source_location where) const {
    Ref module = global(module_name, where);
    Ref function = checked(PyObject_GetAttr(module.get(), operation), where);
    return call_object(function.get(), arguments, where);
}

Ref Host::call_method(PyObject* object, PyObject* method, std::initializer_list<PyObject*> arguments,
                      std::source_location where) {
    Ref function = checked(PyObject_GetAttr(object, method), where);
    return call_object(function.get(), arguments, where);
}

Ref Host::call_object(PyObject* callable, std::initializer_list<PyObject*> arguments, std::source_location where) {
    return checked(PyObject_Vectorcall(callable, arguments.begin(), arguments.size(), nullptr), where);
}

Ref Host::call_with_keyword(PyObject* callable, std::initializer_list<PyObject*> arguments, PyObject* keyword,
                            PyObject* value, std::source_location where) {
    std::vector<PyObject*> stack(arguments.begin(), arguments.end());
    stack.push_back(value);
    Ref keyword_names = checked(PyTuple_Pack(1, keyword), where);
    return checked(PyObject_Vectorcall(callable, stack.data(), arguments.size(), keyword_names.get()), where);
}

}  // namespace brimlow
