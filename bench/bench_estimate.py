"""Cost per spin of the success estimate, against the floor of the spin source's calls
alone.  Prints figures; judges nothing.  (The same rules in plain Python, the tests' model,
beside the module: tests/model_speed.py.)

    .venv/bin/python bench/bench_estimate.py

BRIMLOW_BENCH_FLOOR names a folder holding a floor module built already (the Windows run
cross-builds one, since CMake does not run inside that interpreter).
"""

import functools
import os
import pathlib
import subprocess
import sys
import tracemalloc

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))

import timing  # noqa: E402

import hostsim  # noqa: E402

hostsim.install_host_modules()
import Brimlow  # noqa: E402
import Odalis  # noqa: E402

from hostsim import rules  # noqa: E402

SETTINGS = {
    "int amounts": (1, 100, 10, 50),
    "float amounts": (0.5, 100.25, 10.5, 50.75),
}
SEED = 12345


def build_floor():
    built = os.environ.get("BRIMLOW_BENCH_FLOOR")
    if built:
        sys.path.insert(0, built)
        import spin_floor

        return spin_floor
    build = ROOT / "build" / "bench-floor"
    subprocess.run(["cmake", "-S", str(ROOT / "bench" / "floor"), "-B", str(build), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", f"-DPython_EXECUTABLE={sys.executable}"],
                   check=True, capture_output=True)
    subprocess.run(["cmake", "--build", str(build)], check=True, capture_output=True)
    sys.path.insert(0, str(build / "out"))
    import spin_floor

    return spin_floor


def peak_resident_kib():
    """The process's peak resident memory in KiB (its peak working set on Windows)."""
    if sys.platform != "win32":
        import resource

        return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    import ctypes

    counters_type, info, process = _memory_info()
    counters = counters_type(cb=ctypes.sizeof(counters_type))
    if not info(process, ctypes.byref(counters), counters.cb):
        raise ctypes.WinError()
    return counters.PeakWorkingSetSize // 1024


@functools.cache
def _memory_info():
    """PROCESS_MEMORY_COUNTERS and the call that fills it, made once: a structure class made
    at each reading stays in ctypes' caches, memory that the estimates would be charged with."""
    import ctypes
    from ctypes import wintypes

    class Counters(ctypes.Structure):  # PROCESS_MEMORY_COUNTERS, up to the peak working set
        _fields_ = [("cb", wintypes.DWORD), ("PageFaultCount", wintypes.DWORD), ("PeakWorkingSetSize", ctypes.c_size_t),
                    ("rest", ctypes.c_size_t * 7)]

    kernel32 = ctypes.WinDLL("kernel32")
    kernel32.GetCurrentProcess.restype = wintypes.HANDLE
    info = kernel32.K32GetProcessMemoryInfo
    info.argtypes = [wintypes.HANDLE, ctypes.POINTER(Counters), wintypes.DWORD]
    return Counters, info, kernel32.GetCurrentProcess()


class Counting:
    def __init__(self):
        self.spins = 0

    def spin_wheel(self):
        self.spins += 1
        return Odalis.spin_wheel()


def spins_of_one_estimate(settings):
    counter = Counting()
    Brimlow.Odalis = counter
    try:
        Odalis.seed(SEED)
        Brimlow.Brimlow_Percentage(*settings, "", True)
    finally:
        Brimlow.Odalis = Odalis
    return counter.spins


def best_of(repeats, run):
    """The fastest of `repeats` runs, each from the same seed of the spin source."""
    return timing.best_of(repeats, run, before=lambda: Odalis.seed(SEED))[0]


def drawn_ahead(spins):
    """The first `spins` numbers of the seeded spin source, drawn before any timing."""
    Odalis.seed(SEED)
    return [Odalis.spin_wheel() for _ in range(spins)]


def print_drawn_ahead(floor):
    """Module and floor again, with a spin source that costs the same at every length: the
    numbers drawn ahead and walked by a list iterator, a C-level call that allocates
    nothing.  The stand-in host's source allocates a list per batch, and a heap that
    charges more for that (wine's) inflates module and floor unlike."""
    source = Odalis.spin_wheel
    try:
        for label, settings in SETTINGS.items():
            spins = spins_of_one_estimate(settings)
            numbers = drawn_ahead(spins)

            def walk():
                Odalis.spin_wheel = functools.partial(next, iter(numbers))

            module = timing.best_of(9, lambda: Brimlow.Brimlow_Percentage(*settings, "", True), before=walk)[0]
            drawn = timing.best_of(9, lambda: floor.draw(Brimlow, spins), before=walk)[0]
            per = lambda seconds: seconds / spins * 1e9  # noqa: E731
            print(f"\n{label}, the same {spins} spins drawn ahead:")
            print(f"  (3) Brimlow_Percentage       {module * 1e3:8.1f} ms  {per(module):6.1f} ns/spin")
            print(f"  (4) floor: spin calls only   {drawn * 1e3:8.1f} ms  {per(drawn):6.1f} ns/spin")
            print(f"  (3)/(4) = {module / drawn:.2f}")
    finally:
        Odalis.spin_wheel = source
        Odalis.seed(SEED)


def main():
    floor = build_floor()
    print(f"Python {sys.version.split()[0]}, seed {SEED}, best of 9 runs")
    for label, settings in SETTINGS.items():
        spins = spins_of_one_estimate(settings)
        module = best_of(9, lambda: Brimlow.Brimlow_Percentage(*settings, "", True))
        drawn = best_of(9, lambda: floor.draw(Brimlow, spins))
        per = lambda seconds: seconds / spins * 1e9  # noqa: E731
        print(f"\n{label} {settings}: {spins} spins in {rules.SESSIONS_PER_ESTIMATE} sessions")
        print(f"  (1) Brimlow_Percentage       {module * 1e3:8.1f} ms  {per(module):6.1f} ns/spin")
        print(f"  (2) floor: spin calls only   {drawn * 1e3:8.1f} ms  {per(drawn):6.1f} ns/spin")
        print(f"  (1)/(2) = {module / drawn:.2f}")
    print_drawn_ahead(floor)

    settings = SETTINGS["float amounts"]
    tracemalloc.start()
    rss = []
    for i in range(100):
        Brimlow.Brimlow_Percentage(*settings, "", True)
        if i in (0, 9, 49, 99):
            rss.append((i + 1, peak_resident_kib(), tracemalloc.get_traced_memory()))
    print("\nmemory over 100 consecutive estimates (float amounts):")
    for count, peak_rss, (current, peak) in rss:
        print(f"  after {count:3d}: peak RSS {peak_rss / 1024:7.1f} MiB, traced now {current / 1024:7.1f} KiB, "
              f"traced peak {peak / 1024:7.1f} KiB")


if __name__ == "__main__":
    main()
