"""Code run in a second interpreter of this process with Py_NewInterpreter's settings (one
lock shared, single-phase modules allowed), so that a module's own refusal answers.  The
interpreter's test module does it where its build has one; Windows' embeddable build leaves
_testcapi out, and its built-in _xxsubinterpreters does the same."""


def run_in_subinterpreter(source):
    """Runs `source` in a new interpreter and ends that interpreter; 0 when it ran through."""
    try:
        import _testcapi
    except ImportError:
        import _xxsubinterpreters as interpreters
    else:
        return _testcapi.run_in_subinterp(source)
    interpreter = interpreters.create(isolated=False)
    try:
        interpreters.run_string(interpreter, source)
    finally:
        interpreters.destroy(interpreter)
    return 0
