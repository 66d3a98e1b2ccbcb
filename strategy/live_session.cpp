// The live session: set-up, the betting loop under its three stop tests, then the
// closing steps.  The strategy decides and keeps the books; every contact with the
// table goes through the host's Kestrano module, the window through Vostrel.
#include "live_session.hpp"
#include "operations.hpp"
#include "parameters.hpp"

namespace brimlow {

using pyext::checked;
using pyext::Ref;

namespace {
consteval std::size_t at(const char* parameter) {
    return strategy_parameters.position(parameter);
}
}  // namespace

// `number` is accepted and plays no part.
LiveSession::LiveSession(const Host& session_host, PyObject* const* arguments)
    : host(session_host),
      n(names()),
      casino(arguments[at("casino")]),
      table(arguments[at("table")]),
      currency(arguments[at("currency")]),
      base_unit_argument(arguments[at("base_unit")]),
      initial_balance_argument(arguments[at("initial_balance")]),
      goal_argument(arguments[at("goal")]),
      max_loss_argument(arguments[at("max_loss")]),
      to_addr(arguments[at("to_addr")]),
      version(arguments[at("version")]),
      live_stats(arguments[at("liveStats")]),
      base_unit(Money::of(base_unit_argument)),
      limits{Money::of(initial_balance_argument), Money::of(goal_argument), Money::of(max_loss_argument)},
      guard(base_unit_argument, initial_balance_argument, goal_argument, max_loss_argument),
      balance(limits.initial_balance.copy()),
      progression{0, Money::of_int(0)},
      winning_color(n.colour(rules::first_colour)) {}

// The live session's balance is the amount passed.
void LiveSession::refuse_if_endless() const {
    if (!guard.watching()) {
        return;
    }
    const Money stake = first_stake<played>(base_unit);
    if (limits.keep_playing(balance, stake)) {
        guard.at_start(limits, balance, stake, base_unit);
    }
}

Ref play_live_session(const Host& host, PyObject* const* arguments) {
    refuse_endless_session(arguments[at("base_unit")], arguments[at("initial_balance")], arguments[at("goal")],
                           arguments[at("max_loss")]);
    LiveSession session(host, arguments);
    session.refuse_if_endless();
    const Names& n = session.n;

    session.start = host.call(n.time, n.time, {});
    session.progression.bet_amount = first_stake<played>(session.base_unit);
    session.spins = checked(PyList_New(0));
    session.balances = checked(PyList_New(0));
    if constexpr (played.table_limit) {
        session.colour_limit = session.table_limit();
    }

    // While the table's light is on the session waits; the first pass mutes the table
    // and speaks twice, rules::pause_while_light seconds apart.
    bool mute_called = false;
    bool message_told = false;
    while (pyext::truth(session.kestrano(n.is_light, {session.casino, session.table}).get())) {
        if (!mute_called) {
            session.kestrano(n.mute, {session.casino, session.table});
            mute_called = true;
        }
        if (!message_told) {
            session.kestrano(n.speak_message, {});
            session.pause(n.pause_while_light);
            session.kestrano(n.speak_message, {});
            message_told = true;
        }
    }

    if (session.stats_shown()) {
        session.stats_graph = host.call(
            n.Vostrel, n.LiveGraph, {n.window_title, n.display_name, n.window_icon, session.initial_balance_argument});
        Ref first_x = checked(PyList_New(0));
        Ref first_y = checked(PyList_New(0));
        pyext::checked_status(PyList_Append(first_x.get(), n.zero));
        pyext::checked_status(PyList_Append(first_y.get(), session.initial_balance_argument));
        Host::call_method(session.stats_graph.get(), n.update_graph,
                          {n.display_name, first_x.get(), first_y.get(), n.zero});
        Host::call_method(session.stats_graph.get(), n.keep_alive, {});
    }

    // Go on while losing the next stake keeps the balance within the allowance, the goal
    // is not reached, and the next stake is within the table's colour maximum.
    while (session.limits.keep_playing(session.balance, session.progression.bet_amount) &&
           (!played.table_limit || round2(session.progression.bet_amount) <= session.colour_limit)) {
        if (pyext::truth(session.kestrano(n.can_I_bet, {session.casino, session.table}).get())) {
            Ref judged = checked(PyLong_FromSsize_t(session.spin - 1));
            Ref booked = session.balance.object();
            pyext::checked_status(PyList_Append(session.spins.get(), judged.get()));
            pyext::checked_status(PyList_Append(session.balances.get(), booked.get()));
            if (session.stats_shown()) {
                Ref stake = session.progression.bet_amount.object();
                Host::call_method(session.window(), n.update_graph,
                                  {n.display_name, session.spins.get(), session.balances.get(), stake.get()});
                Host::call_method(session.window(), n.keep_alive, {});
            }
            session.place_bets();
        }
        session.judge_spin_if_decided();
    }
    session.close();
    return Ref::borrow(Py_None);
}

}  // namespace brimlow
