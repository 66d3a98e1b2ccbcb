// Inserting an option line into the menu page.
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
#include "page_edit.hpp"

#include "builtins.hpp"
#include "page_file.hpp"
#include "pyext/error.hpp"

namespace registration {
namespace {

using pyext::checked;
using pyext::Ref;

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
                pyext::checked_status(PyList_SetItem(new_lines.get(), PyList_GET_SIZE(new_lines.get()) - 1,
                                                     bare.release()));
            }
            pyext::checked_status(PyList_Append(new_lines.get(), code_to_add));
            found = true;
        }
    }
    if (!found) {
        Ref message =
            checked(PyUnicode_FromFormat("Target line '%S' not found in file. Code not added.", target_line));
        print_line(message.get());
        return;
    }
    replace_lines(file_path, new_lines.get());
}

}  // namespace registration
