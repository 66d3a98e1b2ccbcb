// Argument binding with the host-visible TypeError texts.
#include "binding.hpp"

namespace pyext {

Signature::Signature(const char* function_name, std::initializer_list<const char*> parameters)
    : name_(function_name), parameters_(parameters) {}

bool Signature::prepare() {
    if (!interned_.empty()) {
        return true;
    }
    std::vector<PyObject*> names;
    for (const char* parameter : parameters_) {
        PyObject* name = PyUnicode_InternFromString(parameter);
        if (name == nullptr) {
            for (PyObject* made : names) {
                Py_DECREF(made);
            }
            return false;
        }
        names.push_back(name);
    }
    interned_ = std::move(names);
    return true;
}

bool Signature::raise_count(Py_ssize_t given) const {
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)", name_, "exactly",
                 size(), "s", given);
    return false;
}

Py_ssize_t Signature::position_of(PyObject* keyword) const {
    for (Py_ssize_t i = 0; i < size(); ++i) {
        if (PyUnicode_Compare(keyword, interned_[static_cast<std::size_t>(i)]) == 0) {
            return i;
        }
    }
    return -1;
}

bool Signature::bind(PyObject* args, PyObject* kwargs, PyObject** out) const {
    const Py_ssize_t given = PyTuple_GET_SIZE(args);
    const Py_ssize_t keywords = kwargs == nullptr ? 0 : PyDict_GET_SIZE(kwargs);
    if (keywords == 0) {
        if (given != size()) {
            return raise_count(given);
        }
        for (Py_ssize_t i = 0; i < given; ++i) {
            out[i] = PyTuple_GET_ITEM(args, i);
        }
        return true;
    }
    if (given > size()) {
        return raise_count(given);
    }
    for (Py_ssize_t i = 0; i < given; ++i) {
        out[i] = PyTuple_GET_ITEM(args, i);
    }
    // Each remaining parameter takes the keyword of exactly its name; the first one
    // without it is reported by its position, however many keywords follow.
    for (Py_ssize_t i = given; i < size(); ++i) {
        PyObject* value = PyDict_GetItemWithError(kwargs, interned_[static_cast<std::size_t>(i)]);
        if (value == nullptr) {
            return PyErr_Occurred() ? false : raise_count(i);
        }
        out[i] = value;
    }
    if (keywords == size() - given) {
        return true;
    }
    // Extra keywords, judged in the caller's order; only the first offender is reported.
    Py_ssize_t cursor = 0;
    PyObject* keyword = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(kwargs, &cursor, &keyword, &value)) {
        if (!PyUnicode_Check(keyword)) {
            PyErr_Format(PyExc_TypeError, "%.200s() keywords must be strings", name_);
            return false;
        }
        Py_ssize_t position = position_of(keyword);
        if (position >= given) {
            continue;
        }
        if (position >= 0) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", name_, keyword);
        } else {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", name_, keyword);
        }
        return false;
    }
    return true;
}

}  // namespace pyext
