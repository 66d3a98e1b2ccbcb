// One module object per process.
#include "module_once.hpp"

#include <exception>
#include <new>

#include "builtins.hpp"
#include "error.hpp"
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
    if (!interpreter_.compare_exchange_strong(expected, current) && expected != current) {
        PyErr_SetString(
            PyExc_ImportError,
            "Interpreter change detected - this module can only be loaded into one interpreter per process.");
        return nullptr;
    }
    if (PyObject* existing = module_.load()) {
        return Py_NewRef(existing);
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

int ModuleOnce::begin_execution(PyObject* module) {
    PyObject* executed = module_.load();
    if (executed == nullptr) {
        return 0;
    }
    if (executed == module) {
        return 1;
    }
    PyErr_Format(PyExc_RuntimeError, "Module '%s' has already been imported. Re-initialisation is not supported.",
                 name_);
    return -1;
}

void ModuleOnce::finish_execution(PyObject* module) noexcept {
    module_.store(Py_NewRef(module));
}

int ModuleOnce::execute(PyObject* module, void (*steps)(PyObject*)) noexcept {
    int state = begin_execution(module);
    if (state != 0) {
        return state < 0 ? -1 : 0;
    }
    if (!remember_builtins()) {
        return -1;
    }
    try {
        steps(module);
    } catch (const PythonError& error) {
        add_traceback_entry(init_name_, error.where, PyModule_GetDict(module));
        return -1;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return -1;
    } catch (const std::exception& error) {
        // Nothing may leave the import: any other failure is the interpreter's SystemError.
        PyErr_SetString(PyExc_SystemError, error.what());
        return -1;
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unexpected failure in the module's initialisation");
        return -1;
    }
    finish_execution(module);
    return 0;
}

}  // namespace pyext
