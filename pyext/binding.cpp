// Argument binding with the host-visible TypeError texts.
#include "binding.hpp"

namespace pyext {
namespace {

bool raise_count(const char* function_name, std::size_t parameters, Py_ssize_t given) {
    PyErr_Format(PyExc_TypeError, "%.200s() takes exactly %zd positional arguments (%zd given)", function_name,
                 static_cast<Py_ssize_t>(parameters), given);
    return false;
}

constexpr Py_ssize_t no_parameter = -1;

// Position of a keyword among the parameters by its characters, no_parameter when it names
// none.  Only str keys reach here; comparing their characters runs no Python code.
Py_ssize_t position_of(PyObject* keyword, std::span<const char* const> parameters) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (PyUnicode_CompareWithASCIIString(keyword, parameters[i]) == 0) {
            return static_cast<Py_ssize_t>(i);
        }
    }
    return no_parameter;
}

}  // namespace

bool bind_arguments(const char* function_name, std::span<const char* const> parameters, PyObject* args,
                    PyObject* kwargs, std::span<Ref> out) {
    // The interpreter's own binder refuses a C caller's call of the wrong shape this way.
    if (args == nullptr || !PyTuple_Check(args) || (kwargs != nullptr && !PyDict_Check(kwargs))) {
        (PyErr_BadInternalCall)();
        return false;
    }
    const auto size = static_cast<Py_ssize_t>(parameters.size());
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    const Py_ssize_t keywords = kwargs == nullptr ? 0 : PyDict_GET_SIZE(kwargs);
    if (given > size || (keywords == 0 && given != size)) {
        return raise_count(function_name, parameters.size(), given);
    }
    for (Py_ssize_t i = 0; i < given; ++i) {
        out[static_cast<std::size_t>(i)] = Ref::borrow(PyTuple_GET_ITEM(args, i));
    }
    if (keywords == 0) {
        return true;
    }
    // One walk over the keywords in the caller's order: each names the parameter of exactly
    // its characters; the first that cannot bind is remembered for after the count check.
    // Nothing here runs Python code, so the dict cannot change under the walk.
    PyObject* offender = nullptr;
    Py_ssize_t offender_position = no_parameter;
    Py_ssize_t cursor = 0;
    PyObject* keyword = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &cursor, &keyword, &value)) {
        const Py_ssize_t position = PyUnicode_Check(keyword) ? position_of(keyword, parameters) : no_parameter;
        if (position >= given) {
            Ref& slot = out[static_cast<std::size_t>(position)];
            if (!slot) {
                slot = Ref::borrow(value);
            }
        } else if (offender == nullptr) {
            offender = keyword;
            offender_position = position;
        }
    }
    // The first parameter without its keyword is reported by its position, however many
    // keywords follow.
    for (Py_ssize_t i = given; i < size; ++i) {
        if (!out[static_cast<std::size_t>(i)]) {
            return raise_count(function_name, parameters.size(), i);
        }
    }
    if (offender == nullptr) {
        return true;
    }
    if (!PyUnicode_Check(offender)) {
        PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", function_name);
    } else if (offender_position >= 0) {
        PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", function_name, offender);
    } else {
        PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function_name, offender);
    }
    return false;
}

}  // namespace pyext
