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
    (["--base-unit", "0"], 2, "brimlow estimate: error: argument --base-unit: '0' is not more than 0"),
    (["--base-unit", "-1"], 2, "brimlow estimate: error: argument --base-unit: '-1' is not more than 0"),
    (["--base-unit", "nan"], 2, "brimlow estimate: error: argument --base-unit: 'nan' is not an amount"),
    (["live", "--base-unit", "inf"], 2, "brimlow live: error: argument --base-unit: 'inf' is not an amount"),
    (["--seed", "-1"], 2, "brimlow estimate: error: argument --seed: '-1' is below 0"),
    (["--base-unit", "100"], 2, "brimlow: error: --base-unit 100: the first stake, 500.00 EUR"),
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
    (["live", "--base-unit", "0.001"], 2, "brimlow: error: --base-unit 0.001:"),
    (["live", "--data-dir", "a-file/out"], 2, "brimlow: error: --data-dir a-file/out: cannot write there"),
    (["live", "--outbox", "a-file/out"], 2, "brimlow: error: --outbox a-file/out: cannot write there"),
    (["optimal", "--data-dir", "a-file/out"], 2, "brimlow: error: --data-dir a-file/out: cannot write there"),
    (["register", "--folder", "a-file/menu"], 2, "brimlow: error: --folder a-file/menu: cannot write there"),
]


@pytest.mark.parametrize("args, code, start", BAD, ids=[" ".join(args) for args, _, _ in BAD])
def test_a_bad_command_line_ends_in_one_line_and_its_exit_code(folder, args, code, start):
    done = brimlow(*args, cwd=folder)
    assert (done.returncode, done.stderr[: len(start)]) == (code, start), done.stderr
    assert done.stderr.count("\n") == 1 and "Traceback" not in done.stderr
    # refused before play: nothing simulated, nothing written
    assert "Please wait" not in done.stdout and sorted(p.name for p in folder.iterdir()) == ["a-file"]


@pytest.mark.parametrize("args", [["live", "--catalogue", "a-file", "--debug"], ["--debug", "frobnicate"]])
def test_the_full_traceback_only_with_debug_and_the_same_exit_code(folder, args):
    done = brimlow(*args, cwd=folder)
    assert done.returncode == 2 and "Traceback (most recent call last)" in done.stderr
    assert done.stderr.splitlines()[-1].startswith("brimlow: error: ")


def test_version_and_the_list_of_commands(folder):
    done = brimlow("--version", cwd=folder)
    assert done.returncode == 0 and done.stdout.startswith("brimlow ")
    listed = brimlow("--help", cwd=folder).stdout
    assert all(name in listed for name in ("estimate", "live", "optimal", "register"))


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


@POSIX_ONLY
def test_ctrl_c_ends_with_one_line_and_130(folder):
    player = subprocess.Popen([*HOST, "live", "--real-time", "--round-seconds", "60", "--no-graph",
                               "--data-dir", "out"],
                              cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(3)  # seated at the table, waiting for the first round
    player.send_signal(signal.SIGINT)
    out, err = player.communicate(timeout=60)
    assert player.returncode == 130 and err.strip() == "brimlow: interrupted"


def test_a_closed_pipe_ends_quietly(folder):
    player = subprocess.Popen([*HOST, "live", "--seed", "3", "--base-unit", "0.1", "--balance", "1000", "--goal", "200",
                               "--max-loss", "500", "--no-graph", "--data-dir", "out"],
                              cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    player.stdout.readline()
    player.stdout.close()  # as `| head -1` does
    err = player.stderr.read()
    player.wait(timeout=120)
    assert err == b"" and player.returncode != 0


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
