"""The tables of a report page made from the command's document: each figure looked up by
its path, which its cell carries as data-key, shown by its unit."""

from hostsim.cli.report import CHANCE, MONEY, figure_rows


def test_figure_rows_show_each_figure_at_its_path_and_leave_out_what_the_document_lacks():
    document = {"settings": {"base_unit": 0.105},
                "exact": {"chance": 0.25, "spins": 8.7166, "profit_sd": None},
                "estimate": {"interval": [0.5, 0.99999]}}
    rows = (("Base unit", "settings.base_unit", MONEY),
            ("Success chance", "exact.chance", CHANCE),
            ("Standard deviation", "exact.profit_sd", MONEY),  # None: no row
            ("Expected spins", "exact.spins", "spins"),
            ("Value at risk", "risk.95.value_at_risk", MONEY),  # no risk in the document: no row
            ("To", "estimate.interval.1", CHANCE))
    assert figure_rows(document, rows, "USD") == [
        ("Base unit", "0.105", "USD", "settings.base_unit", 0.105),
        ("Success chance", "25.00", "%", "exact.chance", 0.25),
        ("Expected spins", "8.72", "spins", "exact.spins", 8.7166),
        ("To", "> 99.99", "%", "estimate.interval.1", 0.99999),
    ]
