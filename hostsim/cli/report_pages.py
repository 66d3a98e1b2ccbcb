"""The HTML pages of `estimate`, `plan` and `history` (hostsim.cli.report), each from the very
document the command prints with --json."""

from pathlib import Path

from ..exact.plan import FLAT_WORDS
from ..formatting import amount_number, money_text, number_text, percent_number
from .report import Page, chance_row, money_row, number_row


def settings_rows(settings, currency):
    rows = []
    for key, label in (("base_unit", "Base unit"), ("balance", "Balance"), ("goal", "Goal"),
                       ("max_loss", "Loss allowance")):
        if settings.get(key) is not None:
            rows.append(money_row(label, settings[key], currency, f"settings.{key}"))
    return rows


def risk_rows(risk, currency, key):
    rows = []
    for level, figures in risk.items():
        rows.append(money_row(f"Value at risk at {level} %", figures["value_at_risk"], currency,
                              f"{key}.{level}.value_at_risk"))
        rows.append(money_row(f"Average loss of the worst {100 - int(level)} %", figures["expected_shortfall"],
                              currency, f"{key}.{level}.expected_shortfall"))
    return rows


def exact_section(page, document, currency):
    if "skipped" in document:
        page.paragraph(f"Exact figures: skipped, {document['skipped']}")
        return
    figures, flat = document["exact"], document["flat"]
    rows = [chance_row("Success chance", figures["chance"], "exact.chance"),
            number_row("Expected spins per session", figures["spins"], "spins", "exact.spins"),
            money_row("Expected profit per session", figures["profit"], currency, "exact.profit"),
            money_row("Expected total staked", figures["staked"], currency, "exact.staked"),
            chance_row("Chance of ending with no fresh ladder left within the allowance", figures["ruin"],
                       "exact.ruin"),
            chance_row("Sessions ending with the next stake beyond the allowance",
                       figures["ends_stake_beyond_allowance_chance"], "exact.ends_stake_beyond_allowance_chance")]
    if figures["profit_sd"] is not None:
        rows.insert(3, money_row("Standard deviation of the profit", figures["profit_sd"], currency,
                                 "exact.profit_sd"))
    rows += risk_rows(document.get("risk", {}), currency, "risk")
    page.table(rows)
    page.paragraph("Value at risk: the loss that the given share of sessions do not exceed; the average loss of "
                   "the worst 5 % (1 %): that of the sessions at and beyond it.")
    page.heading(f"{FLAT_WORDS[0].upper()}{FLAT_WORDS[1:]}, for comparison")
    page.table([chance_row("Success chance", flat["chance"], "flat.chance"),
                number_row("Expected spins", flat["spins"], "spins", "flat.spins"),
                money_row("Expected profit", flat["profit"], currency, "flat.profit")])
    spread = document.get("spread")
    if spread:
        page.heading("Spread of a session")
        rows = [number_row(label, spread[key], "spins", f"spread.{key}")
                for key, label in (("spins_median", "Spins, median"), ("spins_p90", "Spins, 90 % within"),
                                   ("spins_p99", "Spins, 99 % within")) if spread[key] is not None]
        rows += [money_row(label, spread[key], currency, f"spread.{key}")
                 for key, label in (("balance_p1", "Final balance, 1 % at or below"),
                                    ("balance_p10", "Final balance, 10 % at or below"),
                                    ("balance_median", "Final balance, median"),
                                    ("balance_p90", "Final balance, 90 % at or below"))]
        page.table(rows)


def estimate_page(path, document, currency, spread_figure=None):
    """The page of `estimate`'s document, with the picture of its exact spread (drawn by
    hostsim.cli.spread_picture) where the document has one."""
    settings = document["settings"]
    page = Page(f"Brimlow estimate: base unit {money_text(settings['base_unit'], currency)}, balance "
                f"{money_text(settings['balance'], currency)}")
    page.heading("Settings")
    rows = settings_rows(settings, currency)
    rows.append(("Seed", "random" if settings["seed"] is None else str(settings["seed"]), "", None, None))
    page.table(rows)
    if "rules" in document:
        page.paragraph(document["rules"]["said"])
    page.heading("Exact figures of one session")
    exact_section(page, document, currency)
    if "replay" in document:
        replay = document["replay"]
        page.heading("Recorded spins replayed")
        page.table([("Record", replay["file"], "", None, None),
                    number_row("Recorded spins", replay["spins"], "spins", "replay.spins")
                    if replay["spins"] is not None else
                    ("Recorded spins", "more than the sessions used (not read to the end)", "", None, None),
                    number_row("Whole sessions they covered", replay["sessions"], "sessions", "replay.sessions"),
                    number_row("Spins those sessions used", replay["spins_used"], "spins", "replay.spins_used"),
                    number_row("Sessions that reached the goal", replay["successes"], "sessions",
                               "replay.successes")]
                   + ([chance_row("Share that reached the goal", replay["chance"], "replay.chance"),
                       chance_row("95 % interval, from", replay["interval"][0], "replay.interval.0"),
                       chance_row("95 % interval, to", replay["interval"][1], "replay.interval.1")]
                      if replay["sessions"] else []))
    if "estimate" in document:
        estimate = document["estimate"]
        page.heading(f"The module's estimate over {estimate['sessions']} simulated sessions")
        page.table([chance_row("Success chance", estimate["chance"], "estimate.chance"),
                    chance_row("95 % interval, from", estimate["interval"][0], "estimate.interval.0"),
                    chance_row("95 % interval, to", estimate["interval"][1], "estimate.interval.1")])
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
