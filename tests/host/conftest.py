"""Fixtures of the stand-in host's tests: a clean host with its files in a temporary folder,
and a table opened with the numbers a test wants to come out."""

import pytest

from hostsim.host import kestrano, vostrel

CASINO, TABLE, CURRENCY = "Demo", "Roulette 1", "EUR"


@pytest.fixture(autouse=True)
def host(tmp_path, monkeypatch):
    kestrano.reset()
    kestrano.configure(data_dir=tmp_path / "data")
    monkeypatch.setattr(vostrel, "settings", vostrel.Settings(picture_dir=tmp_path / "data", headless=True))
    yield kestrano
    kestrano.reset()


@pytest.fixture
def open_table():
    """open_table(numbers=[...], **settings): the test table, an empty board, 100 on it."""

    def opener(numbers=(), *, casino=CASINO, table=TABLE, currency=CURRENCY, balance=100, history=(), **settings):
        return kestrano.open_table(casino, table, currency, balance=balance, numbers=numbers, history=history,
                                   **settings)

    return opener
