// One module object per process: the creation and execution steps that both of our
// extension modules share.  The host loads each module into one interpreter only; a second
// interpreter is refused, a repeated import gets the module it already has, and a failed
// execution leaves nothing behind so that a later import starts afresh.
#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>

namespace pyext {

class ModuleOnce {
public:
    // `init_name` is the traceback name of a failed execution: "init <module>".
    constexpr ModuleOnce(const char* module_name, const char* init_name) noexcept
        : name_(module_name), init_name_(init_name) {}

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
    // No interpreter has the module yet; the interpreter's own ids start at 0.
    static constexpr std::int64_t no_interpreter = -1;

    const char* name_;
    const char* init_name_;
    // By id, never by address: a later interpreter may be given a dead one's address.
    std::atomic<std::int64_t> interpreter_{no_interpreter};
    // A strong reference, never released: the module lives as long as the process.
    std::atomic<PyObject*> module_{nullptr};
};

// The module definition of one of our modules: multi-phase initialisation with the creation
// and execution steps of a ModuleOnce, no state, no functions listed (the execution step
// publishes them).  `Module` names itself (`name`, `init_name`) and its `execute` steps:
//
//     PyMODINIT_FUNC PyInit_Name(void) { return pyext::SingleModule<NameModule>::init(); }
template <class Module>
class SingleModule {
public:
    static PyObject* init() noexcept { return PyModuleDef_Init(&definition); }

private:
    static PyObject* create(PyObject* spec, PyModuleDef* /*definition*/) { return once.create(spec); }
    static int execute(PyObject* module) { return once.execute(module, Module::execute); }

    static inline constinit ModuleOnce once{Module::name, Module::init_name};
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
