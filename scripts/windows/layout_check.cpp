// Compiled (not run) by scripts/windows-cross-build against the interpreter's headers and
// the project's Windows pyconfig.h: the sizes that a module shares with python312.dll must
// be those of the interpreter's own 64-bit Windows build, or a module built here would
// read its objects wrongly.
#include <Python.h>

#include <cstddef>

static_assert(sizeof(void*) == 8 && sizeof(long) == 4 && sizeof(long long) == 8, "LLP64 data model");
static_assert(sizeof(wchar_t) == 2, "wchar_t is a UTF-16 unit on Windows");
static_assert(sizeof(Py_ssize_t) == 8 && sizeof(Py_hash_t) == 8, "64-bit sizes and hashes");
static_assert(sizeof(PyObject) == 16 && sizeof(PyVarObject) == 24, "object header");
static_assert(sizeof(PyTypeObject) == 416, "type object as python312.dll lays it out");
static_assert(offsetof(PyTypeObject, tp_flags) == 168 && sizeof(PyTypeObject::tp_flags) == 4,
              "tp_flags is an unsigned long: 32 bits on Windows");
static_assert(offsetof(PyTypeObject, tp_doc) == 176, "tp_doc after tp_flags and its padding");
static_assert(sizeof(PyModuleDef_Base) == 40 && sizeof(PyModuleDef) == 104, "module definition");
static_assert(sizeof(PyMethodDef) == 32 && sizeof(PyModuleDef_Slot) == 16, "method table and module slots");
static_assert(sizeof(Py_tss_t) == 8, "thread-specific storage key (a DWORD on Windows)");
static_assert(sizeof(PyLongObject) == 32 && sizeof(PyFloatObject) == 24, "int and float objects");
