"""The four settings of a session, in the order in which every operation of the strategy
takes them: one value that the command line, the exact figures and the simulated table
pass on whole."""

from typing import NamedTuple


class Settings(NamedTuple):
    """Money as the player gives it (int or float, unrounded), in the table's currency."""

    base_unit: object
    balance: object  # the balance the session starts from
    goal: object  # the profit the session plays for
    max_loss: object  # the loss allowance below the starting balance
