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
    publish_operations(module);
}

}  // namespace

struct BrimlowModule {
    static constexpr const char* name = "Brimlow";
    static constexpr const char* init_name = "init Brimlow";
    static constexpr void (*execute)(PyObject*) = execute_steps;
    static void forget_runtime() noexcept {
        forget_names();
        forget_operations();
    }
};

}  // namespace brimlow

PyMODINIT_FUNC PyInit_Brimlow(void) {
    return pyext::SingleModule<brimlow::BrimlowModule>::init();
}
