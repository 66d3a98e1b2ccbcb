"""Checks the Windows wheel before a host's interpreter gets it:
 - named brimlow-VERSION-cp312-cp312-win_amd64.whl after its own metadata;
 - WHEEL says Root-Is-Purelib: false and the one tag cp312-cp312-win_amd64;
 - the two modules top-level, as 64-bit Windows DLLs under the names the interpreter's
   import looks for, and nothing else top-level but the stand-in host's package and the
   dist-info;
 - each module imports python312.dll, KERNEL32.dll and the Universal C Runtime that
   python.org's interpreter links (its api-ms-win-crt-* sets), and nothing else: above all
   not msvcrt.dll, the old C runtime, whose heap, files and locale are not the
   interpreter's; nor vcruntime140.dll, which the modules do not need;
 - no dependency outside the extras;
 - RECORD lists every file with its hash and size;
 - with the dist-info of the project's Linux installation: the same METADATA and entry
   points, and the same package files as the Linux wheel carries.
Usage: check_wheel.py WHEEL [LINUX_DIST_INFO]; exits non-zero with the reasons on stderr.
With --faults first, each of a few broken copies of WHEEL must be refused instead.
check_wheel.py --imports MODULE.pyd...: the imports check alone, on built modules."""

import base64
import email.parser
import hashlib
import pathlib
import re
import struct
import sys
import tempfile
import zipfile

TAG = "cp312-cp312-win_amd64"
MODULES = ("Brimlow.cp312-win_amd64.pyd", "Add_strategy_Brimlow.cp312-win_amd64.pyd")
PACKAGE = "hostsim"
AMD64, DLL = 0x8664, 0x2000
PE32_PLUS = 0x20B
INTERPRETER, SYSTEM, UCRT = "python312.dll", "kernel32.dll", "api-ms-win-crt-"
OLD_RUNTIME = "msvcrt.dll"


def pe_problem(data):
    """Why `data` is not a 64-bit Windows DLL, or None."""
    if data[:2] != b"MZ" or len(data) < 0x40:
        return "no MZ header"
    (offset,) = struct.unpack_from("<I", data, 0x3C)
    if data[offset:offset + 4] != b"PE\0\0":
        return "no PE signature"
    machine, _, _, _, _, _, characteristics = struct.unpack_from("<HHIIIHH", data, offset + 4)
    if machine != AMD64:
        return f"machine {machine:#x}, not AMD64"
    if not characteristics & DLL:
        return "not a DLL"
    return None


def imported_dlls(data):
    """The DLL names of the import table of the 64-bit PE file `data`, in its order."""
    (offset,) = struct.unpack_from("<I", data, 0x3C)
    (sections_count,) = struct.unpack_from("<H", data, offset + 6)
    (optional_size,) = struct.unpack_from("<H", data, offset + 20)
    optional = offset + 24
    (magic,) = struct.unpack_from("<H", data, optional)
    if magic != PE32_PLUS:
        raise ValueError(f"optional header {magic:#x}, not PE32+")
    # The data directories follow PE32+'s 112 bytes of fields; the imports are the second.
    (imports_rva,) = struct.unpack_from("<I", data, optional + 112 + 8)
    sections = [struct.unpack_from("<IIII", data, optional + optional_size + 40 * i + 8) for i in range(sections_count)]

    def at(rva):
        for virtual_size, address, raw_size, raw in sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return rva - address + raw
        raise ValueError(f"address {rva:#x} lies in no section")

    names, entry = [], at(imports_rva)
    while (name_rva := struct.unpack_from("<I", data, entry + 12)[0]) != 0:
        start = at(name_rva)
        names.append(data[start:data.index(b"\0", start)].decode("ascii"))
        entry += 20  # one IMAGE_IMPORT_DESCRIPTOR
    return names


def import_problems(data):
    """Why the module `data` would not run on the interpreter's own C runtime alone."""
    try:
        dlls = imported_dlls(data)
    except (ValueError, struct.error) as error:
        yield f"its import table cannot be read: {error}"
        return
    lowered = [dll.lower() for dll in dlls]
    if OLD_RUNTIME in lowered:
        yield f"imports {OLD_RUNTIME}, the old C runtime, beside the interpreter's UCRT"
    others = [dll for dll, low in zip(dlls, lowered, strict=True)
              if low not in (INTERPRETER, SYSTEM, OLD_RUNTIME) and not low.startswith(UCRT)]
    if others:
        yield f"imports {', '.join(others)}: nothing but {INTERPRETER}, KERNEL32.dll and the UCRT ({UCRT}*) may be"
    if INTERPRETER not in lowered:
        yield f"does not import {INTERPRETER}"
    if not any(low.startswith(UCRT) for low in lowered):
        yield f"imports no {UCRT}* DLL: not built for the UCRT"


def problems(path, linux_dist_info=None):
    path = pathlib.Path(path)
    with zipfile.ZipFile(path) as wheel:
        files = {name: wheel.read(name) for name in wheel.namelist() if not name.endswith("/")}
    infos = {name.split("/")[0] for name in files if name.split("/")[0].endswith(".dist-info")}
    if len(infos) != 1:
        yield f"{len(infos)} dist-info folders"
        return
    (info,) = infos
    metadata = email.parser.BytesParser().parsebytes(files.get(f"{info}/METADATA", b""), headersonly=True)
    name, version = metadata["Name"], metadata["Version"]
    if not name or not version:
        yield "METADATA names no Name or Version"
        return
    distribution = f"{re.sub(r'[-_.]+', '_', name).lower()}-{version}"
    if info != f"{distribution}.dist-info":
        yield f"dist-info {info}, not {distribution}.dist-info"
    if path.name != f"{distribution}-{TAG}.whl":
        yield f"file name {path.name}, not {distribution}-{TAG}.whl"

    wheel_fields = email.parser.BytesParser().parsebytes(files.get(f"{info}/WHEEL", b""), headersonly=True)
    if wheel_fields["Root-Is-Purelib"] != "false":
        yield f"Root-Is-Purelib: {wheel_fields['Root-Is-Purelib']}, not false"
    if wheel_fields.get_all("Tag") != [TAG]:
        yield f"tags {wheel_fields.get_all('Tag')}, not [{TAG!r}]"

    top = {name.split("/")[0] for name in files}
    for module in MODULES:
        if module not in files:
            yield f"{module} is not top-level in the wheel"
        elif problem := pe_problem(files[module]):
            yield f"{module}: {problem}"
        else:
            yield from (f"{module}: {problem}" for problem in import_problems(files[module]))
    others = top - set(MODULES) - {info, PACKAGE}
    if others:
        yield f"top-level entries beyond the modules, {PACKAGE} and {info}: {sorted(others)}"
    unconditional = [line for line in metadata.get_all("Requires-Dist") or [] if "extra ==" not in line]
    if unconditional:
        yield f"dependencies outside the extras: {unconditional}"

    listed = {}
    for line in files.get(f"{info}/RECORD", b"").decode().splitlines():
        entry, digest, size = line.rsplit(",", 2)
        listed[entry] = (digest, size)
    for entry, data in files.items():
        if entry == f"{info}/RECORD":
            continue
        digest = "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        if listed.get(entry) != (digest, str(len(data))):
            yield f"RECORD does not give {entry} its hash and size"
    if set(listed) != set(files):
        yield f"RECORD lists {sorted(set(listed) ^ set(files))} unlike the archive"

    if linux_dist_info:
        linux = pathlib.Path(linux_dist_info)
        for name_ in ("METADATA", "entry_points.txt"):
            if files.get(f"{info}/{name_}") != (linux / name_).read_bytes():
                yield f"{name_} differs from the Linux wheel's"
        installed = {line.rsplit(",", 2)[0] for line in (linux / "RECORD").read_text().splitlines()}
        linux_package = {name for name in installed if name.startswith(f"{PACKAGE}/") and "__pycache__" not in name}
        ours = {name for name in files if name.startswith(f"{PACKAGE}/")}
        if ours != linux_package:
            yield f"{PACKAGE} files unlike the Linux wheel's: {sorted(ours ^ linux_package)}"


def rewritten(source, target, change):
    """A copy of the wheel `source` at `target` with change(files) applied to its files."""
    with zipfile.ZipFile(source) as wheel:
        files = {name: wheel.read(name) for name in wheel.namelist()}
    change(files)
    with zipfile.ZipFile(target, "w") as out:
        for name, data in files.items():
            out.writestr(name, data)
    return target


def faults(path, linux_dist_info):
    """Broken copies of the wheel, each of which the check must refuse."""
    info = next(name.split("/")[0] for name in zipfile.ZipFile(path).namelist() if ".dist-info/" in name)

    def edit(name, old, new):
        def change(files):
            files[name] = files[name].replace(old, new)
        return change

    def move(module, folder):
        def change(files):
            files[f"{folder}/{module}"] = files.pop(module)
        return change

    def truncate(module):
        def change(files):
            files[module] = files[module][:64]
        return change

    yield "pure-Python root", path.name, edit(f"{info}/WHEEL", b"Root-Is-Purelib: false", b"Root-Is-Purelib: true")
    yield "another tag", path.name, edit(f"{info}/WHEEL", TAG.encode(), b"cp312-abi3-win_amd64")
    yield "a module in a folder", path.name, move(MODULES[0], "brimlow")
    yield "a module not a DLL", path.name, truncate(MODULES[1])
    # The same length, so that every other offset of the file holds.
    yield "a module on the old C runtime", path.name, edit(MODULES[0], b"api-ms-win-crt-heap-l1-1-0.dll",
                                                           OLD_RUNTIME.encode().ljust(30, b"\0"))
    yield "a dependency", path.name, edit(f"{info}/METADATA", b"Provides-Extra: host",
                                          b"Requires-Dist: numpy\nProvides-Extra: host")
    yield "a Linux tag in the name", path.name.replace("win_amd64", "linux_x86_64"), lambda files: None


def main(arguments):
    if arguments[:1] == ["--imports"] and arguments[1:]:
        found = [f"{module}: {problem}" for module in arguments[1:]
                 for problem in import_problems(pathlib.Path(module).read_bytes())]
        for problem in found:
            print(problem, file=sys.stderr)
        return 1 if found else 0
    check_faults = arguments[:1] == ["--faults"]
    arguments = arguments[1:] if check_faults else arguments
    if not 1 <= len(arguments) <= 2:
        raise SystemExit(__doc__)
    found = list(problems(*arguments))
    for problem in found:
        print(f"{arguments[0]}: {problem}", file=sys.stderr)
    if found:
        return 1
    if check_faults:
        source = pathlib.Path(arguments[0])
        with tempfile.TemporaryDirectory() as scratch:
            for label, name, change in faults(source, arguments[1:]):
                broken = rewritten(source, pathlib.Path(scratch, name), change)
                refused = list(problems(broken, *arguments[1:]))
                if not refused:
                    print(f"{source}: a copy with {label} was not refused", file=sys.stderr)
                    return 1
                print(f"check_wheel: with {label}: refused ({refused[0]})")
                broken.unlink()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
