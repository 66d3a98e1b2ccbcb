// `a, b = value`, `range(count)` and comparisons with 0, as the interpreter does them.
#include "python_semantics.hpp"

#include <algorithm>

#include "names.hpp"
#include "pyext/error.hpp"

namespace brimlow {

using pyext::checked;
using pyext::Ref;

std::pair<Ref, Ref> unpack_pair(PyObject* value) {
    if ((PyTuple_CheckExact(value) || PyList_CheckExact(value)) && Py_SIZE(value) == 2) {
        PyObject* const* items = PyTuple_CheckExact(value) ? &PyTuple_GET_ITEM(value, 0) : &PyList_GET_ITEM(value, 0);
        return {Ref::borrow(items[0]), Ref::borrow(items[1])};
    }
    Ref iterator = Ref::steal(PyObject_GetIter(value));
    if (!iterator) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(value)->tp_iter == nullptr && !PySequence_Check(value)) {
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(value)->tp_name);
        }
        pyext::fail();
    }
    Ref items[2];
    for (int i = 0; i < 2; ++i) {
        items[i] = Ref::steal(PyIter_Next(iterator.get()));
        if (!items[i]) {
            if (!PyErr_Occurred()) {
                PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
            }
            pyext::fail();
        }
    }
    Ref extra = Ref::steal(PyIter_Next(iterator.get()));
    if (extra) {
        // The interpreter of the host counts the items only in the "not enough" text.
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        pyext::fail();
    }
    if (PyErr_Occurred()) {
        pyext::fail();
    }
    return {std::move(items[0]), std::move(items[1])};
}

Py_ssize_t repetitions(PyObject* count) {
    Ref index = checked(PyNumber_Index(count));
    // range() of any int is fine: one below every native int makes no pass, one above
    // them all makes as many as can be counted.
    int overflow = 0;
    const long long passes = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (overflow != 0) {
        return overflow < 0 ? 0 : PY_SSIZE_T_MAX;
    }
    if (passes == -1 && PyErr_Occurred()) {
        pyext::fail();
    }
    return passes < 0 ? 0 : static_cast<Py_ssize_t>(std::min<long long>(passes, PY_SSIZE_T_MAX));
}

namespace {
bool compare_with_zero(PyObject* value, int operation) {
    if (PyLong_CheckExact(value)) {
        int overflow = 0;
        bool zero = PyLong_AsLongAndOverflow(value, &overflow) == 0 && overflow == 0;
        return operation == Py_EQ ? zero : !zero;
    }
    Ref answer = checked(PyObject_RichCompare(value, names().zero, operation));
    return pyext::truth(answer.get());
}
}  // namespace

bool differs_from_zero(PyObject* value) {
    return compare_with_zero(value, Py_NE);
}

bool equals_zero(PyObject* value) {
    return compare_with_zero(value, Py_EQ);
}

}  // namespace brimlow
