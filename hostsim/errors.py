"""The two ways a command of the stand-in host fails, each with its exit code; the command
line turns either into one line on stderr."""


class BadSetting(Exception):
    """Settings that cannot work, found before anything is played: exit code 2."""

    exit_code = 2


class RunFailed(Exception):
    """A run that went wrong, or whose outcome cannot be trusted: exit code 1."""

    exit_code = 1
