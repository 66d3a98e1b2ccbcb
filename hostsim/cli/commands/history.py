"""`history`: the table's own record against the exact figures.  Reads the session
records and the spin log that `live` writes in a data folder and shows the sessions won
against their exact chance, the spins against a fair single-zero wheel, and the running
net against its exact band (hostsim.cli.history)."""

import json
from pathlib import Path

from ... import rules
from ...errors import BadSetting
from ...formatting import chance_text, money_text
from .. import which_rules
from ..settings import (
    add_report_argument,
    folder,
    positive_amount,
    report_page,
    warn_precision,
    writable_folder,
)


def add_arguments(parser):
    parser.add_argument("--data-dir", type=folder, default="data",
                        help="folder holding sessions.csv and spins.csv, and for the picture (default data)")
    parser.add_argument("--max-loss", type=positive_amount,
                        help="loss allowance of the sessions the spin log does not name (default: leave them out)")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON instead of lines")
    parser.add_argument("--picture", action="store_true",
                        help="draw the running net against its exact band as a PNG in the data folder")
    add_report_argument(parser)


def run(args):
    from ...host import records, wheel_record
    from .. import history

    data = Path(args.data_dir)
    if not (data / records.RECORD_FILE).is_file():
        raise BadSetting(f"--data-dir {args.data_dir}: no {records.RECORD_FILE} there; `live` writes it")
    if args.picture:
        writable_folder(data, "--data-dir")
    page_path = report_page(args.report)
    try:
        sessions = history.read(data, args.max_loss)
    except (OSError, KeyError, ValueError) as refused:
        raise BadSetting(f"--data-dir {args.data_dir}: the records cannot be read ({refused})") from None
    if not sessions:
        raise BadSetting(f"--data-dir {args.data_dir}: {records.RECORD_FILE} holds no sessions")
    warn_precision(args, ("max_loss",))
    currency = sessions[-1]["currency"]
    judged, spreads = history.judged_sessions(sessions)
    numbers = [number for s in sessions for number in s["numbers"]]
    wheel = wheel_record.fairness(numbers) if numbers else None
    rows = history.band(sessions, spreads)
    document = {"data_dir": str(data), "currency": currency,
                "rules": which_rules.document(rules.LIVE, no_limit=which_rules.NO_LIMIT_RECORDED),
                "sessions": judged, "spins": wheel, "running_net": rows}
    if args.json:
        print(json.dumps(document, indent=2))
    else:
        for line in lines(document):
            print(line)
    figure = history.draw(rows, currency) if (args.picture or page_path) and rows else None
    if args.picture and figure is not None:
        import datetime

        path = data / f"history-{datetime.datetime.now().strftime('%Y%m%d-%H%M%S-%f')}.png"
        figure.savefig(path, dpi=100)
        if not args.json:
            print(f"Picture: {path}")
    if page_path:
        write_page(page_path, document, figure)
        if not args.json:
            print(f"Report: {page_path}")
    return 0


def verdict(judged):
    if not judged["sessions"]:
        return "No session names its loss allowance (no spin log): give --max-loss to judge them."
    if judged["unlikely"]:
        return (f"The record is unlikely under the exact figures: a count of wins this far from the expected "
                f"{judged['expected_won']:.2f} comes with a chance of {chance_text(judged['p_value'])}.")
    return (f"The record agrees with the exact figures: a count this far from the expected "
            f"{judged['expected_won']:.2f} wins comes with a chance of {chance_text(judged['p_value'])}.")


def wheel_words(wheel):
    """What the spins can and cannot show, in plain words."""
    said = (f"{wheel['spins']} spins can tell a pocket's share only to about ±{100 * wheel['pocket_resolution']:.2f} "
            f"percentage points (a fair pocket holds {100 / 37:.2f} %): a small record cannot show a bias, and "
            "one that looks fair does not prove the wheel fair.")
    if not wheel["chi_square_sound"]:
        said += " With fewer than 5 spins expected per pocket (185 spins) the chi-square's chance is rough."
    return said


def lines(document):
    judged, wheel, currency = document["sessions"], document["spins"], document["currency"]
    said = [f"Records: {document['data_dir']}", document["rules"]["said"]]
    if judged["sessions"]:
        low, high = judged["interval"]
        said += [
            f"Sessions won: {judged['won']} of {judged['sessions']} ({chance_text(judged['share'])}, 95 % interval "
            f"{chance_text(low)} to {chance_text(high)}); exact chance {chance_text(judged['exact_chance'])}, "
            f"expected wins {judged['expected_won']:.2f}, 95 % of records win {judged['range_of_wins'][0]} to "
            f"{judged['range_of_wins'][1]}",
        ]
    if judged["left_out"]:
        said.append(f"  {judged['left_out']} session(s) left out: the spin log does not name their loss allowance "
                    "(--max-loss gives one)")
    said.append(verdict(judged))
    if wheel is None:
        said.append("Spins: no spin log in the folder")
    else:
        said.append(f"Spins against a fair single-zero wheel: {wheel['spins']} spins, chi-square "
                    f"{wheel['chi_square']:.2f} over {wheel['degrees_of_freedom']} degrees of freedom, chance of one "
                    f"at least as large {chance_text(wheel['p_value'])}")
        for name, share in wheel["shares"].items():
            low, high = share["interval"]
            said.append(f"  {name}: {share['count']} spins, {chance_text(share['share'])} (95 % interval "
                        f"{chance_text(low)} to {chance_text(high)}; fair {chance_text(share['fair'])})"
                        + ("" if share["inside"] else "  <- outside"))
        said.append(wheel_words(wheel))
    rows = document["running_net"]
    if rows:
        last = rows[-1]
        said.append(f"Running net after {last['session']} session(s): {money_text(last['net'], currency)}; expected "
                    f"{money_text(last['expected'], currency)}, 90 % of records between "
                    f"{money_text(last['p5'], currency)} and {money_text(last['p95'], currency)}")
    return said


def write_page(path, document, figure):
    from ..report import Page, chance_row, number_row

    judged, wheel, currency = document["sessions"], document["spins"], document["currency"]
    page = Page("Brimlow: the table's own record")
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
    if wheel is not None:
        page.heading("Spins against a fair single-zero wheel")
        page.table([number_row("Spins", wheel["spins"], "spins", "spins.spins"),
                    number_row("Chi-square over 37 pockets", wheel["chi_square"], "", "spins.chi_square"),
                    number_row("Degrees of freedom", wheel["degrees_of_freedom"], "", "spins.degrees_of_freedom"),
                    chance_row("Chance of one at least as large", wheel["p_value"], "spins.p_value")])
        page.grid(["Pockets", "Spins", "Share (%)", "95 % interval from (%)", "to (%)", "Fair (%)"],
                  [[(name, None, None), (str(share["count"]), f"spins.shares.{name}.count", share["count"]),
                    (f"{100 * share['share']:.2f}", f"spins.shares.{name}.share", share["share"]),
                    (f"{100 * share['interval'][0]:.2f}", f"spins.shares.{name}.interval.0", share["interval"][0]),
                    (f"{100 * share['interval'][1]:.2f}", f"spins.shares.{name}.interval.1", share["interval"][1]),
                    (f"{100 * share['fair']:.2f}", f"spins.shares.{name}.fair", share["fair"])]
                   for name, share in wheel["shares"].items()])
        page.paragraph(wheel_words(wheel))
    rows = document["running_net"]
    if rows:
        page.heading("Running net")
        page.grid(["Session", f"Net ({currency})", f"Expected ({currency})", f"5 % point ({currency})",
                   f"95 % point ({currency})"],
                  [[(str(row["session"]), None, None)]
                   + [(f"{row[key]:.2f}", f"running_net.{i}.{key}", row[key]) for key in ("net", "expected", "p5",
                                                                                           "p95")]
                   for i, row in enumerate(rows)])
        if figure is not None:
            page.picture(figure, "running net against its exact band")
    page.write(path)
