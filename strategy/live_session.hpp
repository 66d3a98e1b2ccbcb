// The state of one live session on a casino table, and its phases: set-up and loop
// (live_session.cpp), bet placement (live_placement.cpp), the result step
// (live_result.cpp) and the closing steps (live_closing.cpp).
#pragma once

#include <Python.h>

#include "host.hpp"
#include "money.hpp"
#include "names.hpp"
#include "progression.hpp"
#include "pyext/ref.hpp"
#include "rules.hpp"

namespace brimlow {

// How a live session plays where it differs from a simulated one.
inline constexpr rules::Play played = rules::live;

struct LiveSession {
    LiveSession(const Host& session_host, PyObject* const* arguments);

    const Host& host;
    const Names& n;

    // The operation's arguments, exactly as the host passed them.
    PyObject* casino;
    PyObject* table;
    PyObject* currency;
    PyObject* base_unit_argument;
    PyObject* initial_balance_argument;
    PyObject* goal_argument;
    PyObject* max_loss_argument;
    PyObject* to_addr;
    PyObject* version;
    PyObject* live_stats;

    Money base_unit;
    Limits<Money> limits;  // initial_balance, goal and max_loss as numbers
    EndlessGuard guard;    // refuses a balance these stakes cannot take to an end

    pyext::Ref start;                       // wall-clock seconds when the session began
    Money balance;                          // the player's balance as the strategy books it
    Progression<Money> progression;         // step and stake of the next spin
    PyObject* winning_color;                // n.red or n.black: the colour the colour bets follow
    pyext::Ref spins;                       // balance curve: judged spins before each bet
    pyext::Ref balances;                    // balance curve: balance before each bet
    Py_ssize_t spin = 1;                    // 1 + the number of spins judged so far
    pyext::Ref stats_graph;                 // the live window, only with liveStats
    Money colour_limit = Money::of_int(0);  // the table's colour maximum, read at set-up

    [[nodiscard]] bool stats_shown() const { return pyext::truth(live_stats); }
    // The live window.  liveStats is judged afresh at every use, and one whose truth has
    // changed since the set-up finds no window: that fails as the unset local would.
    [[nodiscard]] PyObject* window(std::source_location where = std::source_location::current()) const {
        if (!stats_graph) {
            PyErr_SetString(PyExc_UnboundLocalError,
                            "cannot access local variable 'stats_graph' where it is not associated with a value");
            pyext::fail(where);
        }
        return stats_graph.get();
    }
    // The table's limit as it stands: Kestrano.max_bets(casino, table)[table_limit_entry].
    [[nodiscard]] Money table_limit(std::source_location where = std::source_location::current()) const {
        pyext::Ref max_bets = kestrano(n.max_bets, {casino, table}, where);
        return Money::of(pyext::checked(PyObject_GetItem(max_bets.get(), n.table_limit_entry), where).get());
    }
    // Kestrano.<operation>(arguments...), the host's module looked up afresh.
    pyext::Ref kestrano(PyObject* operation, std::initializer_list<PyObject*> arguments,
                        std::source_location where = std::source_location::current()) const {
        return host.call(n.Kestrano, operation, arguments, where);
    }
    // Kestrano.<operation>(arguments..., keyword=value): the operation is looked up first,
    // then the call is made.
    pyext::Ref kestrano(PyObject* operation, std::initializer_list<PyObject*> arguments, PyObject* keyword,
                        PyObject* value, std::source_location where = std::source_location::current()) const {
        pyext::Ref function = pyext::checked(PyObject_GetAttr(host.global(n.Kestrano, where).get(), operation), where);
        return Host::call_with_keyword(function.get(), arguments, keyword, value, where);
    }
    void pause(PyObject* seconds, std::source_location where = std::source_location::current()) const {
        host.call(n.time, n.sleep, {seconds}, where);
    }

    // A session that would play from a balance no stake moves is refused before any host call.
    void refuse_if_endless() const;
    void place_bets();
    void judge_spin_if_decided();
    // The colour bets follow `number` when it is red or black; any other keeps the colour.
    void follow_colour_of(PyObject* number);
    void close();
};

}  // namespace brimlow
