// The success chance: the share of rules::sessions_per_estimate simulated sessions that
// reach their goal.
#include "money.hpp"
#include "names.hpp"
#include "operations.hpp"
#include "parameters.hpp"
#include "pause_point.hpp"
#include "rules.hpp"
#include "simulator.hpp"

namespace brimlow {

namespace {
// Each session is the simulator called with the estimate's own first arguments.
static_assert(percentage_parameters.starts_with(simulator_parameters),
              "the estimate's parameters begin with the simulator's, in its order");

constexpr std::int64_t repetition = rules::sessions_per_estimate;
// Short sessions never reach the simulator's own pause points: the estimate has its own,
// every so many sessions (a few hundred spins).
constexpr std::int64_t sessions_between_pause_points = 64;
}  // namespace

pyext::Ref estimate_success(const Host& host, PyObject* const* arguments) {
    const Names& n = names();
    if (!pyext::truth(arguments[percentage_parameters.position("already_checked")])) {
        host.print(n.probability_wait);
    }
    Money result = Money::of_int(0);
    PausePoints pauses;
    KeptSetUp kept;  // every session plays from the same arguments
    for (std::int64_t i = 0; i < repetition; ++i) {
        // A spin source of C-level callables runs no bytecode that would notice the host's
        // Ctrl+C: look once per session, so that an interrupt ends the estimate at once.
        pyext::checked_status(PyErr_CheckSignals());
        if (i % sessions_between_pause_points == sessions_between_pause_points - 1) {
            pauses.reached();
        }
        pyext::Ref answer = call_simulator(host, arguments, &kept);
        if (answer.get() == n.yes) {
            result += Money::of_int(1);
            continue;
        }
        if (answer.get() == n.no) {
            continue;
        }
        // Someone else's simulator: add what its answer's comparison gives, as Python would.
        pyext::Ref equal = pyext::checked(PyObject_RichCompare(answer.get(), n.yes, Py_EQ));
        result += Money::of(equal.get());
    }
    return round2(result * Money::of_int(100) / Money::of_int(repetition)).object();
}

}  // namespace brimlow
