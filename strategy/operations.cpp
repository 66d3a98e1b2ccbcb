// The four entry points: bind the arguments, run the body, and turn a failure into an
// exception for the host with the operation's traceback entry.
#include "operations.hpp"

#include <source_location>

#include "parameters.hpp"
#include "pyext/binding.hpp"
#include "pyext/error.hpp"
#include "pyext/guard.hpp"
#include "pyext/module_namespace.hpp"

namespace brimlow {
namespace {

using pyext::Ref;

using Body = Ref (*)(const Host&, PyObject* const*);

// One operation: its parameters, the traceback name of its failures and its body; one
// template for the four, as the parameter lists differ in length.
template <std::size_t N>
struct Operation {
    pyext::Signature<N> signature;
    const char* traceback_name;
    Body body;
};
// Spelled out for compilers without deduction for aggregates.
template <std::size_t N>
Operation(pyext::Signature<N>, const char*, Body) -> Operation<N>;

constexpr Operation strategy{strategy_parameters, "Brimlow.Brimlow_Strategy", play_live_session};
constexpr Operation simulator{simulator_parameters, "Brimlow.Brimlow_Simulator", play_simulated_session};
constexpr Operation percentage{percentage_parameters, "Brimlow.Brimlow_Percentage", estimate_success};
constexpr Operation optimal{optimal_parameters, "Brimlow.Brimlow_Optimal_Base_Unit", search_base_unit};

// Runs a body, `body(host)`, for an operation of `module`: the one place where its failures,
// a binding failure among them, become the host's exception with the operation's traceback
// entry.
template <class Run>
PyObject* run(const char* traceback_name, PyObject* module, Run&& body) {
    Ref result;
    if (!pyext::guarded(traceback_name, PyModule_GetDict(module), [&] { result = body(Host(module)); })) {
        return nullptr;
    }
    return result.release();
}

// What every entry point does, once for the four.
template <std::size_t N>
PyObject* enter(const Operation<N>& operation, PyObject* module, PyObject* args, PyObject* kwargs,
                const std::source_location& defined_at) {
    return run(operation.traceback_name, module, [&](const Host& host) {
        typename pyext::Signature<N>::Arguments bound;
        operation.signature.bind(args, kwargs, bound, defined_at);
        // The values are ours for the whole call, whatever the caller's dict goes through.
        const auto arguments = pyext::borrowed(bound);
        return operation.body(host, arguments.data());
    });
}

// Whether `function` is the operation that our execution step published in this module:
// the built-in function of `entry` whose self is the module.  Known by what it is, not by a
// reference kept to it, which would keep the module alive.
bool is_own(PyObject* function, PyObject* module, PyCFunctionWithKeywords entry) noexcept {
    return PyCFunction_Check(function) && PyCFunction_GET_SELF(function) == module &&
           PyCFunction_GET_FUNCTION(function) == pyext::keyword_entry(entry);
}

// A call to an operation bound in the namespace, by position, with every argument; one
// template for the simulator's and the estimate's callers.  Our own (`entry`) is run as
// `body(host)`.
template <std::size_t N, class Run>
Ref call_operation(const Host& host, PyObject* name, PyCFunctionWithKeywords entry, const Operation<N>& operation,
                   PyObject* const* arguments, Run&& body) {
    Ref function = host.global(name);
    if (is_own(function.get(), host.module(), entry)) {
        PyObject* result = run(operation.traceback_name, host.module(), body);
        if (result == nullptr) {
            pyext::fail();
        }
        return Ref::steal(result);
    }
    return pyext::checked(PyObject_Vectorcall(function.get(), arguments, N, nullptr));
}

}  // namespace

PyObject* Brimlow_Strategy(PyObject* module, PyObject* args, PyObject* kwargs) {
    return enter(strategy, module, args, kwargs, std::source_location::current());
}

PyObject* Brimlow_Simulator(PyObject* module, PyObject* args, PyObject* kwargs) {
    return enter(simulator, module, args, kwargs, std::source_location::current());
}

PyObject* Brimlow_Percentage(PyObject* module, PyObject* args, PyObject* kwargs) {
    return enter(percentage, module, args, kwargs, std::source_location::current());
}

PyObject* Brimlow_Optimal_Base_Unit(PyObject* module, PyObject* args, PyObject* kwargs) {
    return enter(optimal, module, args, kwargs, std::source_location::current());
}

Ref call_simulator(const Host& host, PyObject* const* arguments, KeptSetUp* kept) {
    return call_operation(host, names().Brimlow_Simulator, Brimlow_Simulator, simulator, arguments,
                          [&](const Host& own) { return play_simulated_session(own, arguments, kept); });
}

Ref call_percentage(const Host& host, PyObject* const* arguments) {
    return call_operation(host, names().Brimlow_Percentage, Brimlow_Percentage, percentage, arguments,
                          [&](const Host& own) { return estimate_success(own, arguments); });
}

void publish_operations(PyObject* module, std::span<PyMethodDef> definitions) {
    for (PyMethodDef& definition : definitions) {
        pyext::add_function(module, definition);
    }
}

}  // namespace brimlow
