// The four operations: their entry points, their bodies and the function objects
// published in the namespace.
#pragma once

#include <Python.h>

#include <span>

#include "host.hpp"
#include "pyext/ref.hpp"
#include "simulator.hpp"

namespace brimlow {

// Bodies, called with the bound arguments; they throw pyext::PythonError on failure.
pyext::Ref play_live_session(const Host& host, PyObject* const* arguments);
pyext::Ref play_simulated_session(const Host& host, PyObject* const* arguments);
// The same session, keeping its set-up in `kept` for the next session from the same
// arguments, or playing from what an earlier one kept there (nullptr: nothing kept).
pyext::Ref play_simulated_session(const Host& host, PyObject* const* arguments, KeptSetUp* kept);
pyext::Ref estimate_success(const Host& host, PyObject* const* arguments);
pyext::Ref search_base_unit(const Host& host, PyObject* const* arguments);

// Calls between operations go through the name bound in our namespace at that moment.
// While that is still our own function, the call skips the argument binding (all
// arguments are positional and complete) and gives the same result and traceback.
// The estimate's calls keep our simulator's set-up between its sessions in `kept`.
pyext::Ref call_simulator(const Host& host, PyObject* const* arguments, KeptSetUp* kept);
pyext::Ref call_percentage(const Host& host, PyObject* const* arguments);

// The entry points as the interpreter calls them, with a tuple and a dict: each binds the
// arguments, runs its body and turns a failure into the host's exception.
PyObject* Brimlow_Strategy(PyObject* module, PyObject* args, PyObject* kwargs);
PyObject* Brimlow_Simulator(PyObject* module, PyObject* args, PyObject* kwargs);
PyObject* Brimlow_Percentage(PyObject* module, PyObject* args, PyObject* kwargs);
PyObject* Brimlow_Optimal_Base_Unit(PyObject* module, PyObject* args, PyObject* kwargs);

// Makes the function objects of `definitions` and binds them, in order; throws on failure.
void publish_operations(PyObject* module, std::span<PyMethodDef> definitions);

}  // namespace brimlow
