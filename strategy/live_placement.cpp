// Bet placement of one spin: the five double streets or the colour to follow, as the
// step's rule says, clicked chip by chip through the host, then the stake booked.
#include <optional>

#include "live_session.hpp"
#include "python_semantics.hpp"
#include "rules.hpp"
#include "wheel.hpp"

namespace brimlow {

using pyext::checked;
using pyext::Ref;

namespace {

// The host's make-up of an amount from chips, walked as `for chip, count in d.items()`.
template <class PlaceChips>
void for_each_chip(const LiveSession& session, PyObject* amount, PlaceChips&& place) {
    const Names& n = session.n;
    Ref unit_counts_dict = session.kestrano(n.find_best_combination,
                                            {session.casino, session.table, session.currency, amount, session.version});
    Ref items = Host::call_method(unit_counts_dict.get(), n.items, {});
    Ref entries = checked(PyObject_GetIter(items.get()));
    while (Ref entry = Ref::steal(PyIter_Next(entries.get()))) {
        auto [chip, count] = unpack_pair(entry.get());
        place(chip.get(), count.get());
    }
    if (PyErr_Occurred()) {
        pyext::fail();
    }
}

}  // namespace

void LiveSession::place_bets() {
    // A stake that would leave a float balance where it stands may have met one that no
    // stake moves: refused before anything is clicked on the table for books that stand still.
    const std::optional<double> standing = balance.float_value();
    if (guard.watching() && standing && round2(balance - progression.bet_amount).float_value() == standing) {
        guard.after_unmoved_spin(limits, balance, progression, base_unit, played.table_limit ? &colour_limit : nullptr);
    }
    Ref balance_now = balance.object();
    auto select_chip = [&](PyObject* chip) {
        kestrano(n.click_at_base_unit,
                 {casino, table, currency, chip, balance_now.get(), initial_balance_argument, version});
    };
    auto chip_on_six = [&](long position) {
        Ref six_line = checked(PyLong_FromLong(position));
        kestrano(n.click_on_six, {casino, table, six_line.get()});
        pause(n.pause_chip);
    };

    if (stakes_double_streets(progression.step)) {
        Ref stake = round2(progression.bet_amount).object();
        Ref answer =
            kestrano(n.optimize_bet_placement, {casino, table, currency, n.double_street_count, stake.get(), version});
        Ref old_way = checked(PyObject_RichCompare(answer.get(), n.old_way, Py_EQ));
        if (pyext::truth(old_way.get())) {
            // The same chips on each of the five double streets, one street at a time.
            Ref per_street = round2(progression.bet_amount / Money::of_int(rules::double_streets.spots)).object();
            for_each_chip(*this, per_street.get(), [&](PyObject* chip, PyObject* count) {
                select_chip(chip);
                for (long position : wheel::double_street_positions) {
                    for (Py_ssize_t i = 0, passes = repetitions(count); i < passes; ++i) {
                        chip_on_six(position);
                    }
                }
            });
        } else {
            // Step placement: per step one chip on each street, then presses of the double control.
            Ref again = round2(progression.bet_amount).object();
            Ref steps = kestrano(n.optimize_bet_placement,
                                 {casino, table, currency, n.double_street_count, again.get(), version});
            auto [bets, doubles] = unpack_pair(steps.get());
            // The number of steps is read once, before the first step.
            const Py_ssize_t length = PyObject_Length(bets.get());
            if (length < 0) {
                pyext::fail();
            }
            for (Py_ssize_t i = 0; i < length; ++i) {
                Ref index = checked(PyLong_FromSsize_t(i));
                Ref chip = checked(PyObject_GetItem(bets.get(), index.get()));
                if (differs_from_zero(chip.get())) {
                    select_chip(chip.get());
                    for (long position : wheel::double_street_positions) {
                        chip_on_six(position);
                    }
                }
                Ref presses = checked(PyObject_GetItem(doubles.get(), index.get()));
                if (differs_from_zero(presses.get())) {
                    for (Py_ssize_t press = 0, passes = repetitions(presses.get()); press < passes; ++press) {
                        kestrano(n.click_at_double, {casino, table, initial_balance_argument, version});
                        pause(n.pause_double);
                    }
                }
            }
        }
    } else {
        Ref stake = round2(progression.bet_amount).object();
        for_each_chip(*this, stake.get(), [&](PyObject* chip, PyObject* count) {
            select_chip(chip);
            for (Py_ssize_t i = 0, passes = repetitions(count); i < passes; ++i) {
                kestrano(winning_color == n.red ? n.click_on_red : n.click_on_black, {casino, table});
                pause(n.pause_colour);
            }
        });
    }
    // The whole stake is booked as spent before the spin is judged.
    balance = round2(balance - progression.bet_amount);
}

}  // namespace brimlow
