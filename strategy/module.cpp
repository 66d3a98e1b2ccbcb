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
#include "parameters.hpp"
#include "pyext/error.hpp"
#include "pyext/module_namespace.hpp"
#include "pyext/module_once.hpp"

namespace brimlow {
namespace {

// ---- The operations --------------------------------------------------------------

// Bound by the execution step after the imports, not listed in the definition's m_methods:
// the interpreter would bind those at every creation, and a repeated import must find the
// namespace as the host left it.
PyMethodDef operations[] = {
    {strategy_parameters.name(), pyext::keyword_entry(Brimlow_Strategy), METH_VARARGS | METH_KEYWORDS, nullptr},
    {simulator_parameters.name(), pyext::keyword_entry(Brimlow_Simulator), METH_VARARGS | METH_KEYWORDS, nullptr},
    {percentage_parameters.name(), pyext::keyword_entry(Brimlow_Percentage), METH_VARARGS | METH_KEYWORDS, nullptr},
    {optimal_parameters.name(), pyext::keyword_entry(Brimlow_Optimal_Base_Unit), METH_VARARGS | METH_KEYWORDS, nullptr},
};

// ---- Creation and execution ------------------------------------------------------

void execute_steps(PyObject* module) {
    if (!pyext::warn_unless_version_text_is_312("Brimlow", Py_GetVersion()) || !prepare_names()) {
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
    publish_operations(module, operations);
}

void forget_runtime() noexcept;

// One module object per runtime (pyext/module_once.hpp).
constinit pyext::ModuleOnce once{"Brimlow", "init Brimlow", forget_runtime};

// The runtime has ended: what we keep for it is dropped, never released.
void forget_runtime() noexcept {
    once.forget();
    forget_names();
    forget_operations();
}

PyObject* create(PyObject* spec, PyModuleDef* /*definition*/) {
    return once.create(spec);
}

int execute(PyObject* module) {
    return once.execute(module, execute_steps);
}

// ---- The module definition -------------------------------------------------------

PyModuleDef_Slot slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(create)},
    {Py_mod_exec, reinterpret_cast<void*>(execute)},
    // Declared so that every interpreter reaches our creation step, which refuses any
    // interpreter but the first with the module's own message.
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

PyModuleDef definition = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "Brimlow",
    .m_doc = nullptr,
    .m_size = 0,
    .m_methods = nullptr,  // the operations are bound by the execution step
    .m_slots = slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace
}  // namespace brimlow

PyMODINIT_FUNC PyInit_Brimlow(void) {
    return PyModuleDef_Init(&brimlow::definition);
}
