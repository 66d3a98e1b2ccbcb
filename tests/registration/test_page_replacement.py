"""Where the page can be replaced unseen, it is: a failure anywhere in writing leaves it
byte for byte as it was and no temporary file beside it; a replacement the platform
refuses falls back to writing the page in place; interrupts and exit requests get through,
and the import they stopped can be made again."""

import json
import os

import pytest

from .conftest import OPTION_LINE, TARGET, written

ORIGINAL = f"<select>\r\n    {TARGET}\r\n</select>\r\n".encode()
REGISTERED = f"<select>\n    {TARGET}\n{OPTION_LINE}\n</select>\n"

# Stand-ins for the builtin open and os.replace, installed in the child before the import.
RECORDING_OPEN = """
import builtins, json, os
real_open = builtins.open
calls = []
FAIL_AT = {fail_at!r}

class FailingWriter:
    def __init__(self, file):
        self.file = file
    def writelines(self, lines):
        self.file.write(lines[0])
        self.file.flush()
        if FAIL_AT == "writelines":
            raise {error}
    def close(self):
        self.file.close()
        if FAIL_AT == "close":
            raise {error}

def recording_open(*args, **kwargs):
    calls.append([args, kwargs])
    mode = args[1] if len(args) > 1 else "r"
    if FAIL_AT == "open " + mode:
        raise {error}
    file = real_open(*args, **kwargs)
    return FailingWriter(file) if mode == "w" and FAIL_AT in ("writelines", "close") else file

builtins.open = recording_open
if FAIL_AT == "replace":
    def refusing_replace(source, destination):
        raise {error}
    os.replace = refusing_replace
"""


def child_prelude(fail_at, error="OSError('disk full')"):
    return RECORDING_OPEN.format(fail_at=fail_at, error=error)


@pytest.mark.parametrize("fail_at", ["open w", "writelines", "close"])
def test_a_failed_write_is_reported_and_the_page_kept(importer, bundle, fail_at):
    menu = bundle / "index.html"
    menu.write_bytes(ORIGINAL)
    completed = importer(child_prelude(fail_at), meipass=bundle)
    assert completed.stdout == "An error occurred: disk full\n"
    assert menu.read_bytes() == ORIGINAL
    assert os.listdir(bundle) == ["index.html"]


def test_a_replacement_the_platform_refuses_writes_the_page_in_place(importer, bundle):
    # As Windows refuses to replace a page that another program holds open.
    menu = bundle / "index.html"
    menu.write_bytes(ORIGINAL)
    completed = importer(child_prelude("replace", "PermissionError(13, 'Access is denied')"),
                         after="print(json.dumps(calls))", meipass=bundle)
    calls = json.loads(completed.stdout)
    assert [args for args, _ in calls][-1] == [str(menu), "w"]
    assert menu.read_bytes() == written(REGISTERED)
    assert os.listdir(bundle) == ["index.html"]


def test_the_page_is_read_and_written_with_the_interpreters_defaults_beside_itself(importer, bundle):
    menu = bundle / "index.html"
    menu.write_bytes(ORIGINAL)
    completed = importer(child_prelude(None), after="print(json.dumps(calls))", meipass=bundle)
    [(read_args, read_kwargs), (write_args, write_kwargs)] = json.loads(completed.stdout)
    assert read_args == [str(menu), "r"] and read_kwargs == {}
    # written in text mode to the file made exclusively beside the page, which replaced it
    temporary = write_args[0]
    assert write_args == [temporary, "w"] and write_kwargs == {}
    assert os.path.dirname(temporary) == str(bundle) and temporary.startswith(str(menu) + ".")
    assert menu.read_bytes() == written(REGISTERED)
    assert os.listdir(bundle) == ["index.html"]


@pytest.mark.parametrize("error", ["KeyboardInterrupt()", "SystemExit(3)"])
@pytest.mark.parametrize("fail_at", ["open r", "writelines"])
def test_an_interrupt_fails_the_import_keeps_the_page_and_a_later_import_succeeds(importer, bundle, fail_at, error):
    menu = bundle / "index.html"
    menu.write_bytes(ORIGINAL)
    completed = importer(
        child_prelude(fail_at, error),
        do_import=False,
        after=f"""
        import traceback
        try:
            import Add_strategy_Brimlow
        except BaseException as stopped:
            entries = [entry.name for entry in traceback.extract_tb(stopped.__traceback__)]
            first = [type(stopped).__name__, "Add_strategy_Brimlow" in sys.modules, entries,
                     sorted(os.listdir({str(bundle)!r})), real_open({str(menu)!r}, "rb").read().hex()]
        builtins.open = real_open
        import Add_strategy_Brimlow
        print(json.dumps(first))
        """,
        meipass=bundle,
    )
    kind, imported, entries, listing, page_hex = json.loads(completed.stdout)
    assert kind == error.split("(")[0] and not imported
    ours = entries.index("init Add_strategy_Brimlow")
    assert entries[ours + 1] == "Add_strategy_Brimlow.add_code_after_line"
    assert listing == ["index.html"] and bytes.fromhex(page_hex) == ORIGINAL
    # the second import ran the whole top level again
    assert menu.read_bytes() == written(REGISTERED)
