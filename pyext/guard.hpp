// The one translation of C++ failures into the interpreter's error, for every entry point
// of both modules (the operations, the menu function, the modules' execution steps).
//
// A PythonError (the interpreter's exception is already set) gets the entry's traceback
// entry; std::bad_alloc becomes MemoryError; any other C++ failure becomes SystemError, so
// that nothing of ours crosses into the interpreter.  One unwind passes through untouched:
// the one with which the runtime ends a thread.  CPython ends a daemon thread that asks for
// the interpreter lock after finalisation has begun with pthread_exit, which glibc carries
// out by unwinding the thread's stack (abi::__forced_unwind, which only `catch (...)` and a
// handler of that type see).  That unwind must reach the thread's start, and the thread no
// longer has the interpreter: nothing may be set on its way.  So the `catch (...)` here
// rethrows whatever carries no C++ exception object, which is how the C++ runtime holds such
// a foreign unwind (naming abi::__forced_unwind in a handler would bind a reference to that
// missing object, and is glibc's alone); and no frame that Python code can run under is
// `noexcept`, since an unwind that meets one ends the process.
#pragma once

#include <Python.h>

#include <exception>
#include <new>
#include <utility>

#include "error.hpp"
#include "traceback.hpp"

namespace pyext {

// Runs `body`; true when it finished, false with the interpreter's error set when it failed,
// the traceback entry of a PythonError named `traceback_name` with `globals` as its frame's.
template <class Body>
bool guarded(const char* traceback_name, PyObject* globals, Body&& body) {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const PythonError& error) {
        add_traceback_entry(traceback_name, error.where, globals);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_SystemError, error.what());
    } catch (...) {
        if (!std::current_exception()) {
            throw;  // a thread that the runtime is ending
        }
        PyErr_Format(PyExc_SystemError, "unexpected failure in %s", traceback_name);
    }
    return false;
}

}  // namespace pyext
