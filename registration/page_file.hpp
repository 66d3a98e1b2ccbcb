// The menu page as a text file, read whole and replaced whole, always in text mode with the
// interpreter's default encoding and line-end handling, through the built-in `open`.
#pragma once

#include <Python.h>

#include "pyext/ref.hpp"

namespace registration {

// open(path, "r").readlines() as a list, the file closed again whatever happens.
pyext::Ref read_lines(PyObject* path);

// Gives the page the text `lines` (written one after the other) without ever leaving it
// half written: the text goes to a temporary file in the page's folder, opened with
// open(temporary, "w"), which os.replace then moves over the page.  On any failure the
// temporary file is removed and the page keeps every byte it had.
void replace_lines(PyObject* path, PyObject* lines);

}  // namespace registration
