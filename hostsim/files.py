"""Files written whole or not at all.

Every file the stand-in host writes goes through here.  The new content goes to a
temporary file beside its place, is flushed to the disk, and then takes the place in one
step (a rename).  So a run stopped part-way (a full disk, Ctrl+C, a kill) leaves the old
file or none, never a part of one; a link planted where the file goes is replaced, never
followed to what it names; and a failure says which file it was."""

import datetime
import errno
import os
import secrets
from pathlib import Path

from .errors import RunFailed

# Open flags: binary on Windows (no newline translation), no link followed where it can be said.
_CREATE = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0) | getattr(os, "O_NOFOLLOW", 0)
# A file system without hard links answers link() with one of these.
_NO_HARD_LINKS = frozenset(getattr(errno, name) for name in ("EPERM", "EACCES", "EOPNOTSUPP", "ENOTSUP", "EXDEV",
                                                             "EMLINK", "ENOSYS") if hasattr(errno, name))


class CannotWrite(RunFailed):
    """A file that could not be written (a full disk, a folder gone): the run failed, and
    the line names the file."""


def _reason(failure):
    return failure.strerror or str(failure)


def write_whole(path, data, *, replace=True):
    """`data` (bytes, or text written as UTF-8) as the whole content of `path`.  With
    `replace` false an existing file (or link) at `path` is left alone and FileExistsError
    raised.  A file replaced keeps its permission bits."""
    path = Path(path)
    if isinstance(data, str):
        data = data.encode("utf-8")
    temp = path.with_name(f".{path.name}.{secrets.token_hex(6)}.tmp")
    try:
        _write_temp(temp, data, _kept_mode(path) if replace else None)
        if replace:
            os.replace(temp, path)
        else:
            _place_new(temp, path)
        _sync_folder(path.parent)
    except FileExistsError:
        _remove(temp)
        if replace:  # the temporary name, taken by chance
            raise CannotWrite(f"cannot write {path}: a temporary file of that name is in the way") from None
        raise
    except OSError as failure:
        _remove(temp)
        raise CannotWrite(f"cannot write {path} ({_reason(failure)})") from None
    except BaseException:  # Ctrl+C in the middle: no temporary file left behind
        _remove(temp)
        raise
    return path


def write_new(folder, stem, suffix, data, stamp=None):
    """`data` as a file of a name not used yet in `folder` (made if need be):
    STEM-STAMP.SUFFIX, or STEM-STAMP-2.SUFFIX and so on, so that outputs of the same second
    each keep their own.  Returns its path."""
    folder = Path(folder)
    try:
        folder.mkdir(parents=True, exist_ok=True)
    except OSError as failure:
        raise CannotWrite(f"cannot write in {folder} ({_reason(failure)})") from None
    stamp = stamp or datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    for attempt in range(1, 10_000):
        path = folder / f"{stem}-{stamp}{'' if attempt == 1 else f'-{attempt}'}{suffix}"
        if os.path.lexists(path):
            continue
        try:
            return write_whole(path, data, replace=False)
        except FileExistsError:
            continue
    raise CannotWrite(f"cannot write {folder / f'{stem}-{stamp}{suffix}'}: no free name for it in {folder}")


def png_bytes(figure, dpi=100):
    """A matplotlib figure as the bytes of a PNG picture."""
    import io

    buffer = io.BytesIO()
    figure.savefig(buffer, format="png", dpi=dpi)
    return buffer.getvalue()


def write_picture(folder, stem, figure, stamp=None, dpi=100):
    """A matplotlib figure as a PNG file of a new name in `folder` (see `write_new`)."""
    stamp = stamp or datetime.datetime.now().strftime("%Y%m%d-%H%M%S-%f")
    return write_new(folder, stem, ".png", png_bytes(figure, dpi), stamp)


def _kept_mode(path):
    """The permission bits of a regular file about to be replaced, or None."""
    try:
        found = os.lstat(path)
    except OSError:
        return None
    import stat

    return stat.S_IMODE(found.st_mode) if stat.S_ISREG(found.st_mode) else None


def _write_temp(temp, data, mode):
    # 0o666 before the umask: the permissions any new file of the user's gets.
    descriptor = os.open(temp, _CREATE, 0o666)
    try:
        if mode is not None and hasattr(os, "fchmod"):
            os.fchmod(descriptor, mode)
        view = memoryview(data)
        while view:
            view = view[os.write(descriptor, view):]
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


def _place_new(temp, path):
    """Move `temp` to `path` only if nothing is there (FileExistsError else), in one step."""
    if os.name == "nt":
        os.rename(temp, path)  # Windows' rename never replaces
        return
    try:
        os.link(temp, path)
    except FileExistsError:
        raise
    except OSError as failure:
        if failure.errno not in _NO_HARD_LINKS:
            raise
        # No hard links here: claim the name first, then move the content over the claim.
        os.close(os.open(path, _CREATE, 0o666))
        try:
            os.replace(temp, path)
        except BaseException:
            _remove(path)
            raise
        return
    os.unlink(temp)


def _sync_folder(folder):
    """The rename itself on the disk too, where the platform can say so."""
    if os.name == "nt":
        return
    try:
        descriptor = os.open(folder, os.O_RDONLY | getattr(os, "O_DIRECTORY", 0))
    except OSError:
        return
    try:
        os.fsync(descriptor)
    except OSError:
        pass  # some file systems cannot sync a folder; the file itself is synced
    finally:
        os.close(descriptor)


def _remove(path):
    try:
        os.unlink(path)
    except OSError:
        pass
