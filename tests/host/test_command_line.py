"""The command line as a person meets it, each run in a process of its own: one line and an
exit code for every mistake, no traceback, nothing played or written before the settings
are known to work, Ctrl+C and a closed pipe ended cleanly, progress only where a person
watches."""

import os
import select
import signal
import socket
import subprocess
import sys
import time

import pytest

HOST = [sys.executable, "-m", "hostsim"]


def brimlow(*args, cwd, env=None, timeout=300):
    return subprocess.run([*HOST, *args], cwd=cwd, capture_output=True, text=True, timeout=timeout,
                          env={**os.environ, **(env or {})})


@pytest.fixture
def folder(tmp_path):
    (tmp_path / "a-file").write_text("not a folder")
    return tmp_path


BAD = [
    # command line, exit code, how stderr starts
    (["frobnicate"], 2, "brimlow: error: unknown command 'frobnicate'; choose from 'estimate'"),
    (["lvie"], 2, "brimlow: error: unknown command 'lvie'; choose from 'live'"),
    (["--json", "estimate"], 2, "brimlow: error: options follow the command: brimlow estimate --json\n"),
    (["--seed", "3", "live", "--no-graph"], 2,
     "brimlow: error: options follow the command: brimlow live --seed 3 --no-graph\n"),
    (["help", "frobnicate"], 2, "brimlow: error: unknown command 'frobnicate'"),
    (["--base-unit", "0"], 2, "brimlow estimate: error: argument --base-unit: '0' is not more than 0"),
    (["--base-unit", "-1"], 2, "brimlow estimate: error: argument --base-unit: '-1' is not more than 0"),
    (["--base-unit", "nan"], 2, "brimlow estimate: error: argument --base-unit: 'nan' is not an amount"),
    (["live", "--base-unit", "inf"], 2, "brimlow live: error: argument --base-unit: 'inf' is not an amount"),
    (["--seed", "-1"], 2, "brimlow estimate: error: argument --seed: '-1' is below 0"),
    (["--base-unit", "1e-300"], 2, "brimlow estimate: error: argument --base-unit: '1e-300' is less than a cent"),
    (["--goal", "0.001"], 2, "brimlow estimate: error: argument --goal: '0.001' is less than a cent"),
    (["--balance", "100", "--max-loss", "200"], 2, "brimlow: error: --max-loss 200: a loss allowance of 200.00 EUR is "
                                                    "more than the balance of 100.00 EUR can cover"),
    (["live", "--max-loss", "4"], 2, "brimlow: error: --base-unit 1: the first stake, 5.00 EUR on five double streets"),
    (["optimal", "--base-unit", "1"], 2, "brimlow optimal: error: unrecognized arguments: --base-unit 1"),
    (["live", "--bse-unit", "1"], 2,
     "brimlow live: error: unrecognized arguments: --bse-unit (did you mean --base-unit?)"),
    (["optimal", "--goal", "-5"], 2, "brimlow optimal: error: argument --goal: '-5' is not more than 0"),
    (["live", "--casino", "Nowhere"], 2, "brimlow: error: --casino 'Nowhere': no such casino in the catalogue"),
    (["live", "--casino", "Velmor"], 2, "brimlow: error: --casino 'Velmor': no such casino in the catalogue; "
                                        "choose from 'Velmora'"),
    (["live", "--table", "No Such Table"], 2,
     "brimlow: error: --table 'No Such Table': casino 'Demo' has no such table"),
    (["optimal", "--casino", "Demo", "--table", "VIP"], 2, "brimlow: error: --table 'VIP'"),
    (["live", "--catalogue", "missing.toml"], 2, "brimlow: error: --catalogue missing.toml: no such file"),
    (["live", "--catalogue", "a-file"], 2, "brimlow: error: --catalogue a-file: not a table catalogue"),
    (["live", "--round-seconds", "-1"], 2, "brimlow live: error: argument --round-seconds: '-1' is not a length"),
    (["live", "--balance", "0"], 2, "brimlow live: error: argument --balance: '0' is not more than 0"),
    (["live", "--balance", "10", "--max-loss", "50"], 2, "brimlow: error: --max-loss 50: a loss allowance of 50.00 EUR "
                                                         "is more than the balance of 10.00 EUR can cover"),
    (["live", "--base-unit", "0.25"], 2, "brimlow: error: --base-unit 0.25: the chips (0.10, 0.50, 1.00, 5.00, 10.00, "
                                         "25.00, 100.00, 500.00 EUR) cannot make up 0.25 EUR, the stake per double "
                                         "street at step 0; base units this table can play nearby: 0.2 and 0.3"),
    (["live", "--base-unit", "2.555"], 2, "brimlow: error: --base-unit 2.555: the stake of step 0"),
    (["live", "--base-unit", "0.001"], 2, "brimlow live: error: argument --base-unit: '0.001' is less than a cent"),
    (["live", "--data-dir", "a-file/out"], 2, "brimlow: error: --data-dir a-file/out: cannot write there"),
    (["live", "--outbox", "a-file/out"], 2, "brimlow: error: --outbox a-file/out: cannot write there"),
    (["optimal", "--data-dir", "a-file/out"], 2, "brimlow: error: --data-dir a-file/out: cannot write there"),
    (["register", "--folder", "a-file/menu"], 2, "brimlow: error: --folder a-file/menu: cannot write there"),
    (["estimate", "--picture", "--data-dir", "a-file"], 2, "brimlow: error: --data-dir a-file: cannot write there"),
    (["plan", "--data-dir", "a-file/out"], 2, "brimlow: error: --data-dir a-file/out: cannot write there"),
    (["plan", "--balance", "100", "--allowances", "50,200"], 2,
     "brimlow: error: --allowances 200: a loss allowance of 200.00 EUR is more than the balance of 100.00 EUR can "
     "cover; use --allowances 100 or less"),
    (["plan", "--balances", "10,100"], 2,
     "brimlow: error: --balances 10: --max-loss 50: a loss allowance of 50.00 EUR"),
    (["plan", "--allowances", "50:1000"], 2, "brimlow plan: error: argument --allowances: not a list of amounts or "
                                             "START:STOP:STEP"),
    (["plan", "--allowances", "0.01:1e9:0.01"], 2, "brimlow plan: error: argument --allowances: not a list of amounts "
                                                   "or START:STOP:STEP: '0.01:1e9:0.01' makes 100,000,000,000 amounts"),
    (["plan", "--base-units", "0.01:1000:0.01", "--allowances", "10:60:10"], 2,
     "brimlow: error: --base-units by --allowances: 100,000 base units by 6 allowances make 600,000 settings, more "
     "than 20,000 in one plan"),
    (["estimate", "--currency", ""], 2, "brimlow estimate: error: argument --currency: '' is empty"),
    (["live", "--currency", "EU\nR"], 2, "brimlow live: error: argument --currency: 'EU\\nR' holds the control "
                                         "character '\\n'"),
    (["sessions", "--currency", "EUR\r"], 2, "brimlow sessions: error: argument --currency: 'EUR\\r' holds the "
                                             "control character"),
    (["estimate", "--spins", ""], 2, "brimlow: error: --spins '': names no file"),
    (["estimate", "--spins", "."], 2, "brimlow: error: --spins .: a folder, not a file of spins"),
    (["estimate", "--report", "no-such/r.html"], 2, "brimlow: error: --report no-such/r.html: there is no folder "
                                                    "no-such; make it first"),
    (["plan", "--report", ""], 2, "brimlow: error: --report '': names no file"),
    (["live", "--light", "-1"], 2, "brimlow live: error: argument --light: '-1' is below 0"),
    (["live", "--to", "not an address"], 2, "brimlow live: error: argument --to: 'not an address' is not an e-mail"),
    (["live", "--data-dir", ""], 2, "brimlow live: error: argument --data-dir: '' names no folder"),
    (["estimate", "--data-dir", ""], 2, "brimlow estimate: error: argument --data-dir: '' names no folder"),
    (["optimal", "--data-dir", ""], 2, "brimlow optimal: error: argument --data-dir: '' names no folder"),
    (["plan", "--data-dir", ""], 2, "brimlow plan: error: argument --data-dir: '' names no folder"),
    (["register", "--folder", ""], 2, "brimlow register: error: argument --folder: '' names no folder"),
    (["live", "--outbox", " "], 2, "brimlow live: error: argument --outbox: ' ' names no folder"),
    (["live", {"BRIMLOW_SMTP_PORT": "abc"}], 2, "brimlow: error: BRIMLOW_SMTP_PORT='abc': not a port number"),
    (["live", {"BRIMLOW_SMTP_PORT": "70000"}], 2, "brimlow: error: BRIMLOW_SMTP_PORT='70000': not a port number"),
    (["live", {"BRIMLOW_FROM_ADDR": "support at home"}], 2,
     "brimlow: error: BRIMLOW_FROM_ADDR: 'support at home' is not an e-mail address"),
]


def command_and_environment(args):
    """A case's command line and the settings of the environment it names, if any."""
    return [arg for arg in args if isinstance(arg, str)], {k: v for arg in args if isinstance(arg, dict)
                                                            for k, v in arg.items()}


def case_name(args):
    line, env = command_and_environment(args)
    return " ".join([*(f"{k}={v}" for k, v in env.items()), *(arg or "''" for arg in line)])


@pytest.mark.parametrize("args, code, start", BAD, ids=[case_name(args) for args, _, _ in BAD])
def test_a_bad_command_line_ends_in_one_line_and_its_exit_code(folder, args, code, start):
    line, env = command_and_environment(args)
    done = brimlow(*line, cwd=folder, env=env)
    assert (done.returncode, done.stderr[: len(start)]) == (code, start), done.stderr
    assert done.stderr.count("\n") == 1 and "Traceback" not in done.stderr
    # refused before play: nothing simulated, nothing written
    assert "Please wait" not in done.stdout and sorted(p.name for p in folder.iterdir()) == ["a-file"]


WARNED = [
    # command line, how stderr starts: settings played as the module plays them, with a word
    (["--base-unit", "100"], "brimlow: warning: --base-unit 100: the first simulated stake, 100.00 EUR, is more than "
                             "the loss allowance of 50.00 EUR: every session ends before its first spin"),
    # from 2**46 a float's steps are wider than a cent; below it every cent is a float
    (["--balance", "70368744177664"], "brimlow: warning: --balance 70368744177664: from 70,368,744,177,664.00 on a "
                                      "float cannot hold every cent"),
    (["--balance", "70368744177600", "--goal", "64"],
     "brimlow: warning: --balance 70368744177600 with --goal 64: a session that reaches its goal holds "
     "70,368,744,177,664.00, and from 70,368,744,177,664.00 on a float cannot hold every cent"),
    (["--balance", "70368744177600", "--goal", "63.99"], ""),
    (["live", "--base-unit", "500", "--balance", "100000", "--max-loss", "50000", "--goal", "100", "--no-graph"],
     "brimlow: warning: --base-unit 500: the stake of step 1, 5,000.00 EUR, is above the table's colour maximum of "
     "3,000.00 EUR"),
    (["--base-unit", "1", "--balance", "100", "--goal", "1", "--max-loss", "3"], ""),
]


@pytest.mark.parametrize("args, start", WARNED, ids=[case_name(args) for args, _ in WARNED])
def test_settings_the_module_plays_are_played_with_a_warning_where_one_is_due(folder, args, start):
    done = brimlow(*args, "--seed", "1", "--data-dir", "out", cwd=folder)
    assert done.returncode == 0 and done.stderr.startswith(start), done.stderr
    assert done.stderr.count("\n") == (1 if start else 0)
    assert done.stdout.startswith(("Settings: ", "Table: "))


def test_a_refusal_of_the_module_on_settings_is_one_line_and_exit_2(monkeypatch, capsys):
    import Brimlow

    from hostsim.cli.main import main

    def refused(*args):
        raise ValueError("initial_balance 1e+20 is too large for these stakes to move it")

    monkeypatch.setattr(Brimlow, "Brimlow_Simulator", refused)
    assert main(["estimate", "--balance", "1e20", "--goal", "100000", "--max-loss", "1000"]) == 2
    out, err = capsys.readouterr()
    assert out == ""
    assert err == "brimlow: error: --balance: initial_balance 1e+20 is too large for these stakes to move it\n"


@pytest.mark.parametrize("args", [["live", "--catalogue", "a-file", "--debug"], ["--debug", "frobnicate"]])
def test_the_full_traceback_only_with_debug_and_the_same_exit_code(folder, args):
    done = brimlow(*args, cwd=folder)
    assert done.returncode == 2 and "Traceback (most recent call last)" in done.stderr
    assert done.stderr.splitlines()[-1].startswith("brimlow: error: ")


@pytest.mark.long
def test_version_and_the_list_of_commands(folder):
    for asked in ("--version", "-V"):
        done = brimlow(asked, cwd=folder)
        assert done.returncode == 0 and done.stdout.startswith("brimlow ")
    listed = brimlow("--help", cwd=folder).stdout
    assert all(name in listed for name in ("estimate", "live", "optimal", "register"))
    assert "Options follow the command" in listed and brimlow("help", cwd=folder).stdout == listed
    done = brimlow("help", "plan", cwd=folder)
    assert done.returncode == 0 and done.stdout == brimlow("plan", "--help", cwd=folder).stdout


def test_every_command_s_help_shows_an_example_that_it_takes():
    import shlex

    from hostsim.cli import main

    parser, subparsers = main.build_parser()
    for name, sub in subparsers.items():
        shown = sub.format_help()
        example = shown.split("example:\n", 1)[1].strip().splitlines()[0]
        assert example.startswith(f"brimlow {name} ")
        parser.parse_args(shlex.split(example)[1:])  # exits 2 on an option it does not know
        # amounts say their default's currency, and --target what it means in this command
        assert "--balance" not in shown or "(default 100 EUR)" in " ".join(shown.split())
    said = {name: " ".join(subparsers[name].format_help().split()) for name in ("plan", "sessions")}
    assert "a success chance in percent" in said["plan"] and "in `sessions`, --target is a risk of ruin" in said["plan"]
    assert "a risk of ruin in percent" in said["sessions"] and "in `plan`, --target is a success chance" in said[
        "sessions"]
    assert "--seed" not in said["plan"] and "--seed" not in said["sessions"]


def test_a_report_the_mail_server_refuses_is_kept_and_the_summary_still_shown(folder):
    with socket.socket() as unused:
        unused.bind(("127.0.0.1", 0))
        port = unused.getsockname()[1]  # closed again before the session mails
    done = brimlow("live", "--seed", "7", "--no-graph", "--data-dir", "out", cwd=folder,
                   env={"BRIMLOW_SMTP_HOST": "127.0.0.1", "BRIMLOW_SMTP_PORT": str(port)})
    assert done.returncode == 1 and "Books:" in done.stdout
    kept = list((folder / "out" / "outbox").glob("report-*.eml"))
    assert len(kept) == 1
    assert done.stderr.startswith("brimlow: error: the report could not be mailed (SMTP server 127.0.0.1:")
    assert done.stderr.rstrip().endswith(f"it is kept as {os.path.join('out', 'outbox', kept[0].name)}")


POSIX_ONLY = pytest.mark.skipif(os.name != "posix", reason="signals and pseudo-terminals of POSIX")


def said_until(pipe, text, seconds=60):
    """What a child writes to `pipe` up to `text` (or its end, or `seconds`), as bytes."""
    seen, deadline = b"", time.monotonic() + seconds
    while text not in seen:
        ready, _, _ = select.select([pipe], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(pipe.fileno(), 4096) if ready else b""
        if not chunk:
            break
        seen += chunk
    return seen


@POSIX_ONLY
def test_ctrl_c_ends_with_one_line_and_130(folder):
    # Started as a terminal's shell starts a command, with Ctrl+C at its default: a test run
    # that a script or a runner started in the background ignores it, and a child would
    # inherit that; a handled signal is reset to the default in the child.
    ours = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        player = subprocess.Popen([*HOST, "live", "--real-time", "--round-seconds", "60", "--no-graph",
                                   "--data-dir", "out"], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  env={**os.environ, "PYTHONUNBUFFERED": "1"})
    finally:
        signal.signal(signal.SIGINT, ours)
    assert b"\nSession: " in said_until(player.stdout, b"\nSession: ")
    time.sleep(1)  # seated at the table, waiting for the first round
    player.send_signal(signal.SIGINT)
    out, err = player.communicate(timeout=60)
    assert player.returncode == 130 and err.decode().strip() == "brimlow: interrupted"


def test_a_closed_pipe_ends_quietly(folder):
    player = subprocess.Popen([*HOST, "live", "--seed", "3", "--base-unit", "0.1", "--balance", "1000", "--goal", "200",
                               "--max-loss", "500", "--no-graph", "--data-dir", "out"],
                              cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    player.stdout.readline()
    player.stdout.close()  # as `| head -1` does
    err = player.stderr.read()
    player.wait(timeout=120)
    assert err == b"" and player.returncode != 0


@pytest.mark.parametrize("failure, went_away", [
    ("BrokenPipeError()", True),
    ("OSError(errno.EINVAL, 'Invalid argument')", False),  # the reader is still there
    ("OSError(errno.ENOENT, 'No such file')", False),
])
def test_only_a_reader_that_went_away_counts_as_a_closed_pipe(failure, went_away):
    done = subprocess.run([sys.executable, "-c", "import errno; from hostsim.cli.main import _reader_went_away;"
                           f" print(_reader_went_away({failure}))"], capture_output=True, text=True, timeout=120)
    assert (done.stdout.strip(), done.stderr) == (str(went_away), "")


def progress_seen(cwd, *args, terminal):
    """stderr of an estimate, written to a pseudo-terminal or to a pipe."""
    command = [*HOST, "estimate", "--seed", "1", "--base-unit", "0.5", "--goal", "50", "--max-loss", "90", *args]
    if not terminal:
        return brimlow(*command[3:], cwd=cwd).stderr
    import pty

    main, side = pty.openpty()
    try:
        player = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=side)
        os.close(side)
        seen = b""
        while True:
            ready, _, _ = select.select([main], [], [], 60)
            try:
                chunk = os.read(main, 4096) if ready else b""
            except OSError:  # the other side closed
                break
            if not chunk:
                break
            seen += chunk
        player.wait(timeout=60)
        return seen.decode(errors="replace")
    finally:
        os.close(main)


@POSIX_ONLY
def test_progress_shows_on_a_terminal_and_not_on_a_pipe(folder):
    shown = progress_seen(folder, terminal=True)
    assert "spins" in shown and "%|" in shown, shown
    assert progress_seen(folder, terminal=False) == ""
    asked = progress_seen(folder, "--progress", terminal=False)
    assert "spins" in asked and "estimate" in asked


@pytest.mark.skipif(os.name != "posix" or any(os.path.exists(f"{where}/python3.12") for where in
                                              ("/usr/bin", "/bin", "/usr/local/bin")),
                    reason="a Python 3.12 on the plain system path would be found")
def test_without_python_3_12_the_set_up_says_so_in_one_line(tmp_path):
    script = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "bootstrap.sh")
    done = subprocess.run(["bash", script], env={"PATH": "/usr/bin:/bin", "BRIMLOW_VENV": str(tmp_path / "venv")},
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 1 and done.stdout == ""
    assert done.stderr == "Python 3.12 was not found: install it, or name it in BRIMLOW_PYTHON.\n"
    assert not (tmp_path / "venv").exists()


@POSIX_ONLY
def test_a_python_named_in_brimlow_python_that_is_not_3_12_is_said_so(tmp_path):
    script = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "bootstrap.sh")
    other = tmp_path / "python3.11"
    # answers as a Python 3.11 does: not 3.12 to the set-up's check, its version when asked
    other.write_text('#!/bin/sh\ncase "$2" in *SystemExit*) exit 1;; esac\necho 3.11\n')
    other.chmod(0o755)
    done = subprocess.run(["bash", script], capture_output=True, text=True, timeout=60,
                          env={**os.environ, "BRIMLOW_PYTHON": str(other), "BRIMLOW_VENV": str(tmp_path / "venv")})
    assert done.returncode == 1 and done.stdout == ""
    assert done.stderr == f"BRIMLOW_PYTHON={other} is Python 3.11, not 3.12: name a Python 3.12 there, or unset it.\n"
    assert not (tmp_path / "venv").exists()


def test_a_currency_sign_the_pipes_code_page_lacks_goes_out_escaped(tmp_path):
    # Windows gives a pipe its code page: the rouble's sign is not in cp1252.
    def run(*args):
        return subprocess.run([*HOST, *args], cwd=tmp_path, capture_output=True, encoding="cp1252", timeout=300,
                              env={**os.environ, "PYTHONIOENCODING": "cp1252"})

    played = run("live", "--currency", "\u20bd", "--seed", "7", "--no-graph", "--quiet")
    assert played.returncode == 0, played.stderr
    assert "110.00 \\u20bd" in played.stdout
    judged = run("history")
    assert judged.returncode == 0 and "Running net after 1 session: 10.00 \\u20bd" in judged.stdout, judged.stderr
