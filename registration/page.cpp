// The menu page: inserting an option line, read whole and written whole, always in text
// mode with the interpreter's default encoding and line-end handling, through the built-in
// `open`.  The page is written as `open(page, "w")` writes it, and replaced safely only where
// nobody could tell the difference: what `open(page, "w")` refuses is refused with its own
// words; a page that is one name of one regular file of ours, in a folder where we may make
// a file, gets its new text in a temporary file beside it that then replaces it (keeping its
// mode, group and extended attributes), so a failure part-way leaves every byte it had; a
// symbolic link is followed to the page it names; anywhere else (more than one name, another
// owner, a read-only folder, metadata that cannot be kept, a replacement the platform
// refuses) the page is rewritten in place.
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
//     write_lines(file_path, new_lines)  # replaced safely, or as open(file_path, "w") writes
#include "page.hpp"

#include <cerrno>
#include <optional>
#include <utility>

#include "native_file.hpp"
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

// Runs `step`; false, with its error dropped, when it failed with an OSError: the page is
// then written in place instead.  Any other failure goes on.
template <typename Step>
bool unless_os_error(Step step) {
    try {
        step();
        return true;
    } catch (const pyext::PythonError&) {
        if (!PyErr_ExceptionMatches(PyExc_OSError)) {
            throw;
        }
        PyErr_Clear();
        return false;
    }
}

// What open(page, "w") refuses (a read-only page, a folder we may not enter) is refused with
// the error it gives, named by the caller's path, before anything is written.  The check
// opens the page for writing as open would, without emptying it.
void refuse_what_open_refuses(PyObject* path) {
    const native::Path page = native::path_of(path);
    const int descriptor = native::open_file(page, native::write_only | native::create, native::open_mode);
    if (descriptor < 0) {
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
        pyext::fail();
    }
    native::close_file(descriptor);
}

// A temporary file beside the page, made exclusively under a name of its own and named in
// the same step, and removed again unless it has become the page.
class TemporaryFile {
public:
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&& other) noexcept
        : native_(std::move(other.native_)),
          name_(std::move(other.name_)),
          placed_(std::exchange(other.placed_, true)) {}
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        if (!placed_) {
            native::remove_file(native_);
        }
    }

    // Beside `page` (a str); none when the folder will not have it.
    static std::optional<TemporaryFile> beside(PyObject* os, PyObject* page) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            // A name nobody can guess, so that no link planted in the folder is met and no
            // other registration shares it; exclusive creation follows no link either.
            Ref random = checked(PyObject_CallMethod(os, "urandom", "(i)", 6));
            Ref suffix = checked(PyObject_CallMethod(random.get(), "hex", nullptr));
            Ref name = checked(PyUnicode_FromFormat("%U.%U", page, suffix.get()));
            native::Path path = native::path_of(name.get());
            const int descriptor =
                native::open_file(path, native::write_only | native::create | native::exclusive, native::private_mode);
            if (descriptor >= 0) {
                native::close_file(descriptor);
                return TemporaryFile(std::move(path), std::move(name));
            }
            if (errno != EEXIST) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    [[nodiscard]] PyObject* name() const noexcept { return name_.get(); }
    void placed() noexcept { placed_ = true; }

private:
    TemporaryFile(native::Path path, Ref name) noexcept : native_(std::move(path)), name_(std::move(name)) {}

    native::Path native_;
    Ref name_;
    bool placed_ = false;
};

// The page a path names, symbolic links followed, as a str.
Ref page_itself(PyObject* os, PyObject* path) {
    Ref os_path = checked(PyObject_GetAttrString(os, "path"));
    Ref page = checked(PyOS_FSPath(path));
    Ref real = checked(PyObject_CallMethod(os_path.get(), "realpath", "(O)", page.get()));
    if (PyBytes_Check(real.get())) {
        return checked(PyUnicode_DecodeFSDefaultAndSize(PyBytes_AS_STRING(real.get()), PyBytes_GET_SIZE(real.get())));
    }
    return real;
}

long long status_field(PyObject* status, const char* field) {
    Ref value = checked(PyObject_GetAttrString(status, field));
    const long long number = PyLong_AsLongLong(value.get());
    if (number == -1 && PyErr_Occurred() != nullptr) {
        pyext::fail();
    }
    return number;
}

// Only a regular file with one name, owned by us, can be replaced by a new file unseen.
bool replaceable(PyObject* os, PyObject* status) {
    Ref stat = pyext::import_module("stat");
    Ref mode = checked(PyObject_GetAttrString(status, "st_mode"));
    if (!pyext::truth(checked(PyObject_CallMethod(stat.get(), "S_ISREG", "(O)", mode.get())).get()) ||
        status_field(status, "st_nlink") != 1) {
        return false;
    }
    if (PyObject_HasAttrString(os, "geteuid") == 0) {
        return true;
    }
    Ref user = checked(PyObject_CallMethod(os, "geteuid", nullptr));
    const long long owner = status_field(status, "st_uid");
    const long long us = PyLong_AsLongLong(user.get());
    if (us == -1 && PyErr_Occurred() != nullptr) {
        pyext::fail();
    }
    return owner == us;
}

#if defined(__linux__)
// True, with the error cleared, when the error set says that the page's file system keeps
// no extended attributes: there are none to keep.
bool no_extended_attributes_here() {
    if (PyErr_ExceptionMatches(PyExc_OSError) == 0) {
        return false;
    }
    Ref error = Ref::steal(PyErr_GetRaisedException());
    Ref number = Ref::steal(PyObject_GetAttrString(error.get(), "errno"));
    const long code = number ? PyLong_AsLong(number.get()) : -1;
    PyErr_Clear();
    if (code == ENOTSUP || code == EOPNOTSUPP) {
        return true;
    }
    PyErr_SetRaisedException(error.release());
    return false;
}
#endif

// The new file takes the page's permission bits, group and extended attributes, or the
// replacement would show; an OSError here means the page is written in place.
void keep_metadata(PyObject* os, PyObject* status, PyObject* page, PyObject* temporary) {
    Ref stat = pyext::import_module("stat");
    Ref mode = checked(PyObject_GetAttrString(status, "st_mode"));
    Ref bits = checked(PyObject_CallMethod(stat.get(), "S_IMODE", "(O)", mode.get()));
    checked(PyObject_CallMethod(os, "chmod", "OO", temporary, bits.get()));
    if (PyObject_HasAttrString(os, "chown") != 0) {
        Ref made = checked(PyObject_CallMethod(os, "stat", "(O)", temporary));
        const long long group = status_field(status, "st_gid");
        if (status_field(made.get(), "st_gid") != group) {
            checked(PyObject_CallMethod(os, "chown", "OiL", temporary, -1, group));
        }
    }
#if defined(__linux__)
    Ref names = Ref::steal(PyObject_CallMethod(os, "listxattr", "(O)", page));
    if (!names) {
        if (no_extended_attributes_here()) {
            return;
        }
        pyext::fail();
    }
    Ref all = checked(PySequence_List(names.get()));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(all.get()); ++i) {
        Ref name = Ref::borrow(PyList_GET_ITEM(all.get(), i));
        Ref value = checked(PyObject_CallMethod(os, "getxattr", "OO", page, name.get()));
        checked(PyObject_CallMethod(os, "setxattr", "OOO", temporary, name.get(), value.get()));
    }
#else
    static_cast<void>(page);
#endif
}

// The new text goes to a temporary file beside the page, which then replaces it.  False
// when the page cannot be replaced unseen (it is then written in place); throws when the
// new text could not be written, the page untouched and the temporary file gone.
bool replace_unseen(PyObject* os, PyObject* path, PyObject* lines) {
    Ref page = page_itself(os, path);
    Ref status = checked(PyObject_CallMethod(os, "stat", "(O)", page.get()));
    if (!replaceable(os, status.get())) {
        return false;
    }
    std::optional<TemporaryFile> temporary = TemporaryFile::beside(os, page.get());
    if (!temporary) {
        return false;
    }
    Ref file;
    if (!unless_os_error([&] { file = open_text(temporary->name(), "w"); })) {
        return false;
    }
    write_lines(file.get(), lines);
    file = Ref();
    if (!unless_os_error([&] { keep_metadata(os, status.get(), page.get(), temporary->name()); }) ||
        !unless_os_error([&] { checked(PyObject_CallMethod(os, "replace", "OO", temporary->name(), page.get())); })) {
        return false;
    }
    temporary->placed();
    return true;
}

void write_page(PyObject* path, PyObject* lines) {
    refuse_what_open_refuses(path);
    Ref os = pyext::import_module("os");
    if (replace_unseen(os.get(), path, lines)) {
        return;
    }
    Ref file = open_text(path, "w");
    write_lines(file.get(), lines);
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
    write_page(file_path, new_lines.get());
}

}  // namespace registration
