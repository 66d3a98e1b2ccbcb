# Sourced by scripts/windows-cross-build and scripts/windows-tests (after bootstrap.sh): the
# compiler of the Windows builds, zig from its pinned wheel (scripts/windows/zig.txt), under
# build/windows-zig and installed again only when the pin changes.  CMake and the scripts
# call it through one-line wrappers, $ZIG_TOOLS/zig-cc, zig-c++ (both for
# x86_64-windows-gnu), zig-ar and zig-ranlib; its cache, where zig builds the UCRT start-up
# code and libc++ on first use (about a minute), stays there too.
zig_home="$ROOT/build/windows-zig"
ZIG_TOOLS="$zig_home/bin"

ensure_zig() {
    local wanted tool target
    wanted="$(sha256sum "$ROOT/scripts/windows/zig.txt" | cut -d' ' -f1)"
    [ "$(cat "$zig_home/.made" 2>/dev/null)" != "$wanted" ] || return 0
    rm -rf "$zig_home"
    mkdir -p "$ZIG_TOOLS"
    "$PYTHON" -m pip install --disable-pip-version-check --quiet --no-deps --only-binary=:all: --require-hashes \
        --target "$zig_home/package" -r "$ROOT/scripts/windows/zig.txt" >"$zig_home/pip.log" 2>&1 ||
        { cat "$zig_home/pip.log" >&2; return 1; }
    for tool in cc c++ ar ranlib; do
        target=""
        case "$tool" in cc | c++) target=" -target x86_64-windows-gnu" ;; esac
        printf '#!/bin/sh\nZIG_GLOBAL_CACHE_DIR=%q ZIG_LOCAL_CACHE_DIR=%q exec %q %s%s "$@"\n' "$zig_home/cache" \
            "$zig_home/cache" "$zig_home/package/ziglang/zig" "$tool" "$target" >"$ZIG_TOOLS/zig-$tool"
        chmod +x "$ZIG_TOOLS/zig-$tool"
    done
    echo "$wanted" >"$zig_home/.made"
}
