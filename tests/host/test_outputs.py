"""What a session leaves behind: the curve and records files, the report e-mail, the duration text."""

import csv
import email
from email import policy

import pytest

from hostsim.host import kestrano as K
from hostsim.host import records

REPORT = ("Demo", "Roulette 1", "player@example.com", "Won", "EUR", 0.5, 100, 110.5, 10, "3 min 07 s", "Brimlow")
SENDER = "support@brimlow.example"


@pytest.mark.parametrize(
    "seconds, text", [(0, "0 s"), (59, "59 s"), (60, "1 min 00 s"), (187, "3 min 07 s"), (3600, "1 h 00 min 00 s"),
                      (90061, "25 h 01 min 01 s")]
)
def test_format_time(seconds, text):
    assert K.format_time(seconds) == text


def test_the_curve_is_written_once_both_halves_have_come(tmp_path):
    spins, balances = [0, 1, 2], [100, 101.0, 96.5]
    K.save_balance(spins)
    assert "curve" not in K.last_files
    K.save_balance(balances)
    spins.append(3)  # the strategy's list, touched after the save
    with open(K.last_files["curve"], newline="") as file:
        assert list(csv.reader(file)) == [["spin", "balance", "currency"], ["0", "100.00", "EUR"],
                                          ["1", "101.00", "EUR"], ["2", "96.50", "EUR"]]
    assert K.last_curve == ([0, 1, 2], [100, 101.0, 96.5])
    # the next session's curve goes to a file of its own
    first = K.last_files["curve"]
    K.save_balance([0])
    K.save_balance([100])
    assert K.last_files["curve"] != first and first.exists()


def test_records_are_appended_under_one_header(tmp_path):
    first = ["05/03/2026", "Demo", "Brimlow", 1, 100, 10, 110.0, "Won", "3 min 07 s"]
    second = ["06/03/2026", "Stake_us", "Brimlow", 0.2, 50, 5, 35.6, "Lost", "12 s"]
    K.save_data(first)
    K.save_data(second)
    rows = records.read_records(K.last_files["record"].parent)
    # The record's day/month/year date kept in the files' one form, ISO 8601.
    assert [rows[0][name] for name in records.FILE_HEADER] == ["2026-03-05", "Demo", "Brimlow", "1.00", "100.00",
                                                                "10.00", "110.00", "Won", "3 min 07 s", "EUR", "table"]
    assert rows[1]["outcome"] == "Lost" and rows[1]["balance"] == "35.60" and len(rows) == 2
    assert K.last_row == 2
    assert b"\r" not in K.last_files["record"].read_bytes()
    with pytest.raises(ValueError, match="9 fields"):
        K.save_data(first[:8])


def parsed(path):
    with open(path, "rb") as file:
        return email.message_from_binary_file(file, policy=policy.default)


def test_the_report_is_filed_in_the_outbox_as_a_readable_message():
    K.send_email(*REPORT, from_addr=SENDER)
    path = K.last_files["report"]
    assert path.suffix == ".eml" and path.parent == K.settings.outbox_dir
    message = parsed(path)
    assert message["From"] == SENDER and message["To"] == "player@example.com"
    assert message["Subject"] == "Brimlow at Demo (Roulette 1): Won, balance 110.50 EUR"
    assert message["Date"] and message["Message-ID"].endswith("@brimlow.example>")
    body = message.get_content()
    for line in ("Outcome:          Won", "Base unit:        0.50 EUR", "Starting balance: 100.00 EUR",
                 "Final balance:    110.50 EUR", "Profit:           10.50 EUR", "Goal:             10.00 EUR",
                 "Duration:         3 min 07 s", "Table:            Roulette 1"):
        assert line in body


class FakeSMTP:
    sent = []

    def __init__(self, host, port, timeout):
        self.address = (host, port)
        self.calls = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False

    def ehlo(self):
        self.calls.append("ehlo")

    def has_extn(self, name):
        return name == "starttls"

    def starttls(self):
        self.calls.append("starttls")

    def login(self, user, password):
        self.calls.append(("login", user, password))

    def send_message(self, message):
        FakeSMTP.sent.append((self.address, self.calls, message))


def test_with_an_smtp_server_configured_the_report_is_sent_not_filed(monkeypatch, capsys):
    monkeypatch.setattr(records.smtplib, "SMTP", FakeSMTP)
    monkeypatch.setenv(records.SMTP_HOST, "mail.test")
    monkeypatch.setenv(records.SMTP_PORT, "2525")
    monkeypatch.setenv(records.SMTP_USER, "brimlow")
    monkeypatch.setenv(records.SMTP_PASSWORD, "s3cret-word")
    FakeSMTP.sent.clear()

    K.send_email(*REPORT, from_addr=SENDER)

    (address, calls, message), = FakeSMTP.sent
    assert address == ("mail.test", 2525)
    assert calls == ["ehlo", "starttls", "ehlo", ("login", "brimlow", "s3cret-word")]
    assert message["To"] == "player@example.com"
    assert "s3cret-word" not in str(K.last_files["report"]) + capsys.readouterr().out
    assert not K.settings.outbox_dir.exists()
