"""Exact figures of the simulated sessions, solved from the rules alone: one session
(`solver`, over `chain` and `sweep`), the spread of its final balance (`spread`), a grid of
settings (`plan`) and many sessions from one bankroll (`sessions`)."""
