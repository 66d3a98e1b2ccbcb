"""Files that survive: every output written whole or not at all (a full disk, Ctrl+C, a
kill), links planted at an output path replaced and never followed, a report never over
an input of the run or a page that is not a report, CSV cells no spreadsheet runs as a
formula, and names that would break a file or a mail header refused before play."""

import csv
import errno
import io
import json
import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import time

import pytest
from hypothesis import given
from hypothesis import strategies as st

from hostsim import files, spreadsheet
from hostsim.host.catalogue import CATALOGUE_FILE
from tests.host.test_command_line import POSIX_ONLY, brimlow
from tests.host.test_record import write_record


def leftovers(folder):
    return sorted(path.name for path in folder.iterdir() if path.name.endswith(".tmp"))


def symlink_or_skip(link, to):
    """A symbolic link at `link` naming `to`, or the test skipped where the system makes
    none: Windows refuses one to a user without the privilege, and wine's
    CreateSymbolicLinkW says it made one and makes nothing."""
    try:
        link.symlink_to(to)
    except OSError as refused:
        pytest.skip(f"this system makes no symbolic links here ({refused.strerror or refused})")
    if not link.is_symlink():
        pytest.skip("this system makes no symbolic links: the one it said it made is not there")


def test_a_file_is_replaced_whole_keeping_its_mode(tmp_path):
    page = tmp_path / "page.html"
    page.write_text("old", encoding="utf-8")
    os.chmod(page, 0o640)
    files.write_whole(page, "new")
    assert page.read_text() == "new" and (os.name != "posix" or page.stat().st_mode & 0o777 == 0o640)
    with pytest.raises(FileExistsError):
        files.write_whole(page, "again", replace=False)
    assert page.read_text() == "new" and leftovers(tmp_path) == []


def test_a_planted_link_is_replaced_not_followed(tmp_path):
    target = tmp_path / "precious.txt"
    target.write_text("keep me", encoding="utf-8")
    planted = tmp_path / "out.csv"
    symlink_or_skip(planted, target)
    files.write_whole(planted, "written")
    assert not planted.is_symlink() and planted.read_text() == "written" and target.read_text() == "keep me"
    assert leftovers(tmp_path) == []


@pytest.mark.parametrize("failure", [OSError(errno.ENOSPC, "No space left on device"), KeyboardInterrupt()])
def test_a_write_that_fails_part_way_leaves_the_old_file_and_no_other(tmp_path, monkeypatch, failure):
    path = tmp_path / "sessions.csv"
    path.write_text("the old records\n", encoding="utf-8")
    real_write = os.write

    def write_then_fail(descriptor, data):
        real_write(descriptor, bytes(data[:10]))  # part of it goes to the disk, then the disk is full
        raise failure

    monkeypatch.setattr(files.os, "write", write_then_fail)
    expected = files.CannotWrite if isinstance(failure, OSError) else KeyboardInterrupt
    with pytest.raises(expected) as raised:
        files.write_whole(path, "the new records, much longer than ten bytes\n")
    if expected is files.CannotWrite:
        assert str(raised.value) == f"cannot write {path} (No space left on device)"
    assert path.read_text() == "the old records\n" and leftovers(tmp_path) == []
    monkeypatch.undo()
    with pytest.raises(files.CannotWrite, match="cannot write .*missing"):
        files.write_whole(tmp_path / "missing" / "x.csv", "no folder")


@POSIX_ONLY
def test_a_kill_in_the_middle_of_a_write_leaves_the_old_file_whole(tmp_path):
    # A writer replacing a file of 20 MB again and again, killed at random moments.
    path = tmp_path / "spins.csv"
    writer = textwrap.dedent(f"""
        import sys
        from hostsim import files
        sys.stdout.write("ready\\n"); sys.stdout.flush()
        n = 0
        while True:
            n += 1
            files.write_whole({str(path)!r}, (str(n % 10) * 20_000_000))
    """)
    for delay in (0.05, 0.13, 0.31, 0.5):
        player = subprocess.Popen([sys.executable, "-c", writer], stdout=subprocess.PIPE, text=True)
        assert player.stdout.readline() == "ready\n"
        time.sleep(delay)
        player.send_signal(signal.SIGKILL)
        player.wait()
        if path.exists():
            content = path.read_bytes()
            assert len(content) == 20_000_000 and len(set(content)) == 1, delay
        player.stdout.close()


@pytest.fixture
def small_disk(tmp_path):
    """A folder on a file system of 64 kB (a tmpfs mounted for the test: root on Linux)."""
    disk = tmp_path / "disk"
    disk.mkdir()
    if os.name != "posix" or os.geteuid() != 0:
        pytest.skip("a small file system is mounted by root only")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(disk)], capture_output=True)
    if mounted.returncode != 0:
        pytest.skip(f"cannot mount a tmpfs here: {mounted.stderr.decode().strip()}")
    yield disk
    subprocess.run(["umount", str(disk)], check=True)


@pytest.mark.long
def test_on_a_full_disk_every_file_is_whole_or_absent_and_the_error_names_it(tmp_path, small_disk):
    seen = set()
    for filler in range(0, 64_000, 8192):  # less and less room, down to none
        try:
            (small_disk / "filler").write_bytes(b"x" * filler)
        except OSError:
            pass  # full already: the filler keeps what fitted
        for command in (["plan", "--allowances", "5:50:5"], ["live", "--seed", "3", "--no-graph", "--quiet"]):
            done = brimlow(*command, "--data-dir", str(small_disk / "d"), cwd=tmp_path)
            if done.returncode:
                assert done.returncode == 1 and done.stderr.startswith(f"brimlow: error: cannot write {small_disk}")
                assert "No space left on device" in done.stderr and done.stderr.count("\n") == 1, done.stderr
                seen.add(done.stderr.split(" (")[0].rsplit("/", 1)[-1].split("-")[0])
        folder = small_disk / "d"
        assert leftovers(folder) == [] and (not (folder / "outbox").exists() or leftovers(folder / "outbox") == [])
        for path in folder.glob("*.json"):
            json.loads(path.read_text())
        for path in folder.glob("*.csv"):
            rows = list(csv.reader(io.StringIO(path.read_text())))
            assert rows and len({len(row) for row in rows}) == 1, path
        for path in folder.glob("*.png"):
            assert path.read_bytes().endswith(b"IEND\xaeB`\x82"), path
    assert len(seen) >= 2, seen  # the disk filled up at more than one of the files


# ---------------------------------------------------------------------------------------
# CSV cells


@given(st.text())
def test_every_text_cell_reads_back_as_it_was_and_none_begins_a_formula(value):
    written = spreadsheet.line([value, 7, "-21.00"])
    (cell, number, amount), = list(csv.reader(io.StringIO(written, newline="")))
    assert spreadsheet.text(cell) == value and (number, amount) == ("7", "-21.00")
    assert cell[:1] not in ("=", "+", "-", "@", "\t", "\r") or spreadsheet._NUMBER.fullmatch(cell)
    assert written.endswith("\n") and not written.endswith("\r\n")


def catalogue_with(tmp_path, casinos_line):
    """The shipped catalogue with the Demo casino's line changed."""
    shipped = CATALOGUE_FILE.read_text(encoding="utf-8")
    changed = shipped.replace('Demo = ["Roulette 1", "Roulette 2"]', casinos_line)
    assert changed != shipped
    (tmp_path / "tables.toml").write_text(changed, encoding="utf-8")
    return str(tmp_path / "tables.toml")


def test_formula_names_are_written_neutralised_into_every_csv_and_read_back_as_they_were(tmp_path):
    catalogue = catalogue_with(tmp_path, """"=cmd|' /C calc'!A0" = ["@SUM(1)"]""")
    currency = '=HYPERLINK("http://example.com","EUR")'
    done = brimlow("live", "--catalogue", catalogue, "--casino", "=cmd|' /C calc'!A0", "--currency", currency,
                   "--seed", "3", "--no-graph", "--quiet", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    written = list((tmp_path / "data").glob("*.csv"))
    assert len(written) == 3  # the curve, the records and the spin log
    for path in written:
        text = path.read_text()
        assert "\r" not in text
        for row in csv.reader(io.StringIO(text, newline="")):
            assert all(cell[:1] not in ("=", "+", "-", "@", "\t") or spreadsheet._NUMBER.fullmatch(cell)
                       for cell in row), (path, row)
    records = next(csv.DictReader(open(tmp_path / "data" / "sessions.csv", newline="")))
    assert (records["casino"], records["currency"]) == ("'=cmd|' /C calc'!A0", "'" + currency)
    document = json.loads(brimlow("history", "--json", cwd=tmp_path).stdout)
    assert document["currency"] == currency and document["sessions"]["sessions"] == 1


def test_a_line_feed_in_a_catalogue_name_is_refused_before_anything_is_written(tmp_path):
    catalogue = catalogue_with(tmp_path, 'Demo = ["Roulette 1\\nBcc: all@example.com"]')
    done = brimlow("live", "--catalogue", catalogue, "--no-graph", cwd=tmp_path)
    assert done.returncode == 2 and done.stdout == ""
    assert done.stderr.startswith("brimlow: error: --table 'Roulette 1\\nBcc: all@example.com': the catalogue's "
                                  "name"), done.stderr
    assert not (tmp_path / "data").exists()


# ---------------------------------------------------------------------------------------
# Where a report may go


def refused_as_a_bad_setting(command, says, cwd):
    done = brimlow(*command, cwd=cwd)
    assert (done.returncode, done.stdout, done.stderr.count("\n")) == (2, "", 1), done.stderr
    assert done.stderr.startswith(f"brimlow: error: {says}"), done.stderr


@pytest.mark.long
def test_a_report_goes_only_where_it_replaces_nothing_but_a_report(tmp_path):
    write_record(tmp_path / "data", [True, False])
    (tmp_path / "menu.html").write_text("<select><option>Halvern</option></select>\n", encoding="utf-8")
    (tmp_path / "spins.html").write_text("5\n" * 40, encoding="utf-8")
    # The records by a second name: one file, whatever it is called.
    os.link(tmp_path / "data" / "sessions.csv", tmp_path / "data" / "copy.html")
    originals = {name: (tmp_path / name).read_bytes() for name in ("menu.html", "spins.html", "data/sessions.csv")}
    for command, says in (
        (["estimate", "--report", "menu.html"], "--report menu.html: is a file that is not a report of this tool; "
                                                "name another file, or give --force to replace it"),
        (["estimate", "--spins", "spins.html", "--report", "spins.html", "--force"],
         "--report spins.html: is spins.html, an input of this run"),
        (["history", "--report", "data/copy.html", "--force"],
         f"--report data/copy.html: is {pathlib.Path('data', 'sessions.csv')}, an input of this run"),
    ):
        refused_as_a_bad_setting(command, says, tmp_path)
    assert {name: (tmp_path / name).read_bytes() for name in originals} == originals
    # A report replaces a report; --force replaces another file.
    assert brimlow("sessions", "--report", "week.html", cwd=tmp_path).returncode == 0
    assert brimlow("sessions", "--report", "week.html", cwd=tmp_path).returncode == 0
    assert brimlow("sessions", "--report", "menu.html", "--force", cwd=tmp_path).returncode == 0
    assert b'<meta name="generator" content="Brimlow stand-in host">' in (tmp_path / "menu.html").read_bytes()


def test_a_report_replaces_a_link_only_when_forced_and_never_what_it_names(tmp_path):
    write_record(tmp_path / "data", [True, False])
    (tmp_path / "menu.html").write_text("<select><option>Halvern</option></select>\n", encoding="utf-8")
    symlink_or_skip(tmp_path / "data" / "report.html", "sessions.csv")
    symlink_or_skip(tmp_path / "elsewhere.html", "menu.html")
    originals = {name: (tmp_path / name).read_bytes() for name in ("menu.html", "data/sessions.csv")}
    for command, says in (
        (["history", "--report", "data/report.html", "--force"],
         f"--report data/report.html: is {pathlib.Path('data', 'sessions.csv')}, an input of this run"),
        (["sessions", "--report", "elsewhere.html"], "--report elsewhere.html: is a link to menu.html; name another "
                                                     "file, or give --force to replace the link"),
    ):
        refused_as_a_bad_setting(command, says, tmp_path)
    assert {name: (tmp_path / name).read_bytes() for name in originals} == originals
    assert brimlow("sessions", "--report", "elsewhere.html", "--force", cwd=tmp_path).returncode == 0
    assert not (tmp_path / "elsewhere.html").is_symlink() and (tmp_path / "menu.html").read_bytes() == originals[
        "menu.html"]
