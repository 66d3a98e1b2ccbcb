"""The interpreter's own semantics where an attacker's values can tell: in-place addition,
unpacking texts, and int amounts at the edges of the native range."""

import Brimlow
import pytest

from tests.strategy.live_host import Script, install

LIVE = dict(casino="casino", table="table", currency="EUR", number=7, to_addr="me@example.org", version="v2")


def play_live(monkeypatch, script, base_unit=1, initial_balance=100, goal=1, max_loss=50):
    host = install(monkeypatch, Brimlow, script)
    Brimlow.Brimlow_Strategy(LIVE["casino"], LIVE["table"], LIVE["currency"], base_unit, initial_balance, goal,
                             max_loss, LIVE["number"], LIVE["to_addr"], LIVE["version"], False)
    return host


class Lying:
    """A simulator's answer whose comparison with "yes" gives a text."""

    def __eq__(self, other):
        return "yes"


class Entries:
    """A chip make-up whose one entry has three items."""

    def items(self):
        return [(1, 1, 1)]


def test_the_estimate_tally_adds_in_place(monkeypatch):
    monkeypatch.setattr(Brimlow, "Brimlow_Simulator", lambda *args: Lying())
    with pytest.raises(TypeError) as raised:
        Brimlow.Brimlow_Percentage(1, 100, 10, 50, "me", True)
    assert str(raised.value) == "unsupported operand type(s) for +=: 'int' and 'str'"


def test_a_make_up_entry_of_three_items_gives_the_interpreters_text(monkeypatch):
    with pytest.raises(ValueError) as raised:
        play_live(monkeypatch, Script(find_best_combination=lambda *args: Entries(), results=[20]))
    assert str(raised.value) == "too many values to unpack (expected 2)"


class Purse(float):
    """A balance type that books a credit in place its own way: ten times over."""

    def __iadd__(self, other):
        return Purse(float(self) + 10 * other)

    def __sub__(self, other):
        return Purse(float(self) - other)

    def __round__(self, digits=None):
        return Purse(round(float(self), digits))


def test_a_live_credit_is_added_in_place(monkeypatch):
    # Stake 5 on the double streets, won: the purse books 10 * 6 on 95.
    host = play_live(monkeypatch, Script(results=[20]), initial_balance=Purse(100))
    final_balance = host.calls("send_email")[0][7]
    assert type(final_balance) is Purse and final_balance == 155.0


EDGES = [-2**63, -2**63 + 1, 2**63 - 1, 2**63, -2**64, 2**53 + 1, -(2**53) - 1, 2**48, -(2**48) - 1]


@pytest.mark.parametrize("amount", EDGES)
def test_int_amounts_at_the_native_edges_play_as_python_ints(monkeypatch, amount):
    # Every spin a zero: seven losses cost 383, far beyond the allowance of 40.
    import Odalis

    monkeypatch.setattr(Odalis, "spin_wheel", lambda: 0)
    assert Brimlow.Brimlow_Simulator(1, amount, 3, 40) == "no"
    assert Brimlow.Brimlow_Simulator(1, 100, amount, 40) == ("yes" if amount <= 0 else "no")
    if amount > 0:
        # The first stake alone is beyond the allowance.
        assert Brimlow.Brimlow_Simulator(amount, 100, 3, 40) == "no"
    else:
        with pytest.raises(ValueError):
            Brimlow.Brimlow_Simulator(amount, 100, 3, 40)


class Restricted(dict):
    """A builtins mapping of the caller's that is not a dict."""


@pytest.mark.parametrize("caller_builtins", [{}, Restricted(), {"print": None, "round": None, "open": None}])
def test_builtins_are_the_interpreters_whoever_calls(capsys, tmp_path, caller_builtins):
    from decimal import Decimal

    import Add_strategy_Brimlow

    page = tmp_path / "index.html"
    page.write_text("<option>Dravelle</option>\n")
    scope = {"__builtins__": caller_builtins, "Brimlow": Brimlow, "Decimal": Decimal,
             "add": Add_strategy_Brimlow.add_code_after_line, "page": str(page)}
    exec("answer = Brimlow.Brimlow_Percentage(Decimal('1.5'), 100, 10, 50, 'me', False)", scope)
    exec("add(page, '<option>Brimlow</option>', '<option>Dravelle</option>')", scope)
    assert 0 <= scope["answer"] <= 100
    assert "<option>Brimlow</option>" in page.read_text()
    assert "Please wait" in capsys.readouterr().out


@pytest.mark.parametrize(
    "operation, arguments",
    [
        # Many short sessions, and one long session, on a spin source that never runs bytecode.
        ("Brimlow_Percentage", (1, 1000, 100, 500, "me", True)),
        ("Brimlow_Simulator", (0.01, 10000, 10000, 10000)),
    ],
)
def test_other_threads_run_during_a_long_simulation(fresh, operation, arguments):
    completed = fresh(f"""
import functools, itertools, random, sys, threading, time, Brimlow, Odalis
spins = random.Random(7).choices(range(37), k=9973)
Odalis.spin_wheel = functools.partial(next, itertools.cycle(spins))
sys.setswitchinterval(0.001)
started = [False]
running = [False]
seen = []
def watcher():
    while not started[0]:
        time.sleep(0.0005)
    time.sleep(0.0005)
    # Wakes while the simulation holds the interpreter: it only gets here if the
    # simulation lets it in.
    seen.append(running[0])
thread = threading.Thread(target=watcher)
thread.start()
started[0] = running[0] = True
began = time.perf_counter()
Brimlow.{operation}(*{arguments!r})
took = time.perf_counter() - began
running[0] = False
thread.join()
print(seen, took)
""", host=True)
    seen, took = completed.stdout.rsplit(" ", 1)
    assert seen == "[True]", f"the other thread waited for the whole call of {took} s"


SUBINTERPRETER = '''
import sys, types
for name in ("Kestrano", "Vostrel", "Odalis"):
    sys.modules[name] = types.ModuleType(name)
sys.modules["Odalis"].spin_wheel = lambda: 20
try:
    import {module}
    print("imported", {call})
except ImportError as error:
    print("refused", error)
'''


@pytest.mark.parametrize(
    "module, call",
    [("Brimlow", "Brimlow.Brimlow_Simulator(1, 100, 1, 50)"), ("Add_strategy_Brimlow", "'done'")],
)
def test_a_later_subinterpreter_is_refused_even_at_a_dead_ones_address(fresh, module, call):
    code = SUBINTERPRETER.format(module=module, call=call)
    completed = fresh(f"""
from tests.subinterpreter import run_in_subinterpreter
for _ in range(3):
    run_in_subinterpreter({code!r})
""")
    lines = [line for line in completed.stdout.splitlines() if line.startswith(("imported", "refused"))]
    refusal = "refused Interpreter change detected - this module can only be loaded into one interpreter per process."
    assert lines[0].startswith("imported") and lines[1:] == [refusal, refusal]
