"""The HTML pages of `estimate` and `plan` (hostsim.cli.report), each from the very document the
command prints with --json, and the tables other pages share with them."""

from pathlib import Path

from ..exact.plan import FLAT_WORDS
from ..exact.sessions import LEVELS
from ..formatting import amount_number, money_text, number_text, percent_number
from .report import CHANCE, MONEY, Page, chance_row, figure_rows, money_row

# The tables of figures, as `figure_rows` takes them: (label, the figure's path in the document,
# unit), in the order shown.
SETTINGS_ROWS = (("Base unit", "settings.base_unit", MONEY), ("Balance", "settings.balance", MONEY),
                 ("Goal", "settings.goal", MONEY), ("Loss allowance", "settings.max_loss", MONEY))
EXACT_ROWS = (
    ("Success chance", "exact.chance", CHANCE),
    ("Expected spins per session", "exact.spins", "spins"),
    ("Expected profit per session", "exact.profit", MONEY),
    ("Standard deviation of the profit", "exact.profit_sd", MONEY),
    ("Expected total staked", "exact.staked", MONEY),
    ("Chance of ending with no fresh ladder left within the allowance", "exact.ruin", CHANCE),
    ("Sessions ending with the next stake beyond the allowance", "exact.ends_stake_beyond_allowance_chance", CHANCE),
)
FLAT_ROWS = (("Success chance", "flat.chance", CHANCE), ("Expected spins", "flat.spins", "spins"),
             ("Expected profit", "flat.profit", MONEY))
SPREAD_ROWS = (
    ("Spins, median", "spread.spins_median", "spins"),
    ("Spins, 90 % within", "spread.spins_p90", "spins"),
    ("Spins, 99 % within", "spread.spins_p99", "spins"),
    ("Final balance, 1 % at or below", "spread.balance_p1", MONEY),
    ("Final balance, 10 % at or below", "spread.balance_p10", MONEY),
    ("Final balance, median", "spread.balance_median", MONEY),
    ("Final balance, 90 % at or below", "spread.balance_p90", MONEY),
)
REPLAY_ROWS = (("Recorded spins", "replay.spins", "spins"),
               ("Whole sessions they covered", "replay.sessions", "sessions"),
               ("Spins those sessions used", "replay.spins_used", "spins"),
               ("Sessions that reached the goal", "replay.successes", "sessions"))
REPLAY_SHARE_ROWS = (("Share that reached the goal", "replay.chance", CHANCE),
                     ("95 % interval, from", "replay.interval.0", CHANCE),
                     ("95 % interval, to", "replay.interval.1", CHANCE))
ESTIMATE_ROWS = (("Success chance", "estimate.chance", CHANCE),
                 ("95 % interval, from", "estimate.interval.0", CHANCE),
                 ("95 % interval, to", "estimate.interval.1", CHANCE))


def risk_rows(key):
    """The rows of the value at risk at `key` of a document (`hostsim.exact.sessions.risk_dict`)."""
    rows = ()
    for level in LEVELS:
        rows += ((f"Value at risk at {level} %", f"{key}.{level}.value_at_risk", MONEY),
                 (f"Average loss of the worst {100 - level} %", f"{key}.{level}.expected_shortfall", MONEY))
    return rows


RISK_ROWS = risk_rows("risk")


def estimate_page(path, document, currency, spread_figure=None):
    """The page of `estimate`'s document, with the picture of its exact spread (drawn by
    hostsim.cli.spread_picture) where the document has one."""
    settings = document["settings"]
    page = Page(f"Brimlow estimate: base unit {money_text(settings['base_unit'], currency)}, balance "
                f"{money_text(settings['balance'], currency)}")
    page.heading("Settings")
    page.table(figure_rows(document, SETTINGS_ROWS, currency)
               + [("Seed", "random" if settings["seed"] is None else str(settings["seed"]), "", None, None)])
    if "rules" in document:
        page.paragraph(document["rules"]["said"])
    page.heading("Exact figures of one session")
    if "skipped" in document:
        page.paragraph(f"Exact figures: skipped, {document['skipped']}")
    else:
        page.table(figure_rows(document, EXACT_ROWS + RISK_ROWS, currency))
        page.paragraph("Value at risk: the loss that the given share of sessions do not exceed; the average loss of "
                       "the worst 5 % (1 %): that of the sessions at and beyond it.")
        page.heading(f"{FLAT_WORDS[0].upper()}{FLAT_WORDS[1:]}, for comparison")
        page.table(figure_rows(document, FLAT_ROWS, currency))
        if document.get("spread"):
            page.heading("Spread of a session")
            page.table(figure_rows(document, SPREAD_ROWS, currency))
    if "replay" in document:
        replay = document["replay"]
        page.heading("Recorded spins replayed")
        # Spins read to the end are counted; a record left unread past the sessions says so instead.
        unread = [] if replay["spins"] is not None else [
            ("Recorded spins", "more than the sessions used (not read to the end)", "", None, None)]
        page.table([("Record", replay["file"], "", None, None)] + unread
                   + figure_rows(document, REPLAY_ROWS + (REPLAY_SHARE_ROWS if replay["sessions"] else ()), currency))
    if "estimate" in document:
        page.heading(f"The module's estimate over {document['estimate']['sessions']} simulated sessions")
        page.table(figure_rows(document, ESTIMATE_ROWS, currency))
    if spread_figure is not None:
        page.heading("Pictures")
        page.picture(spread_figure, "exact spread of spins and final balance")
    page.write(path)


def plan_page(path, document, picture, args):
    """The plan's heat map, then its grid: one row per base unit and setting, each chance
    with the digits that tell its side of the target."""
    currency = args.currency
    varied = document["varied"]
    table = document["table"]
    page = Page(f"Brimlow plan: {table['casino']} / {table['table']}")
    page.heading("Settings")
    fixed = {"balance": args.balance, "goal": args.goal, "max_loss": args.max_loss}
    fixed.pop(varied)
    page.table([money_row({"balance": "Balance", "goal": "Goal", "max_loss": "Loss allowance"}[key], value, currency,
                          None) for key, value in fixed.items()])
    page.paragraph(document["rules"]["said"])
    target = document.get("target")
    against = args.target  # in percent, as typed
    page.heading("Heat map")
    # The picture first: a grid of thousands of rows would push it out of sight.
    page.picture(Path(picture).read_bytes(), "success chance by base unit and setting")
    page.heading("Exact figures per base unit")
    label = "Balance" if varied == "balance" else "Loss allowance"
    header = [f"Base unit ({currency})", f"{label} ({currency})", "Success chance (%)", "Red every spin (%)",
              f"Expected profit ({currency})", "Expected spins", f"Expected staked ({currency})",
              "Left short (%)"]
    if target:
        header.append(f"Largest goal at {against:g} % ({currency})")
    cells = []
    for i, row in enumerate(document["rows"]):
        key = f"rows.{i}"
        line = [(amount_number(row["base_unit"]), f"{key}.base_unit", row["base_unit"]),
                (amount_number(row[varied]), f"{key}.{varied}", row[varied])]
        if row["chance"] is None:
            line.append((f"refused: {row['refused']}", None, None))
        else:
            line += [(percent_number(100 * row["chance"], against), f"{key}.chance", row["chance"]),
                     (percent_number(100 * row["flat_chance"]), f"{key}.flat_chance", row["flat_chance"]),
                     (amount_number(row["profit"]), f"{key}.profit", row["profit"]),
                     (number_text(row["spins"]), f"{key}.spins", row["spins"]),
                     (amount_number(row["staked"]), f"{key}.staked", row["staked"]),
                     (percent_number(100 * row["ruin"]), f"{key}.ruin", row["ruin"])]
            if target:
                goal = row.get("largest_goal")
                capped = ">= " if row.get("goal_capped") else ""
                line.append((f"{capped}{amount_number(goal)}", f"{key}.largest_goal", goal) if goal is not None
                            else ("none" if "target_refused" not in row else "-", None, None))
        cells.append(line)
    page.grid(header, cells)
    page.paragraph(f"Red every spin: {FLAT_WORDS}, with the same goal and allowance. Left short: the session "
                   "ends with too little left within the allowance for the first stake of a new progression."
                   + (f" A success chance is shown with as many digits as tell whether it reaches "
                      f"{against:g} %." if target else ""))
    if target:
        page.heading(f"What reaches a success chance of {against:g} %")
        page.table([chance_row("Target success chance", target["chance"], "target.chance")])
        page.grid([f"Base unit ({currency})", f"Balance ({currency})", f"Goal ({currency})",
                   f"Smallest loss allowance ({currency})"],
                  [[(amount_number(answer[name]), f"target.answers.{i}.{name}", answer[name])
                    for name in ("base_unit", "balance", "goal")]
                   + [(f"not computed: {answer['refused']}", None, None) if "refused" in answer
                      else ("none", None, None) if answer["smallest_allowance"] is None
                      else (amount_number(answer["smallest_allowance"]), f"target.answers.{i}.smallest_allowance",
                            answer["smallest_allowance"])]
                   for i, answer in enumerate(target["answers"])])
    page.write(path)
