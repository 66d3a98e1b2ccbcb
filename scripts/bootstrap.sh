# Sourced by the project's commands: the project's virtual environment with its tools and
# libraries (scripts/environment.sh), and the project installed into it.  Safe to run again:
# it only rebuilds what changed.
source "$(dirname "${BASH_SOURCE[0]}")/environment.sh"

# The project itself, rebuilt when a source or build file changed.
sources_hash="$(cd "$ROOT" && find pyproject.toml CMakeLists.txt pyext strategy registration hostsim \
    -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.py' -o -name '*.txt' -o -name '*.toml' -o -name '*.html' \) \
    -not -path '*/__pycache__/*' 2>/dev/null | LC_ALL=C sort | xargs cat | sha256sum | cut -d' ' -f1)"
sources_hash="$sources_hash ${BRIMLOW_BUILD_OPTIONS:-}"
built="$VENV/.built"
set_up_turn
if [ ! -f "$built" ] || [ "$(cat "$built")" != "$sources_hash" ]; then
    step "the Brimlow modules and the stand-in host (compiling C++, about a minute on a fresh build)"
    (cd "$ROOT" && "$PYTHON" -m pip install --quiet --disable-pip-version-check --no-build-isolation \
        --no-deps -Cbuild-dir="build/$(basename "$VENV" | tr -d .)" ${BRIMLOW_BUILD_OPTIONS:-} .)
    printf '%s' "$sources_hash" >"$built"
fi
set_up_done
