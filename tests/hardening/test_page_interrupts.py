"""Ctrl+C at any moment of a page edit: 3000 edits, each interrupted at a random moment of
its run, leave no file beside the page, no open descriptor and no torn page.  The stand-ins
for open and the os calls do a little Python work around the real call, so that interrupts
land between every step of the edit, not only where the interpreter runs Python anyway."""

import json
import signal
import sys

import pytest

from tests.conftest import run_fresh

TARGET = '<option value="Dravelle">Dravelle</option> '
ORIGINAL = f"<select>\n    {TARGET}\n</select>\n"
REGISTERED = f"<select>\n    {TARGET}\n{' ' * 48}<option value=\"Brimlow\">Brimlow</option>\n</select>\n"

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
for name in ("replace", "chmod", "chown", "stat", "urandom", "listxattr", "getxattr", "setxattr", "geteuid"):
    if hasattr(os, name):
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


@pytest.mark.skipif(sys.platform == "win32" or not hasattr(signal, "setitimer"),
                    reason="interval timers that interrupt the main thread are POSIX")
def test_interrupted_edits_leave_no_file_descriptor_or_torn_page(tmp_path, figures):
    edits = 3000
    completed = run_fresh(CHILD.format(settings=(str(tmp_path), edits, ORIGINAL, REGISTERED, TARGET)))
    found = json.loads(completed.stdout.splitlines()[-1])
    figures.add(f"page interrupts: {edits} edits, {found['interrupted']} interrupted part-way (one edit takes about "
                f"{found['typical_us']} us): {found['leftovers']} files left, {found['descriptors']} descriptors "
                f"left open, {found['torn']} torn pages")
    assert (found["leftovers"], found["descriptors"], found["torn"]) == (0, 0, 0), found
    assert found["interrupted"] >= edits // 10, found
