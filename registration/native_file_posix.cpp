// The page edit's file-system calls on POSIX systems (native_file.hpp), with what Linux adds:
// files made without a name (O_TMPFILE), inode flags and extended attributes.
#if !defined(_WIN32)

#include "native_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

namespace registration::native {

// ---- Files ---------------------------------------------------------------------------

int close_descriptor(int descriptor) noexcept {
    // Never tried again: the descriptor is gone even when close reports EINTR.
    return ::close(descriptor) == 0 || errno == EINTR ? 0 : errno;
}

namespace {

int open_file(const Path& path, int flags, File& file) {
    return blocking([&] {
        const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            return errno;
        }
        file = File(descriptor);
        return 0;
    });
}

Identity identity_of(const struct stat& status) {
    return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

}  // namespace

int open_for_reading(const Path& path, File& file) {
    return open_file(path, O_RDONLY, file);
}

int open_for_writing(const Path& path, File& file) {
    return open_file(path, O_WRONLY | O_CREAT, file);
}

int status_of(const File& file, Status& status) {
    struct stat found{};
    if (::fstat(file.descriptor(), &found) != 0) {
        return errno;
    }
    status.regular = S_ISREG(found.st_mode);
    status.directory = S_ISDIR(found.st_mode);
    status.links = static_cast<unsigned long long>(found.st_nlink);
    status.ours = found.st_uid == ::geteuid();
    status.identity = identity_of(found);
    status.mode = static_cast<unsigned long>(found.st_mode & 07777);
    status.group = static_cast<unsigned long>(found.st_gid);
    return 0;
}

bool lock(const File& file) {
    return blocking([&] { return ::flock(file.descriptor(), LOCK_EX) == 0 ? 0 : errno; }) == 0;
}

bool leads_to(const Path& path, const Identity& identity) {
    struct stat found{};
    const int error = blocking([&] { return ::stat(path.c_str(), &found) == 0 ? 0 : errno; });
    if (error != 0) {
        // Gone: the next open says so.  Any other failure says nothing of a replacement.
        return error != ENOENT;
    }
    return identity_of(found) == identity;
}

int read_some(const File& file, char* buffer, std::size_t size, std::size_t& done) {
    const ssize_t got = ::read(file.descriptor(), buffer, size);
    done = got > 0 ? static_cast<std::size_t>(got) : 0;
    return got < 0 ? errno : 0;
}

int write_some(const File& file, const char* data, std::size_t size, std::size_t& done) {
    // Linux writes at most this much in one call.
    constexpr std::size_t largest = 0x7ffff000;
    const ssize_t put = ::write(file.descriptor(), data, size < largest ? size : largest);
    done = put > 0 ? static_cast<std::size_t>(put) : 0;
    return put < 0 ? errno : 0;
}

int empty(const File& file) {
    return blocking([&] { return ::ftruncate(file.descriptor(), 0) == 0 ? 0 : errno; });
}

// ---- The page's permissions on a new file ---------------------------------------------

namespace {

#if defined(__linux__)
// The inode flags that chattr sets on a file and that say how it is kept: secure deletion,
// undeletable, compressed, synchronous writes, no dump, no access times, data journalling,
// no tail merging, no copy on write, no compression, direct access.  Immutable and
// append-only pages are not among them: neither can be opened for writing.
constexpr unsigned int kept_flags() {
    unsigned int flags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL |
                         FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL;
#if defined(FS_NOCOMP_FL)
    flags |= FS_NOCOMP_FL;
#endif
#if defined(FS_DAX_FL)
    flags |= FS_DAX_FL;
#endif
    return flags;
}

// Set while the new file is still empty: some flags (no copy on write) take only then.
int copy_flags(int page, int made) {
    unsigned int page_flags = 0;
    if (::ioctl(page, FS_IOC_GETFLAGS, &page_flags) != 0) {
        // A file system without inode flags: the page has none to keep.
        const int error = errno;
        return error == ENOTTY || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS ? 0 : error;
    }
    unsigned int flags = 0;
    if (::ioctl(made, FS_IOC_GETFLAGS, &flags) != 0) {
        return errno;
    }
    constexpr unsigned int kept = kept_flags();
    const unsigned int wanted = (flags & ~kept) | (page_flags & kept);
    if (wanted != flags && ::ioctl(made, FS_IOC_SETFLAGS, &wanted) != 0) {
        return errno;
    }
    if (::ioctl(made, FS_IOC_GETFLAGS, &flags) != 0) {
        return errno;
    }
    return (flags & kept) == (page_flags & kept) ? 0 : EPERM;
}

// The names of a file's extended attributes, each followed by a NUL.
int attribute_names(int file, std::vector<char>& names) {
    for (;;) {
        const ssize_t size = ::flistxattr(file, nullptr, 0);
        if (size < 0) {
            return errno;
        }
        names.resize(static_cast<std::size_t>(size));
        if (size == 0) {
            return 0;
        }
        const ssize_t got = ::flistxattr(file, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE) {
            return errno;
        }
    }
}

int attribute_value(int file, const char* name, std::vector<char>& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(file, name, nullptr, 0);
        if (size < 0) {
            return errno;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(file, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (errno != ERANGE) {
            return errno;
        }
    }
}

bool listed(const std::vector<char>& names, const char* name) {
    for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        if (std::strcmp(&names[at], name) == 0) {
            return true;
        }
    }
    return false;
}

// Exactly the page's extended attributes: each of the page's, and none besides, above all
// not the access control list that a folder's default list gives every new file in it.
int copy_attributes(int page, int made) {
    std::vector<char> page_names;
    int error = attribute_names(page, page_names);
    if (error == ENOTSUP || error == EOPNOTSUPP) {
        return 0;  // a file system without extended attributes
    }
    if (error != 0) {
        return error;
    }
    std::vector<char> value;
    std::vector<char> present;
    for (std::size_t at = 0; at < page_names.size(); at += std::strlen(&page_names[at]) + 1) {
        const char* name = &page_names[at];
        error = attribute_value(page, name, value);
        if (error == ENODATA) {
            continue;  // gone meanwhile
        }
        if (error != 0) {
            return error;
        }
        if (attribute_value(made, name, present) == 0 && present == value) {
            continue;
        }
        if (::fsetxattr(made, name, value.data(), value.size(), 0) != 0) {
            return errno;
        }
    }
    std::vector<char> made_names;
    error = attribute_names(made, made_names);
    if (error != 0) {
        return error;
    }
    for (std::size_t at = 0; at < made_names.size(); at += std::strlen(&made_names[at]) + 1) {
        if (!listed(page_names, &made_names[at]) && ::fremovexattr(made, &made_names[at]) != 0) {
            return errno;
        }
    }
    return 0;
}
#endif

// Group and mode last: the mode sets the access control list's mask to the page's.
int copy_group_and_mode(int made, const Status& page) {
    struct stat found{};
    if (::fstat(made, &found) != 0) {
        return errno;
    }
    const auto group = static_cast<gid_t>(page.group);
    if (found.st_gid != group && ::fchown(made, static_cast<uid_t>(-1), group) != 0) {
        return errno;
    }
    if (::fchmod(made, static_cast<mode_t>(page.mode)) != 0) {
        return errno;
    }
    if (::fstat(made, &found) != 0) {
        return errno;
    }
    // A mode bit the system dropped (set-group-ID for a group that is not ours) shows here.
    return static_cast<unsigned long>(found.st_mode & 07777) == page.mode && found.st_gid == group ? 0 : EPERM;
}

int copy_permissions(int page, int made, const Status& page_status) {
#if defined(__linux__)
    int error = copy_flags(page, made);
    if (error == 0) {
        error = copy_attributes(page, made);
    }
    if (error != 0) {
        return error;
    }
#else
    static_cast<void>(page);
#endif
    return copy_group_and_mode(made, page_status);
}

}  // namespace

// ---- Temporary files -----------------------------------------------------------------

Temporary::~Temporary() {
    if (!name_.empty() && !placed_) {
        ::unlink(name_.c_str());
    }
}

int Temporary::make(const Path& folder, const Path& name) {
#if defined(O_TMPFILE)
    const int unnamed = blocking([&] {
        const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            return errno;
        }
        file_ = File(descriptor);
        return 0;
    });
    // Anything but a full disk may be a file system or kernel without such files
    // (EOPNOTSUPP, EISDIR): a named file is tried, which meets any other cause again.
    if (unnamed == 0 || lack_of_space(unnamed)) {
        return unnamed;
    }
#else
    static_cast<void>(folder);
#endif
    Path claimed = name;
    return blocking([&] {
        const int descriptor = ::open(claimed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            return errno;
        }
        // Ours from the moment it exists, whatever comes next.
        file_ = File(descriptor);
        name_.swap(claimed);
        return 0;
    });
}

int Temporary::keep_permissions_of(const File& page, const Status& page_status) {
    return without_interpreter_lock([&] {
        try {
            return copy_permissions(page.descriptor(), file_.descriptor(), page_status);
        } catch (const std::exception&) {
            return ENOMEM;
        }
    });
}

int Temporary::write_all(const char* data, std::size_t size) {
    return native::write_all(file_, data, size);
}

int Temporary::sync() {
    return blocking([&] { return ::fsync(file_.descriptor()) == 0 ? 0 : errno; });
}

int Temporary::replace(const Path& page, const Path& name) {
#if defined(O_TMPFILE)
    if (name_.empty()) {
        Path claimed = name;
        const std::string by_descriptor = "/proc/self/fd/" + std::to_string(file_.descriptor());
        const int linked = blocking([&] {
            int result = ::linkat(AT_FDCWD, by_descriptor.c_str(), AT_FDCWD, claimed.c_str(), AT_SYMLINK_FOLLOW);
            if (result != 0 && errno == ENOENT) {
                // No /proc here: the descriptor itself, which needs a capability.
                result = ::linkat(file_.descriptor(), "", AT_FDCWD, claimed.c_str(), AT_EMPTY_PATH);
            }
            if (result != 0) {
                return errno;
            }
            name_.swap(claimed);
            return 0;
        });
        if (linked != 0) {
            return linked;
        }
    }
#else
    static_cast<void>(name);
#endif
    const int error = blocking([&] { return ::rename(name_.c_str(), page.c_str()) == 0 ? 0 : errno; });
    if (error == 0) {
        placed_ = true;
        return 0;
    }
    ::unlink(name_.c_str());
    name_.clear();
    return error;
}

Path joined(const Path& folder, const Path& name) {
    Path path = folder;
    path += '/';
    path += name;
    return path;
}

void remove_left_over(const Path& folder, const Path& page_name) {
    std::vector<Path> left;
    {
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
        if (!listing) {
            return;
        }
        while (const dirent* entry = ::readdir(listing.get())) {
            const Path name = entry->d_name;
            if (is_temporary_name(page_name, name)) {
                left.push_back(joined(folder, name));
            }
        }
    }
    // Ours: a regular file of this user with one name (not a link planted under such a name).
    const uid_t us = ::geteuid();
    for (const Path& path : left) {
        struct stat found{};
        if (::lstat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode) && found.st_nlink == 1 && found.st_uid == us) {
            ::unlink(path.c_str());
        }
    }
}

}  // namespace registration::native

#endif
