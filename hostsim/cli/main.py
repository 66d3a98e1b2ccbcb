"""The stand-in host's command line: play and plan with the Brimlow strategy.

Each command lives in its own module under `hostsim.cli.commands`, with `add_arguments(parser)`
and `run(args)`; the first one listed is the default.

Every failure ends in one line on stderr and an exit code: 2 for settings that cannot work
(found before anything is played), 1 for a run that failed, 130 for Ctrl+C; a closed pipe
(`| head`) ends quietly.  `--debug` shows the full traceback before the line.
"""

import argparse
import difflib
import errno
import os
import sys
import textwrap
import traceback
import warnings

from ..errors import BadSetting, RunFailed
from ..formatting import choices_text
from .commands import compare, estimate, history, live, optimal, plan, register, sessions

PROG = "brimlow"
# Each command: its module (`add_arguments`, `run` and `EXAMPLES`) and what it does, in the
# order `--help` lists them; the first is what a bare `brimlow` runs.
COMMANDS = {
    "estimate": (estimate, "estimate the success chance of the settings and play one simulated session"),
    "live": (live, "play one whole session of the strategy on a simulated table"),
    "optimal": (optimal, "propose the base unit with the best success chance for a table"),
    "plan": (plan, "exact figures of a table's base units over a range of loss allowances, before playing"),
    "register": (register, "add the Brimlow strategy to a working copy of the host's strategy menu page"),
    "history": (history, "the table's own record (sessions and spin log) against the exact figures and a fair wheel"),
    "sessions": (sessions,
                 "exact figures of many sessions from one bankroll: net, ruin, and the bankroll a risk of ruin needs"),
    "compare": (compare,
                "exact figures of the strategy beside the textbook betting systems, at the same settings and table"),
}
INTERRUPTED = 130
# A reader that went away (`| head`) is no failure of ours; the shell's own code for it.
CLOSED_PIPE = 141


class Parser(argparse.ArgumentParser):
    """Errors as one line against this parser's own command, with close matches of a
    mistyped option."""

    def error(self, message):
        self.exit(2, f"{self.prog}: error: {message}; see '{self.prog} --help'\n")

    def unknown(self, extras):
        options = [option for action in self._actions for option in action.option_strings]
        words = []
        for extra in extras:
            name = extra.split("=", 1)[0]
            close = difflib.get_close_matches(name, options, n=1) if name.startswith("-") else []
            words.append(f"{extra} (did you mean {close[0]}?)" if close else extra)
        self.error(f"unrecognized arguments: {' '.join(words)}")


def version():
    from importlib import metadata

    try:
        return metadata.version("brimlow")
    except metadata.PackageNotFoundError:
        return "unknown"


USAGE = f"{PROG} [-h] [-V] [--debug] [COMMAND] [OPTIONS]"
EPILOG = f"""Options follow the command: {PROG} estimate --json, not {PROG} --json estimate.
With no command, {PROG} estimates.  '{PROG} COMMAND --help' (or '{PROG} help COMMAND')
shows a command's options, with an example."""


def build_parser():
    parser = Parser(prog=PROG, usage=USAGE, description=__doc__.splitlines()[0], epilog=EPILOG,
                    formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-V", "--version", action="version", version=f"{PROG} {version()}")
    parser.add_argument("--debug", action="store_true", help="show the full traceback of a failure")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", parser_class=Parser)
    subparsers = {}
    for name, (module, summary) in COMMANDS.items():
        sub = commands.add_parser(name, prog=f"{PROG} {name}", help=summary, description=textwrap.fill(summary, 78),
                                  epilog="example:\n" + "\n".join(f"  {PROG} {name} {line}"
                                                                   for line in module.EXAMPLES),
                                  formatter_class=argparse.RawDescriptionHelpFormatter)
        sub.add_argument("--debug", action="store_true", default=argparse.SUPPRESS,
                         help="show the full traceback of a failure")
        module.add_arguments(sub)
        sub.set_defaults(run=module.run)
        subparsers[name] = sub
    return parser, subparsers


HELP = "help"
OWN_OPTIONS = ("-h", "--help", "-V", "--version")


def _with_command(argv):
    """The command line with its command in place: the default one when none is named;
    `help [COMMAND]` as the --help of the command line or of that command."""
    leading = []
    while argv and argv[0] == "--debug":
        leading.append(argv.pop(0))
    if argv and argv[0] == HELP:
        named = argv[1:2]
        if named and named[0] not in COMMANDS:
            raise BadSetting(f"unknown command {named[0]!r}; choose from {choices_text(named[0], list(COMMANDS))}")
        argv = [*named, "--help"]
    if not argv or (argv[0].startswith("-") and argv[0] not in OWN_OPTIONS):
        argv.insert(0, next(iter(COMMANDS)))
    elif not argv[0].startswith("-") and argv[0] not in COMMANDS:
        raise BadSetting(f"unknown command {argv[0]!r}; choose from "
                         f"{choices_text(argv[0], [*COMMANDS, HELP])}")
    return leading + argv


def _options_before_command(argv, extras):
    """The one line for a command named after options (`brimlow --json estimate`): the
    default command took the options, and the name was left over."""
    named = next((extra for extra in extras if extra in COMMANDS), None)
    if named is None:
        return None
    words = [word for word in argv if word != "--debug"]
    at = words.index(named)
    shown = " ".join([PROG, named, *words[:at], *words[at + 1:]])
    return f"options follow the command: {shown}"


def _say(message, debug=False):
    """The one line of a failure; with --debug the full traceback comes before it."""
    if debug:
        traceback.print_exc()
    print(f"{PROG}: error: {message}", file=sys.stderr)


def _reader_went_away(failure):
    """Whether `failure` says that the reader of our output closed its end (`| head`).  On
    Windows a write into such a pipe fails with EINVAL, the C runtime's word for the pipe's
    ERROR_NO_DATA, which other calls also give for a bad argument: the pipe itself is asked
    then, by a write of nothing, which fails only when its reader is gone."""
    if isinstance(failure, BrokenPipeError):
        return True
    if sys.platform != "win32" or not isinstance(failure, OSError) or failure.errno != errno.EINVAL:
        return False
    import _winapi
    import msvcrt

    try:
        _winapi.WriteFile(msvcrt.get_osfhandle(sys.stdout.fileno()), b"")
    except BrokenPipeError:
        return True
    except (OSError, ValueError, AttributeError):
        pass
    return False


def _quiet_after_closed_pipe():
    # The interpreter flushes stdout once more at exit; let that go nowhere.
    try:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
    except (OSError, ValueError):
        pass


def _warning_line(message, category, filename, lineno, file=None, line=None):
    # A warning, ours or a library's (matplotlib without a display, say), is one line too.
    print(f"{PROG}: warning: {message}", file=sys.stderr)


def main(argv=None):
    argv = list(sys.argv[1:] if argv is None else argv)
    # A pipe or file on Windows carries the system's code page, which may have no letter for a
    # currency's sign: such a letter goes out escaped, as the error stream's do, rather than
    # ending the run after its work.
    if hasattr(sys.stdout, "reconfigure"):
        sys.stdout.reconfigure(errors="backslashreplace")
    debug = "--debug" in argv
    with warnings.catch_warnings():
        if not debug:
            warnings.showwarning = _warning_line
        return _main(argv, debug)


def _main(argv, debug):
    try:
        parser, subparsers = build_parser()
        args, extras = parser.parse_known_args(_with_command(list(argv)))
        misplaced = _options_before_command(argv, extras)
        if misplaced:
            raise BadSetting(misplaced)
        if extras:
            subparsers[args.command].unknown(extras) if args.command in subparsers else parser.unknown(extras)
        return args.run(args) or 0
    except (BadSetting, RunFailed) as failure:
        _say(failure, debug)
        return failure.exit_code
    except KeyboardInterrupt:
        if debug:
            traceback.print_exc()
        print(f"\n{PROG}: interrupted", file=sys.stderr)
        return INTERRUPTED
    except Exception as failure:  # noqa: BLE001  one line for what no check foresaw
        if _reader_went_away(failure):
            _quiet_after_closed_pipe()
            return CLOSED_PIPE
        _say(f"{type(failure).__name__}: {failure}" + ("" if debug else " (--debug shows where)"), debug)
        return 1
