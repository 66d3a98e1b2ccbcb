"""The simulated casino's catalogue of tables, read from `tables.toml`: which casinos and
tables there are, and what each table offers (chip rack, limits, base units, how it lays
out a six-line stake, how long its lightning rounds hold play up)."""

import dataclasses
import tomllib
from collections import namedtuple
from decimal import Decimal
from pathlib import Path

CATALOGUE_FILE = Path(__file__).with_name("tables.toml")
PLACEMENTS = ("chips", "doubling")

# The largest stake on one spot, by kind of bet; index 6 is the colour (even-money) maximum.
Limits = namedtuple("Limits", "straight split street corner line dozen even_money")


@dataclasses.dataclass(frozen=True)
class TableConfig:
    chips: tuple  # Decimal denominations, smallest first
    limits: Limits  # of Decimals
    base_units: tuple  # Decimals, in the catalogue's order
    placement: str  # one of PLACEMENTS
    light_questions: int

    def replace(self, **changes):
        return dataclasses.replace(self, **changes)


_FIELDS = {"chips", "limits", "base_units", "placement", "light_questions"}
_KEYS = ("casino", "table", "currency")


def _decimal_tree(value):
    if isinstance(value, dict):
        return {key: _decimal_tree(item) for key, item in value.items()}
    if isinstance(value, list):
        return [_decimal_tree(item) for item in value]
    if isinstance(value, int) and not isinstance(value, bool):
        return Decimal(value)
    return value


def _config(values, origin):
    unknown = set(values) - _FIELDS
    if unknown:
        raise ValueError(f"{origin}: unknown table setting(s) {', '.join(sorted(unknown))}")
    chips = tuple(sorted(values["chips"]))
    if not chips or any(chip <= 0 for chip in chips):
        raise ValueError(f"{origin}: chips must be positive amounts")
    if values["placement"] not in PLACEMENTS:
        raise ValueError(f"{origin}: placement must be one of {', '.join(PLACEMENTS)}")
    limits = values["limits"]
    missing = set(Limits._fields) - set(limits)
    if missing:
        raise ValueError(f"{origin}: limits lack {', '.join(sorted(missing))}")
    return TableConfig(
        chips=chips,
        limits=Limits(**{field: limits[field] for field in Limits._fields}),
        base_units=tuple(values["base_units"]),
        placement=values["placement"],
        light_questions=int(values["light_questions"]),
    )


class Catalogue:
    """The tables of the simulated casino, read from a TOML file."""

    def __init__(self, path=CATALOGUE_FILE):
        self.path = Path(path)
        with open(self.path, "rb") as file:
            raw = tomllib.load(file, parse_float=Decimal)
        # casino -> its tables, in the file's order
        listed = raw.get("casinos", {})
        self.casinos = {str(casino): [str(name) for name in tables] for casino, tables in listed.items()}
        data = _decimal_tree(raw)
        self._default = data.get("default", {})
        self._entries = data.get("table", [])
        _config(self._default, f"{self.path}: [default]")

    def resolve(self, casino, table, currency):
        """The settings of one table: the default, changed by every entry that names it,
        the entries naming fewer of casino, table and currency first."""
        wanted = {"casino": casino, "table": table, "currency": currency}
        matching = [
            (sum(key in entry for key in _KEYS), index, entry)
            for index, entry in enumerate(self._entries)
            if all(entry[key] == wanted[key] for key in _KEYS if key in entry)
        ]
        values = dict(self._default)
        for _, _, entry in sorted(matching, key=lambda item: item[:2]):
            for field, value in entry.items():
                if field in _KEYS:
                    continue
                values[field] = {**values.get(field, {}), **value} if field == "limits" else value
        return _config(values, f"{self.path}: table {casino!r}/{table!r}/{currency!r}")


