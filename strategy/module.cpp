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
#include "pyext/runtime.hpp"
#include "pyext/version_warning.hpp"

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

// ---- What the module keeps between calls ------------------------------------------

// The module's Runtime (pyext/runtime.hpp) and what it keeps of its own, the names, in one
// object with one release.
struct Runtime {
    pyext::Runtime shared;
    Names names;
};

void visit_names(pyext::Runtime::Visitor visit) noexcept;

constinit Runtime runtime{{"Brimlow", "init Brimlow", visit_names}, {}};

void visit_names(pyext::Runtime::Visitor visit) noexcept {
    for_each_object(runtime.names, visit);
}

// ---- Creation and execution ------------------------------------------------------

void execute_steps(PyObject* module) {
    if (!pyext::warn_unless_version_text_is_312("Brimlow", Py_GetVersion()) || !prepare_names(runtime.names)) {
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

PyObject* create(PyObject* spec, PyModuleDef* /*definition*/) {
    return runtime.shared.create(spec);
}

int execute(PyObject* module) {
    return runtime.shared.execute(module, execute_steps);
}

void free_module(void* module) {
    runtime.shared.module_freed(module);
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
    .m_free = free_module,  // the last module object freed releases what the Runtime holds
};

}  // namespace

const Names& runtime_names = runtime.names;

}  // namespace brimlow

pyext::Runtime& pyext::runtime() noexcept {
    return brimlow::runtime.shared;
}

PyMODINIT_FUNC PyInit_Brimlow(void) {
    return PyModuleDef_Init(&brimlow::definition);
}
