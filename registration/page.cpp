// The menu page: inserting an option line, read whole and written whole, the text as
// `open(page)` and `open(page, "w")` read and write it (text mode, the interpreter's
// default encoding and line-end handling, through its own io.TextIOWrapper), the file
// through our own calls (native_file.hpp), which wait with the interpreter lock released.
//
// The page is opened once for reading and once for writing, as `open` would open it: what
// open(page, "w") refuses is refused with its own words, and a page that is no regular file
// (a FIFO) gets the new text through that one opening.  From before the page is read until
// it has been written, the edit holds a lock on it that every registration takes, so that
// registrations running at once leave one whole page with the option once.  A page that is
// one name of one regular file of ours gets its new text in a temporary file beside it,
// which takes exactly the page's permissions and then replaces it: a failure part-way,
// a kill or a full disk leaves every byte it had.  Anywhere else (more than one name,
// another owner, a folder that will not have the file, permissions that cannot be copied,
// a replacement the platform refuses) the page is rewritten in place.
//
// Python equivalent (the page is only written when it changes):
//
//     with locked(file_path) as page:        # open(file_path), locked against other edits
//         lines = page.readlines()
//         if any(code_to_add.strip() in line for line in lines):
//             return                       # registered in an earlier run: one option is enough
//         new_lines, found = [], False
//         for line in lines:
//             new_lines.append(line)
//             if target_line in line and not found:
//                 if line.endswith("\n"):
//                     new_lines[-1] = line.rstrip("\n")
//                 new_lines.append(code_to_add)
//                 found = True
//         if not found:
//             print(f"Target line '{target_line}' not found in file. Code not added.")
//             return
//         page.write_lines(new_lines)      # replaced safely, or as open(file_path, "w") writes
#include "page.hpp"

#include <cerrno>
#include <string>

#include "native_file.hpp"
#include "pyext/builtins.hpp"
#include "pyext/error.hpp"

namespace registration {

using pyext::checked;
using pyext::Ref;

namespace {

// ---- Errors as the interpreter words them --------------------------------------------

// The OSError that the interpreter's own call would raise for `error`: named by `filename`
// where open names it (a failed opening), unnamed where a read or write fails.
[[noreturn]] void fail_with_os_error(int error, PyObject* filename) {
    Ref os = pyext::import_module("os");
    Ref text = checked(PyObject_CallMethod(os.get(), "strerror", "i", error));
    Ref raised = filename != nullptr ? checked(PyObject_CallFunction(PyExc_OSError, "iOO", error, text.get(), filename))
                                     : checked(PyObject_CallFunction(PyExc_OSError, "iO", error, text.get()));
    PyErr_SetRaisedException(raised.release());
    pyext::fail();
}

// ---- The text ------------------------------------------------------------------------

// The page's lines as open(page).readlines() gives them.
Ref lines_of(const std::string& data) {
    Ref io = pyext::import_module("io");
    Ref bytes = checked(PyBytes_FromStringAndSize(data.data(), static_cast<Py_ssize_t>(data.size())));
    Ref buffer = checked(PyObject_CallMethod(io.get(), "BytesIO", "(O)", bytes.get()));
    Ref text = checked(PyObject_CallMethod(io.get(), "TextIOWrapper", "(O)", buffer.get()));
    Ref read = checked(PyObject_CallMethod(text.get(), "readlines", nullptr));
    return checked(PySequence_List(read.get()));
}

// The bytes that open(page, "w").writelines(lines) writes, made before the page is touched:
// a line that cannot be encoded leaves the page as it was.
Ref bytes_of(PyObject* lines) {
    Ref io = pyext::import_module("io");
    Ref buffer = checked(PyObject_CallMethod(io.get(), "BytesIO", nullptr));
    Ref text = checked(PyObject_CallMethod(io.get(), "TextIOWrapper", "(O)", buffer.get()));
    checked(PyObject_CallMethod(text.get(), "writelines", "(O)", lines));
    checked(PyObject_CallMethod(text.get(), "flush", nullptr));
    return checked(PyObject_CallMethod(buffer.get(), "getvalue", nullptr));
}

// ---- The page, opened and locked -----------------------------------------------------

struct Page {
    native::File file;  // open for reading, and locked where it could be
    native::Status status;
    bool locked = false;
};

Page open_page(PyObject* filename, const native::Path& path) {
    for (;;) {
        Page page;
        int error = native::open_for_reading(path, page.file);
        if (error == 0) {
            error = native::status_of(page.file, page.status);
        }
        if (error == 0 && page.status.directory) {
            error = EISDIR;  // as open refuses a folder
        }
        if (error != 0) {
            fail_with_os_error(error, filename);
        }
        if (!page.status.regular) {
            return page;  // a FIFO or a device: no lock to take, nothing to replace
        }
        page.locked = native::lock(page.file);
        if (!page.locked || native::leads_to(path, page.status.identity)) {
            return page;
        }
        // The registration we waited for replaced the page: the new one is locked instead.
    }
}

Ref read_lines(const Page& page) {
    std::string data;
    const int error = native::read_all(page.file, data);
    if (error != 0) {
        fail_with_os_error(error, nullptr);
    }
    return lines_of(data);
}

// ---- Writing -------------------------------------------------------------------------

// The page a path names, symbolic links followed, as a str.
Ref page_itself(PyObject* os, PyObject* filename) {
    Ref os_path = checked(PyObject_GetAttrString(os, "path"));
    Ref real = checked(PyObject_CallMethod(os_path.get(), "realpath", "(O)", filename));
    if (PyBytes_Check(real.get())) {
        return checked(PyUnicode_DecodeFSDefaultAndSize(PyBytes_AS_STRING(real.get()), PyBytes_GET_SIZE(real.get())));
    }
    return real;
}

// A temporary file's name beside the page, drawn afresh: nobody can guess it, so no link
// planted in the folder is met and no other registration shares it.
native::Path fresh_temporary_path(PyObject* os, const native::Path& folder, const native::Path& page_name) {
    // os.urandom gives the interpreter lock up while it waits for the system: held while it
    // runs, it is what this frame lets go of if the ending runtime unwinds the thread from
    // there, which is where the address sanitizer clears the frame's marks.
    Ref urandom = checked(PyObject_GetAttrString(os, "urandom"));
    Ref random = checked(PyObject_CallFunction(urandom.get(), "i", 6));
    unsigned long long bits = 0;
    for (Py_ssize_t i = 0; i < PyBytes_GET_SIZE(random.get()); ++i) {
        bits = (bits << 8U) | static_cast<unsigned char>(PyBytes_AS_STRING(random.get())[i]);
    }
    return native::temporary_path(folder, page_name, bits);
}

enum class Replacement { made, not_here, refused_page_closed };

// The new text in a temporary file beside the page, which then replaces it.  Throws when
// the text could not be written (the page untouched, the temporary file gone), and also
// when there is no room for the file: the page is then not written in place either.
Replacement replace(PyObject* filename, Page& page, native::File& target, const native::Status& status,
                    PyObject* bytes) {
    Ref os = pyext::import_module("os");
    Ref real = page_itself(os.get(), filename);
    Ref os_path = checked(PyObject_GetAttrString(os.get(), "path"));
    Ref folder = checked(PyObject_CallMethod(os_path.get(), "dirname", "(O)", real.get()));
    Ref name = checked(PyObject_CallMethod(os_path.get(), "basename", "(O)", real.get()));
    const native::Path page_path = native::path_of(real.get());
    const native::Path folder_path = native::path_of(folder.get());
    const native::Path page_name = native::path_of(name.get());
    if (page.locked) {
        native::remove_stale_temporaries(folder_path, page_name);
    }

    native::Temporary temporary;
    native::Path temporary_path = fresh_temporary_path(os.get(), folder_path, page_name);
    int error = temporary.make(folder_path, temporary_path);
    for (int attempt = 1; error == EEXIST && attempt < 100; ++attempt) {
        temporary_path = fresh_temporary_path(os.get(), folder_path, page_name);
        error = temporary.make(folder_path, temporary_path);
    }
    if (native::lack_of_space(error)) {
        fail_with_os_error(error, nullptr);
    }
    if (error != 0 || temporary.keep_permissions_of(target, status) != 0) {
        return Replacement::not_here;
    }
    error = temporary.write_all(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
    if (error == 0) {
        error = temporary.sync();
    }
    if (error != 0) {
        fail_with_os_error(error, nullptr);
    }

    if (native::replacement_needs_page_closed) {
        page.file.close();
        target.close();
    }
    error = temporary.replace(page_path, temporary_path);
    for (int attempt = 1; error == EEXIST && attempt < 100; ++attempt) {
        temporary_path = fresh_temporary_path(os.get(), folder_path, page_name);
        error = temporary.replace(page_path, temporary_path);
    }
    if (error == 0) {
        return Replacement::made;
    }
    if (native::lack_of_space(error)) {
        fail_with_os_error(error, nullptr);
    }
    return native::replacement_needs_page_closed ? Replacement::refused_page_closed : Replacement::not_here;
}

// As open(page, "w") writes: emptied (a regular file), then written through the one opening.
void write_in_place(native::File& target, const native::Status& status, PyObject* filename, PyObject* bytes) {
    if (status.regular) {
        const int error = native::empty(target);
        if (error != 0) {
            fail_with_os_error(error, filename);
        }
    }
    int error = native::write_all(target, PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
    if (error == 0) {
        error = target.close();
    }
    if (error != 0) {
        fail_with_os_error(error, nullptr);
    }
}

// False when the platform refused the replacement after the page was let go: the edit is
// then made again, in place.
bool write_page(PyObject* filename, const native::Path& path, Page& page, PyObject* lines, bool may_replace) {
    Ref bytes = bytes_of(lines);
    native::File target;
    int error = native::open_for_writing(path, target);
    native::Status status;
    if (error == 0) {
        error = native::status_of(target, status);
    }
    if (error != 0) {
        fail_with_os_error(error, filename);
    }
    // Only a regular file with one name, owned by us, can be replaced by a new file unseen.
    if (may_replace && status.regular && status.links == 1 && status.ours) {
        switch (replace(filename, page, target, status, bytes.get())) {
            case Replacement::made:
                return true;
            case Replacement::refused_page_closed:
                return false;
            case Replacement::not_here:
                break;
        }
    }
    write_in_place(target, status, filename, bytes.get());
    return true;
}

// ---- The edit ------------------------------------------------------------------------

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

// False when the edit has to be made again, in place.
bool edit(PyObject* file_path, PyObject* code_to_add, PyObject* target_line, bool may_replace) {
    Ref filename = checked(PyOS_FSPath(file_path));
    const native::Path path = native::path_of(filename.get());
    Page page = open_page(filename.get(), path);
    Ref lines = read_lines(page);
    if (!page.locked) {
        // Kept open only for its lock.  A FIFO's reader must be gone before it is opened for
        // writing, or the new page would go to ourselves.
        page.file.close();
    }
    if (holds_option(lines.get(), code_to_add)) {
        return true;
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
        return true;
    }
    return write_page(filename.get(), path, page, new_lines.get(), may_replace);
}

}  // namespace

void add_code_after_line(PyObject* file_path, PyObject* code_to_add, PyObject* target_line) {
    if (!edit(file_path, code_to_add, target_line, true)) {
        edit(file_path, code_to_add, target_line, false);
    }
}

}  // namespace registration
