// The base-unit search: the host's candidate units for a table, each affordable one
// scored by its success chance, and the first of the best returned with its score.
#include <array>

#include "names.hpp"
#include "operations.hpp"
#include "parameters.hpp"

namespace brimlow {

namespace {

using pyext::checked;
using pyext::Ref;

bool at_most(PyObject* candidate, PyObject* bound) {
    Ref answer = checked(PyObject_RichCompare(candidate, bound, Py_LE));
    return pyext::truth(answer.get());
}

}  // namespace

Ref search_base_unit(const Host& host, PyObject* const* arguments) {
    const Names& n = names();
    PyObject* const casino = arguments[optimal_parameters.position("casino")];
    PyObject* const table = arguments[optimal_parameters.position("table")];
    PyObject* const currency = arguments[optimal_parameters.position("currency")];
    PyObject* const initial_balance = arguments[optimal_parameters.position("initial_balance")];
    PyObject* const goal = arguments[optimal_parameters.position("goal")];
    PyObject* const max_loss = arguments[optimal_parameters.position("max_loss")];
    PyObject* const username = arguments[optimal_parameters.position("username")];

    host.print(n.base_unit_wait);
    Ref percentage_list = checked(PyList_New(0));
    Ref base_units = host.call(n.Kestrano, n.get_base_units, {casino, table, currency});
    Ref candidates = checked(PyObject_GetIter(base_units.get()));
    while (Ref base_unit = Ref::steal(PyIter_Next(candidates.get()))) {
        // A unit above any of the three bounds cannot be played; it scores 0.0 unsimulated.
        Ref percentage;
        if (at_most(base_unit.get(), goal) && at_most(base_unit.get(), initial_balance) &&
            at_most(base_unit.get(), max_loss)) {
            static_assert(percentage_parameters.size() == 6, "every parameter of the estimate is given here");
            std::array<PyObject*, percentage_parameters.size()> estimate{};
            estimate[percentage_parameters.position("base_unit")] = base_unit.get();
            estimate[percentage_parameters.position("initial_balance")] = initial_balance;
            estimate[percentage_parameters.position("goal")] = goal;
            estimate[percentage_parameters.position("max_loss")] = max_loss;
            estimate[percentage_parameters.position("username")] = username;
            estimate[percentage_parameters.position("already_checked")] = Py_True;
            percentage = call_percentage(host, estimate.data());
        } else {
            percentage = Ref::borrow(n.unaffordable_unit_score);
        }
        pyext::checked_status(PyList_Append(percentage_list.get(), percentage.get()));
    }
    if (PyErr_Occurred()) {
        pyext::fail();
    }
    Ref max_function = host.global(n.max_builtin);
    Ref max_percentage = Host::call_object(max_function.get(), {percentage_list.get()});
    Ref index = Host::call_method(percentage_list.get(), n.index, {max_percentage.get()});
    Ref best = checked(PyObject_GetItem(base_units.get(), index.get()));
    return checked(PyTuple_Pack(2, best.get(), max_percentage.get()));
}

}  // namespace brimlow
