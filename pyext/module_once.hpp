// One module object per runtime: the creation and execution steps that both of our
// extension modules share.  The host loads each module into one interpreter only; a second
// interpreter is refused, a repeated import gets the module it already has, a second module
// object is never executed, and a failed execution leaves nothing behind so that a later
// import starts afresh.  An embedding host may end the runtime (Py_Finalize) and start a
// new one in the same process, whose interpreters get the old ids again: everything kept
// for the old runtime is forgotten when it ends, never released (its objects are gone), so
// that the new runtime makes its module afresh.
//
// A module's definition names a ModuleOnce's two steps as its slots:
//
//     constinit pyext::ModuleOnce once{"Name", "init Name", forget_runtime};
//     PyObject* create(PyObject* spec, PyModuleDef*) { return once.create(spec); }
//     int execute(PyObject* module) { return once.execute(module, execute_steps); }
#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>

namespace pyext {

class ModuleOnce {
public:
    // `init_name` is the traceback name of a failed execution: "init <module>".
    // `forget_runtime` is run when the runtime that holds the module ends (Py_AtExit): it
    // calls forget() and forgets whatever else the module keeps for the runtime.
    constexpr ModuleOnce(const char* module_name, const char* init_name, void (*forget_runtime)()) noexcept
        : name_(module_name), init_name_(init_name), forget_runtime_(forget_runtime) {}

    // The creation step: the module that already exists, or a new one made from `spec`.
    PyObject* create(PyObject* spec);

    // The whole execution step: runs `steps` (which throw PythonError at a failing step)
    // once per runtime, on one module object; a failure gets the traceback entry
    // "init <module>" and leaves the module as never executed.
    int execute(PyObject* module, void (*steps)(PyObject*));

    // The runtime has ended: nothing it made may be touched, not even to be released.  Forgets
    // the builtins that the execution step remembered too.
    void forget() noexcept;

    [[nodiscard]] const char* name() const noexcept { return name_; }

private:
    // No interpreter has the module yet; the interpreter's own ids start at 0.
    static constexpr std::int64_t no_interpreter = -1;

    const char* name_;
    const char* init_name_;
    void (*forget_runtime_)();
    // By id, never by address: a later interpreter may be given a dead one's address.  Ids
    // are unique within one runtime only, hence forget().
    std::atomic<std::int64_t> interpreter_{no_interpreter};
    // The module object whose execution has begun, a strong reference kept for the life of
    // the runtime; `executed_` once that execution succeeded.  Claimed before the first step
    // runs, so that a second module object executed meanwhile (by a host module imported in
    // a step, or by another thread while an import gives the lock away) is refused.
    std::atomic<PyObject*> module_{nullptr};
    std::atomic<bool> executed_{false};
};

}  // namespace pyext
