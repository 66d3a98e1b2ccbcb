// Argument binding for our operations: every parameter required, each by position or by
// keyword, with the host-visible TypeError texts of the interpreter's classic binder.
#pragma once

#include <Python.h>

#include <initializer_list>
#include <vector>

namespace pyext {

class Signature {
public:
    Signature(const char* function_name, std::initializer_list<const char*> parameters);

    // Makes the interned parameter names; called once from the module's execution step.
    // False with an exception set when the interpreter cannot make them.
    bool prepare();

    // Binds a call's positional tuple and keyword dict (NULL when none) to `out`, one
    // borrowed reference per parameter.  False with TypeError set when the call does not fit.
    bool bind(PyObject* args, PyObject* kwargs, PyObject** out) const;

    [[nodiscard]] const char* name() const noexcept { return name_; }
    [[nodiscard]] Py_ssize_t size() const noexcept { return static_cast<Py_ssize_t>(parameters_.size()); }

private:
    bool raise_count(Py_ssize_t given) const;
    // Position of the keyword among the parameters, -1 when it names none.
    Py_ssize_t position_of(PyObject* keyword) const;

    const char* name_;
    std::vector<const char*> parameters_;
    // Interned for the life of the process: one module object per process holds them.
    std::vector<PyObject*> interned_;
};

}  // namespace pyext
