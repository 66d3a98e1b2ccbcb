// The file-system calls that the page edit makes itself rather than through the
// interpreter: one set of functions, built from native_file_posix.cpp or
// native_file_windows.cpp.
//
// Every call that can wait (on a FIFO's other end, on another registration's lock, on a slow
// or network file system) runs with the interpreter lock released, so that the host's other
// threads go on meanwhile and an ending runtime does not wait for us.  A wait that a signal
// interrupts is taken up again once the interpreter's signal handlers have run without
// raising, as the interpreter's own calls do; when one raised (Ctrl+C), its exception ends
// the edit.  Failures are errno values, for the caller to word as the interpreter words them.
// No Python code runs between the steps that name a file of ours and those that remove it
// again or make it the page, so no interrupt falls between them either.
#pragma once

#include <Python.h>

#include <cerrno>
#include <cstddef>
#include <exception>
#include <string>
#include <utility>

#include "pyext/error.hpp"

namespace registration::native {

#if defined(_WIN32)
using Path = std::wstring;
#else
using Path = std::string;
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

// Runs `call`, which returns 0 or an errno value and throws nothing, with the interpreter
// lock released.  Never noexcept: a thread that the ending runtime stops is unwound from the
// point where it takes the interpreter lock back (pyext/guard.hpp).  That unwind is caught
// and thrown on here, at the deepest of our frames, because a rethrow is where the address
// sanitizer clears the stack above it: the unwind skips the epilogues of our frames, and
// what they marked would stay marked for the code that the ending thread still runs.
template <class Call>
int without_interpreter_lock(Call call) {
    PyThreadState* state = PyEval_SaveThread();
    const int error = call();
    try {
        PyEval_RestoreThread(state);
    } catch (...) {
        throw;
    }
    return error;
}

// The same for a call that can wait, again after each EINTR once the signal handlers have
// run without raising; throws with the handler's exception set when one raised.
template <class Call>
int blocking(Call call) {
    for (;;) {
        const int error = without_interpreter_lock(call);
        if (error != EINTR) {
            return error;
        }
        if (PyErr_CheckSignals() < 0) {
            pyext::fail();
        }
    }
}

// The failures that mean the disk (or the user's quota) is full: no temporary file can be
// made or filled, and writing the page in place instead could leave it neither old nor new.
inline bool lack_of_space(int error) noexcept {
#if defined(EDQUOT)
    if (error == EDQUOT) {
        return true;
    }
#endif
    return error == ENOSPC;
}

// Closes a descriptor of ours, letting go of its lock first: 0 or an errno value (the
// descriptor is gone either way).
int close_descriptor(int descriptor) noexcept;

// An open file of ours, closed when it goes.
class File {
public:
    File() noexcept = default;
    explicit File(int descriptor) noexcept : descriptor_(descriptor) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            if (descriptor_ >= 0) {
                close_descriptor(descriptor_);
            }
            descriptor_ = std::exchange(other.descriptor_, -1);
        }
        return *this;
    }
    ~File() {
        if (descriptor_ >= 0) {
            close_descriptor(descriptor_);
        }
    }

    [[nodiscard]] int descriptor() const noexcept { return descriptor_; }
    explicit operator bool() const noexcept { return descriptor_ >= 0; }
    // Closes it now, with the interpreter lock released (a close may wait for the disk):
    // 0, or the errno value of a close that failed; nothing when it was closed already.
    int close() {
        if (descriptor_ < 0) {
            return 0;
        }
        const int descriptor = std::exchange(descriptor_, -1);
        return without_interpreter_lock([descriptor] { return close_descriptor(descriptor); });
    }

private:
    int descriptor_ = -1;
};

// Which file a name leads to.
struct Identity {
    unsigned long long device = 0;
    unsigned long long file = 0;
    bool operator==(const Identity&) const = default;
};

struct Status {
    bool regular = false;
    bool directory = false;
    unsigned long long links = 0;
    bool ours = false;  // owned by the user we run as (every file, where files have no owner)
    Identity identity;
    unsigned long mode = 0;   // permission bits, where files have them
    unsigned long group = 0;  // owning group, where files have one
};

// open(page, "r") as the interpreter opens it.
int open_for_reading(const Path& path, File& file);
// open(page, "w") as the interpreter opens it, created when missing, but not emptied: the
// caller knows first whether the page will be replaced or rewritten.
int open_for_writing(const Path& path, File& file);
int status_of(const File& file, Status& status);

// An exclusive advisory lock on the page against other registrations, held until the file
// is closed; waits for theirs.  False where the file system keeps no such locks.
bool lock(const File& file);
// Whether `path` still leads to the file `identity` names (a registration that held the
// lock before us may have replaced the page while we waited).
bool leads_to(const Path& path, const Identity& identity);

// One call of the platform's read or write, for at most `size` bytes: 0 or an errno value,
// with the number of bytes moved in `done`.
int read_some(const File& file, char* buffer, std::size_t size, std::size_t& done);
int write_some(const File& file, const char* data, std::size_t size, std::size_t& done);

// The whole file from where it stands; the bytes read so far stay in `data` on a failure.
inline int read_all(const File& file, std::string& data) {
    constexpr std::size_t chunk = std::size_t{1} << 16U;
    for (;;) {
        const std::size_t had = data.size();
        data.resize(had + chunk);
        std::size_t got = 0;
        const int error = blocking([&] { return read_some(file, data.data() + had, chunk, got); });
        data.resize(had + got);
        if (error != 0 || got == 0) {
            return error;
        }
    }
}

inline int write_all(const File& file, const char* data, std::size_t size) {
    while (size > 0) {
        std::size_t put = 0;
        const int error = blocking([&] { return write_some(file, data, size, put); });
        if (error != 0) {
            return error;
        }
        if (put == 0) {
            return EIO;
        }
        data += put;
        size -= put;
    }
    return 0;
}
// Emptied, as open(page, "w") empties a regular file.
int empty(const File& file);

// Where a page cannot be replaced while any file of ours holds it open (Windows), the page's
// files are closed before the replacement, and a replacement then refused makes the edit
// start again, writing in place.
#if defined(_WIN32)
inline constexpr bool replacement_needs_page_closed = true;
#else
inline constexpr bool replacement_needs_page_closed = false;
#endif

// The new text of a page on its way to replacing it: a file in the page's folder that has
// no name where the platform can make one (O_TMPFILE), so that a process killed part-way
// leaves nothing behind; elsewhere, and for the moment between naming it and replacing the
// page, a name of ours (temporary_path) that the next edit removes when it is left over.
class Temporary {
public:
    Temporary() noexcept = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    Temporary(Temporary&&) = delete;
    Temporary& operator=(Temporary&&) = delete;
    // Its name goes with it, unless it has become the page.
    ~Temporary();

    // Made in `folder`, without a name where it can be, else as `name` (exclusively, private
    // to us): 0 or an errno value (EEXIST: `name` is taken).
    int make(const Path& folder, const Path& name);
    // The page's permissions and the attributes that shape how it is kept (Linux: inode
    // flags such as no-dump and synchronous writes, extended attributes with the access
    // control list or its absence, group, mode): 0 when the file now has exactly the page's,
    // else nonzero (the page is then written in place).
    int keep_permissions_of(const File& page, const Status& page_status);
    int write_all(const char* data, std::size_t size);
    // On the disk before it replaces the page, so that a crash leaves the old page or the new.
    int sync();
    // Becomes the page at `page`, named `name` first where it had no name: 0 or an errno value
    // (EEXIST: `name` is taken).  On a failure the file is still ours and has no name.
    int replace(const Path& page, const Path& name);

private:
    File file_;
    Path name_;  // its name while it has one
    bool placed_ = false;
};

// `name` in `folder`.
Path joined(const Path& folder, const Path& name);

// The file name that temporary_path gives, without its folder.
template <class Text>
Text temporary_name(const Text& page_name, unsigned long long random) {
    using Char = typename Text::value_type;
    constexpr char hex[] = "0123456789abcdef";
    Text name = page_name;
    for (const char c : std::string(".Brimlow-")) {
        name.push_back(static_cast<Char>(c));
    }
    for (int shift = 44; shift >= 0; shift -= 4) {
        name.push_back(static_cast<Char>(hex[(random >> shift) & 0xfU]));
    }
    for (const char c : std::string(".tmp")) {
        name.push_back(static_cast<Char>(c));
    }
    return name;
}

// The name of a temporary file of ours for the page `page_name` in `folder`: the page's
// name, ".Brimlow-", 12 hexadecimal digits of `random` and ".tmp".
inline Path temporary_path(const Path& folder, const Path& page_name, unsigned long long random) {
    return joined(folder, temporary_name(page_name, random));
}

// True when `candidate` is a name that temporary_name gives for `page_name`.
template <class Text>
bool is_temporary_name(const Text& page_name, const Text& candidate) {
    using Char = typename Text::value_type;
    const Text model = temporary_name(page_name, 0);
    const std::size_t digits_at = model.size() - 12 - 4;
    if (candidate.size() != model.size()) {
        return false;
    }
    for (std::size_t at = 0; at < model.size(); ++at) {
        const Char c = candidate[at];
        const bool digit = (c >= Char('0') && c <= Char('9')) || (c >= Char('a') && c <= Char('f'));
        if (at >= digits_at && at < digits_at + 12 ? !digit : c != model[at]) {
            return false;
        }
    }
    return true;
}

// The temporary files of ours for the page `page_name` that are left in `folder`, removed
// (native_file_posix.cpp, native_file_windows.cpp say which count as ours).  Throws nothing
// but std::bad_alloc, and needs no interpreter lock.
void remove_left_over(const Path& folder, const Path& page_name);

// Removes what killed edits of the page `page_name` left in `folder`: regular files of ours
// with one name, named as temporary_path names them, and nothing else.  Only called under the
// page's lock, which every edit holds from before it makes a temporary file until that file
// has replaced the page or is gone.  Silent: a file that will not go stays.
inline void remove_stale_temporaries(const Path& folder, const Path& page_name) {
    without_interpreter_lock([&] {
        try {
            remove_left_over(folder, page_name);
        } catch (const std::exception&) {
            // Out of memory: what is left is removed by a later edit.
        }
        return 0;
    });
}

}  // namespace registration::native
