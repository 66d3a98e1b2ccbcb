#!/usr/bin/env bash
# The tools that CI needs beyond Python, installed from the system's package registry when
# missing and we may: clang-tidy (version 15 or later, for C++20's source_location) for
# scripts/lint, and for scripts/windows-cross-build and scripts/windows-tests the MinGW-w64
# binutils (dlltool, objdump) and wine64, which runs the cross-built rounding check and
# CPython 3.12 for Windows with the suite (their compiler, zig, comes from PyPI:
# scripts/windows/zig.sh); valgrind (with its headers) for scripts/instruction-bench.
# Prints what it installed and how long that took.
set -euo pipefail

have_clang_tidy() {
    local candidate version
    for candidate in "${CLANG_TIDY:-}" clang-tidy-16 clang-tidy-19 clang-tidy; do
        if [ -n "$candidate" ] && command -v "$candidate" >/dev/null 2>&1; then
            version="$("$candidate" --version | sed -n 's/.*version \([0-9]*\).*/\1/p' | head -1)"
            if [ "${version:-0}" -ge 15 ]; then
                return 0
            fi
        fi
    done
    return 1
}

have_wine64() {
    command -v wine64 >/dev/null 2>&1 || [ -x /usr/lib/wine/wine64 ]
}

missing=()
have_clang_tidy || missing+=(clang-tidy-16)
command -v x86_64-w64-mingw32-dlltool >/dev/null 2>&1 && command -v x86_64-w64-mingw32-objdump >/dev/null 2>&1 ||
    missing+=(binutils-mingw-w64-x86-64)
have_wine64 || missing+=(wine64)
command -v valgrind >/dev/null 2>&1 && [ -f /usr/include/valgrind/callgrind.h ] || missing+=(valgrind)
if [ "${#missing[@]}" = 0 ]; then
    exit 0
fi
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    began=$SECONDS
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    echo "ci-tools: installed ${missing[*]} in $((SECONDS - began)) s"
else
    echo "missing: ${missing[*]} (clang-tidy 15 or later may be named in CLANG_TIDY): install them." >&2
    exit 1
fi
