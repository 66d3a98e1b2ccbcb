// Reading the menu page, and replacing it so that a failure part-way cannot cost the host
// its menu.
#include "page_file.hpp"

#include "builtins.hpp"
#include "pyext/error.hpp"

namespace registration {
namespace {

using pyext::checked;
using pyext::Ref;

// Runs a clean-up step while an error is on its way out, so that the error the user is
// told about stays the one that stopped the edit.  A clean-up failure of the ordinary error
// class is dropped; an interrupt or exit request takes over, with the first error as its
// context.  `step` returns false with an exception set when it fails.
template <typename Step>
void clean_up_keeping_error(Step step) noexcept {
    PyObject* original = PyErr_GetRaisedException();
    if (!step()) {
        PyObject* clean_up_error = PyErr_GetRaisedException();
        if (clean_up_error != nullptr && !PyErr_GivenExceptionMatches(clean_up_error, PyExc_Exception)) {
            if (original != nullptr) {
                PyException_SetContext(clean_up_error, original);
            }
            PyErr_SetRaisedException(clean_up_error);
            return;
        }
        Py_XDECREF(clean_up_error);
    }
    PyErr_SetRaisedException(original);
}

bool close(PyObject* file) noexcept {
    return Ref::steal(PyObject_CallMethod(file, "close", nullptr)).get() != nullptr;
}

Ref open_text(PyObject* path, const char* mode) {
    Ref open = builtin("open");
    return checked(PyObject_CallFunction(open.get(), "Os", path, mode));
}

// The page's path with ".<process id>.tmp" appended: the same folder, and a name that no
// other process registering at the same moment uses.  Bytes stay bytes, like the page's path.
Ref temporary_path(PyObject* os, PyObject* path) {
    Ref page = checked(PyOS_FSPath(path));
    Ref process = checked(PyObject_CallMethod(os, "getpid", nullptr));
    Ref suffix = checked(PyUnicode_FromFormat(".%S.tmp", process.get()));
    if (PyBytes_Check(page.get())) {
        suffix = checked(PyUnicode_EncodeFSDefault(suffix.get()));
    }
    return checked(PyNumber_Add(page.get(), suffix.get()));
}

void write_lines(PyObject* temporary, PyObject* lines) {
    Ref file = open_text(temporary, "w");
    Ref written = Ref::steal(PyObject_CallMethod(file.get(), "writelines", "(O)", lines));
    if (!written) {
        clean_up_keeping_error([&] { return close(file.get()); });
        pyext::fail();
    }
    if (!close(file.get())) {
        pyext::fail();
    }
}

}  // namespace

Ref read_lines(PyObject* path) {
    Ref file = open_text(path, "r");
    Ref read = Ref::steal(PyObject_CallMethod(file.get(), "readlines", nullptr));
    Ref lines = read ? Ref::steal(PySequence_List(read.get())) : Ref();
    if (!lines) {
        clean_up_keeping_error([&] { return close(file.get()); });
        pyext::fail();
    }
    if (!close(file.get())) {
        pyext::fail();
    }
    return lines;
}

void replace_lines(PyObject* path, PyObject* lines) {
    Ref os = checked(PyImport_ImportModule("os"));
    Ref temporary = temporary_path(os.get(), path);
    try {
        write_lines(temporary.get(), lines);
        checked(PyObject_CallMethod(os.get(), "replace", "OO", temporary.get(), path));
    } catch (const pyext::PythonError&) {
        // Nothing of ours may stay beside the page; a temporary file that open never made
        // is simply not there to remove.
        clean_up_keeping_error(
            [&] { return Ref::steal(PyObject_CallMethod(os.get(), "remove", "(O)", temporary.get())).get() != nullptr; });
        throw;
    }
}

}  // namespace registration
