// One error convention for the code behind the entry points: a failing C-API call leaves
// the interpreter's exception set and we throw PythonError, which remembers the source
// line of the failing statement.  Each entry point catches it in exactly one place,
// adds the traceback entry and returns NULL (or -1) to the interpreter.
#pragma once

#include <Python.h>

#include <source_location>

#include "ref.hpp"

namespace pyext {

struct PythonError {
    std::source_location where;
};

// The interpreter's exception is already set; unwind to the entry point.
[[noreturn]] inline void fail(std::source_location where = std::source_location::current()) {
    throw PythonError{where};
}

// Set an exception of our own, then unwind.
[[noreturn]] inline void fail_with(PyObject* type, const char* message,
                                   std::source_location where = std::source_location::current()) {
    PyErr_SetString(type, message);
    throw PythonError{where};
}

// A new reference from the C API, or unwind when it signalled an error.
inline Ref checked(PyObject* result, std::source_location where = std::source_location::current()) {
    if (result == nullptr) {
        throw PythonError{where};
    }
    return Ref::steal(result);
}

// A -1 status from the C API means an exception is set.
inline int checked_status(int status, std::source_location where = std::source_location::current()) {
    if (status < 0) {
        throw PythonError{where};
    }
    return status;
}

// The interpreter's truth test of an answer that steers.
inline bool truth(PyObject* value, std::source_location where = std::source_location::current()) {
    return checked_status(PyObject_IsTrue(value), where) != 0;
}

}  // namespace pyext
