// spin_floor.draw(module, n): n calls of module.Odalis.spin_wheel(), the module and the
// operation looked up afresh each time, as the simulator must; nothing else.
#include <Python.h>

static PyObject* draw(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 2) {
        PyErr_SetString(PyExc_TypeError, "draw(module, n)");
        return nullptr;
    }
    Py_ssize_t n = PyLong_AsSsize_t(args[1]);
    if (n == -1 && PyErr_Occurred()) {
        return nullptr;
    }
    PyObject* globals = PyModule_GetDict(args[0]);
    PyObject* odalis_name = PyUnicode_InternFromString("Odalis");
    PyObject* spin_name = PyUnicode_InternFromString("spin_wheel");
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* odalis = Py_XNewRef(PyDict_GetItemWithError(globals, odalis_name));
        PyObject* spin = odalis ? PyObject_GetAttr(odalis, spin_name) : nullptr;
        PyObject* number = spin ? PyObject_CallNoArgs(spin) : nullptr;
        Py_XDECREF(spin);
        Py_XDECREF(odalis);
        if (number == nullptr) {
            return nullptr;
        }
        Py_DECREF(number);
    }
    Py_RETURN_NONE;
}

static PyMethodDef methods[] = {
    {"draw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(draw)), METH_FASTCALL, nullptr},
    {nullptr, nullptr, 0, nullptr}};
static PyModuleDef definition = {PyModuleDef_HEAD_INIT, "spin_floor", nullptr, 0, methods};

PyMODINIT_FUNC PyInit_spin_floor(void) {
    return PyModuleDef_Init(&definition);
}
