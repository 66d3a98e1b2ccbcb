"""Values for the hardening checks: hostile ones, for the arguments and for the answers of a
scripted host, and plain ones of our own whose reference counts can be watched.

`Shifty` (a float) and `Crooked` (an int) route every operator, comparison and rounding
through one shared `PLAN`, which logs the call and, when told, raises at the k-th call or
lies about chosen ones.  Since the module and the model must make the very same calls in
the very same order, their logs, their host traces and their outcomes must match."""

import math
from decimal import Decimal
from fractions import Fraction

from hypothesis import strategies as st


def fresh(value):
    """A value object of our own (not cached or immortal), so that its reference count can
    move: a new str (of the value's repr), or a new float."""
    return type(value)(repr(value)) if isinstance(value, str) else float(repr(value))


class Sabotage(Exception):
    """Raised by a hostile value at its planned call."""


class Plan:
    def __init__(self):
        self.reset()

    def reset(self, raise_at=None, lies=()):
        self.calls = 0
        self.raise_at = raise_at
        self.lies = frozenset(lies)
        self.log = []

    def visit(self, name, honest):
        self.calls += 1
        self.log.append(name)
        if self.calls == self.raise_at:
            raise Sabotage(name)
        if self.calls in self.lies:
            return (not honest) if isinstance(honest, bool) else honest + 1
        return honest


PLAN = Plan()


def _numeric_class(base, label):
    def wrap(value):
        return cls(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else value

    def binary(name, operation):
        def method(self, other):
            if not isinstance(other, (int, float)):
                return NotImplemented
            return wrap(PLAN.visit(name, operation(base(self), base(other))))
        return method

    def compare(name, operation):
        def method(self, other):
            if not isinstance(other, (int, float)):
                return NotImplemented
            return PLAN.visit(name, operation(base(self), base(other)))
        return method

    namespace = {
        "__add__": binary("add", lambda a, b: a + b),
        "__radd__": binary("radd", lambda a, b: b + a),
        # An in-place addition of its own: the rules' `+=` must reach it, not `+`.
        "__iadd__": binary("iadd", lambda a, b: a + b),
        "__sub__": binary("sub", lambda a, b: a - b),
        "__rsub__": binary("rsub", lambda a, b: b - a),
        "__mul__": binary("mul", lambda a, b: a * b),
        "__rmul__": binary("rmul", lambda a, b: b * a),
        "__truediv__": binary("truediv", lambda a, b: a / b),
        "__rtruediv__": binary("rtruediv", lambda a, b: b / a),
        "__lt__": compare("lt", lambda a, b: a < b),
        "__le__": compare("le", lambda a, b: a <= b),
        "__gt__": compare("gt", lambda a, b: a > b),
        "__ge__": compare("ge", lambda a, b: a >= b),
        "__eq__": compare("eq", lambda a, b: a == b),
        "__ne__": compare("ne", lambda a, b: a != b),
        "__hash__": base.__hash__,
        "__bool__": lambda self: PLAN.visit("bool", base(self) != 0),
        "__round__": lambda self, digits=None: wrap(PLAN.visit("round", round(base(self), digits))),
        "__repr__": lambda self: f"{label}({base.__repr__(self)})",
    }
    cls = type(label, (base,), namespace)
    return cls


Shifty = _numeric_class(float, "Shifty")
Crooked = _numeric_class(int, "Crooked")


class RaisingSequence:
    """A sequence of `length` items whose indexing raises from position `bad` on."""

    def __init__(self, items, bad):
        self.items, self.bad = list(items), bad

    def __len__(self):
        return len(self.items)

    def __getitem__(self, index):
        if index >= self.bad:
            raise Sabotage(f"index {index}")
        return self.items[index]

    def __repr__(self):
        return f"RaisingSequence({self.items!r}, {self.bad})"


class NotPairs:
    """A mapping-like answer whose items are not (chip, count) pairs."""

    def __init__(self, entries):
        self.entries = entries

    def items(self):
        return list(self.entries)

    def __repr__(self):
        return f"NotPairs({self.entries!r})"


class RaisingTruth:
    def __bool__(self):
        raise Sabotage("bool")

    def __repr__(self):
        return "RaisingTruth()"


# Values of every kind, for amounts and for the numbers a host hands back.
ordinary_amounts = st.one_of(
    st.integers(-5, 400),
    st.floats(-5, 400, allow_nan=False, allow_infinity=False),
    st.sampled_from([0.01, 0.1, 0.5, 1.005, 2.675, 10, 50, 100]),
)
# Amounts a real session plays with, so that many cases get past the first stop test.
playable_units = st.one_of(st.integers(1, 5), st.floats(0.1, 5), st.sampled_from([0.5, 1.005, 2.675]))
playable_amounts = st.one_of(st.integers(5, 300), st.floats(5, 300), st.sampled_from([10.015, 60.285, 100.005]),
                             st.deferred(lambda: int_boundaries.map(abs)))
# Ints at the edges of the machine's ranges: a 64-bit int's ends (whose negation does not
# fit), a double's exact ints and the 48-bit fast range, and their neighbours.
int_boundaries = st.builds(
    lambda sign, edge, offset: sign * (edge + offset),
    st.sampled_from([1, -1]), st.sampled_from([2**63, 2**53, 2**48, 2**64]), st.integers(-2, 2),
)
hostile_scalars = st.one_of(
    st.none(),
    st.text(max_size=2),
    st.binary(max_size=2),
    st.booleans(),
    st.sampled_from([-0.0, math.nan, math.inf, -math.inf]),
    int_boundaries,
    st.integers(2**64, 2**200),
    st.integers(-(2**200), -(2**64)),
    st.decimals(allow_nan=True, allow_infinity=True, places=3),
    st.sampled_from([Decimal("NaN"), Decimal("sNaN"), Decimal("-0"), Decimal("0.005")]),
    st.fractions(max_denominator=50),
    st.sampled_from([Fraction(1, 3), Fraction(-7, 2)]),
    ordinary_amounts.map(Shifty),
    st.integers(-5, 400).map(Crooked),
    int_boundaries.map(Crooked),
    st.sampled_from([Shifty(math.nan), Shifty(math.inf), Crooked(2**70)]),
)
amounts = st.one_of(ordinary_amounts, ordinary_amounts, hostile_scalars)
spin_numbers = st.one_of(st.integers(0, 36), st.integers(0, 36), st.integers(0, 36), hostile_scalars,
                         st.integers(0, 36).map(float), st.integers(0, 36).map(Crooked))
plans = st.tuples(st.one_of(st.none(), st.integers(1, 60)), st.sets(st.integers(1, 60), max_size=3))
