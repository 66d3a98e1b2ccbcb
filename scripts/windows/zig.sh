# Sourced by scripts/windows-cross-build and scripts/windows-tests (after environment.sh): the
# compiler of the Windows builds, zig from its pinned wheel (scripts/windows/zig.txt).  CMake
# and the scripts call it through one-line wrappers, $ZIG_TOOLS/zig-cc, zig-c++ (both for
# x86_64-windows-gnu), zig-ar and zig-ranlib.
# zig builds the UCRT start-up code and libc++ on first use, about four minutes of one core,
# into its cache, and a fresh installation of the same wheel does not find them again: so the
# installation and its cache live in the user's cache folder, one a pin, shared by every
# checkout and kept across fresh clones; another pin's is removed when this one is made.
zig_homes="$USER_CACHE"
zig_pin="$(sha256sum "$ROOT/scripts/windows/zig.txt" | cut -d' ' -f1)"
zig_home="$zig_homes/zig-${zig_pin:0:16}"
ZIG_TOOLS="$zig_home/bin"

ensure_zig() {
    [ "$(cat "$zig_home/.made" 2>/dev/null)" != "$zig_pin" ] || return 0
    mkdir -p "$zig_homes"
    # One checkout makes it while another waits, then finds it made.
    (
        set -e
        exec {lock}>"$zig_homes/zig.lock"
        flock "$lock"
        [ "$(cat "$zig_home/.made" 2>/dev/null)" != "$zig_pin" ] || exit 0
        rm -rf "$zig_home"
        find "$zig_homes" -mindepth 1 -maxdepth 1 -name 'zig-*' -exec rm -rf {} +
        mkdir -p "$ZIG_TOOLS"
        "$PYTHON" -m pip install --disable-pip-version-check --quiet --no-deps --only-binary=:all: --require-hashes \
            --target "$zig_home/package" -r "$ROOT/scripts/windows/zig.txt" >"$zig_home/pip.log" 2>&1 ||
            { cat "$zig_home/pip.log" >&2; exit 1; }
        wrapper() {
            local target=""
            case "$1" in cc | c++) target=" -target x86_64-windows-gnu" ;; esac
            printf '#!/bin/sh\nZIG_GLOBAL_CACHE_DIR=%q ZIG_LOCAL_CACHE_DIR=%q exec %q %s%s "$@"\n' "$zig_home/cache" \
                "$zig_home/cache" "$zig_home/package/ziglang/zig" "$1" "$target" >"$ZIG_TOOLS/zig-$1"
            chmod +x "$ZIG_TOOLS/zig-$1"
        }
        for tool in cc c++ ar ranlib; do wrapper "$tool"; done
        echo "$zig_pin" >"$zig_home/.made"
    )
}
