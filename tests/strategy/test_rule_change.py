"""The one proof that the C++ module follows a change of its table: one rule changed in
strategy/rules.hpp of a copy of the sources (the multiplier of a loss at CHANGED_STEP), the
module built from that copy, and its sessions and estimates played against the model's with
the same change made in hostsim.rules.  The rule is one whose change shows in the outcome, so
a body that kept its own number fails here.  That the two tables say the same entry by entry
today is test_rules_tables.py's."""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import hostsim.rules
from tests import model

ROOT = pathlib.Path(__file__).resolve().parents[2]
# CMake of the environment the tests run in, else the system's.
CMAKE = shutil.which("cmake", path=os.path.dirname(sys.executable)) or shutil.which("cmake")
COMPILER = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++") or shutil.which("clang++")

pytestmark = [
    pytest.mark.skipif(bool(os.environ.get("BRIMLOW_SANITIZED")), reason="checked on the normal build"),
    # A wheel's tests run without the sources beside them.
    pytest.mark.skipif(not (ROOT / "strategy" / "rules.hpp").is_file(), reason="needs the source tree"),
    pytest.mark.skipif(CMAKE is None or COMPILER is None, reason="needs CMake and a C++ compiler"),
]

CHANGED_STEP = 5
CHANGED_MULTIPLIER = 3

# `{Stake::..., multiplier}` entries of the steps table, whatever the spacing.
STEP_ENTRY = re.compile(r"\{\s*Stake::\w+\s*,\s*(\w+)\s*\}")


def changed_rules(source):
    """rules.hpp with the multiplier of a loss at CHANGED_STEP made CHANGED_MULTIPLIER."""
    table = re.search(r"steps\s*=\s*std::to_array<Step>\(\{(.*?)\}\);", source, re.S)
    assert table, "the steps table of strategy/rules.hpp"
    entries = list(STEP_ENTRY.finditer(table.group(1)))
    assert len(entries) == len(hostsim.rules.STEPS)
    at = table.start(1) + entries[CHANGED_STEP].start(1)
    end = table.start(1) + entries[CHANGED_STEP].end(1)
    return source[:at] + str(CHANGED_MULTIPLIER) + source[end:]


@pytest.fixture(scope="module")
def changed_module(tmp_path_factory):
    """The folder of a Brimlow built from a copy of the sources with the one rule changed."""
    copy = tmp_path_factory.mktemp("changed-rule")
    shutil.copy(ROOT / "CMakeLists.txt", copy)
    for room in ("pyext", "strategy", "registration"):
        shutil.copytree(ROOT / room, copy / room)
    rules = copy / "strategy" / "rules.hpp"
    rules.write_text(changed_rules(rules.read_text()))
    build = copy / "build"
    configure = [CMAKE, "-S", str(copy), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                 f"-DPython_EXECUTABLE={sys.executable}", f"-DCMAKE_CXX_COMPILER={COMPILER}"]
    for step in (configure, [CMAKE, "--build", str(build), "--target", "Brimlow", "--parallel", "2"]):
        done = subprocess.run(step, capture_output=True, text=True)
        assert done.returncode == 0, done.stdout + done.stderr
    return build


# Spin sequences, played over and over.  Each begins with a session that loses at steps 0
# to 5: the next stake is the step-5 stake times the multiplier, which the loss allowance
# covers at 3 and not at 10.
SEQUENCES = {
    "the step-6 stake wins, then even chances win to the goal": [0, 36, 36, 36, 36, 36, 10] + [0, 5] * 12,
    "the step-6 stake loses": [0, 36, 36, 36, 36, 36, 0, 10, 5],
    "the step-6 stake wins, then a loss streak": [0, 36, 36, 36, 36, 36, 10] + [0, 5] * 6 + [36] * 3,
}
# base_unit, initial_balance, goal, max_loss: after six losses from a first stake of 1 the
# balance is 937 and the floor 800; a seventh stake of 96 fits, one of 320 does not.
AMOUNTS = (1, 1000, 10, 200)

PLAY = """
import itertools, json, sys
sys.path.insert(0, sys.argv[1])
import hostsim; hostsim.install_host_modules()
import Brimlow

class Wheel:
    def __init__(self, sequence):
        self.numbers = itertools.cycle(sequence)
        self.spins = 0
    def spin_wheel(self):
        self.spins += 1
        return next(self.numbers)

cases = json.loads(sys.argv[2])
amounts = json.loads(sys.argv[3])
played = {"file": Brimlow.__file__}
for name, sequence in cases.items():
    session = Brimlow.Odalis = Wheel(sequence)
    answer = Brimlow.Brimlow_Simulator(*amounts)
    sessions = Brimlow.Odalis = Wheel(sequence)
    estimate = Brimlow.Brimlow_Percentage(*amounts, "player", True)
    played[name] = [answer, session.spins, estimate, sessions.spins]
print(json.dumps(played))
"""


class Wheel:
    def __init__(self, sequence):
        self.sequence = sequence
        self.spins = 0

    def spin_wheel(self):
        number = self.sequence[self.spins % len(self.sequence)]
        self.spins += 1
        return number


def model_outcome(sequence):
    """The session's answer and spins, and the estimate and its spins, as the model plays them."""
    session = Wheel(sequence)
    answer = model.simulate(session, *AMOUNTS)
    sessions = Wheel(sequence)
    estimate = model.percentage(sessions, *AMOUNTS)
    return [answer, session.spins, estimate, sessions.spins]


def test_changed_rule_is_followed_by_module_and_model(changed_module, monkeypatch):
    done = subprocess.run([sys.executable, "-c", PLAY, str(changed_module), json.dumps(SEQUENCES), json.dumps(AMOUNTS)],
                          capture_output=True, text=True, timeout=300, cwd=ROOT)
    assert done.returncode == 0, done.stdout + done.stderr
    played = json.loads(done.stdout)
    assert pathlib.Path(played.pop("file")).parent == changed_module

    unchanged = {name: model_outcome(sequence) for name, sequence in SEQUENCES.items()}
    steps = list(hostsim.rules.STEPS)
    steps[CHANGED_STEP] = steps[CHANGED_STEP]._replace(loss_multiplier=CHANGED_MULTIPLIER)
    monkeypatch.setattr(hostsim.rules, "STEPS", tuple(steps))
    changed = {name: model_outcome(sequence) for name, sequence in SEQUENCES.items()}

    assert played == changed
    # The change shows: with the old rule the same spins give other sessions.
    assert all(changed[name] != unchanged[name] for name in SEQUENCES)
