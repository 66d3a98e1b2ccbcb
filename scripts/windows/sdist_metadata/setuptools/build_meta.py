"""A build backend that hands pip an sdist's own PKG-INFO as its metadata, so that
`pip download` of a setup.py-only sdist checks its name, version and hash without running
its setup.py.  scripts/windows-tests puts this folder on PYTHONPATH for that one command,
with --no-build-isolation; pip then asks `setuptools.build_meta:__legacy__` for the
metadata, and this module answers.  Building is refused."""

import email.parser
import pathlib


class _Legacy:
    def get_requires_for_build_wheel(self, config_settings=None):
        return []

    def prepare_metadata_for_build_wheel(self, metadata_directory, config_settings=None):
        # pip runs the hooks in the unpacked sdist, whose PKG-INFO sdists carry at their root.
        text = pathlib.Path("PKG-INFO").read_text(encoding="utf-8")
        fields = email.parser.Parser().parsestr(text, headersonly=True)
        name = f"{fields['Name'].replace('-', '_')}-{fields['Version']}.dist-info"
        folder = pathlib.Path(metadata_directory, name)
        folder.mkdir(parents=True)
        (folder / "METADATA").write_text(text, encoding="utf-8")
        return name

    def build_wheel(self, wheel_directory, config_settings=None, metadata_directory=None):
        raise RuntimeError("the embeddable interpreter's sdist is fetched and unpacked, never built")


__legacy__ = _Legacy()
