"""Instructions per spin of the success estimate against its floor, counted by callgrind.

The floor is what the host makes any estimate do: per spin `Odalis` looked up in the
module's globals, its `spin_wheel` taken and called, and the answer dropped, in a plain C
loop (bench/floor/spin_floor.cpp) run for as many spins as the estimate draws.  Under
callgrind (valgrind --tool=callgrind) each estimate and each floor run is counted alone,
from the same seed of the spin source, so that the two draw the same numbers; the counts do
not depend on the machine's load and repeat to the instruction.  Prints instructions per
spin and module/floor for each setting; takes a few minutes.

    .venv/bin/python bench/bench_instructions.py [--bound B]

With --bound, exits 1 when module/floor exceeds B on any setting (CI's check:
scripts/instruction-bench).  Needs valgrind and its headers (Debian's valgrind package),
CMake and Ninja.
"""

import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent

SETTINGS = [
    (1, 100, 10, 50),
    (0.1, 100.0, 10.0, 50.0),
    (0.25, 250.5, 30.0, 120.75),
]
SEED = 12345
# Each estimate and each floor run is counted this many times; the figure is their sum over
# the spins of all of them.
COUNTED = 2


def build_modules():
    """The floor and the probe, built as bench/floor builds the floor: the folder they are in."""
    build = ROOT / "build" / "bench-callgrind"
    # CMake and Ninja of the interpreter's environment first (requirements.txt installs them).
    environment = {**os.environ, "PATH": os.pathsep.join([os.path.dirname(sys.executable), os.environ.get("PATH", "")])}
    for command in (
        ["cmake", "-S", str(ROOT / "bench" / "callgrind"), "-B", str(build), "-G", "Ninja",
         "-DCMAKE_BUILD_TYPE=Release", f"-DPython_EXECUTABLE={sys.executable}"],
        ["cmake", "--build", str(build)],
    ):
        done = subprocess.run(command, capture_output=True, text=True, env=environment)
        if done.returncode != 0:
            sys.exit(f"bench_instructions: {' '.join(command[:2])} failed:\n{done.stdout}{done.stderr}")
    return build / "out"


def host_modules():
    sys.path.insert(0, str(ROOT))
    import hostsim

    hostsim.install_host_modules()
    import Brimlow
    import Odalis

    return Brimlow, Odalis


def spins_of_one_estimate(settings):
    """How many spins one estimate from SEED draws, counted by a spin source in between."""
    Brimlow, Odalis = host_modules()
    drawn = 0

    class Counting:
        def spin_wheel(self):
            nonlocal drawn
            drawn += 1
            return Odalis.spin_wheel()

    Brimlow.Odalis = Counting()
    try:
        Odalis.seed(SEED)
        Brimlow.Brimlow_Percentage(*settings, "", True)
    finally:
        Brimlow.Odalis = Odalis
    return drawn


def counted_run(modules, plan):
    """Inside callgrind: each estimate and floor run of `plan` counted under its own label."""
    sys.path.insert(0, str(modules))
    import callgrind_probe
    import spin_floor

    if not callgrind_probe.under_valgrind():
        sys.exit("bench_instructions: the counted run must run under valgrind --tool=callgrind")
    Brimlow, Odalis = host_modules()
    # Callgrind's first dump also holds costs from before its zeroing: one call is counted
    # and left aside first.
    callgrind_probe.count("warm-up", spin_floor.draw, Brimlow, 1)
    for index, (settings, spins) in enumerate(plan):
        settings = tuple(settings)
        for kind in ("module", "floor"):
            for repeat in range(COUNTED):
                Odalis.seed(SEED)
                label = f"{kind} {index} {repeat}"
                if kind == "module":
                    callgrind_probe.count(label, Brimlow.Brimlow_Percentage, *settings, "", True)
                else:
                    callgrind_probe.count(label, spin_floor.draw, Brimlow, spins)


def read_dumps(folder):
    """{label: instructions} of the probe's dumps in `folder`."""
    counts = {}
    for dump in folder.glob("callgrind.out.*"):
        text = dump.read_text(errors="replace")
        label = re.search(r"^desc: Trigger: Client Request: (.*)$", text, re.MULTILINE)
        total = re.search(r"^totals: (\d+)", text, re.MULTILINE)
        if label and total:
            counts[label.group(1).strip()] = int(total.group(1))
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bound", type=float, help="exit 1 when module/floor exceeds this on any setting")
    parser.add_argument("--counted-run", help=argparse.SUPPRESS)
    parser.add_argument("--modules", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.counted_run:
        counted_run(pathlib.Path(arguments.modules), json.loads(arguments.counted_run))
        return 0
    valgrind = shutil.which("valgrind")
    if valgrind is None:
        sys.exit("bench_instructions: valgrind is not installed (Debian's package valgrind)")
    modules = build_modules()
    plan = [(settings, spins_of_one_estimate(settings)) for settings in SETTINGS]
    with tempfile.TemporaryDirectory(prefix="bench-instructions-") as scratch:
        folder = pathlib.Path(scratch)
        # Hash randomisation moves the interpreter's dict layouts, and with them a few
        # instructions; fixed, the counts repeat exactly.
        environment = {**os.environ, "PYTHONHASHSEED": "0"}
        done = subprocess.run(
            [valgrind, "--tool=callgrind", f"--callgrind-out-file={folder / 'callgrind.out'}",
             sys.executable, __file__, "--modules", str(modules), "--counted-run", json.dumps(plan)],
            env=environment, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"bench_instructions: the counted run failed:\n{done.stdout}{done.stderr[-4000:]}")
        counts = read_dumps(folder)
    print(f"Python {sys.version.split()[0]}, seed {SEED}; instructions counted by callgrind, "
          f"{COUNTED} runs of each")
    print(f"  {'setting':<28} {'spins':>8}  {'module':>8}  {'floor':>8}  {'above':>6}  module/floor")
    worst = 0.0
    for index, (settings, spins) in enumerate(plan):
        total = {kind: sum(counts[f"{kind} {index} {repeat}"] for repeat in range(COUNTED))
                 for kind in ("module", "floor")}
        module, floor = (total[kind] / (COUNTED * spins) for kind in ("module", "floor"))
        ratio = total["module"] / total["floor"]
        worst = max(worst, ratio)
        print(f"  {str(settings):<28} {spins:>8,}  {module:8.1f}  {floor:8.1f}  {module - floor:6.1f}  {ratio:.3f}")
    if arguments.bound is not None:
        verdict = "within" if worst <= arguments.bound else "above"
        print(f"module/floor at most {worst:.3f}: {verdict} the bound {arguments.bound}")
        if worst > arguments.bound:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
