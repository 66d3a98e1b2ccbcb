"""Where the page can be replaced unseen, it is: a failure anywhere in writing, a full disk
among them, leaves it byte for byte as it was and no temporary file beside it; a
replacement the platform refuses falls back to writing the page in place; interrupts and
exit requests get through, and the import they stopped can be made again.

The full disk is a small tmpfs and the refused replacement a page that is a mount point:
both need root on Linux and are skipped, saying why, elsewhere."""

import contextlib
import errno
import json
import os
import subprocess
import sys

import pytest

from .conftest import OPTION_LINE, TARGET, written

ORIGINAL = f"<select>\r\n    {TARGET}\r\n</select>\r\n".encode()
REGISTERED = f"<select>\n    {TARGET}\n{OPTION_LINE}\n</select>\n"


def error_line(number):
    return f"An error occurred: {OSError(number, os.strerror(number))}\n"


@contextlib.contextmanager
def mounted(where, *arguments):
    """`mount ARGUMENTS WHERE` for the length of the block; skips where it cannot be done."""
    if sys.platform != "linux" or os.geteuid() != 0:
        pytest.skip("mounting a file system for the test needs root on Linux")
    done = subprocess.run(["mount", *arguments, str(where)], capture_output=True, text=True)
    if done.returncode != 0:
        pytest.skip(f"cannot mount here: {done.stderr.strip()}")
    try:
        yield where
    finally:
        if subprocess.run(["umount", str(where)], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", str(where)], capture_output=True)


@pytest.mark.skipif(sys.platform == "win32", reason="a file size limit of POSIX")
def test_a_failed_write_is_reported_and_the_page_kept(importer, bundle):
    # Past 16 bytes every write of this process fails (EFBIG), in the middle of the new text.
    menu = bundle / "index.html"
    menu.write_bytes(ORIGINAL)
    completed = importer("""
        import resource, signal
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (16, resource.RLIM_INFINITY))
        """, meipass=bundle)
    assert completed.stdout == error_line(errno.EFBIG)
    assert menu.read_bytes() == ORIGINAL
    assert os.listdir(bundle) == ["index.html"]


def fill(folder, what):
    """Uses up the free inodes or blocks (or both) of the file system holding `folder`."""
    if "blocks" in what:
        with open(folder / "filler", "wb", buffering=0) as filler:
            with contextlib.suppress(OSError):
                while True:
                    filler.write(b"x" * 4096)
        with contextlib.suppress(OSError):
            while True:  # the last few bytes
                with open(folder / "filler", "ab", buffering=0) as filler:
                    filler.write(b"x")
    if "inodes" in what:
        for count in range(100000):
            try:
                (folder / f"empty-{count}").touch()
            except OSError:
                break


def page_of_size(size):
    """A page of `size` bytes, line feeds only: the option makes it longer."""
    head, other, tail = f"<select>\n    {TARGET}\n", '    <option value="Other">Other</option>\n', "</select>\n"
    body = other * ((size - len(head) - len(tail)) // len(other) - 1)
    return (head + body + " " * (size - len(head) - len(body) - len(tail) - 1) + "\n" + tail).encode()


@pytest.mark.parametrize("full", ["inodes", "blocks", "inodes and blocks"])
def test_a_full_disk_is_reported_and_the_page_kept(importer, tmp_path, full):
    # The page ends just short of a block, so that the option takes one more: written in
    # place instead, it would be left neither old nor new where blocks run out.
    disk = tmp_path / "disk"
    disk.mkdir()
    with mounted(disk, "-t", "tmpfs", "-o", "size=256k,nr_inodes=64,mode=0755", "tmpfs"):
        menu = disk / "index.html"
        page = page_of_size(12 * 4096 - 40)
        menu.write_bytes(page)
        fill(disk, full)
        before = sorted(os.listdir(disk))
        completed = importer(meipass=disk)
        assert completed.stdout == error_line(errno.ENOSPC)
        assert menu.read_bytes() == page
        assert sorted(os.listdir(disk)) == before


def test_a_replacement_the_platform_refuses_writes_the_page_in_place(importer, bundle, tmp_path):
    # As Windows refuses to replace a page that another program holds open: a page that is
    # a mount point, which no rename replaces.
    source = tmp_path / "mounted.html"
    source.write_bytes(ORIGINAL)
    menu = bundle / "index.html"
    menu.write_bytes(b"beneath the mount\n")
    with mounted(menu, "--bind", str(source)):
        completed = importer(meipass=bundle)
        listing = os.listdir(bundle)
    assert completed.stdout == ""
    assert source.read_bytes() == written(REGISTERED)
    assert listing == ["index.html"] and menu.read_bytes() == b"beneath the mount\n"


# A stand-in installed in the child before the import: the first call of the named
# function raises, while the page is read (its text decoded) or before the new text is
# given a temporary file (whose name is drawn).
INTERRUPTING = """
import builtins, io, json, os, tokenize, traceback  # the last two bind io's names at their import
real_open = builtins.open
STEP = {"reading": (io, "TextIOWrapper"), "naming": (os, "urandom")}[%r]
original = getattr(*STEP)
def interrupting(*args, **kwargs):
    setattr(*STEP, original)
    raise %s
setattr(*STEP, interrupting)
"""


@pytest.mark.parametrize("error", ["KeyboardInterrupt()", "SystemExit(3)"])
@pytest.mark.parametrize("step", ["reading", "naming"])
def test_an_interrupt_fails_the_import_keeps_the_page_and_a_later_import_succeeds(importer, bundle, step, error):
    menu = bundle / "index.html"
    menu.write_bytes(ORIGINAL)
    completed = importer(
        INTERRUPTING % (step, error),
        do_import=False,
        after=f"""
        import traceback
        try:
            import Add_strategy_Brimlow
        except BaseException as stopped:
            entries = [entry.name for entry in traceback.extract_tb(stopped.__traceback__)]
            first = [type(stopped).__name__, "Add_strategy_Brimlow" in sys.modules, entries,
                     sorted(os.listdir({str(bundle)!r})), real_open({str(menu)!r}, "rb").read().hex()]
        import Add_strategy_Brimlow
        print(json.dumps(first))
        """,
        meipass=bundle,
    )
    kind, imported, entries, listing, page_hex = json.loads(completed.stdout)
    assert kind == error.split("(")[0] and not imported
    ours = entries.index("init Add_strategy_Brimlow")
    assert entries[ours + 1] == "Add_strategy_Brimlow.add_code_after_line"
    assert listing == ["index.html"] and bytes.fromhex(page_hex) == ORIGINAL
    # the second import ran the whole top level again
    assert menu.read_bytes() == written(REGISTERED)
