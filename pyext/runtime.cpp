// What one of our modules keeps between calls, and its one release.
#include "runtime.hpp"

#include "guard.hpp"
#include "ref.hpp"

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

// The interpreter's own dict, which it clears at its end (see runtime.hpp); nullptr with an
// exception set when it cannot be had.
PyObject* interpreter_dict() {
    PyObject* dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (dict == nullptr && !PyErr_Occurred()) {
        PyErr_NoMemory();
    }
    return dict;
}

}  // namespace

PyObject* Runtime::create(PyObject* spec) {
    const std::int64_t current = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (current < 0) {
        return nullptr;
    }
    std::int64_t expected = no_interpreter;
    if (interpreter_.compare_exchange_strong(expected, current)) {
        // The first interpreter of this runtime: the Runtime is reset when the runtime ends,
        // so that a runtime started after it begins afresh.
        if (Py_AtExit(forget_at_exit) != 0) {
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
    // The interpreter gives the module our definition, so module_freed() sees it freed.
    ++modules_;
    return module.release();
}

int Runtime::execute(PyObject* module, void (*steps)(PyObject*)) {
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
    // Held by the interpreter from here on: a later import, also one after the module left
    // sys.modules, gets this very object.
    PyObject* held = interpreter_dict();
    if (held == nullptr || PyDict_SetItemString(held, name_, module) < 0) {
        module_.store(nullptr);
        return -1;
    }
    if (!remember_builtins() || !guarded(init_name_, PyModule_GetDict(module), [&] { steps(module); })) {
        // As never executed: a later import starts afresh.  The failure's own exception wins
        // over anything the clean-up meets.
        PyObject* failure = PyErr_GetRaisedException();
        if (PyDict_DelItemString(held, name_) < 0) {
            PyErr_Clear();
        }
        PyErr_SetRaisedException(failure);
        module_.store(nullptr);
        return -1;
    }
    executed_.store(true);
    return 0;
}

bool Runtime::remember_builtins() {
    if (builtins_ != nullptr) {
        return true;
    }
    if (round_name_ == nullptr) {
        round_name_ = PyUnicode_InternFromString("round");
        if (round_name_ == nullptr) {
            return false;
        }
    }
    PyObject* module = PyImport_ImportModuleLevel("builtins", nullptr, nullptr, nullptr, 0);
    if (module == nullptr) {
        return false;
    }
    builtins_ = Py_NewRef(PyModule_GetDict(module));
    Py_DECREF(module);
    return true;
}

void Runtime::module_freed(void* module) noexcept {
    if (module == module_.load()) {
        module_.store(nullptr);
        executed_.store(false);
    }
    if (--modules_ == 0) {
        release();
    }
}

void Runtime::release() noexcept {
    if (own_fields_ != nullptr) {
        own_fields_([](PyObject*& field) noexcept { Py_CLEAR(field); });
    }
    Py_CLEAR(builtins_);
    Py_CLEAR(round_name_);
}

void Runtime::forget_at_exit() noexcept {
    Runtime& self = runtime();
    self.interpreter_.store(no_interpreter);
    self.module_.store(nullptr);
    self.executed_.store(false);
    self.modules_ = 0;
    if (self.own_fields_ != nullptr) {
        self.own_fields_([](PyObject*& field) noexcept { field = nullptr; });
    }
    self.builtins_ = nullptr;
    self.round_name_ = nullptr;
}

}  // namespace pyext
