"""The stand-in host's command line: play and plan with the Brimlow strategy.

Each command lives in its own module under `hostsim.commands`, with `add_arguments(parser)`
and `run(args)`; the first one listed is the default.
"""

import argparse
import importlib
import sys

COMMANDS = {
    "estimate": "estimate the success chance of the settings and play one simulated session",
    "live": "play one whole session of the strategy on a simulated table",
    "optimal": "propose the base unit with the best success chance for a table",
    "plan": "exact figures of a table's base units over a range of loss allowances, before playing",
    "register": "add the Brimlow strategy to a working copy of the host's strategy menu page",
}


def build_parser():
    parser = argparse.ArgumentParser(prog="brimlow", description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", metavar="COMMAND")
    for name, summary in COMMANDS.items():
        module = importlib.import_module(f"hostsim.commands.{name}")
        sub = commands.add_parser(name, help=summary, description=summary)
        module.add_arguments(sub)
        sub.set_defaults(run=module.run)
    return parser


def main(argv=None):
    argv = list(sys.argv[1:] if argv is None else argv)
    if not argv or (argv[0] not in COMMANDS and argv[0] not in ("-h", "--help")):
        argv.insert(0, next(iter(COMMANDS)))
    args = build_parser().parse_args(argv)
    return args.run(args) or 0
