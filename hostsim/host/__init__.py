"""The simulated casino: its table, wheel and catalogue, and the host modules Kestrano
(the table), Vostrel (the balance-curve window) and Odalis (the spin source), with the
records the table keeps.  Nothing here knows of the exact solver or of the command line."""
