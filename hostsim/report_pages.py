"""The HTML pages of `estimate`, `plan` and `history` (hostsim.report), each from the very
document the command prints with --json."""

import tempfile
from pathlib import Path

from .formatting import money_text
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
        rows.append(money_row(f"Expected shortfall at {level} %", figures["expected_shortfall"], currency,
                              f"{key}.{level}.expected_shortfall"))
    return rows


def exact_section(page, document, currency):
    if "skipped" in document:
        page.paragraph(f"Exact figures: {document['skipped']}")
        return
    figures, flat = document["exact"], document["flat"]
    rows = [chance_row("Success chance", figures["chance"], "exact.chance"),
            number_row("Expected spins per session", figures["spins"], "spins", "exact.spins"),
            money_row("Expected profit per session", figures["profit"], currency, "exact.profit"),
            money_row("Expected total staked", figures["staked"], currency, "exact.staked"),
            chance_row("Chance of ending with the allowance spent", figures["ruin"], "exact.ruin")]
    if figures["profit_sd"] is not None:
        rows.insert(3, money_row("Standard deviation of the profit", figures["profit_sd"], currency,
                                 "exact.profit_sd"))
    rows += risk_rows(document.get("risk", {}), currency, "risk")
    page.table(rows)
    page.paragraph("Value at risk: the loss that the given share of sessions do not exceed; expected "
                   "shortfall: the average loss of the sessions beyond it.")
    page.heading("Flat even-money betting of one reset stake, for comparison")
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


def _spread_picture(settings):
    from .exact_plan import draw_spread

    with tempfile.TemporaryDirectory() as folder:
        path = draw_spread(settings["base_unit"], settings["balance"], settings["goal"], settings["max_loss"], folder)
        return Path(path).read_bytes()


def estimate_page(path, document, currency):
    settings = document["settings"]
    page = Page(f"Brimlow estimate: base unit {money_text(settings['base_unit'], currency)}, balance "
                f"{money_text(settings['balance'], currency)}")
    page.heading("Settings")
    rows = settings_rows(settings, currency)
    rows.append(("Seed", "random" if settings["seed"] is None else str(settings["seed"]), "", None, None))
    page.table(rows)
    page.heading("Exact figures of one session")
    exact_section(page, document, currency)
    if "replay" in document:
        replay = document["replay"]
        page.heading("Recorded spins replayed")
        page.table([("Record", replay["file"], "", None, None),
                    number_row("Recorded spins", replay["spins"], "spins", "replay.spins"),
                    number_row("Whole sessions they covered", replay["sessions"], "sessions", "replay.sessions"),
                    number_row("Spins those sessions used", replay["spins_used"], "spins", "replay.spins_used"),
                    number_row("Sessions that reached the goal", replay["successes"], "sessions",
                               "replay.successes")]
                   + ([number_row("Share that reached the goal", replay["percentage"], "%", "replay.percentage"),
                       number_row("95 % interval, from", replay["interval"][0], "%", "replay.interval.0"),
                       number_row("95 % interval, to", replay["interval"][1], "%", "replay.interval.1")]
                      if replay["sessions"] else []))
    if "estimate" in document:
        estimate = document["estimate"]
        page.heading(f"The module's estimate over {estimate['sessions']} simulated sessions")
        page.table([number_row("Success chance", estimate["percentage"], "%", "estimate.percentage"),
                    number_row("95 % interval, from", estimate["interval"][0], "%", "estimate.interval.0"),
                    number_row("95 % interval, to", estimate["interval"][1], "%", "estimate.interval.1")])
    if "spread" in document:
        page.heading("Pictures")
        page.picture(_spread_picture(settings), "exact spread of spins and final balance")
    page.write(path)
