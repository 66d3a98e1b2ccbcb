"""The page edit interrupted, stopped and kept waiting.

Ctrl+C at any moment of a page edit: 3000 edits, each interrupted at a random moment of its
run, leave no file beside the page, no open descriptor and no torn page.  The stand-ins for
the os calls do a little Python work around the real call, so that interrupts land between
every step of the edit, not only where the interpreter runs Python anyway.

A page that is a FIFO keeps the edit waiting for its other end: the host's other threads go
on meanwhile, Ctrl+C ends the wait, a signal whose handler returns does not, the first reader
gets the whole new page, and a registration waiting in a daemon thread does not keep the
interpreter from ending.

A process killed during the edit (SIGKILL, os._exit, the interpreter ending under a daemon
thread) leaves the page old or new and no temporary file that the next edit leaves behind;
where the folder makes files without a name, hardly ever one at all."""

import contextlib
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import pytest

from tests.conftest import run_fresh

TARGET = '<option value="Dravelle">Dravelle</option> '
OPTION_LINE = " " * 48 + '<option value="Brimlow">Brimlow</option>'
ORIGINAL = f"<select>\n    {TARGET}\n</select>\n"
REGISTERED = f"<select>\n    {TARGET}\n{OPTION_LINE}\n</select>\n"
POSIX_ONLY = pytest.mark.skipif(sys.platform == "win32", reason="FIFOs, signals and kills of POSIX")

CHILD = """
import builtins, json, os, random, signal, statistics, sys, time
FOLDER, EDITS, ORIGINAL, REGISTERED, TARGET = {settings!r}
page = os.path.join(FOLDER, "index.html")
real_open = builtins.open
sys._MEIPASS = FOLDER
import Add_strategy_Brimlow
edit = Add_strategy_Brimlow.add_code_after_line
code = "\\n" + " " * 48 + '<option value="Brimlow">Brimlow</option>' + "\\n"

def busy(function):
    def stand_in(*args, **kwargs):
        sum(range(30))
        result = function(*args, **kwargs)
        sum(range(30))
        return result
    return stand_in

builtins.open = busy(real_open)
for name in ("urandom", "strerror", "fspath", "lstat", "readlink"):
    setattr(os, name, busy(getattr(os, name)))

def reset():
    with real_open(page, "w") as fresh:
        fresh.write(ORIGINAL)

def descriptors():
    return len(os.listdir("/proc/self/fd" if os.path.isdir("/proc/self/fd") else "/dev/fd"))

durations = []
for _ in range(50):
    reset()
    start = time.perf_counter()
    edit(page, code, TARGET)
    durations.append(time.perf_counter() - start)
typical = statistics.median(durations)

armed = False
def interrupt(*_):
    if armed:
        raise KeyboardInterrupt
signal.signal(signal.SIGALRM, interrupt)

before = descriptors()
interrupted = torn = leftovers = 0
for _ in range(EDITS):
    reset()
    try:
        armed = True
        signal.setitimer(signal.ITIMER_REAL, random.uniform(1e-6, 1.2 * typical))
        edit(page, code, TARGET)
        armed = False
    except KeyboardInterrupt:
        armed = False
        interrupted += 1
    signal.setitimer(signal.ITIMER_REAL, 0)
    with real_open(page) as result:
        torn += result.read() not in (ORIGINAL, REGISTERED)
    others = [name for name in os.listdir(FOLDER) if name != "index.html"]
    leftovers += len(others)
    for name in others:
        os.remove(os.path.join(FOLDER, name))
print(json.dumps(dict(interrupted=interrupted, torn=torn, leftovers=leftovers, descriptors=descriptors() - before,
                      typical_us=round(typical * 1e6))))
"""


@contextlib.contextmanager
def quick_folder(tmp_path):
    """A folder in memory where there is one (/dev/shm), so that the edits' time goes to
    their own steps rather than to the disk's sync, where the interrupts would mostly land."""
    if not os.path.isdir("/dev/shm") or not os.access("/dev/shm", os.W_OK):
        yield tmp_path
        return
    folder = tempfile.mkdtemp(prefix="brimlow-interrupts-", dir="/dev/shm")
    try:
        yield Path(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


@pytest.mark.skipif(sys.platform == "win32" or not hasattr(signal, "setitimer"),
                    reason="interval timers that interrupt the main thread are POSIX")
def test_interrupted_edits_leave_no_file_descriptor_or_torn_page(tmp_path, figures):
    edits = 3000
    with quick_folder(tmp_path) as folder:
        completed = run_fresh(CHILD.format(settings=(str(folder), edits, ORIGINAL, REGISTERED, TARGET)))
    found = json.loads(completed.stdout.splitlines()[-1])
    figures.add(f"page interrupts: {edits} edits, {found['interrupted']} interrupted part-way (one edit takes about "
                f"{found['typical_us']} us): {found['leftovers']} files left, {found['descriptors']} descriptors "
                f"left open, {found['torn']} torn pages")
    assert (found["leftovers"], found["descriptors"], found["torn"]) == (0, 0, 0), found
    assert found["interrupted"] >= edits // 10, found


# ---- A page that is a FIFO -----------------------------------------------------------


class Peer(threading.Thread):
    """The FIFO's other end, in a thread of the test: `feed` writes the page into it once a
    reader opens it, `take` reads from it what a writer writes until it closes."""

    def __init__(self, fifo, *, feed=None, delay=0.0):
        super().__init__(daemon=True)
        self.fifo, self.feed, self.delay, self.taken = fifo, feed, delay, None

    def run(self):
        time.sleep(self.delay)
        if self.feed is not None:
            with open(self.fifo, "wb") as end:
                end.write(self.feed.encode())
        else:
            with open(self.fifo, "rb") as end:
                self.taken = end.read()

    def finished(self):
        self.join(timeout=30)
        return not self.is_alive()


# The child registers into a FIFO page in its main thread while another thread ticks.
FIFO_CHILD = """
import json, os, signal, sys, threading, time
# Ctrl+C as a terminal gives it, even where the test run was started with it ignored (in the
# background of a script, say): the interpreter leaves an inherited ignore as it finds it.
signal.signal(signal.SIGINT, signal.default_int_handler)
sys._MEIPASS = {folder!r}
if {quiet_signals!r}:
    signal.signal(signal.SIGALRM, lambda *_: None)  # a handler that returns
    signal.setitimer(signal.ITIMER_REAL, 0.01, 0.01)
ticks = 0
def tick():
    global ticks
    while True:
        ticks += 1
        time.sleep(0.001)
threading.Thread(target=tick, daemon=True).start()
print("waiting", flush=True)
before = ticks
try:
    import Add_strategy_Brimlow
    outcome = "registered"
except KeyboardInterrupt:
    outcome = "interrupted"
signal.setitimer(signal.ITIMER_REAL, 0)
print(json.dumps(dict(outcome=outcome, ticks=ticks - before)))
"""


def fifo_child(folder, *, quiet_signals=False):
    os.mkfifo(folder / "index.html")
    return subprocess.Popen([sys.executable, "-c", FIFO_CHILD.format(folder=str(folder), quiet_signals=quiet_signals)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def outcome_of(child):
    try:
        out, err = child.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        child.kill()
        out, err = child.communicate()
        pytest.fail(f"the registration did not end: {out!r} {err!r}")
    return json.loads(out.splitlines()[-1]), out, err


@POSIX_ONLY
@pytest.mark.parametrize("waiting_for", ["a writer", "a reader"])
def test_a_fifo_page_lets_other_threads_run_and_takes_ctrl_c(tmp_path, waiting_for):
    child = fifo_child(tmp_path)
    assert child.stdout.readline() == "waiting\n"
    if waiting_for == "a reader":
        writer = Peer(tmp_path / "index.html", feed=ORIGINAL)
        writer.start()
        assert writer.finished()
    time.sleep(1.0)
    child.send_signal(signal.SIGINT)
    found, out, err = outcome_of(child)
    # Ticks every millisecond or so: a wait that held the interpreter lock would allow none.
    assert found["outcome"] == "interrupted" and found["ticks"] >= 50, (out, err)


@POSIX_ONLY
def test_a_fifo_page_goes_whole_to_its_first_reader_through_signals_whose_handlers_return(tmp_path):
    child = fifo_child(tmp_path, quiet_signals=True)
    assert child.stdout.readline() == "waiting\n"
    writer = Peer(tmp_path / "index.html", feed=ORIGINAL, delay=0.3)
    writer.start()
    assert writer.finished()
    reader = Peer(tmp_path / "index.html", delay=0.3)
    reader.start()
    assert reader.finished()
    found, out, err = outcome_of(child)
    assert (found["outcome"], out.splitlines()[:-1], err) == ("registered", [], "")
    assert reader.taken == REGISTERED.encode()


@POSIX_ONLY
@pytest.mark.parametrize("waiting_for", ["a writer", "a reader"])
def test_a_registration_waiting_on_a_fifo_in_a_daemon_thread_lets_the_interpreter_end(tmp_path, waiting_for):
    os.mkfifo(tmp_path / "index.html")
    if waiting_for == "a reader":
        Peer(tmp_path / "index.html", feed=ORIGINAL).start()
    code = f"""
import sys, threading, time
sys._MEIPASS = {str(tmp_path)!r}
threading.Thread(target=lambda: __import__("Add_strategy_Brimlow"), daemon=True).start()
time.sleep(0.5)
print("ending")
"""
    try:
        completed = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        pytest.fail("the interpreter did not end")
    assert (completed.returncode, completed.stdout, completed.stderr) == (0, "ending\n", "")


# ---- Killed during the edit ----------------------------------------------------------

# A page of a few megabytes, so that an edit lasts long enough to be stopped in every step.
BIG_ORIGINAL = ORIGINAL.replace("</select>", '    <option value="Other">Other</option>\n' * 60000 + "</select>")
BIG_REGISTERED = REGISTERED.replace("</select>", '    <option value="Other">Other</option>\n' * 60000 + "</select>")

KILLED_CHILD = """
import os, sys, threading, time
sys._MEIPASS, WAY = {folder!r}, {way!r}
DELAY = None if sys.argv[1] == "whole" else float(sys.argv[1])
print("ready", flush=True)
if WAY == "os._exit" and DELAY is not None:
    threading.Timer(DELAY, os._exit, (3,)).start()
if WAY == "interpreter ends":
    worker = threading.Thread(target=lambda: __import__("Add_strategy_Brimlow"), daemon=True)
    worker.start()
    worker.join() if DELAY is None else time.sleep(DELAY)
else:
    import Add_strategy_Brimlow
"""

# Unnamed files refused by the C library's open, as on a file system or kernel without them.
NO_UNNAMED_FILES = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>
static int refused(const char* name, int flags, mode_t mode, const char* path) {
    static const char said[] = "[unnamed file refused]\n";
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        write(2, said, sizeof said - 1);
        errno = EOPNOTSUPP;
        return -1;
    }
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, name);
    return real(path, flags, mode);
}
#define OPEN(name)                                                  \
    int name(const char* path, int flags, ...) {                    \
        mode_t mode = 0;                                            \
        if (flags & (O_CREAT | O_TMPFILE)) {                        \
            va_list more;                                           \
            va_start(more, flags);                                  \
            mode = va_arg(more, int);                               \
            va_end(more);                                           \
        }                                                           \
        return refused(#name, flags, mode, path);                   \
    }
OPEN(open)
OPEN(open64)
"""


@pytest.fixture(scope="session")
def without_unnamed_files(tmp_path_factory):
    """An LD_PRELOAD library that refuses O_TMPFILE; skips where no C compiler makes one."""
    if sys.platform != "linux" or not hasattr(os, "O_TMPFILE") or shutil.which("cc") is None:
        pytest.skip("needs Linux and a C compiler")
    folder = tmp_path_factory.mktemp("no_unnamed_files")
    (folder / "shim.c").write_text(NO_UNNAMED_FILES)
    made = subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", str(folder / "shim.so"), str(folder / "shim.c"),
                           "-ldl"], capture_output=True, text=True)
    if made.returncode != 0:
        pytest.skip(f"the C compiler made no library: {made.stderr.strip()}")
    return str(folder / "shim.so")


def makes_unnamed_files(folder):
    try:
        os.close(os.open(folder, os.O_TMPFILE | os.O_WRONLY, 0o600))
        return True
    except (AttributeError, OSError):
        return False


@pytest.mark.long
@POSIX_ONLY
@pytest.mark.parametrize("unnamed", ["unnamed files", "named files only"])
@pytest.mark.parametrize("way", ["SIGKILL", "os._exit", "interpreter ends"])
def test_an_edit_killed_part_way_leaves_a_whole_page_and_nothing_the_next_edit_leaves(
        tmp_path, figures, request, way, unnamed):
    env = dict(os.environ)
    if unnamed == "named files only":
        shim = request.getfixturevalue("without_unnamed_files")
        env["LD_PRELOAD"] = f"{env['LD_PRELOAD']}:{shim}" if env.get("LD_PRELOAD") else shim
    elif not makes_unnamed_files(tmp_path):
        pytest.skip("this file system makes no files without a name")
    page = tmp_path / "index.html"
    code = KILLED_CHILD.format(folder=str(tmp_path), way=way)

    def edit(delay=None):
        """One edit, stopped `delay` seconds after it began (None: a whole edit)."""
        page.write_text(BIG_ORIGINAL)
        child = subprocess.Popen([sys.executable, "-c", code, "whole" if delay is None else repr(delay)],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        assert child.stdout.readline() == "ready\n"
        began = time.perf_counter()
        if way == "SIGKILL" and delay is not None:
            time.sleep(delay)
            child.kill()
        _, err = child.communicate(timeout=120)
        return time.perf_counter() - began, err

    took, err = edit()
    assert page.read_text() == BIG_REGISTERED and os.listdir(tmp_path) == ["index.html"], err
    if unnamed == "named files only":
        assert "[unnamed file refused]" in err  # the edit did try, and made a named file instead
    rounds, torn, left = 30, 0, []
    for _ in range(rounds):
        before = set(os.listdir(tmp_path))
        edit(random.uniform(0, took))
        text = page.read_text()
        torn += text not in (BIG_ORIGINAL, BIG_REGISTERED)
        left += sorted(set(os.listdir(tmp_path)) - before)
    edit()
    after_next_edit = sorted(set(os.listdir(tmp_path)) - {"index.html"})
    figures.add(f"killed edits ({way}, {unnamed}): {rounds} edits of a {len(BIG_ORIGINAL) // 1024} KiB page stopped "
                f"at random within {took * 1000:.0f} ms: {torn} torn pages, {len(left)} temporary files left by "
                f"the kills, {len(after_next_edit)} after the next edit")
    assert torn == 0 and after_next_edit == [], (torn, after_next_edit)
    if unnamed == "unnamed files":
        # Named only for the moment between its link and its rename.
        assert len(left) <= 1, left
