// The menu page: inserting an option line, read whole and replaced whole, always in text
// mode with the interpreter's default encoding and line-end handling, through the built-in
// `open`.  The page is never left half written: the new text goes to a temporary file in
// the page's folder, which os.replace then moves over the page; on any failure the
// temporary file is removed and the page keeps every byte it had.
//
// Python equivalent (the page is only written when it changes):
//
//     lines = read_lines(file_path)
//     if any(code_to_add.strip() in line for line in lines):
//         return                      # registered in an earlier run: one option is enough
//     new_lines, found = [], False
//     for line in lines:
//         new_lines.append(line)
//         if target_line in line and not found:
//             if line.endswith("\n"):
//                 new_lines[-1] = line.rstrip("\n")
//             new_lines.append(code_to_add)
//             found = True
//     if not found:
//         print(f"Target line '{target_line}' not found in file. Code not added.")
//         return
//     replace_lines(file_path, new_lines)
#include "page.hpp"

#include "pyext/builtins.hpp"
#include "pyext/error.hpp"

namespace registration {

using pyext::checked;
using pyext::Ref;

namespace {

// Runs a clean-up step while an error is on its way out, so that the error the user is
// told about stays the one that stopped the edit.  A clean-up failure of the ordinary error
// class is dropped; an interrupt or exit request takes over, with the first error as its
// context.  `step` returns false with an exception set when it fails.
template <typename Step>
void clean_up_keeping_error(Step step) {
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

bool close(PyObject* file) {
    return Ref::steal(PyObject_CallMethod(file, "close", nullptr)).get() != nullptr;
}

Ref open_text(PyObject* path, const char* mode) {
    Ref open = pyext::builtin("open");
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
    Ref open = pyext::builtin("open");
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

bool contains(PyObject* line, PyObject* part) {
    return pyext::checked_status(PySequence_Contains(line, part)) != 0;
}

// A page kept between runs of the host already has the option from an earlier import.
bool holds_option(PyObject* lines, PyObject* code_to_add) {
    Ref option = checked(PyObject_CallMethod(code_to_add, "strip", nullptr));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lines); ++i) {
        Ref line = Ref::borrow(PyList_GET_ITEM(lines, i));
        if (contains(line.get(), option.get())) {
            return true;
        }
    }
    return false;
}

}  // namespace

void add_code_after_line(PyObject* file_path, PyObject* code_to_add, PyObject* target_line) {
    Ref lines = read_lines(file_path);
    if (holds_option(lines.get(), code_to_add)) {
        return;
    }
    Ref new_lines = checked(PyList_New(0));
    bool found = false;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lines.get()); ++i) {
        Ref line = Ref::borrow(PyList_GET_ITEM(lines.get(), i));
        pyext::checked_status(PyList_Append(new_lines.get(), line.get()));
        if (contains(line.get(), target_line) && !found) {
            // The line feed that ends the line gives way to the one that starts the option.
            Ref ends_with_line_feed = checked(PyObject_CallMethod(line.get(), "endswith", "(s)", "\n"));
            if (pyext::truth(ends_with_line_feed.get())) {
                Ref bare = checked(PyObject_CallMethod(line.get(), "rstrip", "(s)", "\n"));
                pyext::checked_status(
                    PyList_SetItem(new_lines.get(), PyList_GET_SIZE(new_lines.get()) - 1, bare.release()));
            }
            pyext::checked_status(PyList_Append(new_lines.get(), code_to_add));
            found = true;
        }
    }
    if (!found) {
        Ref message = checked(PyUnicode_FromFormat("Target line '%S' not found in file. Code not added.", target_line));
        pyext::print_line(message.get());
        return;
    }
    replace_lines(file_path, new_lines.get());
}

}  // namespace registration
