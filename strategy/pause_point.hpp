// Where a long simulation gives way: to a pending Ctrl+C, and to the host's other threads
// (its window, its timers), which a spin source of C-level callables never lets in.
#pragma once

#include <Python.h>

#include "pyext/error.hpp"

namespace brimlow {

// Hands the interpreter lock over for a moment; a thread that has been waiting for it
// takes it now, and we wait our turn.
inline void let_other_threads_run() noexcept {
    PyThreadState* state = PyEval_SaveThread();
    PyEval_RestoreThread(state);
}

// A pending interrupt is raised here; then the other threads get their turn.
inline void pause_point() {
    pyext::checked_status(PyErr_CheckSignals());
    let_other_threads_run();
}

}  // namespace brimlow
