"""The stand-in host's commands, one module each."""
