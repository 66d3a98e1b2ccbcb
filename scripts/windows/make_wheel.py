"""Packs the cross-built modules into the wheel a host on 64-bit Windows installs:
brimlow-VERSION-cp312-cp312-win_amd64.whl, with the name, version and metadata that the
project's build backend gives its own wheels (read from the backend, not written here),
the two modules top-level under the names the Windows interpreter's import looks for
(NAME.cp312-win_amd64.pyd), the stand-in host package as the backend's wheels carry it, and
no dependency outside the extras.  The archive is the same bytes for the same inputs.

    make_wheel.py PYD_FOLDER OUT_FOLDER     (run from the project's root; prints the wheel's path)
"""

import base64
import contextlib
import hashlib
import pathlib
import sys
import tempfile
import zipfile

TAG = "cp312-cp312-win_amd64"
MODULES = ("Brimlow", "Add_strategy_Brimlow")
EXTENSION_SUFFIX = ".cp312-win_amd64.pyd"
PACKAGE = "hostsim"
# Zip stores local times from 1980 on: one fixed time keeps the archive reproducible.
STAMP = (1980, 1, 1, 0, 0, 0)


def backend_metadata(folder):
    """The dist-info files (METADATA, entry_points.txt, ...) the build backend gives this
    project's wheels, without building anything."""
    from scikit_build_core.build import prepare_metadata_for_build_wheel

    # The backend's own messages go where this script's are not read.
    with contextlib.redirect_stdout(sys.stderr):
        name = prepare_metadata_for_build_wheel(str(folder))
    return name, {path.name: path.read_bytes() for path in sorted((folder / name).iterdir()) if path.name != "WHEEL"}


def package_files(root):
    """The package's files as a wheel carries them: everything but compiled byte code."""
    for path in sorted((root / PACKAGE).rglob("*")):
        if path.is_file() and "__pycache__" not in path.parts and path.suffix != ".pyc":
            yield path.relative_to(root).as_posix(), path.read_bytes()


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def main(pyd_folder, out_folder):
    root = pathlib.Path.cwd()
    with tempfile.TemporaryDirectory() as scratch:
        dist_info, metadata = backend_metadata(pathlib.Path(scratch))
    if not dist_info.endswith(".dist-info"):
        raise SystemExit(f"the build backend named its metadata {dist_info!r}")
    distribution = dist_info.removesuffix(".dist-info")
    metadata["WHEEL"] = (
        f"Wheel-Version: 1.0\nGenerator: scripts/windows/make_wheel.py\nRoot-Is-Purelib: false\nTag: {TAG}\n"
    ).encode()

    built = pathlib.Path(pyd_folder)
    files = [(module + EXTENSION_SUFFIX, (built / f"{module}.pyd").read_bytes()) for module in MODULES]
    files += package_files(root)
    files += [(f"{dist_info}/{name}", data) for name, data in sorted(metadata.items())]
    record = "".join(record_line(name, data) + "\n" for name, data in files) + f"{dist_info}/RECORD,,\n"
    files.append((f"{dist_info}/RECORD", record.encode()))

    out = pathlib.Path(out_folder)
    out.mkdir(parents=True, exist_ok=True)
    wheel = out / f"{distribution}-{TAG}.whl"
    partial = wheel.with_suffix(".partial")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files:
            entry = zipfile.ZipInfo(name, STAMP)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data)
    partial.replace(wheel)
    print(wheel)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(*sys.argv[1:])
