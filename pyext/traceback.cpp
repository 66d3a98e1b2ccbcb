// Traceback entries for errors raised in C++ code.
#include "traceback.hpp"

#include <string>
#include <string_view>

#include <frameobject.h>

#include "ref.hpp"

namespace pyext {
namespace {

// The compiler hands us the full build path; the host only needs "folder/file.cpp".
std::string short_file_name(std::string_view path) {
    std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string_view::npos || cut == 0) {
        return std::string(path);
    }
    std::size_t folder = path.find_last_of("/\\", cut - 1);
    return std::string(folder == std::string_view::npos ? path : path.substr(folder + 1));
}

}  // namespace

void add_traceback_entry(const char* function, const std::source_location& where, PyObject* globals) {
    // Take the exception aside so that making the code and frame objects cannot clobber
    // it, then put the very same object back and add the entry to it.
    PyObject* exception = PyErr_GetRaisedException();
    if (exception == nullptr) {
        return;
    }
    Ref own_globals;
    if (globals == nullptr) {
        own_globals = Ref::steal(PyDict_New());
        globals = own_globals.get();
    }
    Ref frame;
    if (globals != nullptr) {
        Ref code = Ref::steal(reinterpret_cast<PyObject*>(
            PyCode_NewEmpty(short_file_name(where.file_name()).c_str(), function, static_cast<int>(where.line()))));
        if (code) {
            frame = Ref::steal(reinterpret_cast<PyObject*>(PyFrame_New(
                PyThreadState_Get(), reinterpret_cast<PyCodeObject*>(code.get()), globals, nullptr)));
        }
    }
    // Whatever failed while building the entry is dropped: the host's own exception wins.
    PyErr_Clear();
    PyErr_SetRaisedException(exception);
    if (frame) {
        PyTraceBack_Here(reinterpret_cast<PyFrameObject*>(frame.get()));
    }
}

}  // namespace pyext
