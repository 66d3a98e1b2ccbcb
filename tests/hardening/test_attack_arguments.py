"""Arguments that Python code pulls away from under a running operation: the caller's own
keyword dict emptied by a spin source or a host call, and keys whose `__eq__` or `__hash__`
strike during binding.  Each runs in a fresh interpreter, since the fault it guards
against is a crash (the sanitized run reports the freed read itself)."""

import pytest

# A spin source with a fixed, endless sequence, so that two runs can be compared.
SPINS = """
import itertools, Odalis
def fixed_spins():
    sequence = itertools.cycle([20, 0, 17, 3, 36, 9, 12, 30, 1, 25, 33, 5])
    Odalis.spin_wheel = lambda: next(sequence)
"""

# start_new_thread hands the dict itself to the operation as its keywords, and gives no
# result back: the spins taken tell whether the session played as with its own values.
THREAD = SPINS + """
import _thread, sys, time, Brimlow

def run_in_thread(operation, arguments, spoil):
    '''Runs operation(**arguments) on a new thread with `arguments` itself as its keyword
    dict; `spoil(arguments)` runs at the first spin.  Returns the spins taken and the errors.'''
    errors = []
    sys.unraisablehook = lambda report: errors.append(repr(report.exc_value))
    fixed_spins()
    inner = Odalis.spin_wheel
    taken = [0]
    def spin():
        if taken[0] == 0:
            spoil(arguments)
        taken[0] += 1
        return inner()
    Odalis.spin_wheel = spin
    _thread.start_new_thread(operation, (), arguments)
    wait_for_the_thread(taken, errors)
    return taken[0], errors

def wait_for_the_thread(taken, errors):
    # The thread counts itself only once it runs: wait for its first spin (or its failure).
    deadline = time.monotonic() + 60
    while not taken[0] and not errors and time.monotonic() < deadline:
        time.sleep(0.01)
    while _thread._count():
        time.sleep(0.01)

def spins_of_a_plain_call(operation, arguments):
    fixed_spins()
    inner = Odalis.spin_wheel
    taken = [0]
    def spin():
        taken[0] += 1
        return inner()
    Odalis.spin_wheel = spin
    operation(**arguments)
    return taken[0]
"""


@pytest.mark.parametrize(
    "operation, amounts",
    [
        ("Brimlow_Simulator", "base_unit=Decimal('1.5'), initial_balance=Decimal('100'), goal=Decimal('10'), "
                              "max_loss=Decimal('50')"),
        ("Brimlow_Simulator", "base_unit=Cents(1.5), initial_balance=Cents(100.0), goal=Cents(10.0), "
                              "max_loss=Cents(50.0)"),
        ("Brimlow_Percentage", "base_unit=Decimal('1.5'), initial_balance=Decimal('100'), goal=Decimal('10'), "
                               "max_loss=Decimal('50'), username='u', already_checked=True"),
    ],
)
def test_amounts_stay_alive_when_the_callers_dict_is_emptied(fresh, operation, amounts):
    completed = fresh(THREAD + f"""
from decimal import Decimal
class Cents(float):
    pass
def make():
    return dict({amounts})
expected = spins_of_a_plain_call(Brimlow.{operation}, make())
taken, errors = run_in_thread(Brimlow.{operation}, make(), lambda d: d.clear())
print(taken == expected, errors)
""", host=True)
    assert completed.stdout.split() == ["True", "[]"], completed.stdout + completed.stderr


# Keys of the caller's own that act up when compared or hashed; binding matches by the
# characters, so none of it may matter.
KEYS = """
import gc
class Popping(str):
    '''Takes base_unit out of the dict it sits in, when compared.'''
    def __eq__(self, other):
        for holder in gc.get_referrers(self):
            if isinstance(holder, dict):
                holder.pop('base_unit', None)
                holder.pop('file_path', None)
        return str.__eq__(self, other)
    __hash__ = str.__hash__
class Lying(str):
    def __eq__(self, other):
        return False
    __hash__ = str.__hash__
class Raising(str):
    def __eq__(self, other):
        raise RuntimeError('compared')
    __hash__ = str.__hash__
class OddHash(str):
    def __hash__(self):
        return 12345
"""


@pytest.mark.parametrize("key_type", ["Popping", "Lying", "Raising", "OddHash"])
def test_a_keys_own_comparison_and_hash_never_run_during_binding(fresh, key_type):
    completed = fresh(SPINS + KEYS + f"""
import Brimlow
fixed_spins()
plain = Brimlow.Brimlow_Simulator(base_unit=1.5, initial_balance=100.5, goal=10.5, max_loss=50.5)
fixed_spins()
odd = Brimlow.Brimlow_Simulator(**{{{key_type}('goal'): 10.5, 'base_unit': 1.5, 'initial_balance': 100.5,
                                  {key_type}('max_loss'): 50.5}})
print(plain == odd, odd)
""", host=True)
    assert completed.stdout.split()[0] == "True", completed.stdout + completed.stderr


@pytest.mark.parametrize("key_type", ["Popping", "Raising"])
def test_the_menu_functions_keys_never_run_either(fresh, tmp_path, key_type):
    page = tmp_path / "index.html"
    page.write_text("<select>\n<option>Dravelle</option>\n</select>\n")
    completed = fresh(KEYS + f"""
import os
os.chdir({str(tmp_path)!r})
import Add_strategy_Brimlow as registration
registration.add_code_after_line(**{{{key_type}('code_to_add'): '<option>X</option>', 'file_path': 'index.html',
                                     {key_type}('target_line'): '<option>Dravelle</option>'}})
""")
    assert completed.returncode == 0, completed.stderr
    assert "<option>X</option>" in page.read_text()


LIVE = THREAD + """
from tests.strategy.live_host import LiveHost, Script

def play(spoil):
    taken = [0]
    def spoiling(*args):
        taken[0] += 1
        spoil()
    host = LiveHost(Script(results=[20], click_on_six=spoiling))
    Brimlow.Kestrano, Brimlow.Vostrel, Brimlow.time = host.Kestrano, host.Vostrel, host.time
    errors = []
    sys.unraisablehook = lambda report: errors.append(repr(report.exc_value))
    arguments = dict(casino='casino', table='table', currency='EUR', base_unit=1.5, initial_balance=100.5,
                     goal=1.5, max_loss=50.5, number=7, to_addr='me' + '@example.org'[:], version='v2',
                     liveStats=True)
    spoil.arguments = arguments
    _thread.start_new_thread(Brimlow.Brimlow_Strategy, (), arguments)
    wait_for_the_thread(taken, errors)
    return host.calls('send_email'), errors
"""


def test_a_live_session_keeps_its_arguments_when_a_host_call_empties_the_dict(fresh):
    completed = fresh(LIVE + """
def spoil():
    spoil.arguments.clear()
print(play(spoil))
""", host=True)
    emails, errors = eval(completed.stdout)
    assert errors == []
    [(casino, table, to_addr, outcome, currency, base_unit, initial_balance, final_balance, goal, _, _)] = emails
    assert (casino, table, to_addr, currency) == ("casino", "table", "me@example.org", "EUR")
    # Stake 7.5 on the double streets, won: 100.5 - 7.5 + 9.0.
    assert (outcome, base_unit, initial_balance, final_balance, goal) == ("Won", 1.5, 100.5, 102.0, 1.5)
