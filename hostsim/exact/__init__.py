"""Exact figures of the simulated sessions, solved from the rules alone: one session
(`solver`, over `chain`, `banded_solver` and `sparse_solver`, with `solver_cost` guessing
their cost), the spread of its final balance (`spread`), a grid of settings (`plan`) and
many sessions from one bankroll (`sessions`)."""
