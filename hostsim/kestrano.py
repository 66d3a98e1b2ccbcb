"""The casino table of the stand-in host."""
