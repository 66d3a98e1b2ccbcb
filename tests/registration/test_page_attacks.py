"""The page's replacement under attack: a link planted where a temporary file might go,
leftovers of killed edits beside look-alikes that are not ours, many threads and processes
registering at once, and the page's own permissions: mode, access control list (or none
where the folder gives new files one) and inode flags."""

import os
import stat
import struct
import subprocess
import sys

import pytest

from .conftest import CHILD_ENV, OPTION_LINE, TARGET, written

ORIGINAL = f"<select>\n    {TARGET}\n</select>\n"
REGISTERED = f"<select>\n    {TARGET}\n{OPTION_LINE}\n</select>\n"

POSIX_ONLY = pytest.mark.skipif(sys.platform == "win32", reason="links, owners and permission bits of POSIX")


@POSIX_ONLY
def test_a_planted_link_is_never_followed(importer, bundle, tmp_path):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    victim = tmp_path / "victim.txt"
    victim.write_text("not yours\n")
    # Links at every name a registration of this process could once be expected to use.
    completed = importer(
        before=f"""
        import os
        for name in ("index.html." + str(os.getpid()) + ".tmp", "index.html.tmp", ".index.html.tmp"):
            os.symlink({str(victim)!r}, os.path.join({str(bundle)!r}, name))
        """,
        meipass=bundle,
    )
    assert completed.stdout == ""
    assert victim.read_text() == "not yours\n"
    assert not menu.is_symlink() and menu.read_bytes() == written(REGISTERED)


def test_eight_threads_registering_at_once_leave_one_whole_page(importer, bundle):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    completed = importer(
        after=f"""
        import threading
        code = "\\n" + {OPTION_LINE!r} + "\\n"
        for round_ in range(30):
            with open({str(menu)!r}, "w") as page:
                page.write({ORIGINAL!r})
            threads = [threading.Thread(target=Add_strategy_Brimlow.add_code_after_line,
                                        args=({str(menu)!r}, code, {TARGET!r})) for _ in range(8)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            with open({str(menu)!r}) as page:
                assert page.read() == {REGISTERED!r}, round_
        """,
        meipass=bundle,
    )
    assert completed.stdout == "" and completed.stderr == ""
    assert os.listdir(bundle) == ["index.html"]


@pytest.mark.skipif(sys.platform != "win32", reason="sharing modes of Windows")
def test_a_page_held_open_for_deletion_is_still_registered(importer, bundle):
    # As another registration holds it for the moment its new file has become the page: open
    # for deletion, sharing everything, until its move returns.
    import ctypes
    from ctypes import wintypes

    kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
    kernel32.CreateFileW.restype = wintypes.HANDLE
    kernel32.CreateFileW.argtypes = [wintypes.LPCWSTR, wintypes.DWORD, wintypes.DWORD, wintypes.LPVOID,
                                     wintypes.DWORD, wintypes.DWORD, wintypes.HANDLE]
    delete, share_all, open_existing = 0x00010000, 0x7, 3
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    handle = kernel32.CreateFileW(str(menu), delete, share_all, None, open_existing, 0, None)
    assert handle not in (None, wintypes.HANDLE(-1).value), ctypes.get_last_error()
    try:
        completed = importer(meipass=bundle)
    finally:
        kernel32.CloseHandle(handle)
    assert completed.stdout == ""
    assert menu.read_bytes() == written(REGISTERED)
    assert os.listdir(bundle) == ["index.html"]


@POSIX_ONLY
def test_the_page_keeps_its_permission_bits(importer, bundle):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    menu.chmod(0o640)
    importer(meipass=bundle)
    assert menu.read_bytes() == written(REGISTERED)
    assert stat.S_IMODE(menu.stat().st_mode) == 0o640


# ---- Leftovers of killed edits -------------------------------------------------------


def test_what_a_killed_edit_left_is_removed_and_nothing_else(importer, bundle, tmp_path):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    ours = ["index.html.Brimlow-0123456789ab.tmp", "index.html.Brimlow-ffffffffffff.tmp"]
    held = "index.html.Brimlow-dddddddddddd.tmp"  # ours too, but open in another program
    look_alikes = ["index.html.Brimlow-ABCDEF012345.tmp", "index.html.Brimlow-0123456789a.tmp",
                   "index.html.Brimlow-0123456789abc.tmp", "other.html.Brimlow-0123456789ab.tmp",
                   "index.html.0123456789ab", "index.html.Brimlow-0123456789ab.tmp~"]
    for name in [*ours, held, *look_alikes]:
        (bundle / name).write_text("left over\n")
    # Named as ours but not a file of ours with one name: a folder, a link, a second name.
    not_files = ["index.html.Brimlow-bbbbbbbbbbbb.tmp"]
    (bundle / not_files[0]).mkdir()
    elsewhere = tmp_path / "elsewhere.txt"
    elsewhere.write_text("not yours\n")
    if sys.platform != "win32":
        not_files += ["index.html.Brimlow-aaaaaaaaaaaa.tmp", "index.html.Brimlow-cccccccccccc.tmp"]
        os.symlink(elsewhere, bundle / not_files[1])
        os.link(elsewhere, bundle / not_files[2])
    with open(bundle / held):
        assert importer(meipass=bundle).stdout == ""
        listing = sorted(os.listdir(bundle))
    # Windows removes no file that another program holds open.
    kept = ["index.html", *look_alikes, *not_files] + ([held] if sys.platform == "win32" else [])
    assert listing == sorted(kept)
    assert menu.read_bytes() == written(REGISTERED) and elsewhere.read_text() == "not yours\n"


# ---- Registrations at once -----------------------------------------------------------

# Eight processes, each its own import, register into the same page at the same moment, round
# after round; the page is put back between rounds in place, keeping its second name and owner.
AT_ONCE = """
import multiprocessing, os, sys
FOLDER, IDLE, MODULES, ORIGINAL, REGISTERED, TARGET, CODE, ROUNDS = {settings!r}

def register(barrier):
    sys.path.insert(0, MODULES)
    sys._MEIPASS = IDLE  # the import's own registration goes to a page that lists Brimlow already
    import Add_strategy_Brimlow
    for _ in range(ROUNDS):
        barrier.wait()
        Add_strategy_Brimlow.add_code_after_line(os.path.join(FOLDER, "index.html"), CODE, TARGET)
        barrier.wait()

if __name__ == "__main__":
    barrier = multiprocessing.get_context("spawn").Barrier(9)
    workers = [multiprocessing.get_context("spawn").Process(target=register, args=(barrier,)) for _ in range(8)]
    for worker in workers:
        worker.start()
    spoiled = []
    for round_ in range(ROUNDS):
        with open(os.path.join(FOLDER, "index.html"), "w") as page:
            page.write(ORIGINAL)
        barrier.wait()
        barrier.wait()
        with open(os.path.join(FOLDER, "index.html")) as page:
            if page.read() != REGISTERED:
                spoiled.append(round_)
    for worker in workers:
        worker.join()
    print("spoiled rounds:", spoiled)
"""


@pytest.mark.parametrize("page_kind", ["replaced", "second name", "another owner"])
def test_eight_processes_registering_at_once_leave_one_whole_page(module_folder, bundle, tmp_path, page_kind):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    if page_kind == "second name":
        os.link(menu, tmp_path / "alias.html")  # NTFS has second names too
    elif page_kind == "another owner":
        if sys.platform == "win32" or os.geteuid() != 0:
            pytest.skip("making another user's page needs root")
        menu.chmod(0o666)
        os.chown(menu, 65534, 65534)
    idle = tmp_path / "idle"
    idle.mkdir()
    (idle / "index.html").write_text(REGISTERED)
    script = tmp_path / "at_once.py"
    rounds = 40
    script.write_text(AT_ONCE.format(settings=(str(bundle), str(idle), str(module_folder), ORIGINAL, REGISTERED,
                                               TARGET, "\n" + OPTION_LINE + "\n", rounds)))
    completed = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=300,
                               env=CHILD_ENV)
    assert (completed.stdout, completed.stderr) == ("spoiled rounds: []\n", "")
    assert os.listdir(bundle) == ["index.html"]
    if page_kind == "second name":
        assert os.path.samefile(menu, tmp_path / "alias.html")


# ---- The page's permissions ----------------------------------------------------------

# POSIX access control lists as Linux keeps them in extended attributes.
ACCESS, DEFAULT = "system.posix_acl_access", "system.posix_acl_default"
USER_OBJ, USER, GROUP_OBJ, MASK, OTHER, EVERYONE = 0x01, 0x02, 0x04, 0x10, 0x20, 0xFFFFFFFF
NOBODY = 65534


def acl(*entries):
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *entry) for entry in entries)


# user::rw- user:nobody:r-- group::r-- mask::r-- other::--- (a mode of 0640)
NOBODY_READS = acl((USER_OBJ, 6, EVERYONE), (USER, 4, NOBODY), (GROUP_OBJ, 4, EVERYONE), (MASK, 4, EVERYONE),
                   (OTHER, 0, EVERYONE))
# user::rw- user:nobody:rw- group::--- mask::rw- other::--- (a mode of 0660)
NOBODY_WRITES = acl((USER_OBJ, 6, EVERYONE), (USER, 6, NOBODY), (GROUP_OBJ, 0, EVERYONE), (MASK, 6, EVERYONE),
                    (OTHER, 0, EVERYONE))


def attributes(path):
    return {name: os.getxattr(path, name) for name in os.listxattr(path)}


@pytest.mark.skipif(not hasattr(os, "setxattr"), reason="access control lists in extended attributes are Linux's")
@pytest.mark.parametrize("page_list, folder_default", [
    (None, NOBODY_READS),           # the folder would give the new file a list the page lacks
    (NOBODY_READS, None),
    (NOBODY_READS, NOBODY_WRITES),  # the page's own list, unlike what the folder gives
], ids=["none, folder default", "own, no folder default", "own, other folder default"])
def test_the_replaced_page_keeps_its_access_control_list_or_its_absence(importer, bundle, page_list, folder_default):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    menu.chmod(0o640)
    try:
        if page_list is not None:
            os.setxattr(menu, ACCESS, page_list)
        if folder_default is not None:
            os.setxattr(bundle, DEFAULT, folder_default)
    except OSError as error:
        pytest.skip(f"this file system keeps no access control lists: {error}")
    before = menu.stat()
    kept = attributes(menu)
    assert importer(meipass=bundle).stdout == ""
    after = menu.stat()
    assert menu.read_bytes() == written(REGISTERED) and after.st_ino != before.st_ino  # replaced
    assert attributes(menu) == kept and after.st_mode == before.st_mode
    assert os.listdir(bundle) == ["index.html"]


def ioctl_number(direction, number):
    """FS_IOC_GETFLAGS and FS_IOC_SETFLAGS, _IOR/_IOW('f', number, long) on this machine."""
    return (direction << 30) | (struct.calcsize("l") << 16) | (ord("f") << 8) | number


GET_FLAGS, SET_FLAGS = ioctl_number(2, 1), ioctl_number(1, 2)
SYNC, NO_DUMP, NO_ATIME = 0x08, 0x40, 0x80  # chattr +S, +d, +A


def inode_flags(path):
    import fcntl

    descriptor = os.open(path, os.O_RDONLY)
    try:
        return struct.unpack("i", fcntl.ioctl(descriptor, GET_FLAGS, struct.pack("i", 0)))[0]
    finally:
        os.close(descriptor)


@pytest.mark.skipif(sys.platform != "linux", reason="inode flags are Linux's")
def test_the_replaced_page_keeps_its_inode_flags(importer, bundle):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    import fcntl

    wanted = SYNC | NO_DUMP | NO_ATIME
    try:
        descriptor = os.open(menu, os.O_RDONLY)
        try:
            flags = struct.unpack("i", fcntl.ioctl(descriptor, GET_FLAGS, struct.pack("i", 0)))[0]
            fcntl.ioctl(descriptor, SET_FLAGS, struct.pack("i", flags | wanted))
        finally:
            os.close(descriptor)
    except OSError as error:
        pytest.skip(f"this file system keeps no inode flags: {error}")
    if inode_flags(menu) & wanted != wanted:
        pytest.skip(f"this file system keeps only some of the flags: {inode_flags(menu):#x}")
    before = menu.stat()
    kept = inode_flags(menu)
    assert importer(meipass=bundle).stdout == ""
    assert menu.read_bytes() == written(REGISTERED) and menu.stat().st_ino != before.st_ino  # replaced
    assert inode_flags(menu) == kept
