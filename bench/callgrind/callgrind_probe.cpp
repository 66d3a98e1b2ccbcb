// callgrind_probe.count(label, callable, *args): callable(*args) with callgrind's counters
// zeroed just before the call and dumped under `label` just after it, so that the dump
// holds the instructions of that call alone.  callgrind_probe.under_valgrind(): whether the
// process runs under valgrind (outside it the client requests do nothing).
#include <Python.h>
#include <valgrind/callgrind.h>

static PyObject* count(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs < 2 || !PyUnicode_Check(args[0])) {
        PyErr_SetString(PyExc_TypeError, "count(label, callable, *args)");
        return nullptr;
    }
    const char* label = PyUnicode_AsUTF8(args[0]);
    if (label == nullptr) {
        return nullptr;
    }
    CALLGRIND_ZERO_STATS;
    PyObject* result = PyObject_Vectorcall(args[1], args + 2, static_cast<size_t>(nargs - 2), nullptr);
    CALLGRIND_DUMP_STATS_AT(label);
    return result;
}

static PyObject* under_valgrind(PyObject*, PyObject*) {
    return PyBool_FromLong(RUNNING_ON_VALGRIND ? 1 : 0);
}

static PyMethodDef methods[] = {
    {"count", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(count)), METH_FASTCALL, nullptr},
    {"under_valgrind", under_valgrind, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr}};
static PyModuleDef definition = {PyModuleDef_HEAD_INIT, "callgrind_probe", nullptr, 0, methods};

PyMODINIT_FUNC PyInit_callgrind_probe(void) {
    return PyModuleDef_Init(&definition);
}
