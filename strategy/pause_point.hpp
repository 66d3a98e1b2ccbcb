// Where a long simulation gives way: to a pending Ctrl+C, and to the host's other threads
// (its window, its timers), which a spin source of C-level callables never lets in.
#pragma once

#include <Python.h>

#include <chrono>

#include "pyext/error.hpp"

namespace brimlow {

// Hands the interpreter lock over for a moment; a thread that has asked for it takes it
// now, and we wait our turn.  Not noexcept: when the runtime is ending, taking the lock back
// ends this thread by unwinding it (pyext/guard.hpp).
inline void let_other_threads_run() {
    PyThreadState* state = PyEval_SaveThread();
    PyEval_RestoreThread(state);
}

// The pause points of one simulation.  A thread waiting for the interpreter lock asks for it
// only after a whole switch interval in which nobody woke it, and every hand-over wakes it:
// handing the lock over more often than that would keep it waiting for ever.  So the lock is
// handed over only once two switch intervals have passed since the last time.
class PausePoints {
public:
    void reached() {
        pyext::checked_status(PyErr_CheckSignals());
        const auto now = std::chrono::steady_clock::now();
        if (!started_) {
            started_ = true;
            last_ = now;
            return;
        }
        // The interpreter's switch interval, in microseconds (sys.setswitchinterval), read
        // through _PyEval_GetSwitchInterval, private to CPython 3.12 and without a public C
        // equivalent: on another version read sys.getswitchinterval() (seconds) instead.
        const auto period = std::chrono::microseconds(2 * _PyEval_GetSwitchInterval());
        if (now - last_ >= period) {
            let_other_threads_run();
            last_ = std::chrono::steady_clock::now();
        }
    }

private:
    bool started_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace brimlow
