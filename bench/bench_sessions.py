"""Cost of the exact figures of many sessions (hostsim.exact.sessions): the whole answer of
`sessions` (one session's figures and final balances, N sessions, ruin, the expected
sessions until ruin, value at risk, and the bankroll for a target risk of ruin) on the
README's sample setting for several N and bankrolls; the guard's guesses for each part
beside the time and memory of its first run in a fresh process (what a command pays); and
the expected sessions until ruin over ordinary settings, each with its time.  Prints
figures; judges nothing.  (The false-alarm rates of the tests' sampled checks:
tests/exact/false_alarms.py.)

    .venv/bin/python bench/bench_sessions.py [--quick]

The sample table's times are the best of three runs (the machine is shared); --quick
leaves out the ordinary settings' table.
"""

import json
import os
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))

import hostsim  # noqa: E402

hostsim.install_host_modules()

from timing import best_of  # noqa: E402

from hostsim import rules  # noqa: E402
from hostsim.exact import bankroll_sessions  # noqa: E402
from hostsim.session_settings import Settings  # noqa: E402

SAMPLE = (1, 100, 10, 50)
RULES = {"live": rules.LIVE, "simulated": rules.SIMULATED}

# (base unit, balance, goal, allowance, bankroll, sessions, target, rules): the guard's table.
GUARDED = [
    (1, 100, 10, 50, 100, 7, None, "live"),
    (1, 100, 10, 50, 100, 1000, 5, "live"),
    (1, 100, 10, 50, 2500, 1000, None, "simulated"),
    (0.105, 100, 10, 50, 150, 1000, None, "simulated"),
    (0.105, 100, 10, 50, 150, 1000, None, "live"),
    (4, 1000, 250, 800, 1600, 7, None, "live"),
    (4, 1000, 250, 800, 1600, 7, None, "simulated"),
    (1, 100, 1000, 100, 100, 2, None, "simulated"),
    (0.1, 1000, 100, 900, 1000, 30, 5, "live"),
    (0.1, 1000, 50, 500, 600, 7, None, "simulated"),
    (0.01, 1000.0, 100.0, 500.0, 2000, 7, None, "live"),
    (1, 100000, 5000, 50000, 200000, 30, 5, "live"),
    (2, 5000, 500, 2000, 10000, 100, None, "live"),
    (0.5, 10000, 1000, 5000, 20000, 50, None, "simulated"),
]

# Ordinary settings a player types, for the expected sessions until ruin (with the
# sessions' defaults: 7 sessions, the bankroll the balance unless given).
ORDINARY = [
    (1, 100, 10, 50, 100), (1, 100, 10, 50, 500), (1, 100, 10, 50, 2500), (0.5, 100, 20, 100, 300),
    (0.1, 100, 10, 50, 100), (0.2, 200, 20, 100, 400), (2, 1000, 100, 800, 2000), (1, 500, 100, 300, 1000),
    (1, 1000, 100, 900, 2000), (4, 1000, 250, 800, 1600), (1, 100, 1000, 100, 100), (0.1, 1000, 100, 900, 1000),
    (0.1, 1000, 50, 500, 600), (5, 1000, 100, 500, 1000), (5, 5000, 500, 2000, 10000), (0.5, 500, 50, 250, 1000),
    (0.2, 1000, 200, 1000, 1000), (1, 2000, 200, 800, 3000), (0.105, 100, 10, 50, 150), (2.5, 1000, 100, 400, 800),
    (0.1, 50, 5, 25, 100), (1, 300, 30, 150, 600), (0.5, 2000, 100, 1000, 4000), (2, 500, 50, 200, 500),
    (1, 100, 50, 100, 200), (0.2, 100, 5, 80, 100), (1, 10000, 1000, 5000, 10000), (0.1, 200, 50, 200, 400),
    (5, 2000, 500, 1500, 3000), (0.5, 100, 10, 90, 100), (1, 1000, 500, 1000, 1000), (2, 2000, 100, 1000, 5000),
    (0.01, 100.0, 10.0, 50.0, 100),
]


def sample():
    print("sessions on the sample setting (base unit 1, balance 100, goal 10, loss allowance 50), live rules:")
    print(f"{'N':>6} {'bankroll':>9} {'target':>7} {'seconds':>8} {'ahead %':>8} {'ruin %':>8} {'until ruin':>11}"
          f" {'target bankroll':>16}")
    for sessions, bankroll, target in ((7, 100, None), (100, 100, None), (1000, 100, None), (1000, 100, 5),
                                       (1000, 500, None), (1000, 2500, None), (1000, 2500, 5)):
        seconds, (document, _) = best_of(3, lambda: bankroll_sessions.setting_sessions(Settings(*SAMPLE), bankroll,
                                                                                    sessions, target))
        many = document["sessions"]
        found = document.get("target", {}).get("bankroll")
        print(f"{sessions:>6} {bankroll:>9} {target or '-':>7} {seconds:>8.3f} {100 * many['ahead_chance']:>8.2f} "
              f"{100 * many['ruin']:>8.2f} {many['expected_sessions_until_ruin']:>11.2f} "
              f"{'-' if found is None else f'{found:.2f}':>16}")
    print()


# Run in a fresh process: each part's time and the peak resident memory it adds, its first
# run after a warm-up on another setting (the imports, the transforms' set-up).
_PARTS = """
import json, sys, time
sys.path.insert(0, ROOT)
import hostsim
hostsim.install_host_modules()
from hostsim import rules
from hostsim.exact import bankroll_sessions
from hostsim.exact import sessions as es
from hostsim.session_settings import Settings
bankroll_sessions.setting_sessions(Settings(1, 100, 10, 50), 100, 7, 5)
def status(name):
    for line in open('/proc/self/status'):
        if line.startswith(name):
            return int(line.split()[1]) * 1e3
NAMES = ['session', 'kernel', 'sessions', 'until_ruin', 'target']
class Parts:
    def __init__(self):
        self.seen = []
    def _close(self):
        if self.seen:
            name, began, before = self.seen[-1]
            self.seen[-1] = (name, time.process_time() - began, status('VmHWM:') - before)
    def phase(self, what, total=None, counted=True):
        self._close()
        with open('/proc/self/clear_refs', 'w') as out:
            out.write('5')
        self.seen.append((NAMES[len(self.seen)], time.process_time(), status('VmRSS:')))
        return None
*settings, bankroll, n, target, kind = SETTINGS
play_as = {'live': rules.LIVE, 'simulated': rules.SIMULATED}[kind]
parts = Parts()
began, wall = time.process_time(), time.perf_counter()
settings = Settings(*settings)
guard = bankroll_sessions.checked(settings, bankroll, n, target, play_as=play_as, seconds_limit=float('inf'),
                                  max_bytes=float('inf'), progress=parts)
document, _ = bankroll_sessions.setting_sessions(settings, bankroll, n, target, play_as=play_as, progress=parts,
                                                 guard=guard)
parts._close()
whole, wall = time.process_time() - began, time.perf_counter() - wall
print(json.dumps({'measured': {name: [s, b] for name, s, b in parts.seen}, 'whole': whole, 'wall': wall,
                  'guessed': {name: [p.seconds, p.bytes] for name, p in guard.parts.items()},
                  'until': document['sessions']['expected_sessions_until_ruin']}))
"""


# One thread for the libraries' pools: the exact figures' work runs on one, and the time
# measured is the processor time of the process (a shared machine's load does not count).
ONE_THREAD = {name: "1" for name in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS")}


def measured_parts(settings):
    script = f"ROOT = {str(ROOT)!r}\nSETTINGS = {settings!r}\n" + _PARTS
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True,
                          env={**os.environ, **ONE_THREAD})
    return json.loads(done.stdout)


def guard():
    print("The sessions guard: each part's guess (made before the part begins) beside its first run in a fresh "
          "process (processor seconds; the whole's wall time beside it); memory is the peak resident size the part "
          "adds (none where it reuses what an earlier part freed)")
    print(f"{'settings (unit, balance, goal, allowance, bankroll, N, target, rules)':>70}  {'part':>10}  "
          f"{'guess s':>8}  {'real s':>8}  {'ratio':>5}  {'guess MB':>8}  {'real MB':>8}  {'ratio':>5}")
    worst_time = worst_memory = 1.0
    for settings in GUARDED:
        found = measured_parts(settings)
        guessed_whole = sum(seconds for seconds, _ in found["guessed"].values())
        for name, (seconds, megabytes) in found["measured"].items():
            guess_seconds, guess_bytes = found["guessed"][name]
            time_ratio = guess_seconds / max(seconds, 1e-4)
            time_shown = f"{time_ratio:5.2f}" if seconds >= 0.05 or guess_seconds >= 0.05 else "    -"
            if seconds >= 0.05 or guess_seconds >= 0.05:
                worst_time = max(worst_time, time_ratio, 1 / time_ratio)
            memory_shown = "    -"
            real_mb = megabytes / 1e6
            if real_mb >= 4:
                memory_ratio = guess_bytes / 1e6 / max(real_mb, 0.1)
                worst_memory = max(worst_memory, memory_ratio, 1 / memory_ratio)
                memory_shown = f"{memory_ratio:5.2f}"
            print(f"{str(settings):>70}  {name:>10}  {guess_seconds:8.3f}  {seconds:8.3f}  {time_shown}  "
                  f"{guess_bytes / 1e6:8.1f}  {real_mb:8.1f}  {memory_shown}")
        print(f"{'':>70}  {'whole':>10}  {guessed_whole:8.3f}  {found['whole']:8.3f}  "
              f"{guessed_whole / found['whole']:5.2f}  (wall {found['wall']:.2f} s)")
    print(f"(ratio: guess over measured, none under 0.05 s or 4 MB measured; the farthest from 1: time "
          f"{worst_time:.2f}, memory {worst_memory:.2f})\n")


def ordinary():
    print(f"Expected sessions until ruin over {len(ORDINARY)} ordinary settings (7 sessions), both rules: the "
          "figure, the most it can be off by, the way it was found and the whole command's time")
    print(f"{'settings (unit, balance, goal, allowance, bankroll)':>42}  {'rules':>9}  {'until ruin':>11}  "
          f"{'within':>7}  {'method':>8}  {'seconds':>7}")
    slowest = 0.0
    for settings in ORDINARY:
        for kind, play_as in RULES.items():
            began = time.perf_counter()
            document, _ = bankroll_sessions.setting_sessions(Settings(*settings[:4]), settings[4], 7, play_as=play_as)
            seconds = time.perf_counter() - began
            slowest = max(slowest, seconds)
            many = document["sessions"]
            until = many["expected_sessions_until_ruin"]
            print(f"{str(settings):>42}  {kind:>9}  {until:>11.3f}  {many['until_ruin_within']:>7.4f}  "
                  f"{many['until_ruin_method']:>8}  {seconds:>7.2f}")
    print(f"(slowest: {slowest:.2f} s)\n")


def main():
    print(f"Python {sys.version.split()[0]}\n")
    guard()
    sample()
    if "--quick" not in sys.argv:
        ordinary()


if __name__ == "__main__":
    main()
