"""The settings of a live session against the table it is to be played on, checked before
play as a real host would: every stake the strategy may book must be one the table's chips
can lay out exactly and its limits allow, or the table and the strategy keep different books.

The stakes are computed as the strategy computes them, in the interpreter's own numbers:
the live session's first stake, moved after each loss as the strategy's table says
(hostsim.rules), rounded to cents each time."""

from decimal import Decimal

from .. import rules
from ..formatting import chips_text, count_text, money_text
from ..host.make_up import doubling_plan, make_up
from ..money import money, plain

DOUBLE_STREETS = rules.BETS[rules.Stake.DOUBLE_STREETS].spots
# How far from the unit asked for a working one is looked for, in the rack's smallest steps.
_NEARBY = 200


def ladder(base_unit):
    """The stakes of the steps of a live ladder, as the strategy books them."""
    return rules.ladder(rules.first_stake(rules.LIVE, base_unit))


def next_stake(base_unit, step):
    return ladder(base_unit)[step]


def _step_problem(step, stake, config, currency):
    """Why the table cannot take this step's stake as booked, or None."""
    chips = config.chips
    rack = chips_text(chips, currency)
    booked = money(stake)
    if rules.STEPS[step].stakes == rules.Stake.DOUBLE_STREETS:
        if config.placement == "doubling":
            per_spot = booked / DOUBLE_STREETS
            if per_spot == round(per_spot, 2) and doubling_plan(per_spot, chips) is not None:
                return _line_limit(step, per_spot, config, currency)
        per_street = money(round(stake / DOUBLE_STREETS, 2))
        if per_street * DOUBLE_STREETS != booked:
            return (f"the stake of step {step}, {money_text(stake, currency)}, does not split into five equal "
                    f"double-street stakes of whole cents")
        if make_up(per_street, chips) is None:
            return (f"the chips ({rack}) cannot make up {money_text(per_street, currency)}, the stake per double "
                    f"street at step {step}")
        return _line_limit(step, per_street, config, currency)
    if make_up(booked, chips) is None:
        return f"the chips ({rack}) cannot make up {money_text(stake, currency)}, the colour stake at step {step}"
    return None


def _line_limit(step, per_spot, config, currency):
    if per_spot > config.limits.line:
        return (f"{money_text(per_spot, currency)} per double street at step {step} is above the table's six-line "
                f"limit of {money_text(config.limits.line, currency)}")
    return None


def problem(base_unit, goal, max_loss, config, currency):
    """The first reason the table cannot play these settings as booked, or None.

    Only steps a session can reach are checked: a ladder's losses stay within the allowance
    and what was won on the way to the goal, and the strategy stops before a stake above the
    colour maximum."""
    reach = money(max_loss) + money(goal)
    spent = Decimal(0)
    for step, stake in enumerate(ladder(base_unit)):
        spent += money(stake)
        if spent > reach or money(stake) > config.limits.even_money:
            break
        why = _step_problem(step, stake, config, currency)
        if why:
            return why
    return None


def nearby_units(base_unit, goal, max_loss, config, currency):
    """The nearest base units below and above `base_unit` that the table can play, in the
    rack's smallest step (at most one each way)."""
    step = min(Decimal(1).scaleb(chip.as_tuple().exponent) for chip in config.chips)
    centre = int(money(base_unit) / step)
    found = []
    for candidates in (range(centre, max(centre - _NEARBY, 0), -1), range(centre + 1, centre + _NEARBY)):
        for n in candidates:
            unit = plain(step * n)
            fits = unit != base_unit and rules.fresh_stake(unit) <= max_loss
            if fits and problem(unit, goal, max_loss, config, currency) is None:
                found.append(unit)
                break
    return found


def limit_note(base_unit, goal, max_loss, config, currency):
    """A word when a stake the ladder can reach is above the table's colour maximum: a
    session that gets there ends at the table limit, not at its goal or allowance."""
    reach = money(max_loss) + money(goal)
    spent = Decimal(0)
    for step, stake in enumerate(ladder(base_unit)):
        spent += money(stake)
        if spent > reach:
            return None
        if money(stake) > config.limits.even_money:
            return (f"the stake of step {step}, {money_text(stake, currency)}, is above the table's colour maximum of "
                    f"{money_text(config.limits.even_money, currency)}: a progression that loses "
                    f"{count_text(step, 'spin')} in a row ends the session there, at the table limit")
    return None
