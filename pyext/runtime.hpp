// What one of our modules keeps between calls, in one object with one release: the creation
// and execution steps that both of our extension modules share, the interpreter's builtins
// they reach, and whatever a module keeps of its own (the strategy's names).
//
// One module object per runtime.  The host loads each module into one interpreter only: a
// second interpreter is refused, a repeated import gets the module it already has, a second
// module object is never executed, and a failed execution leaves the module as never
// executed, so that a later import starts afresh.
//
// The one release.  What a Runtime holds is released when the last module object that its
// creation step made is freed (the definition's m_free): every function we publish holds
// its module, so by then no call of ours can run any more.  The module that executed is held
// by the interpreter's own dict (PyInterpreterState_GetDict), which the interpreter clears at
// its end: after its other threads have stopped and its modules have been finalised, while it
// can still free objects.  So the release comes with the end of the interpreter that holds
// the module (for an embedding host, in Py_FinalizeEx), and a runtime started after it (whose
// interpreters get the old ids again) begins afresh.  When the runtime ends with a module
// object of ours never freed (a thread that the runtime ended still held it), what the
// Runtime holds is forgotten at the runtime's end (Py_AtExit), never released: those objects
// are gone.
//
// A module defines its one Runtime, names it as pyext::runtime() and names the Runtime's steps
// in its definition:
//
//     constinit pyext::Runtime module_runtime{"Name", "init Name"};
//     pyext::Runtime& pyext::runtime() noexcept { return module_runtime; }
//     PyObject* create(PyObject* spec, PyModuleDef*) { return module_runtime.create(spec); }
//     int execute(PyObject* module) { return module_runtime.execute(module, execute_steps); }
//     void free_module(void* module) { module_runtime.module_freed(module); }
#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>

namespace pyext {

class Runtime {
public:
    // Each object that a module keeps of its own is a PyObject* field; a visitor gets each
    // field to release it or to forget it.
    using Visitor = void (*)(PyObject*& field) noexcept;
    using OwnFields = void (*)(Visitor visit) noexcept;

    // `init_name` is the traceback name of a failed execution: "init <module>".  `own_fields`
    // visits what the module keeps of its own (nullptr: nothing).
    constexpr Runtime(const char* module_name, const char* init_name, OwnFields own_fields = nullptr) noexcept
        : name_(module_name), init_name_(init_name), own_fields_(own_fields) {}

    // The creation step: the module that already exists, or a new one made from `spec`.
    PyObject* create(PyObject* spec);

    // The whole execution step: runs `steps` (which throw PythonError at a failing step)
    // once per runtime, on one module object; a failure gets the traceback entry
    // "init <module>" and leaves the module as never executed.
    int execute(PyObject* module, void (*steps)(PyObject*));

    // A module object that the creation step made is being freed (m_free); the last one
    // releases everything.
    void module_freed(void* module) noexcept;

    // The builtins module's namespace and the interned name "round", kept from the first
    // execution on (pyext/builtins.hpp).
    [[nodiscard]] PyObject* builtins() const noexcept { return builtins_; }
    [[nodiscard]] PyObject* round_name() const noexcept { return round_name_; }

private:
    // No interpreter has the module yet; the interpreter's own ids start at 0.
    static constexpr std::int64_t no_interpreter = -1;

    bool remember_builtins();
    // Every object held, released (the interpreter is there to free them) or forgotten.
    void release() noexcept;
    // The runtime has ended (Py_AtExit): back to as new, nothing released.
    static void forget_at_exit() noexcept;

    const char* name_;
    const char* init_name_;
    OwnFields own_fields_;
    // By id, never by address: a later interpreter may be given a dead one's address.  Ids
    // are unique within one runtime only, hence the reset at its end.
    std::atomic<std::int64_t> interpreter_{no_interpreter};
    // The module object whose execution has begun; `executed_` once that execution
    // succeeded.  Claimed before the first step runs, so that a second module object executed
    // meanwhile (by a host module imported in a step, or by another thread while an import
    // gives the lock away) is refused.  Borrowed: the interpreter's dict holds it.
    std::atomic<PyObject*> module_{nullptr};
    std::atomic<bool> executed_{false};
    // Module objects made by the creation step and not yet freed; only the interpreter that
    // holds the module, under its lock, makes and frees them.
    int modules_ = 0;
    PyObject* builtins_ = nullptr;
    PyObject* round_name_ = nullptr;
};

// The Runtime of the module that this code is linked into: each module defines it.
Runtime& runtime() noexcept;

}  // namespace pyext
