// One module object per runtime.
#include "module_once.hpp"

#include "builtins.hpp"
#include "error.hpp"
#include "guard.hpp"
#include "ref.hpp"
#include "traceback.hpp"

namespace pyext {
namespace {

// Copies an attribute of the import system's module spec onto the module; a missing one is skipped.
bool copy_spec_attribute(PyObject* spec, const char* from, PyObject* module, const char* to, bool skip_none) {
    Ref value = Ref::steal(PyObject_GetAttrString(spec, from));
    if (!value) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
            return false;
        }
        PyErr_Clear();
        return true;
    }
    if (skip_none && value.get() == Py_None) {
        return true;
    }
    return PyObject_SetAttrString(module, to, value.get()) == 0;
}

}  // namespace

PyObject* ModuleOnce::create(PyObject* spec) {
    const std::int64_t current = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (current < 0) {
        return nullptr;
    }
    std::int64_t expected = no_interpreter;
    if (interpreter_.compare_exchange_strong(expected, current)) {
        // The first interpreter of this runtime: what we keep for it is forgotten when the
        // runtime ends, so that a runtime started after it begins afresh.
        if (Py_AtExit(forget_runtime_) != 0) {
            interpreter_.store(no_interpreter);
            PyErr_Format(PyExc_ImportError, "Module '%s' cannot register its clean-up at exit.", name_);
            return nullptr;
        }
    } else if (expected != current) {
        PyErr_SetString(
            PyExc_ImportError,
            "Interpreter change detected - this module can only be loaded into one interpreter per process.");
        return nullptr;
    }
    if (executed_.load()) {
        return Py_NewRef(module_.load());
    }
    Ref name = Ref::steal(PyObject_GetAttrString(spec, "name"));
    if (!name) {
        return nullptr;
    }
    Ref module = Ref::steal(PyModule_NewObject(name.get()));
    if (!module || !copy_spec_attribute(spec, "loader", module.get(), "__loader__", false) ||
        !copy_spec_attribute(spec, "origin", module.get(), "__file__", false) ||
        !copy_spec_attribute(spec, "parent", module.get(), "__package__", false) ||
        !copy_spec_attribute(spec, "submodule_search_locations", module.get(), "__path__", true)) {
        return nullptr;
    }
    return module.release();
}

int ModuleOnce::execute(PyObject* module, void (*steps)(PyObject*)) {
    PyObject* claimed = nullptr;
    if (!module_.compare_exchange_strong(claimed, module)) {
        // The same module object again (a repeated import, or one made while it executes)
        // has nothing more to do; any other is refused.
        if (claimed == module) {
            return 0;
        }
        PyErr_Format(PyExc_RuntimeError, "Module '%s' has already been imported. Re-initialisation is not supported.",
                     name_);
        return -1;
    }
    Py_INCREF(module);
    const bool done = remember_builtins() && guarded(init_name_, PyModule_GetDict(module), [&] { steps(module); });
    if (!done) {
        // As never executed: a later import starts afresh.
        module_.store(nullptr);
        Py_DECREF(module);
        return -1;
    }
    executed_.store(true);
    return 0;
}

void ModuleOnce::forget() noexcept {
    interpreter_.store(no_interpreter);
    module_.store(nullptr);
    executed_.store(false);
    forget_builtins();
}

}  // namespace pyext
