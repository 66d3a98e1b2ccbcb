// Reading the menu page, and replacing it so that a failure part-way cannot cost the host
// its menu.
#include "page_file.hpp"

#include "builtins.hpp"
#include "pyext/builtins.hpp"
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

// A new file beside the page, made exclusively under a name nobody can guess (so that no
// link planted in the folder is followed and no other registration shares it), opened for
// text as the page was.  Its name is handed back in `temporary`, bytes if the path is bytes.
Ref create_temporary(PyObject* os, PyObject* path, Ref& temporary) {
    Ref tempfile = pyext::import_module("tempfile");
    Ref os_path = checked(PyObject_GetAttrString(os, "path"));
    Ref page = checked(PyOS_FSPath(path));
    Ref folder = checked(PyObject_CallMethod(os_path.get(), "dirname", "(O)", page.get()));
    Ref name = checked(PyObject_CallMethod(os_path.get(), "basename", "(O)", page.get()));
    Ref dot = checked(PyBytes_Check(page.get()) ? PyBytes_FromString(".") : PyUnicode_FromString("."));
    Ref prefix = checked(PyNumber_Add(name.get(), dot.get()));
    Ref mkstemp = checked(PyObject_GetAttrString(tempfile.get(), "mkstemp"));
    Ref no_arguments = checked(PyTuple_New(0));
    Ref keywords = checked(Py_BuildValue("{sOsO}", "prefix", prefix.get(), "dir", folder.get()));
    Ref made = checked(PyObject_Call(mkstemp.get(), no_arguments.get(), keywords.get()));
    Ref descriptor = Ref::borrow(PyTuple_GetItem(made.get(), 0));
    temporary = Ref::borrow(PyTuple_GetItem(made.get(), 1));
    if (!descriptor || !temporary) {
        pyext::fail();
    }
    Ref open = builtin("open");
    Ref file = Ref::steal(PyObject_CallFunction(open.get(), "Os", descriptor.get(), "w"));
    if (!file) {
        clean_up_keeping_error(
            [&] { return Ref::steal(PyObject_CallMethod(os, "close", "(O)", descriptor.get())).get() != nullptr; });
        pyext::fail();
    }
    return file;
}

void write_lines(PyObject* file, PyObject* lines) {
    Ref written = Ref::steal(PyObject_CallMethod(file, "writelines", "(O)", lines));
    if (!written) {
        clean_up_keeping_error([&] { return close(file); });
        pyext::fail();
    }
    if (!close(file)) {
        pyext::fail();
    }
}

// The new page keeps the permission bits of the page it replaces, not a new file's.
void copy_mode(PyObject* os, PyObject* from, PyObject* to) {
    Ref stat = pyext::import_module("stat");
    Ref status = checked(PyObject_CallMethod(os, "stat", "(O)", from));
    Ref mode = checked(PyObject_GetAttrString(status.get(), "st_mode"));
    Ref bits = checked(PyObject_CallMethod(stat.get(), "S_IMODE", "(O)", mode.get()));
    checked(PyObject_CallMethod(os, "chmod", "OO", to, bits.get()));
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
    Ref os = pyext::import_module("os");
    Ref temporary;
    try {
        Ref file = create_temporary(os.get(), path, temporary);
        write_lines(file.get(), lines);
        copy_mode(os.get(), path, temporary.get());
        checked(PyObject_CallMethod(os.get(), "replace", "OO", temporary.get(), path));
    } catch (const pyext::PythonError&) {
        // Nothing of ours may stay beside the page.
        if (temporary) {
            clean_up_keeping_error([&] {
                return Ref::steal(PyObject_CallMethod(os.get(), "remove", "(O)", temporary.get())).get() != nullptr;
            });
        }
        throw;
    }
}

}  // namespace registration
