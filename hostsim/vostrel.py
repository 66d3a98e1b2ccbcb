"""The balance-curve window of the stand-in host."""
