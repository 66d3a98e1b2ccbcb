// The closing steps of a live session: the last point of the curve, the outcome, the
// duration, the saves, the report e-mail and the live window's run.
#include "live_session.hpp"

#include "pyext/builtins.hpp"

namespace brimlow {

using pyext::checked;
using pyext::Ref;

namespace {

// The report's sender: the strategy's support mailbox, read from the environment when the
// report is sent so that an installation can set its own.
constexpr const char* from_addr_setting = "BRIMLOW_FROM_ADDR";
constexpr const char* default_from_addr = "brimlow-support@localhost";

Ref sender_address(const Names& n) {
    Ref os = pyext::import_module("os");
    Ref environment = checked(PyObject_GetAttr(os.get(), n.os_environ));
    Ref setting = checked(PyUnicode_FromString(from_addr_setting));
    Ref configured = Host::call_method(environment.get(), n.get, {setting.get()});
    if (configured.get() != Py_None && pyext::truth(configured.get())) {
        return configured;
    }
    return checked(PyUnicode_FromString(default_from_addr));
}

}  // namespace

void LiveSession::close() {
    Ref judged = checked(PyLong_FromSsize_t(spin - 1));
    Ref final_balance = balance.object();
    pyext::checked_status(PyList_Append(spins.get(), judged.get()));
    pyext::checked_status(PyList_Append(balances.get(), final_balance.get()));
    if (stats_shown()) {
        Host::call_method(window(), n.update_graph, {n.display_name, spins.get(), balances.get(), n.zero});
        Host::call_method(window(), n.keep_alive, {});
    }

    PyObject* result = n.tied;
    if (limits.reached_goal(balance)) {
        result = n.won;
    } else if (limits.below_floor(balance, progression.bet_amount) && balance != limits.initial_balance) {
        result = n.lost;
    } else if constexpr (played.table_limit) {
        // The table is asked again: its limit may have changed during the session.
        if (progression.bet_amount > table_limit()) {
            result = n.table_limit;
        }
    }

    Ref end = host.call(n.time, n.time, {});
    Ref elapsed = checked(PyNumber_Subtract(end.get(), start.get()));
    Ref whole_seconds = checked(PyNumber_Long(elapsed.get()));
    Ref total_time = kestrano(n.format_time, {whole_seconds.get()});

    Ref now = host.call(n.datetime, n.now, {});
    Ref current_date = Host::call_method(now.get(), n.date, {});
    Ref formatted_date = Host::call_method(current_date.get(), n.strftime, {n.date_format});

    kestrano(n.save_balance, {spins.get()});
    kestrano(n.save_balance, {balances.get()});
    Ref record = checked(PyList_New(0));
    for (PyObject* field : {formatted_date.get(), casino, n.display_name, base_unit_argument, initial_balance_argument,
                            goal_argument, final_balance.get(), result, total_time.get()}) {
        pyext::checked_status(PyList_Append(record.get(), field));
    }
    kestrano(n.save_data, {record.get()});

    // The sender setting is read afresh before the host's mailer is looked up: an environment
    // that fails to answer ends the session's closing before any mail is asked for.
    Ref from_addr = sender_address(n);
    kestrano(n.send_email,
             {casino, table, to_addr, result, currency, base_unit_argument, initial_balance_argument,
              final_balance.get(), goal_argument, total_time.get(), n.display_name},
             n.from_addr, from_addr.get());

    if (stats_shown()) {
        Host::call_method(window(), n.run, {});
    }
}

}  // namespace brimlow
