"""The table of the live session's cases, scripted on the recording host double: it
accepts every bet and decides every spin unless told otherwise."""

from tests.host_double import RecordingHost, then_always


class Script:
    """What the table answers: the spins `results` one per judged spin, `history`
    (position: number) before them, and for any operation a list of answers given one per
    call (the last one repeating) or a callable; `fail` as the host double takes it."""

    def __init__(self, results=(), history=None, fail=None, **answers):
        self.results, self.history, self.fail = results, history or {}, fail
        self.answers = {
            "max_bets": [[0, 0, 0, 0, 0, 0, 1000]],
            "is_light": [False],
            "can_I_bet": [True],
            "bet_time_closed": [True],
            "optimize_bet_placement": ["Old way"],
            "find_best_combination": lambda casino, table, currency, amount, version: {amount: 1},
            "format_time": lambda seconds: f"{seconds} s",
            **answers,
        }

    def host(self):
        """A new host playing this script from its start."""
        results, history = iter(self.results), self.history
        answers = {name: then_always(value) if isinstance(value, list) else value
                   for name, value in self.answers.items()}
        answers.setdefault("result_check", lambda casino, table, position:
                           next(results) if position == 1 else history.get(position, 0))
        return RecordingHost(answers, self.fail)


def LiveHost(script):
    """A new host playing `script` (named as the host it makes)."""
    return script.host()


def install(monkeypatch, namespace, script):
    """A new host playing `script`, bound into `namespace` for the rest of the test."""
    return script.host().install(monkeypatch, namespace)
