"""Calls from C that break the calling convention: an argument tuple that is not a tuple, a
keyword mapping that is not a dict.  The interpreter's own binder refuses them with
SystemError; so do ours, on every way in, instead of reading the wrong object."""

import ctypes

import pytest

from tests.conftest import run_fresh

from .test_interpreter_exit import HOST

SHAPES = {
    "dict as the argument tuple": "({'base_unit': 1}, None)",
    "list as the argument tuple": "([1, 100, 10, 50], None)",
    "list as the keyword dict": "((1, 100), [('goal', 10)])",
    "tuple as the keyword dict": "((), ('goal',))",
}


@pytest.mark.parametrize("shape", SHAPES)
@pytest.mark.parametrize("function", ["Brimlow.Brimlow_Simulator", "Add_strategy_Brimlow.add_code_after_line"])
def test_a_call_of_the_wrong_shape_from_c_raises_system_error(function, shape):
    # In a fresh process: the unmended build reads the wrong object and crashes.
    completed = run_fresh(HOST + f"""
import ctypes, sys
sys._MEIPASS = "."
import Add_strategy_Brimlow
call = ctypes.pythonapi.PyObject_Call
call.restype = ctypes.py_object
call.argtypes = [ctypes.py_object, ctypes.py_object, ctypes.c_void_p]
args, kwargs = {SHAPES[shape]}
try:
    call({function}, args, None if kwargs is None else id(kwargs))
except SystemError as error:
    print("SystemError", str(error).rpartition(": ")[2])
""", check=False)
    assert (completed.returncode, completed.stdout.splitlines()[-1:]) == (
        0, ["SystemError bad argument to internal function"]), completed.stderr[-2000:]


@pytest.mark.parametrize("shape", SHAPES)
def test_the_interpreters_own_binder_gives_the_same_refusal(shape):
    # A METH_VARARGS | METH_KEYWORDS function that binds with PyArg_ParseTupleAndKeywords;
    # its text names the interpreter's source line before the same words.
    testcapi = pytest.importorskip("_testcapi")
    call = ctypes.pythonapi.PyObject_Call
    call.restype = ctypes.py_object
    call.argtypes = [ctypes.py_object, ctypes.py_object, ctypes.c_void_p]
    args, kwargs = eval(SHAPES[shape])
    with pytest.raises(SystemError, match=": bad argument to internal function$"):
        call(testcapi.getargs_keywords, args, None if kwargs is None else id(kwargs))


