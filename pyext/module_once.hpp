// One module object per process: the creation and execution steps that both of our
// extension modules share.  The host loads each module into one interpreter only; a second
// interpreter is refused, a repeated import gets the module it already has, and a failed
// execution leaves nothing behind so that a later import starts afresh.
#pragma once

#include <Python.h>

#include <atomic>

namespace pyext {

class ModuleOnce {
public:
    explicit constexpr ModuleOnce(const char* module_name) noexcept : name_(module_name) {}

    // The creation step: the module that already exists, or a new one made from `spec`.
    PyObject* create(PyObject* spec);

    // Start of the execution step.  Returns 1 when `module` is the one already executed
    // (nothing more to do), 0 when the execution must run, -1 with RuntimeError set when
    // another module object was executed before.
    int begin_execution(PyObject* module);

    // End of a successful execution step: `module` is kept for the life of the process.
    void finish_execution(PyObject* module) noexcept;

    // The whole execution step: runs `steps` (which throw PythonError at a failing step)
    // once per process; a failure gets the traceback entry "init <module>" and leaves the
    // module as never executed.
    int execute(PyObject* module, void (*steps)(PyObject*)) noexcept;

    [[nodiscard]] const char* name() const noexcept { return name_; }

private:
    const char* name_;
    std::atomic<PyInterpreterState*> interpreter_{nullptr};
    // A strong reference, never released: the module lives as long as the process.
    std::atomic<PyObject*> module_{nullptr};
};

// Leading part of the running interpreter's version: its digits up to the second dot,
// at most four characters ("3.12", "3.9").
void running_version_prefix(char (&out)[5]) noexcept;

}  // namespace pyext
