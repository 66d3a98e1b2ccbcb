// The page edit's file-system calls on Windows (native_file.hpp), through the C runtime's
// descriptors as the interpreter's own open uses them (so that a failure is the errno value
// it reports), and the Windows calls beneath them where the C runtime has none: an opening
// of the page that shares its deletion, the lock, the file's identity and the replacement.
#if defined(_WIN32)

#include "native_file.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

namespace registration::native {

namespace {

HANDLE handle_of(const File& file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(file.descriptor()));
}

// A Windows error as the C runtime would report it, for the few that can reach the user.
int errno_of(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        default:
            return EINVAL;
    }
}

// The byte that registrations lock, far beyond the end of any page: Windows keeps others
// from reading and writing the bytes a lock covers, and this one holds nothing.
OVERLAPPED lock_position() {
    OVERLAPPED position{};
    position.Offset = 0;
    position.OffsetHigh = 0x40000000;
    return position;
}

// _wopen as the interpreter's open calls it (sharing reading and writing with others), in
// the form that reports its errno value itself.
int open_descriptor(const Path& path, int flags, int& descriptor) {
    descriptor = -1;
    return _wsopen_s(&descriptor, path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD | _S_IWRITE);
}

// The page, opened as open_descriptor opens it (what _wopen asks of Windows for these flags)
// but sharing its deletion too.  A registration that replaces the page renames its new file
// through a handle open for deletion, which is then the page's until the rename returns: an
// opening that did not share deletion would be refused meanwhile.  An opening refused even so
// is refused by the C runtime's too, which shares less: it is asked again there, for the
// errno value that the interpreter's open reports.
int open_page_descriptor(const Path& path, int flags, int& descriptor) {
    descriptor = -1;
    const DWORD access = (flags & _O_WRONLY) != 0 ? GENERIC_WRITE : GENERIC_READ;
    const DWORD disposition = (flags & _O_CREAT) != 0 ? OPEN_ALWAYS : OPEN_EXISTING;
    HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return open_descriptor(path, flags, descriptor);
    }
    // Binary, as every descriptor of ours.
    descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_NOINHERIT);
    if (descriptor < 0) {
        const int error = errno;
        CloseHandle(handle);
        return error;
    }
    return 0;
}

int open_file(const Path& path, int flags, File& file) {
    return blocking([&] {
        int descriptor = -1;
        const int error = open_page_descriptor(path, flags, descriptor);
        if (error == 0) {
            file = File(descriptor);
        }
        return error;
    });
}

Identity identity_of(const BY_HANDLE_FILE_INFORMATION& information) {
    return {information.dwVolumeSerialNumber,
            (static_cast<unsigned long long>(information.nFileIndexHigh) << 32U) | information.nFileIndexLow};
}

}  // namespace

// ---- Files ---------------------------------------------------------------------------

int close_descriptor(int descriptor) noexcept {
    // Released at once, not whenever Windows comes to it after the close; a file that was
    // never locked just says so.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    OVERLAPPED position = lock_position();
    UnlockFileEx(handle, 0, 1, 0, &position);
    return _close(descriptor) == 0 ? 0 : errno;
}

int open_for_reading(const Path& path, File& file) {
    return open_file(path, _O_RDONLY, file);
}

int open_for_writing(const Path& path, File& file) {
    return open_file(path, _O_WRONLY | _O_CREAT, file);
}

int status_of(const File& file, Status& status) {
    HANDLE handle = handle_of(file);
    status = Status{};
    status.ours = true;  // Windows files have no owner that decides this
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return 0;  // a device or a pipe
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information) == 0) {
        return errno_of(GetLastError());
    }
    status.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.regular = !status.directory;
    status.links = information.nNumberOfLinks;
    status.identity = identity_of(information);
    return 0;
}

bool lock(const File& file) {
    return blocking([&] {
               OVERLAPPED position = lock_position();
               return LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &position) != 0
                          ? 0
                          : errno_of(GetLastError());
           }) == 0;
}

bool leads_to(const Path& path, const Identity& identity) {
    bool same = true;
    blocking([&] {
        HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // Gone: the next open says so.  Any other failure says nothing of a replacement.
            const DWORD error = GetLastError();
            same = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
            return 0;
        }
        BY_HANDLE_FILE_INFORMATION information{};
        if (GetFileInformationByHandle(handle, &information) != 0) {
            same = identity_of(information) == identity;
        }
        CloseHandle(handle);
        return 0;
    });
    return same;
}

int read_some(const File& file, char* buffer, std::size_t size, std::size_t& done) {
    constexpr std::size_t largest = std::size_t{1} << 30U;
    const int got = _read(file.descriptor(), buffer, static_cast<unsigned int>(size < largest ? size : largest));
    done = got > 0 ? static_cast<std::size_t>(got) : 0;
    return got < 0 ? errno : 0;
}

int write_some(const File& file, const char* data, std::size_t size, std::size_t& done) {
    constexpr std::size_t largest = std::size_t{1} << 30U;
    const int put = _write(file.descriptor(), data, static_cast<unsigned int>(size < largest ? size : largest));
    done = put > 0 ? static_cast<std::size_t>(put) : 0;
    return put < 0 ? errno : 0;
}

int empty(const File& file) {
    return blocking([&] { return static_cast<int>(_chsize_s(file.descriptor(), 0)); });
}

// ---- Temporary files -----------------------------------------------------------------

Temporary::~Temporary() {
    if (!name_.empty() && !placed_) {
        file_ = File();  // Windows removes no file that is open
        _wunlink(name_.c_str());
    }
}

int Temporary::make(const Path& folder, const Path& name) {
    static_cast<void>(folder);  // Windows makes no file without a name
    Path claimed = name;
    return blocking([&] {
        int descriptor = -1;
        const int error = open_descriptor(claimed, _O_WRONLY | _O_CREAT | _O_EXCL, descriptor);
        if (error == 0) {
            // Ours from the moment it exists, whatever comes next.
            file_ = File(descriptor);
            name_.swap(claimed);
        }
        return error;
    });
}

int Temporary::keep_permissions_of(const File& page, const Status& page_status) {
    // Nothing is copied: the new file has the access rights that its folder gives every new
    // file, which are the page's unless rights were set on the page alone.
    static_cast<void>(page);
    static_cast<void>(page_status);
    return 0;
}

int Temporary::write_all(const char* data, std::size_t size) {
    return native::write_all(file_, data, size);
}

int Temporary::sync() {
    return blocking([&] { return _commit(file_.descriptor()) == 0 ? 0 : errno; });
}

int Temporary::replace(const Path& page, const Path& name) {
    static_cast<void>(name);  // it has had its name from the start
    // Windows moves no file that is open without leave to.
    int error = file_.close();
    if (error == 0) {
        error = blocking([&] {
            return MoveFileExW(name_.c_str(), page.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
                       ? 0
                       : errno_of(GetLastError());
        });
    }
    if (error == 0) {
        placed_ = true;
        return 0;
    }
    _wunlink(name_.c_str());
    name_.clear();
    return error;
}

Path joined(const Path& folder, const Path& name) {
    Path path = folder;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') {
        path.push_back(L'\\');
    }
    return path + name;
}

void remove_left_over(const Path& folder, const Path& page_name) {
    WIN32_FIND_DATAW found{};
    HANDLE first = FindFirstFileW(joined(folder, L"*").c_str(), &found);
    if (first == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::unique_ptr<void, decltype(&FindClose)> listing(first, FindClose);
    constexpr DWORD not_a_plain_file =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
    do {
        const Path name = found.cFileName;
        if ((found.dwFileAttributes & not_a_plain_file) == 0 && is_temporary_name(page_name, name)) {
            // A file that another process holds open will not go, and stays.
            DeleteFileW(joined(folder, name).c_str());
        }
    } while (FindNextFileW(listing.get(), &found) != 0);
}

}  // namespace registration::native

#endif
