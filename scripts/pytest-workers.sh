# Sourced by the commands that run the suite (run-tests, scripts/sanitized-tests): their
# arguments for pytest, in PYTEST_ARGUMENTS.  The tests spread over one worker a core
# (pytest-xdist, -n auto) unless the arguments give their own count (-n 0: one process),
# want what needs one process (-s, --pdb, --trace, --collect-only, -p no:xdist), or name
# test files or single tests, which start sooner in one process.  Wherever there are
# workers, the tests marked xdist_group share one (--dist loadgroup).
# Each test process and each command a test starts would start a BLAS thread a core, which
# spin beside the workers that already fill the cores: one each, unless the caller says.
export OPENBLAS_NUM_THREADS="${OPENBLAS_NUM_THREADS:-1}"
# The suite starts hundreds of interpreters (the commands, fresh interpreters), and where the
# caller turned bytecode off (PYTHONDONTWRITEBYTECODE) each would compile the stand-in host anew,
# close to half of what a plain start costs: the suite writes it, beside the sources as Python
# does by default (git and the wheels leave __pycache__ out).
unset PYTHONDONTWRITEBYTECODE
pytest_arguments() {
    local argument workers=auto grouped=true
    for argument in "$@"; do
        case "$argument" in
            -n* | --numprocesses*) workers=given ;;
            --dist*) grouped=false ;;
            -s | --capture=no | --pdb | --trace | --co | --collect-only | no:xdist | -pno:xdist | *.py | *.py::*)
                [ "$workers" = given ] || workers=none ;;
        esac
    done
    PYTEST_ARGUMENTS=()
    if [ "$workers" = auto ]; then
        PYTEST_ARGUMENTS+=(-n auto)
    fi
    if [ "$workers" != none ] && $grouped; then
        PYTEST_ARGUMENTS+=(--dist loadgroup)
    fi
    PYTEST_ARGUMENTS+=("$@")
}
