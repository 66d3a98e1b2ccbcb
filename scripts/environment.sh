# Sourced by scripts/bootstrap.sh and by the commands that need only the tools (the Windows
# cross-build): find Python 3.12, make the project's virtual environment and install its
# tools and libraries.  Safe to run again: it only remakes what changed.  Two set-ups of one
# environment at once (CI starts its parts side by side) take turns: the second finds the
# work done.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# BRIMLOW_VENV: another environment (and build folder) for a second work copy.
VENV="${BRIMLOW_VENV:-$ROOT/.venv}"
# What outlives a checkout (the Windows compiler and interpreter, one a pin): the user's cache
# folder, shared by every clone.
USER_CACHE="${XDG_CACHE_HOME:-${HOME:-$ROOT/build}/.cache}/brimlow"

is_python312() {
    [ -n "$1" ] && "$1" -c 'import sys; raise SystemExit(sys.version_info[:2] != (3, 12))' >/dev/null 2>&1
}

find_python312() {
    local candidate version named
    # The one named is the one meant: another version there is said, not passed over.
    if [ -n "${BRIMLOW_PYTHON:-}" ]; then
        if is_python312 "$BRIMLOW_PYTHON"; then echo "$BRIMLOW_PYTHON"; return; fi
        named="$("$BRIMLOW_PYTHON" -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null || true)"
        if [ -n "$named" ]; then
            echo "BRIMLOW_PYTHON=$BRIMLOW_PYTHON is Python $named, not 3.12: name a Python 3.12 there, or unset it." >&2
        else
            echo "BRIMLOW_PYTHON=$BRIMLOW_PYTHON does not run as a Python: name a Python 3.12 there, or unset it." >&2
        fi
        return 1
    fi
    if is_python312 python3.12; then echo python3.12; return; fi
    # pyenv may hold 3.12 without making it the default interpreter.
    if command -v pyenv >/dev/null 2>&1; then
        for version in $(pyenv versions --bare 2>/dev/null | grep -E '^3\.12(\.[0-9]+)?$' | sort -t. -k3 -n -r); do
            candidate="$(PYENV_VERSION="$version" pyenv which python3.12 2>/dev/null || true)"
            if is_python312 "$candidate"; then echo "$candidate"; return; fi
        done
    fi
    for candidate in "${PYENV_ROOT:-${HOME:-}/.pyenv}"/versions/3.12*/bin/python3.12 /usr/local/bin/python3.12 \
        /usr/bin/python3.12; do
        if is_python312 "$candidate"; then echo "$candidate"; return; fi
    done
    echo "Python 3.12 was not found: install it, or name it in BRIMLOW_PYTHON." >&2
    return 1
}

# Each step says what it makes while it makes it, on stderr; a run with nothing to do says nothing.
step() { echo "setting up: $*" >&2; }

# The turn of this environment's set-up, held until the sourcing command ends or lets it go
# (set_up_done); one lock an environment, so that the sanitized one is made beside it.
set_up_turn() {
    [ -z "${SET_UP_LOCK:-}" ] || return 0
    command -v flock >/dev/null 2>&1 || return 0
    mkdir -p "$ROOT/build"
    exec {SET_UP_LOCK}>"$ROOT/build/.set-up-$(basename "$VENV").lock"
    flock "$SET_UP_LOCK"
}
set_up_done() {
    [ -n "${SET_UP_LOCK:-}" ] || return 0
    exec {SET_UP_LOCK}>&-
    SET_UP_LOCK=""
}

# find_python312 has said why in its one line when it fails: stop before anything is made.
is_python312 "$VENV/bin/python" || python312="$(find_python312)" || exit 1
set_up_turn
# (Another set-up of this environment may have made it while this one waited its turn.)
if ! is_python312 "$VENV/bin/python"; then
    [ -n "${python312:-}" ] || python312="$(find_python312)" || exit 1
    [ -f "$VENV/.built" ] || echo "setting up (first run only) …" >&2
    step "the virtual environment $(basename "$VENV") with $python312"
    rm -rf "$VENV"
    "$python312" -m venv "$VENV"
elif [ ! -f "$VENV/.built" ]; then
    echo "setting up (first run only) …" >&2
fi
PYTHON="$VENV/bin/python"

# Tools and libraries: the build tools of requirements.txt and the libraries of the
# stand-in host and the tests (the `host` and `test` extras of pyproject.toml), installed
# again only when one of the lists changes.
extras="$("$PYTHON" - "$ROOT/pyproject.toml" <<'PY'
import sys
import tomllib

with open(sys.argv[1], "rb") as project:
    extras = tomllib.load(project)["project"]["optional-dependencies"]
print("\n".join(extras["host"] + extras["test"]))
PY
)"
stamp="$VENV/.requirements"
wanted="$(cat "$ROOT/requirements.txt")
$extras"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
    printf '%s\n' "$extras" >"$VENV/.extras.txt"
    step "build tools and libraries (pip install: $(printf '%s' "$wanted" | grep -c .) packages)"
    "$PYTHON" -m pip install --quiet --disable-pip-version-check -r "$ROOT/requirements.txt" -r "$VENV/.extras.txt"
    printf '%s' "$wanted" >"$stamp"
fi
set_up_done
