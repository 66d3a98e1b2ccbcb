// One module object per runtime: the creation and execution steps that both of our
// extension modules share.  The host loads each module into one interpreter only; a second
// interpreter is refused, a repeated import gets the module it already has, a second module
// object is never executed, and a failed execution leaves nothing behind so that a later
// import starts afresh.  An embedding host may end the runtime (Py_Finalize) and start a
// new one in the same process, whose interpreters get the old ids again: everything kept
// for the old runtime is forgotten when it ends, never released (its objects are gone), so
// that the new runtime makes its module afresh.
#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>

#include "builtins.hpp"

namespace pyext {

class ModuleOnce {
public:
    // `init_name` is the traceback name of a failed execution: "init <module>".
    // `forget_runtime` is run when the runtime that holds the module ends (Py_AtExit): it
    // forgets this object's state and whatever else the module keeps for the runtime.
    constexpr ModuleOnce(const char* module_name, const char* init_name, void (*forget_runtime)()) noexcept
        : name_(module_name), init_name_(init_name), forget_runtime_(forget_runtime) {}

    // The creation step: the module that already exists, or a new one made from `spec`.
    PyObject* create(PyObject* spec);

    // The whole execution step: runs `steps` (which throw PythonError at a failing step)
    // once per runtime, on one module object; a failure gets the traceback entry
    // "init <module>" and leaves the module as never executed.
    int execute(PyObject* module, void (*steps)(PyObject*));

    // The runtime has ended: nothing it made may be touched, not even to be released.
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

// The module definition of one of our modules: multi-phase initialisation with the creation
// and execution steps of a ModuleOnce, no state, no functions listed (the execution step
// publishes them).  `Module` names itself (`name`, `init_name`), its `execute` steps and
// `forget_runtime`, which drops (never releases) what it keeps for the runtime:
//
//     PyMODINIT_FUNC PyInit_Name(void) { return pyext::SingleModule<NameModule>::init(); }
template <class Module>
class SingleModule {
public:
    static PyObject* init() noexcept { return PyModuleDef_Init(&definition); }

private:
    static PyObject* create(PyObject* spec, PyModuleDef* /*definition*/) { return once.create(spec); }
    static int execute(PyObject* module) { return once.execute(module, Module::execute); }
    static void forget_runtime() {
        once.forget();
        forget_builtins();
        Module::forget_runtime();
    }

    static inline constinit ModuleOnce once{Module::name, Module::init_name, forget_runtime};
    static inline PyModuleDef_Slot slots[] = {
        {Py_mod_create, reinterpret_cast<void*>(create)},
        {Py_mod_exec, reinterpret_cast<void*>(execute)},
        // Declared so that every interpreter reaches our creation step, which refuses any
        // interpreter but the first with the module's own message.
        {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
        {0, nullptr},
    };
    static inline PyModuleDef definition = {
        .m_base = PyModuleDef_HEAD_INIT,
        .m_name = Module::name,
        .m_doc = nullptr,
        .m_size = 0,
        .m_methods = nullptr,
        .m_slots = slots,
        .m_traverse = nullptr,
        .m_clear = nullptr,
        .m_free = nullptr,
    };
};

}  // namespace pyext
