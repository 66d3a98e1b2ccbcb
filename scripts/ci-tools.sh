#!/usr/bin/env bash
# The tools that CI needs beyond Python: clang-tidy (version 15 or later, for C++20's
# source_location).  Installed from the system's package registry when missing and we may.
set -euo pipefail
for candidate in "${CLANG_TIDY:-}" clang-tidy-16 clang-tidy-19 clang-tidy; do
    if [ -n "$candidate" ] && command -v "$candidate" >/dev/null 2>&1; then
        version="$("$candidate" --version | sed -n 's/.*version \([0-9]*\).*/\1/p' | head -1)"
        if [ "${version:-0}" -ge 15 ]; then
            exit 0
        fi
    fi
done
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends clang-tidy-16 >/dev/null
else
    echo "clang-tidy 15 or later is missing: install it, or name it in CLANG_TIDY." >&2
    exit 1
fi
