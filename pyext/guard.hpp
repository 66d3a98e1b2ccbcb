// The one translation of C++ failures into the interpreter's error, for every entry point
// of both modules (the operations, the menu function, the modules' execution steps).
//
// A PythonError (the interpreter's exception is already set) gets the entry's traceback
// entry; std::bad_alloc becomes MemoryError; any other C++ failure becomes SystemError, so
// that nothing of ours crosses into the interpreter.  One unwind passes through untouched:
// the one with which the runtime ends a thread.  CPython ends a daemon thread that asks for
// the interpreter lock after finalisation has begun with pthread_exit, which glibc carries
// out by unwinding the thread's stack with abi::__forced_unwind.  That unwind must reach the
// thread's start, and the thread no longer has the interpreter: nothing may be set on its
// way.  So every `catch (...)` of ours lets it go on, and no frame that Python code can run
// under is `noexcept` (a forced unwind that meets one ends the process).  Platforms without
// the type end threads without unwinding them.
#pragma once

#include <Python.h>

#include <exception>
#include <new>
#include <utility>

#if defined(__GLIBC__) && defined(__GLIBCXX__)
#include <cxxabi.h>
#define PYEXT_THREAD_EXIT_UNWINDS 1
#else
#define PYEXT_THREAD_EXIT_UNWINDS 0
#endif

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
    }
#if PYEXT_THREAD_EXIT_UNWINDS
    catch (abi::__forced_unwind&) {
        throw;
    }
#endif
    catch (...) {
        PyErr_Format(PyExc_SystemError, "unexpected failure in %s", traceback_name);
    }
    return false;
}

}  // namespace pyext
