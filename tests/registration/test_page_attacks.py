"""The page's replacement under attack: a link planted where a temporary file might go,
many threads registering at once, and the page's own permission bits."""

import os
import stat
import sys

import pytest

from .conftest import OPTION_LINE, TARGET, written

ORIGINAL = f"<select>\n    {TARGET}\n</select>\n"
REGISTERED = f"<select>\n    {TARGET}\n{OPTION_LINE}\n</select>\n"

pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="links and permission bits of POSIX")


def test_a_planted_link_is_never_followed(importer, bundle, tmp_path):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    victim = tmp_path / "victim.txt"
    victim.write_text("not yours\n")
    # Links at every name a registration of this process could once be expected to use.
    completed = importer(
        before=f"""
        import os
        for name in ("index.html." + str(os.getpid()) + ".tmp", "index.html.tmp", ".index.html.tmp"):
            os.symlink({str(victim)!r}, os.path.join({str(bundle)!r}, name))
        """,
        meipass=bundle,
    )
    assert completed.stdout == ""
    assert victim.read_text() == "not yours\n"
    assert not menu.is_symlink() and menu.read_bytes() == written(REGISTERED)


def test_eight_threads_registering_at_once_leave_one_whole_page(importer, bundle):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    completed = importer(
        after=f"""
        import threading
        code = "\\n" + {OPTION_LINE!r} + "\\n"
        for round_ in range(30):
            with open({str(menu)!r}, "w") as page:
                page.write({ORIGINAL!r})
            threads = [threading.Thread(target=Add_strategy_Brimlow.add_code_after_line,
                                        args=({str(menu)!r}, code, {TARGET!r})) for _ in range(8)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            with open({str(menu)!r}) as page:
                assert page.read() == {REGISTERED!r}, round_
        """,
        meipass=bundle,
    )
    assert completed.stdout == "" and completed.stderr == ""
    assert os.listdir(bundle) == ["index.html"]


def test_the_page_keeps_its_permission_bits(importer, bundle):
    menu = bundle / "index.html"
    menu.write_text(ORIGINAL)
    menu.chmod(0o640)
    importer(meipass=bundle)
    assert menu.read_bytes() == written(REGISTERED)
    assert stat.S_IMODE(menu.stat().st_mode) == 0o640
