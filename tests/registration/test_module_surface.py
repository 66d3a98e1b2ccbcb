"""What an import of Add_strategy_Brimlow leaves behind and how it behaves at its edges,
each case in a fresh interpreter: the namespace in its order, the base folder, one module
object per process, failed imports, a second interpreter, and the function's binding."""

import json
import os

import pytest

from tests.conftest import second_execution_script

from .conftest import CODE1, TARGET, written

REFUSED = "Module 'Add_strategy_Brimlow' has already been imported. Re-initialisation is not supported."
MENU = f"<select>\n{TARGET}\n</select>\n"


def test_namespace_in_order_and_the_function_object(importer, bundle):
    completed = importer(
        after="""
        import json, os, types
        m = Add_strategy_Brimlow
        f = m.add_code_after_line
        assert m.os is os and m.sys is sys
        assert type(f) is types.BuiltinFunctionType and f.__self__ is m
        print(json.dumps({
            "names": [name for name in vars(m) if not name.startswith("__")],
            "values": [m.code1, m.base_path, m.file_path_html],
            "function": [f.__name__, f.__qualname__, f.__module__, f.__doc__, f.__text_signature__],
            "doc": m.__doc__,
        }))
        """,
        meipass=bundle,
    )
    report = json.loads(completed.stdout.splitlines()[-1])
    assert report["names"] == ["os", "sys", "add_code_after_line", "code1", "base_path", "file_path_html"]
    assert report["values"] == [CODE1, str(bundle), os.path.join(str(bundle), "index.html")]
    assert report["function"] == ["add_code_after_line"] * 2 + ["Add_strategy_Brimlow", None, None]
    assert report["doc"] is None


@pytest.mark.parametrize("bundled", [True, False], ids=["sys._MEIPASS", "module's own folder"])
def test_the_page_is_looked_for_in_the_bundle_when_there_is_one(importer, bundle, module_folder, bundled):
    pages = {folder: folder / "index.html" for folder in (bundle, module_folder)}
    for menu in pages.values():
        menu.write_text(MENU)
    chosen = bundle if bundled else module_folder
    completed = importer(after="print(Add_strategy_Brimlow.base_path)", meipass=bundle if bundled else None)
    assert completed.stdout == f"{chosen}\n"
    for folder, menu in pages.items():
        expected = written(MENU.replace(TARGET + "\n", TARGET + CODE1)) if folder == chosen else written(MENU)
        assert menu.read_bytes() == expected


def test_a_second_import_yields_the_same_module_and_leaves_the_page_alone(importer, bundle):
    menu = bundle / "index.html"
    menu.write_text(MENU)
    importer(
        after=f"""
        import importlib
        first = Add_strategy_Brimlow
        namespace = dict(vars(first))
        open({str(menu)!r}, "w").write({MENU!r})
        del sys.modules["Add_strategy_Brimlow"]
        again = importlib.import_module("Add_strategy_Brimlow")
        assert again is first and vars(again) == namespace
        """,
        meipass=bundle,
    )
    assert menu.read_text() == MENU


def test_execution_on_another_module_object_is_refused(importer, bundle):
    completed = importer(
        before=second_execution_script("Add_strategy_Brimlow"),
        do_import=False,
        meipass=bundle,
    )
    assert completed.stdout.splitlines()[-1] == REFUSED


# A failing step before the page is touched fails the import; a later import starts afresh.
@pytest.mark.parametrize(
    "breakage, error",
    [
        ("del module.__file__", "NameError: name '__file__' is not defined"),
        ("sys._MEIPASS = 5", "TypeError: expected str, bytes or os.PathLike object, not int"),
    ],
)
def test_a_failed_import_touches_nothing_and_a_later_one_succeeds(importer, bundle, breakage, error):
    menu = bundle / "index.html"
    menu.write_text(MENU)
    completed = importer(
        before=f"""
        import importlib.util, traceback
        spec = importlib.util.find_spec("Add_strategy_Brimlow")
        module = importlib.util.module_from_spec(spec)
        {breakage}
        try:
            spec.loader.exec_module(module)
        except Exception as failure:
            ours = [e for e in traceback.extract_tb(failure.__traceback__) if e.name.startswith("init ")]
            print(type(failure).__name__ + ": " + str(failure), *[(e.name, e.filename) for e in ours], sep="|")
        print(open({str(menu)!r}).read() == {MENU!r})
        sys._MEIPASS = {str(bundle)!r}
        """,
        meipass=bundle,
    )
    failure, unchanged = completed.stdout.splitlines()
    assert failure == f"{error}|('init Add_strategy_Brimlow', 'registration/module.cpp')"
    assert unchanged == "True"
    assert menu.read_bytes() == written(MENU.replace(TARGET + "\n", TARGET + CODE1))


def test_a_second_interpreter_is_refused_with_the_module_text(importer, bundle, module_folder, tmp_path):
    report = tmp_path / "subinterpreter.txt"
    in_subinterpreter = "\n".join([
        "import sys",
        f"sys.path.insert(0, {str(module_folder)!r})",
        "try:",
        "    import Add_strategy_Brimlow",
        "    outcome = 'imported'",
        "except ImportError as error:",
        "    outcome = str(error)",
        f"open({str(report)!r}, 'w').write(outcome)",
    ])
    importer(after=f"from tests.subinterpreter import run_in_subinterpreter\n"
                   f"assert run_in_subinterpreter({in_subinterpreter!r}) == 0",
             meipass=bundle)
    assert report.read_text() == (
        "Interpreter change detected - this module can only be loaded into one interpreter per process."
    )


COUNT = "add_code_after_line() takes exactly 3 positional arguments ({} given)"
# args and kwargs as text, so one child judges them all
BINDING_CASES = [
    ("()", "{}", COUNT.format(0)),
    ("('p', 'c')", "{}", COUNT.format(2)),
    ("('p', 'c', 't', 'x')", "{}", COUNT.format(4)),
    ("('p', 'c', 't', 'x')", "{'target_line': 't'}", COUNT.format(4)),
    # the count is the position of the first parameter without its keyword
    ("()", "{'file_path': 'p', 'target_line': 't'}", COUNT.format(1)),
    ("('p',)", "{'target_line': 't'}", COUNT.format(1)),
    ("('p', 'c')", "{'Target_line': 't'}", COUNT.format(2)),
    ("('p', 'c', 't')", "{'file_path': 'p'}",
     "add_code_after_line() got multiple values for keyword argument 'file_path'"),
    ("('p', 'c', 't')", "{'encoding': 'utf-8'}",
     "add_code_after_line() got an unexpected keyword argument 'encoding'"),
    # only the first offender, in the caller's order
    ("('p', 'c')", "{'target_line': 't', 'extra': 1, 'file_path': 'p'}",
     "add_code_after_line() got an unexpected keyword argument 'extra'"),
    ("('p', 'c')", "{'target_line': 't', 'file_path': 'p', 'extra': 1}",
     "add_code_after_line() got multiple values for keyword argument 'file_path'"),
]


def test_calls_that_do_not_fit_get_the_binding_texts(importer, bundle):
    cases = "[" + ", ".join(f"({args}, {kwargs})" for args, kwargs, _ in BINDING_CASES) + "]"
    completed = importer(
        after=f"""
        import json, traceback
        results = []
        for args, kwargs in {cases}:
            try:
                Add_strategy_Brimlow.add_code_after_line(*args, **kwargs)
                results.append(None)
            except TypeError as error:
                entry = traceback.extract_tb(error.__traceback__)[-1]
                results.append([str(error), entry.name, entry.filename])
        print(json.dumps(results))
        """,
        meipass=bundle,
    )
    results = json.loads(completed.stdout.splitlines()[-1])
    where = ["Add_strategy_Brimlow.add_code_after_line", "registration/function.cpp"]
    assert results == [[message, *where] for _, _, message in BINDING_CASES]


@pytest.mark.parametrize(
    "call",
    [
        "f(page, code, target)",
        "f(target_line=target, file_path=page, code_to_add=code)",
        "f(page, target_line=target, code_to_add=code)",
    ],
)
def test_each_parameter_may_come_by_position_or_keyword(importer, bundle, tmp_path, call):
    menu = tmp_path / "other.html"
    menu.write_text("<b>after me</b>\n")
    completed = importer(
        after=f"""
        f = Add_strategy_Brimlow.add_code_after_line
        page, code, target = {str(menu)!r}, "\\n<i>added</i>\\n", "after me"
        print(repr({call}))
        """,
        meipass=bundle,
    )
    assert completed.stdout.splitlines()[-1] == "None"
    assert menu.read_bytes() == written("<b>after me</b>\n<i>added</i>\n")
