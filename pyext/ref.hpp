// The one owning reference type shared by both extension modules.
//
// Ownership rules, written once:
//   - Ref::steal(p)   takes over a reference the caller already owns (what the C API
//                     returns as a "new reference").
//   - Ref::borrow(p)  takes a new reference of its own to a borrowed pointer.
//   - A Ref releases its reference when it goes out of scope; release() hands it back.
//   - A thread that the ending runtime unwinds (pyext/guard.hpp) no longer has the
//     interpreter: its Refs let go of nothing, as the runtime lets go of nothing of its.
// Borrowed references are plain PyObject* everywhere else and are never stored past a
// point where Python code can run.
#pragma once

#include <Python.h>

#include <utility>

namespace pyext {

class Ref {
public:
    Ref() noexcept = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            drop(std::exchange(object_, std::exchange(other.object_, nullptr)));
        }
        return *this;
    }
    ~Ref() { drop(object_); }

    [[nodiscard]] static Ref steal(PyObject* object) noexcept { return Ref(object); }
    [[nodiscard]] static Ref borrow(PyObject* object) noexcept {
        Py_XINCREF(object);
        return Ref(object);
    }

    [[nodiscard]] PyObject* get() const noexcept { return object_; }
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    explicit Ref(PyObject* object) noexcept : object_(object) {}
    // A release that cannot free the object runs no code and is safe anywhere; one that
    // may free it needs the interpreter (the common case skips that check).
    // _PyThreadState_UncheckedGet is private to CPython 3.12 (PyThreadState_Get would abort
    // where there is none): from 3.13 on the same answer is public, PyThreadState_GetUnchecked.
    static void drop(PyObject* object) noexcept {
        if (object != nullptr && (Py_REFCNT(object) > 1 || _PyThreadState_UncheckedGet() != nullptr)) {
            Py_DECREF(object);
        }
    }
    PyObject* object_ = nullptr;
};

}  // namespace pyext
