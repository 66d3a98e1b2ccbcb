// The four operations: their bodies and the function objects published in the namespace.
#pragma once

#include <Python.h>

#include "host.hpp"
#include "pyext/ref.hpp"

namespace brimlow {

// Bodies, called with the bound arguments; they throw pyext::PythonError on failure.
pyext::Ref play_live_session(const Host& host, PyObject* const* arguments);
pyext::Ref play_simulated_session(const Host& host, PyObject* const* arguments);
pyext::Ref estimate_success(const Host& host, PyObject* const* arguments);
pyext::Ref search_base_unit(const Host& host, PyObject* const* arguments);

// Calls between operations go through the name bound in our namespace at that moment.
// While that is still our own function, the call skips the argument binding (all
// arguments are positional and complete) and gives the same result and traceback.
pyext::Ref call_simulator(const Host& host, PyObject* const* arguments);
pyext::Ref call_percentage(const Host& host, PyObject* const* arguments);

// Makes the four function objects and binds them, in order; throws on failure.
void publish_operations(PyObject* module);

// The runtime that made them has ended: drop our hold on them without releasing it.
void forget_operations() noexcept;

}  // namespace brimlow
