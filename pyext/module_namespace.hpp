// What both modules' execution steps do with their namespace: imports bound under their
// names, values and functions bound, and globals looked up as the module's own code would see
// them.
#pragma once

#include <Python.h>

#include <source_location>

#include "ref.hpp"

namespace pyext {

// `import name`, bound in the module's namespace; the imported module is handed back.
Ref import_into(PyObject* module, const char* name, std::source_location where = std::source_location::current());

// `from module import name`, bound under `name`; ImportError "cannot import name %S" when
// the module lacks it.
void import_from_into(PyObject* module, const char* from, const char* name,
                      std::source_location where = std::source_location::current());

// `name = value` at the module's top level.
void bind(PyObject* module, const char* name, PyObject* value,
          std::source_location where = std::source_location::current());

// An entry point that takes its call as a tuple and a dict (METH_VARARGS | METH_KEYWORDS,
// so that every binding text is ours), as a PyMethodDef holds it.
inline PyCFunction keyword_entry(PyCFunctionWithKeywords entry) noexcept {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(entry));
}

// `def name(...)` at the module's top level: the built-in function of `definition`, with
// the module as its self, bound under its name and handed back.  `definition` must outlive
// the runtime.
Ref add_function(PyObject* module, PyMethodDef& definition,
                 std::source_location where = std::source_location::current());

// A global name that the namespace `globals` lacks (or whose look-up there failed, with the
// exception set): the interpreter's builtins, or NameError as the interpreter words it.
Ref global_outside(PyObject* name, std::source_location where);

// A global name as the module's own code sees it: its namespace, then the interpreter's
// builtins; NameError as the interpreter words it.  Inline: the simulator asks for its spin
// source this way on every spin.
inline Ref global(PyObject* globals, PyObject* name, std::source_location where = std::source_location::current()) {
    if (PyObject* found = PyDict_GetItemWithError(globals, name)) {
        return Ref::borrow(found);
    }
    return global_outside(name, where);
}

}  // namespace pyext
