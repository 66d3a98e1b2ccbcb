"""`history`: the table's own record against the exact figures.  Reads the session
records and the spin log that `live` writes in a data folder and shows the sessions won
against their exact chance, the spins against a fair single-zero wheel, and the running
net against its exact band (hostsim.cli.history)."""

from pathlib import Path

from ... import rules
from ...errors import BadSetting
from ...files import write_picture
from ...formatting import amount_number, cents, chance_text, count_text, money_text, number_text, percent_number
from ...host import records, spin_log, wheel_record
from .. import history, which_rules
from ..report import Page, chance_row, number_row
from ..settings import (
    add_report_argument,
    currency,
    folder,
    positive_amount,
    report_page,
    warn_precision,
    writable_folder,
)
from .common import files_written, print_document

EXAMPLES = ("--data-dir data --picture",)  # shown under --help

def add_arguments(parser):
    parser.add_argument("--data-dir", type=folder, default="data",
                        help="folder holding sessions.csv and spins.csv, and for the picture (default data)")
    parser.add_argument("--max-loss", type=positive_amount,
                        help="loss allowance of the sessions the spin log does not name (default: leave them out)")
    parser.add_argument("--currency", type=currency,
                        help="judge the sessions played in this currency (needed when the records hold more than one)")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON instead of lines")
    parser.add_argument("--picture", action="store_true",
                        help="draw the running net against its exact band as a PNG in the data folder")
    add_report_argument(parser)


def run(args):
    data = Path(args.data_dir)
    if not (data / records.RECORD_FILE).is_file():
        raise BadSetting(f"--data-dir {args.data_dir}: no {records.RECORD_FILE} there; `live` writes it")
    page_path = report_page(args.report, inputs=(data / records.RECORD_FILE, data / spin_log.SPIN_FILE),
                            force=args.force)
    if args.picture:
        writable_folder(data, "--data-dir")
    sessions, logged_spins = history.read(data, args.max_loss)
    if not sessions:
        raise BadSetting(f"--data-dir {args.data_dir}: {records.RECORD_FILE} holds no sessions")
    judged_ones, currency, left_out = history.chosen(sessions, args.currency, args.data_dir)
    warn_precision(args, ("max_loss",))
    judged, spreads = history.judged_sessions(judged_ones)
    numbers = [number for s in judged_ones for number in s["numbers"]]
    wheel = wheel_record.fairness(numbers) if numbers else None
    rows = history.band(judged_ones, spreads)
    document = {"data_dir": str(data), "currency": currency,
                "rules": which_rules.document(rules.LIVE, no_limit=which_rules.NO_LIMIT_RECORDED),
                "sessions": judged, "spins": wheel,
                "running_net": rows, "replays_left_out": left_out["replayed"],
                "other_currencies_left_out": left_out["other_currencies"],
                "spin_log": None if logged_spins is None else {"file": str(data / spin_log.SPIN_FILE),
                                                               "spins": logged_spins}}
    figure = history.draw(rows, currency) if (args.picture or page_path) and rows else None
    picture = None
    if args.picture and figure is not None:
        picture = write_picture(data, "history", figure)
    document["files"] = files_written(picture, page_path)
    if page_path:
        write_page(page_path, document, figure)
    print_document(args, document, lines, picture, page_path)
    return 0


def verdict(judged):
    if not judged["sessions"] and not judged["left_out"]:
        return "No session played at the table to judge."
    if not judged["sessions"]:
        return "No session's loss allowance is named in the spin log: give --max-loss to judge them."
    if judged["unlikely"]:
        return (f"The record is unlikely under the exact figures: a count of wins this far from the expected "
                f"{number_text(judged['expected_won'])} comes with a chance of {chance_text(judged['p_value'])}.")
    return (f"The record agrees with the exact figures: a count this far from the expected "
            f"{number_text(judged['expected_won'])} wins comes with a chance of {chance_text(judged['p_value'])}.")


def wheel_words(wheel):
    """What a record of this size can and cannot show, in plain words."""
    resolution = wheel["pocket_resolution"]
    fair = 1 / 37
    said = f"{wheel['spins']} spins tell a pocket's share to about ±{100 * resolution:.2f} percentage points (a fair " \
           f"pocket holds {100 * fair:.2f} %): "
    if resolution >= fair:
        said += (f"only a pocket that comes up about {1 + resolution / fair:.1f} times as often as a fair one, or "
                 "never, can show; a smaller bias cannot")
    else:
        said += (f"a pocket that comes up {100 * resolution / fair:.0f} % more or less often than a fair one can show; "
                 "a smaller bias cannot")
    said += ", and a record that looks fair does not prove the wheel fair."
    if not wheel["chi_square_sound"]:
        said += " With fewer than 5 spins expected per pocket (185 spins) the chi-square's chance is rough."
    return said


def no_spins_words(document):
    log = document["spin_log"]
    if log is None:
        return "no spin log in the folder"
    if not log["spins"]:
        return f"the spin log {log['file']} holds no spins"
    return f"the spin log {log['file']} holds no spins of the sessions judged"


def marks_words(wheel):
    """What a share's mark means."""
    return (f"A share marked outside misses its interval. The {wheel['shares_judged_together']} shares are judged "
            f"together: on a fair wheel a record carries a mark on any of them with a chance of at most "
            f"{100 * wheel['false_mark_chance']:.0f} %, so a mark is evidence against the wheel, not proof.")


def left_out_lines(document):
    judged, said = document["sessions"], []
    if document["replays_left_out"]:
        said.append(f"  {count_text(document['replays_left_out'], 'replayed session')} left out: played on "
                    "recorded spins (live --spins), they are no new evidence of the table")
    others = document["other_currencies_left_out"]
    if others:
        said.append(f"  {count_text(sum(others.values()), 'session')} in other currencies left out "
                    f"({', '.join(f'{n} in {c}' for c, n in others.items())}; --currency judges those)")
    if judged["left_out"]:
        said.append(f"  {count_text(judged['left_out'], 'session')} left out: the spin log does not name their "
                    "loss allowance (--max-loss gives one)")
    return said


def lines(document):
    judged, wheel, currency = document["sessions"], document["spins"], document["currency"]
    said = [f"Records: {document['data_dir']}, sessions played at the table in {currency}", document["rules"]["said"]]
    if judged["sessions"]:
        low, high = judged["interval"]
        said += [
            f"Sessions won: {judged['won']} of {judged['sessions']} ({chance_text(judged['share'])}, 95 % interval "
            f"{chance_text(low)} to {chance_text(high)}); exact chance {chance_text(judged['exact_chance'])}, "
            f"expected wins {number_text(judged['expected_won'])}, 95 % of records win {judged['range_of_wins'][0]} to "
            f"{judged['range_of_wins'][1]}",
        ]
    said += left_out_lines(document)
    said.append(verdict(judged))
    if wheel is None:
        said.append(f"Spins: {no_spins_words(document)}")
    else:
        said.append(f"Spins against a fair single-zero wheel: {wheel['spins']} spins, chi-square "
                    f"{number_text(wheel['chi_square'])} over {wheel['degrees_of_freedom']} degrees of freedom, "
                    f"chance of one at least as large {chance_text(wheel['p_value'])}")
        said.append(f"  shares, each with its interval when all {wheel['shares_judged_together']} are judged together "
                    f"at {100 - 100 * wheel['false_mark_chance']:.0f} %:")
        for name, share in wheel["shares"].items():
            low, high = share["interval"]
            said.append(f"  {name}: {share['count']} spins, {chance_text(share['share'])} (interval "
                        f"{chance_text(low)} to {chance_text(high)}; fair {chance_text(share['fair'])})"
                        + ("" if share["inside"] else "  <- outside"))
        said.append(marks_words(wheel))
        said.append(wheel_words(wheel))
    rows = document["running_net"]
    if rows:
        last = rows[-1]
        said.append(f"Running net after {count_text(len(rows), 'session')}: {money_text(last['net'], currency)}; "
                    f"expected {money_text(last['expected'], currency)}, 90 % of records between "
                    f"{money_text(last['p5'], currency)} and {money_text(last['p95'], currency)}")
    return said


def write_page(path, document, figure):
    judged, wheel, currency = document["sessions"], document["spins"], document["currency"]
    page = Page("Brimlow: the table's own record")
    page.paragraph(f"Records: {document['data_dir']}, sessions played at the table in {currency}.")
    page.paragraph(document["rules"]["said"])
    page.heading("Sessions won")
    if judged["sessions"]:
        page.table([number_row("Sessions judged", judged["sessions"], "sessions", "sessions.sessions"),
                    number_row("Sessions won", judged["won"], "sessions", "sessions.won"),
                    chance_row("Share won", judged["share"], "sessions.share"),
                    chance_row("95 % interval, from", judged["interval"][0], "sessions.interval.0"),
                    chance_row("95 % interval, to", judged["interval"][1], "sessions.interval.1"),
                    chance_row("Exact chance", judged["exact_chance"], "sessions.exact_chance"),
                    number_row("Expected wins", judged["expected_won"], "sessions", "sessions.expected_won"),
                    chance_row("Chance of a count this far off", judged["p_value"], "sessions.p_value")])
    page.paragraph(verdict(judged), "warning" if judged["unlikely"] else "note")
    for line in left_out_lines(document):
        page.paragraph(line.strip().capitalize() + ".")
    if judged["sessions"]:
        page.heading("Settings of the sessions judged")
        page.grid([f"Base unit ({currency})", f"Balance ({currency})", f"Goal ({currency})",
                   f"Loss allowance ({currency})", "Sessions", "Won", "Exact chance (%)"],
                  [[(cents(setting[key]), f"sessions.settings.{i}.{key}", setting[key])
                    for key in ("base_unit", "balance", "goal", "max_loss")]
                   + [(str(setting[key]), f"sessions.settings.{i}.{key}", setting[key]) for key in ("sessions", "won")]
                   + [(f"{100 * setting['chance']:.2f}", f"sessions.settings.{i}.chance", setting["chance"])]
                   for i, setting in enumerate(judged["settings"])])
    if wheel is not None:
        page.heading("Spins against a fair single-zero wheel")
        page.table([number_row("Spins", wheel["spins"], "spins", "spins.spins"),
                    number_row("Chi-square over 37 pockets", wheel["chi_square"], "", "spins.chi_square"),
                    number_row("Degrees of freedom", wheel["degrees_of_freedom"], "", "spins.degrees_of_freedom"),
                    chance_row("Chance of one at least as large", wheel["p_value"], "spins.p_value")])
        together = wheel["shares_judged_together"]
        page.grid(["Pockets", "Spins", "Share (%)", f"Interval of {together} together, from (%)", "to (%)",
                   "Fair (%)", "Mark"],
                  [[(name, None, None), (str(share["count"]), f"spins.shares.{name}.count", share["count"]),
                    (percent_number(100 * share["share"]), f"spins.shares.{name}.share", share["share"]),
                    (percent_number(100 * share["interval"][0]), f"spins.shares.{name}.interval.0",
                     share["interval"][0]),
                    (percent_number(100 * share["interval"][1]), f"spins.shares.{name}.interval.1",
                     share["interval"][1]),
                    (percent_number(100 * share["fair"]), f"spins.shares.{name}.fair", share["fair"]),
                    ("" if share["inside"] else "outside", None, None)]
                   for name, share in wheel["shares"].items()])
        page.paragraph(marks_words(wheel))
        page.paragraph(wheel_words(wheel))
    else:
        page.paragraph(no_spins_words(document).capitalize() + ".")
    rows = document["running_net"]
    if rows:
        page.heading("Running net")
        page.grid(["Session", f"Net ({currency})", f"Expected ({currency})", f"5 % point ({currency})",
                   f"95 % point ({currency})"],
                  [[(str(row["judged"]), None, None)]
                   + [(amount_number(row[key]), f"running_net.{i}.{key}", row[key]) for key in ("net", "expected", "p5",
                                                                                           "p95")]
                   for i, row in enumerate(rows)])
        if figure is not None:
            page.picture(figure, "running net against its exact band")
    page.write(path)
