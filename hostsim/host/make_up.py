"""How a table makes up an amount from its chip rack: the fewest chips, or a layout of
chips and presses of the double control."""

from decimal import Decimal

# A make-up that the chip rack's greedy choice cannot hit exactly is searched for exhaustively
# only up to this many smallest units; beyond it the table falls short.
_SEARCH_LIMIT = 200_000


def make_up(amount, chips):
    """Fewest chips (largest first, {chip: count}) that make up `amount` exactly, or None.

    A casino's rack is canonical, so the greedy choice is the best one; a rack where greedy
    misses is searched exhaustively in units of its smallest common step."""
    if amount <= 0:
        return {}
    counts, remaining = greedy_make_up(amount, chips)
    if remaining == 0:
        return counts
    return _search_make_up(amount, chips)


def greedy_make_up(amount, chips):
    """Largest chips first: ({chip: count}, what is left over)."""
    counts = {}
    for chip in sorted(chips, reverse=True):
        count, amount = divmod(amount, chip)
        if count:
            counts[chip] = int(count)
    return counts, amount


def _search_make_up(amount, chips):
    step = min(Decimal(1).scaleb(c.as_tuple().exponent) for c in (amount, *chips))
    units = int(amount / step)
    if units > _SEARCH_LIMIT:
        return None
    sizes = [int(chip / step) for chip in chips]
    fewest = [0] + [None] * units
    last = [0] * (units + 1)
    for total in range(1, units + 1):
        for size in sizes:
            before = total - size
            if before < 0 or fewest[before] is None:
                continue
            if fewest[total] is None or fewest[before] + 1 < fewest[total]:
                fewest[total], last[total] = fewest[before] + 1, size
    if fewest[units] is None:
        return None
    counts = {}
    while units:
        counts[last[units]] = counts.get(last[units], 0) + 1
        units -= last[units]
    return {step * size: counts[size] for size in sorted(counts, reverse=True)}


def doubling_plan(amount, chips):
    """Lay out `amount` on a spot as chips and presses of the double control: a list of
    steps (chip, presses after it), or None when no chip divides the amount.

    With the largest chip c that divides the amount, amount = c * n, and the binary digits
    of n from the top are the steps: each 1 digit lays a chip, each following digit doubles."""
    for chip in sorted(chips, reverse=True):
        if amount % chip == 0:
            n = int(amount / chip)
            break
    else:
        return None
    if n == 0:
        return []
    digits = format(n, "b")
    ones = [index for index, digit in enumerate(digits) if digit == "1"]
    ends = ones[1:] + [len(digits) - 1]
    return [(chip, end - one) for one, end in zip(ones, ends, strict=True)]
