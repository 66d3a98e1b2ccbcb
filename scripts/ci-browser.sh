#!/usr/bin/env bash
# The browser that CI opens the registered menu page in: Debian's headless Chromium,
# installed from the system's package registry when missing and we may.  Kept apart from
# ci-tools.sh, which installs the compiler tools.
set -euo pipefail
for candidate in chromium chromium-browser chromium-headless-shell; do
    if command -v "$candidate" >/dev/null 2>&1; then
        exit 0
    fi
done
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends chromium >/dev/null
else
    echo "Chromium is missing: install it (Debian: apt-get install chromium) for the menu page's browser check." >&2
    exit 1
fi
