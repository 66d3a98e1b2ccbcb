"""The page is replaced only where nobody could tell; otherwise it is written as
`open(page, "w")` writes it.  What open refuses is refused with open's own words; a link is
followed to the page it names; a page with another name or another owner, or in a folder
that will not have a new file, is written in place; its mode and extended attributes stay.

Permission checks mean nothing to root: the cases that need them run the child as an
ordinary user (here, root without the capabilities that override file permissions)."""

import ctypes
import os
import stat
import subprocess
import sys
import textwrap

import pytest

from .conftest import CHILD_ENV, OPTION_LINE, TARGET, written

ORIGINAL = f"<select>\n    {TARGET}\n</select>\n"
REGISTERED = f"<select>\n    {TARGET}\n{OPTION_LINE}\n</select>\n"

POSIX_ONLY = pytest.mark.skipif(sys.platform == "win32", reason="links, owners and folder permissions of POSIX")


def drop_override_capabilities():
    """In the child before it runs the interpreter: empty the capability bounding set, so
    that root's next program runs with no capabilities at all (permission checks apply)."""
    libc = ctypes.CDLL(None, use_errno=True)
    pr_capbset_drop = 24
    for capability in range(64):
        libc.prctl(pr_capbset_drop, capability, 0, 0, 0)


@pytest.fixture
def as_user(module_folder, bundle):
    """as_user(after="", ordinary=False): imports the module in a fresh interpreter with the
    bundle as its base folder, then runs `after`; with `ordinary`, as an ordinary user
    (skipped, saying why, where this process cannot make one)."""

    def run(after="", *, ordinary=False):
        preexec = None
        if ordinary and sys.platform != "win32" and os.geteuid() == 0:
            preexec = drop_override_capabilities
        code = "\n".join([
            "import sys",
            f"sys.path.insert(0, {str(module_folder)!r})",
            f"sys._MEIPASS = {str(bundle)!r}",
            "import Add_strategy_Brimlow",
            textwrap.dedent(after),
        ])
        check = "" if not ordinary or sys.platform == "win32" else textwrap.dedent("""
            import os
            status = open("/proc/self/status").read() if os.path.exists("/proc/self/status") else ""
            effective = [line.split()[1] for line in status.splitlines() if line.startswith("CapEff:")]
            if os.geteuid() == 0 and effective != ["0000000000000000"]:
                print("SKIP: root keeps its capabilities here"); raise SystemExit(0)
            """)
        completed = subprocess.run([sys.executable, "-c", check + code], capture_output=True, text=True,
                                   env=CHILD_ENV, timeout=120, preexec_fn=preexec)
        if completed.stdout.startswith("SKIP: "):
            pytest.skip(completed.stdout[6:].strip())
        assert completed.returncode == 0, completed.stdout + completed.stderr
        return completed.stdout

    return run


def test_a_read_only_page_is_refused_with_opens_own_words(as_user, bundle):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    menu.chmod(0o444)
    try:
        out = as_user(f"""
            try:
                open({str(menu)!r}, "w")
            except OSError as error:
                print("An error occurred: " + str(error))
            """, ordinary=True)
    finally:
        menu.chmod(0o644)
    ours, opens = out.splitlines()
    assert ours == opens == f"An error occurred: [Errno 13] Permission denied: {str(menu)!r}"
    assert menu.read_text() == ORIGINAL


@POSIX_ONLY
def test_a_writable_page_in_a_read_only_folder_is_written_in_place(as_user, bundle):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    bundle.chmod(0o555)
    try:
        out = as_user(ordinary=True)
    finally:
        bundle.chmod(0o755)
    assert out == ""
    assert menu.read_bytes() == written(REGISTERED) and os.listdir(bundle) == ["index.html"]


@POSIX_ONLY
def test_a_link_is_followed_to_the_page_it_names(as_user, bundle, tmp_path):
    real = tmp_path / "pages" / "menu.html"
    real.parent.mkdir()
    real.write_text(ORIGINAL)
    (bundle / "index.html").symlink_to(real)
    assert as_user() == ""
    assert (bundle / "index.html").is_symlink() and os.readlink(bundle / "index.html") == str(real)
    assert real.read_bytes() == written(REGISTERED)
    assert sorted(os.listdir(real.parent)) == ["menu.html"] and os.listdir(bundle) == ["index.html"]


@POSIX_ONLY
def test_a_page_with_two_names_stays_one_file(as_user, bundle, tmp_path):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    alias = tmp_path / "alias.html"
    os.link(menu, alias)
    assert as_user() == ""
    assert os.path.samefile(menu, alias) and alias.read_bytes() == written(REGISTERED)


@POSIX_ONLY
@pytest.mark.skipif(sys.platform != "win32" and os.geteuid() != 0, reason="making another user's page needs root")
def test_a_page_of_another_owner_keeps_its_owner(as_user, bundle):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    menu.chmod(0o666)
    os.chown(menu, 65534, 65534)
    before = menu.stat()
    assert as_user() == ""
    after = menu.stat()
    assert (after.st_uid, after.st_gid, after.st_ino) == (before.st_uid, before.st_gid, before.st_ino)
    assert menu.read_bytes() == written(REGISTERED)


@pytest.mark.skipif(not hasattr(os, "setxattr"), reason="extended attributes are Linux's")
def test_the_replaced_page_keeps_its_mode_and_extended_attributes(as_user, bundle):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    menu.chmod(0o640)
    try:
        os.setxattr(menu, "user.brimlow", b"kept")
    except OSError as error:
        pytest.skip(f"this file system keeps no extended attributes: {error}")
    assert as_user() == ""
    assert menu.read_bytes() == written(REGISTERED)
    assert os.getxattr(menu, "user.brimlow") == b"kept" and stat.S_IMODE(menu.stat().st_mode) == 0o640
    assert os.listdir(bundle) == ["index.html"]


def test_a_page_held_open_by_another_program_is_still_registered(as_user, bundle):
    # On Windows the replacement over a page held open fails, and the page is written in place.
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    with open(menu) as held:
        assert as_user() == ""
        assert held.read() in (ORIGINAL, REGISTERED)
    assert menu.read_bytes() == written(REGISTERED) and os.listdir(bundle) == ["index.html"]
