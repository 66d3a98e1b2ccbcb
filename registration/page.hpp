// The edit behind add_code_after_line: insert a text after the first line that holds a
// target, unless a line of the page already holds that text.
#pragma once

#include <Python.h>

namespace registration {

// Reads the page, decides and writes; the not-found case is reported by a printed line.
// Throws pyext::PythonError for any failure, leaving the page as it was.
void add_code_after_line(PyObject* file_path, PyObject* code_to_add, PyObject* target_line);

}  // namespace registration
