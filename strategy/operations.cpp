// The four entry points: bind the arguments, run the body, and turn a failure into an
// exception for the host with the operation's traceback entry.
#include "operations.hpp"

#include <new>
#include <source_location>

#include "pyext/binding.hpp"
#include "pyext/error.hpp"
#include "pyext/traceback.hpp"

namespace brimlow {
namespace {

using pyext::Ref;

pyext::Signature strategy_signature("Brimlow_Strategy",
                                    {"casino", "table", "currency", "base_unit", "initial_balance", "goal",
                                     "max_loss", "number", "to_addr", "version", "liveStats"});
pyext::Signature simulator_signature("Brimlow_Simulator", {"base_unit", "initial_balance", "goal", "max_loss"});
pyext::Signature percentage_signature("Brimlow_Percentage", {"base_unit", "initial_balance", "goal", "max_loss",
                                                             "username", "already_checked"});
pyext::Signature optimal_signature("Brimlow_Optimal_Base_Unit", {"casino", "table", "currency", "initial_balance",
                                                                 "goal", "max_loss", "username"});

// Our own function objects, for the shortcut of calls between operations.
PyObject* own_simulator = nullptr;
PyObject* own_percentage = nullptr;

using Body = Ref (*)(const Host&, PyObject* const*);

// Runs a body with its failures turned into the host's exception plus our traceback entry.
PyObject* run(const char* traceback_name, PyObject* module, Body body, PyObject* const* arguments) noexcept {
    try {
        return body(Host(module), arguments).release();
    } catch (const pyext::PythonError& error) {
        pyext::add_traceback_entry(traceback_name, error.where, PyModule_GetDict(module));
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    }
    return nullptr;
}

template <std::size_t N>
PyObject* enter(const pyext::Signature& signature, const char* traceback_name, Body body, PyObject* module,
                PyObject* args, PyObject* kwargs, const std::source_location& defined_at) noexcept {
    PyObject* bound[N];
    if (!signature.bind(args, kwargs, bound)) {
        pyext::add_traceback_entry(traceback_name, defined_at, PyModule_GetDict(module));
        return nullptr;
    }
    // The caller's tuple and dict hold the arguments for the whole call.
    return run(traceback_name, module, body, bound);
}

PyObject* Brimlow_Strategy(PyObject* module, PyObject* args, PyObject* kwargs) {
    return enter<11>(strategy_signature, "Brimlow.Brimlow_Strategy", play_live_session, module, args, kwargs,
                     std::source_location::current());
}

PyObject* Brimlow_Simulator(PyObject* module, PyObject* args, PyObject* kwargs) {
    return enter<4>(simulator_signature, "Brimlow.Brimlow_Simulator", play_simulated_session, module, args, kwargs,
                    std::source_location::current());
}

PyObject* Brimlow_Percentage(PyObject* module, PyObject* args, PyObject* kwargs) {
    return enter<6>(percentage_signature, "Brimlow.Brimlow_Percentage", estimate_success, module, args, kwargs,
                    std::source_location::current());
}

PyObject* Brimlow_Optimal_Base_Unit(PyObject* module, PyObject* args, PyObject* kwargs) {
    return enter<7>(optimal_signature, "Brimlow.Brimlow_Optimal_Base_Unit", search_base_unit, module, args, kwargs,
                    std::source_location::current());
}

// Keyword calls arrive as a tuple and a dict, so that every binding text is ours.
PyMethodDef operation_definitions[] = {
    {"Brimlow_Strategy", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Brimlow_Strategy)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Brimlow_Simulator", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Brimlow_Simulator)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Brimlow_Percentage", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Brimlow_Percentage)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"Brimlow_Optimal_Base_Unit",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Brimlow_Optimal_Base_Unit)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
};

// A call to an operation bound in the namespace, by position.
Ref call_operation(const Host& host, PyObject* name, PyObject* own, const char* traceback_name, Body body,
                   PyObject* const* arguments, std::size_t count) {
    Ref operation = host.global(name);
    if (operation.get() == own) {
        PyObject* result = run(traceback_name, host.module(), body, arguments);
        if (result == nullptr) {
            pyext::fail();
        }
        return Ref::steal(result);
    }
    return pyext::checked(PyObject_Vectorcall(operation.get(), arguments, count, nullptr));
}

}  // namespace

Ref call_simulator(const Host& host, PyObject* const* arguments) {
    return call_operation(host, names().Brimlow_Simulator, own_simulator, "Brimlow.Brimlow_Simulator",
                          play_simulated_session, arguments, 4);
}

Ref call_percentage(const Host& host, PyObject* const* arguments) {
    return call_operation(host, names().Brimlow_Percentage, own_percentage, "Brimlow.Brimlow_Percentage",
                          estimate_success, arguments, 6);
}

bool prepare_signatures() {
    return strategy_signature.prepare() && simulator_signature.prepare() && percentage_signature.prepare() &&
           optimal_signature.prepare();
}

void publish_operations(PyObject* module) {
    Ref module_name = pyext::checked(PyModule_GetNameObject(module));
    PyObject* made[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        Ref function = pyext::checked(PyCFunction_NewEx(&operation_definitions[i], module, module_name.get()));
        pyext::checked_status(PyModule_AddObjectRef(module, operation_definitions[i].ml_name, function.get()));
        made[i] = function.get();
    }
    // Held by the namespace, and by us for the life of the process.
    own_simulator = Py_NewRef(made[1]);
    own_percentage = Py_NewRef(made[2]);
}

}  // namespace brimlow
