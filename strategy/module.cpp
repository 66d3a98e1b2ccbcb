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

#include "names.hpp"
#include "operations.hpp"
#include "pyext/error.hpp"
#include "pyext/module_namespace.hpp"
#include "pyext/module_once.hpp"

namespace brimlow {
namespace {

constinit pyext::ModuleOnce once("Brimlow", "init Brimlow");

void execute(PyObject* module) {
    if (!pyext::warn_unless_version_text_is_312(once.name(), Py_GetVersion()) || !prepare_names()) {
        pyext::fail();
    }
    pyext::import_into(module, "Kestrano");
    pyext::import_into(module, "Vostrel");
    pyext::import_into(module, "time");
    pyext::import_into(module, "random");
    pyext::import_from_into(module, "decimal", "Decimal");
    pyext::import_from_into(module, "datetime", "datetime");
    pyext::import_into(module, "json");
    pyext::import_into(module, "Odalis");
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
