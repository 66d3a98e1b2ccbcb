"""What an import of Brimlow does, each case in a fresh interpreter: the namespace and its
order, one module object per process, failed imports that leave nothing half-made, and
the refusal of a second interpreter."""

import json

from tests.conftest import second_execution_script


def test_namespace_holds_the_imports_then_the_operations_in_order(fresh):
    out = fresh(
        """
        import Brimlow, sys, json
        names = [name for name in vars(Brimlow) if not name.startswith("__")]
        print(json.dumps(names))
        import decimal, datetime, time, random
        assert Brimlow.Decimal is decimal.Decimal and Brimlow.datetime is datetime.datetime
        assert Brimlow.time is time and Brimlow.random is random and Brimlow.json is json
        assert Brimlow.Kestrano is sys.modules["Kestrano"] and Brimlow.Odalis is sys.modules["Odalis"]
        """,
        host=True,
    ).stdout
    assert json.loads(out) == [
        "Kestrano", "Vostrel", "time", "random", "Decimal", "datetime", "json", "Odalis",
        "Brimlow_Strategy", "Brimlow_Simulator", "Brimlow_Percentage", "Brimlow_Optimal_Base_Unit",
    ]


def test_a_second_import_yields_the_same_module_with_its_namespace_unchanged(fresh):
    fresh(
        """
        import sys, importlib
        import Brimlow
        first = Brimlow
        Brimlow.marker = 1
        simulator = Brimlow.Brimlow_Simulator
        del sys.modules["Brimlow"]
        sys.modules["Kestrano"] = "would be bound again by a second execution"
        again = importlib.import_module("Brimlow")
        assert again is first and again.marker == 1
        assert again.Brimlow_Simulator is simulator and again.Kestrano is not sys.modules["Kestrano"]
        """,
        host=True,
    )


def test_execution_on_another_module_object_is_refused(fresh):
    out = fresh(second_execution_script("Brimlow"), host=True).stdout
    assert out.strip() == "Module 'Brimlow' has already been imported. Re-initialisation is not supported."


def test_a_second_interpreter_is_refused_with_the_module_text(fresh, tmp_path):
    report = tmp_path / "subinterpreter.txt"
    in_subinterpreter = "\n".join([
        "try:",
        # plain stand-ins: numpy, behind the stand-in spin source, refuses a second interpreter
        "    import sys, types",
        "    for name in ('Kestrano', 'Vostrel', 'Odalis'): sys.modules[name] = types.ModuleType(name)",
        "    import Brimlow",
        "    outcome = 'imported'",
        "except ImportError as error:",
        "    outcome = str(error)",
        f"open({str(report)!r}, 'w').write(outcome)",
    ])
    fresh(
        f"""
        import Brimlow
        from tests.subinterpreter import run_in_subinterpreter
        assert run_in_subinterpreter({in_subinterpreter!r}) == 0
        """,
        host=True,
    )
    assert report.read_text() == (
        "Interpreter change detected - this module can only be loaded into one interpreter per process."
    )


def test_a_failed_import_leaves_nothing_half_made_and_a_later_one_succeeds(fresh):
    out = fresh(
        """
        import sys, traceback, types, json
        import hostsim.host.kestrano, hostsim.host.odalis, hostsim.host.vostrel
        sys.modules["Kestrano"] = hostsim.host.kestrano
        sys.modules["Odalis"] = hostsim.host.odalis
        try:
            import Brimlow
        except ModuleNotFoundError as error:
            entry = traceback.extract_tb(error.__traceback__)[-1]
            first = [str(error), entry.name, entry.filename, "Brimlow" in sys.modules, "Kestrano" in sys.modules]
        sys.modules["Vostrel"] = hostsim.host.vostrel
        import Brimlow
        print(json.dumps([first, sorted(n for n in vars(Brimlow) if n.startswith("Brimlow_"))]))
        """
    ).stdout
    first, operations = json.loads(out)
    assert first == ["No module named 'Vostrel'", "init Brimlow", "strategy/module.cpp", False, True]
    assert operations == ["Brimlow_Optimal_Base_Unit", "Brimlow_Percentage", "Brimlow_Simulator", "Brimlow_Strategy"]


def test_a_from_import_of_a_missing_name_gets_the_module_text(fresh):
    out = fresh(
        """
        import decimal
        del decimal.Decimal
        try:
            import Brimlow
        except ImportError as error:
            print(error)
        """,
        host=True,
    ).stdout
    assert out.strip() == "cannot import name Decimal"
