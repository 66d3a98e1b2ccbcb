// The few file-system calls that the page edit makes itself rather than through the
// interpreter: each is one call of the platform's C library, so no Python code (and so no
// interrupt) can fall between a file's creation and our knowing its name and descriptor,
// nor stop the removal of a file of ours.
#pragma once

#include <Python.h>

#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "pyext/error.hpp"

namespace registration::native {

#if defined(_WIN32)
using Path = std::wstring;
inline constexpr int write_only = _O_WRONLY;
inline constexpr int create = _O_CREAT;
inline constexpr int exclusive = _O_EXCL;
inline constexpr int open_mode = _S_IREAD | _S_IWRITE;     // what open(page, "w") asks for
inline constexpr int private_mode = _S_IREAD | _S_IWRITE;  // Windows has no other bits
#else
using Path = std::string;
inline constexpr int write_only = O_WRONLY;
inline constexpr int create = O_CREAT;
inline constexpr int exclusive = O_EXCL;
inline constexpr int open_mode = 0666;
inline constexpr int private_mode = 0600;
#endif

// A path object (str, bytes or os.PathLike) as the platform's calls take it; throws with
// the interpreter's error set when it cannot be one (an embedded NUL, say).
inline Path path_of(PyObject* path) {
#if defined(_WIN32)
    PyObject* decoded = nullptr;
    if (PyUnicode_FSDecoder(path, &decoded) == 0) {
        pyext::fail();
    }
    pyext::Ref text = pyext::Ref::steal(decoded);
    Py_ssize_t size = 0;
    wchar_t* wide = PyUnicode_AsWideCharString(text.get(), &size);
    if (wide == nullptr) {
        pyext::fail();
    }
    Path result(wide, static_cast<std::size_t>(size));
    PyMem_Free(wide);
    return result;
#else
    PyObject* encoded = nullptr;
    if (PyUnicode_FSConverter(path, &encoded) == 0) {
        pyext::fail();
    }
    pyext::Ref bytes = pyext::Ref::steal(encoded);
    return {PyBytes_AS_STRING(bytes.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get()))};
#endif
}

// A descriptor, or -1 with errno set; never inherited by a child process.
inline int open_file(const Path& path, int flags, int mode) noexcept {
#if defined(_WIN32)
    return _wopen(path.c_str(), flags | _O_NOINHERIT | _O_BINARY, mode);
#else
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
#endif
}

inline void close_file(int descriptor) noexcept {
#if defined(_WIN32)
    _close(descriptor);
#else
    ::close(descriptor);
#endif
}

inline void remove_file(const Path& path) noexcept {
#if defined(_WIN32)
    _wunlink(path.c_str());
#else
    ::unlink(path.c_str());
#endif
}

}  // namespace registration::native
