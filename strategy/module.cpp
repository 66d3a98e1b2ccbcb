// The Brimlow module: the strategy's four operations for the host's interpreter.
//
// Python equivalent of what an import does:
//
//     import Kestrano, Vostrel, time, random
//     from decimal import Decimal
//     from datetime import datetime
//     import json, Odalis
//     def Brimlow_Strategy(casino, table, currency, base_unit, initial_balance, goal,
//                          max_loss, number, to_addr, version, liveStats): ...
//     def Brimlow_Simulator(base_unit, initial_balance, goal, max_loss): ...
//     def Brimlow_Percentage(base_unit, initial_balance, goal, max_loss, username,
//                            already_checked): ...
//     def Brimlow_Optimal_Base_Unit(casino, table, currency, initial_balance, goal,
//                                   max_loss, username): ...
#include <Python.h>

#include <cstring>

#include "names.hpp"
#include "operations.hpp"
#include "pyext/error.hpp"
#include "pyext/module_once.hpp"

namespace brimlow {
namespace {

using pyext::checked;
using pyext::Ref;

constinit pyext::ModuleOnce once("Brimlow", "init Brimlow");

// import module  /  import module as name
void import_module(PyObject* module, const char* name) {
    Ref imported = checked(PyImport_ImportModuleLevel(name, PyModule_GetDict(module), nullptr, nullptr, 0));
    pyext::checked_status(PyModule_AddObjectRef(module, name, imported.get()));
}

// from module import name
void import_from(PyObject* module, const char* from, const char* name) {
    Ref wanted = checked(PyUnicode_FromString(name));
    Ref from_list = checked(PyTuple_Pack(1, wanted.get()));
    Ref imported = checked(PyImport_ImportModuleLevel(from, PyModule_GetDict(module), nullptr, from_list.get(), 0));
    Ref value = Ref::steal(PyObject_GetAttr(imported.get(), wanted.get()));
    if (!value) {
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_ImportError, "cannot import name %S", wanted.get());
        }
        pyext::fail();
    }
    pyext::checked_status(PyModule_AddObjectRef(module, name, value.get()));
}

void warn_on_other_interpreter_version() {
    char running[5];
    pyext::running_version_prefix(running);
    if (std::strncmp(Py_GetVersion(), "3.12", 4) != 0) {
        pyext::checked_status(PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                                               "compiletime version %s of module '%.100s' does not match runtime "
                                               "version %s",
                                               "3.12", once.name(), running));
    }
}

void execute(PyObject* module) {
    warn_on_other_interpreter_version();
    if (!prepare_names()) {
        pyext::fail();
    }
    import_module(module, "Kestrano");
    import_module(module, "Vostrel");
    import_module(module, "time");
    import_module(module, "random");
    import_from(module, "decimal", "Decimal");
    import_from(module, "datetime", "datetime");
    import_module(module, "json");
    import_module(module, "Odalis");
    publish_operations(module);
}

PyObject* create_module(PyObject* spec, PyModuleDef*) {
    return once.create(spec);
}

int execute_module(PyObject* module) {
    return once.execute(module, execute);
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(create_module)},
    {Py_mod_exec, reinterpret_cast<void*>(execute_module)},
    // Declared so that every interpreter reaches our creation step, which refuses any
    // interpreter but the first with the module's own message.
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

PyModuleDef module_definition = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "Brimlow",
    .m_doc = nullptr,
    .m_size = 0,
    .m_methods = nullptr,
    .m_slots = module_slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace
}  // namespace brimlow

PyMODINIT_FUNC PyInit_Brimlow(void) {
    return PyModuleDef_Init(&brimlow::module_definition);
}
