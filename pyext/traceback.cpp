// Traceback entries for errors raised in C++ code.
#include "traceback.hpp"

#include <frameobject.h>

#include "ref.hpp"

namespace pyext {

const char* traceback_file_name(std::string_view path, char (&buffer)[traceback_file_name_size]) noexcept {
    std::string_view name = path;
    const std::size_t cut = path.find_last_of("/\\");
    if (cut != std::string_view::npos && cut != 0) {
        const std::size_t folder = path.find_last_of("/\\", cut - 1);
        if (folder != std::string_view::npos) {
            name = path.substr(folder + 1);
        }
    }
    if (name.size() >= traceback_file_name_size) {
        name = name.substr(name.size() - (traceback_file_name_size - 1));
    }
    std::size_t i = 0;
    for (const char c : name) {
        buffer[i++] = c == '\\' ? '/' : c;
    }
    buffer[i] = '\0';
    return buffer;
}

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
        char file_name[traceback_file_name_size];
        Ref code = Ref::steal(reinterpret_cast<PyObject*>(PyCode_NewEmpty(
            traceback_file_name(where.file_name(), file_name), function, static_cast<int>(where.line()))));
        if (code) {
            frame = Ref::steal(reinterpret_cast<PyObject*>(
                PyFrame_New(PyThreadState_Get(), reinterpret_cast<PyCodeObject*>(code.get()), globals, nullptr)));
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
