"""The live statistics window, without a display: a PNG picture of the balance curve."""

import matplotlib.image
import pytest

from hostsim.host import vostrel


@pytest.fixture
def graph():
    return vostrel.LiveGraph("Live Stats", "Brimlow", "assets/Kestrano_logo.ico", 100)


def test_run_writes_a_picture_of_the_curve_and_returns(graph):
    graph.update_graph("Brimlow", [0], [100], 0)
    graph.keep_alive()
    path = graph.run()
    assert path == vostrel.last_picture and path.parent == vostrel.settings.picture_dir
    assert matplotlib.image.imread(path).shape[:2] == (500, 900)


def test_the_same_lists_handed_again_grown_are_drawn_as_they_were_handed(graph):
    spins, balances = [0], [100]
    graph.update_graph("Brimlow", spins, balances, 5)
    spins.append(1)  # the strategy grows one list before the other
    graph.run()  # draws without a length mismatch
    assert list(graph.line.get_xdata()) == [0] and list(graph.line.get_ydata()) == [100]

    balances.append(101.0)
    graph.update_graph("Brimlow", spins, balances, 0)
    graph.run()
    assert list(graph.line.get_xdata()) == [0, 1] and list(graph.line.get_ydata()) == [100, 101.0]
    assert graph.axes.get_title() == "Live Stats: Brimlow, balance 101.00"


def test_the_picture_shows_the_goal_and_the_loss_floor_in_the_currency(monkeypatch):
    monkeypatch.setattr(vostrel.settings, "goal_line", 110)
    monkeypatch.setattr(vostrel.settings, "floor_line", 50)
    monkeypatch.setattr(vostrel.settings, "currency", "EUR")
    graph = vostrel.LiveGraph("Live Stats", "Brimlow", "assets/Kestrano_logo.ico", 100)
    graph.update_graph("Brimlow", [0, 1], [100, 95.5], 10)
    graph.run()
    lines = {line.get_label(): set(line.get_ydata()) for line in graph.axes.get_lines()}
    assert lines["goal 110.00 EUR"] == {110} and lines["loss floor 50.00 EUR"] == {50}
    assert graph.axes.get_ylabel() == "balance (EUR)"
    assert graph.axes.get_title() == "Live Stats: Brimlow, balance 95.50 EUR, next stake 10.00 EUR"


@pytest.mark.filterwarnings("ignore:FigureCanvasAgg is non-interactive")
def test_an_open_window_is_told_of_before_it_blocks_and_says_how_to_finish(monkeypatch, capsys):
    import matplotlib.pyplot

    monkeypatch.setattr(vostrel.settings, "headless", False)
    monkeypatch.setattr(vostrel, "_NOT_A_WINDOW", frozenset())  # the test's drawing backend stands for a window
    monkeypatch.setattr(vostrel.settings, "before_show", lambda: print("summary"))
    monkeypatch.setattr(matplotlib.pyplot, "show", lambda: print("shown"))
    graph = vostrel.LiveGraph("Live Stats", "Brimlow", "assets/Kestrano_logo.ico", 100)
    graph.update_graph("Brimlow", [0], [100], 0)
    graph.run()
    out, err = capsys.readouterr()
    assert err == "Close the window to finish.\n" and out == "summary\nshown\n"


def test_a_display_that_cannot_be_reached_is_one_warning_and_a_picture(monkeypatch, capsys):
    monkeypatch.setattr(vostrel.settings, "headless", False)
    monkeypatch.setenv("DISPLAY", ":99")
    with pytest.warns(UserWarning, match="no window can be opened on the display ':99'"):
        graph = vostrel.LiveGraph("Live Stats", "Brimlow", "assets/Kestrano_logo.ico", 100)
    assert graph.run().exists() and capsys.readouterr().err == ""
