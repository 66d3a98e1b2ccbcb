"""The stand-in host's command line (`main`), one module per command under `commands`,
with the settings, checks, progress and pages they share."""
