// The result step of every pass of the live loop: when the table has decided a spin,
// read the number, settle the bet, move the progression and the colour to follow; then
// pause a second.
#include "live_session.hpp"
#include "python_semantics.hpp"
#include "wheel.hpp"

namespace brimlow {

using pyext::Ref;

namespace {

// How far back the table's history is read after a zero: a table that cannot read its
// history answers 0, and the session must not wait on it forever.
constexpr long deepest_history_position = 20;

bool is_red(const Names& n, PyObject* number) {
    return wheel::contains(number, wheel::red_mask, n.red_numbers);
}
bool is_black(const Names& n, PyObject* number) {
    return wheel::contains(number, wheel::black_mask, n.black_numbers);
}

}  // namespace

void LiveSession::follow_colour_of(PyObject* number) {
    if (is_red(n, number)) {
        winning_color = n.red;
    } else if (is_black(n, number)) {
        winning_color = n.black;
    }
}

void LiveSession::judge_spin_if_decided() {
    if (pyext::truth(table_call(n.bet_time_closed, {casino, table}).get()) &&
        pyext::truth(table_call(n.can_I_bet, {casino, table}).get())) {
        ++spin;
        Ref result = table_call(n.result_check, {casino, table, n.latest_result});

        bool won = false;
        if (stakes_double_streets(progression.step)) {
            won = wheel::contains(result.get(), wheel::double_street_mask, n.double_street_range);
        } else {
            won = (is_red(n, result.get()) && winning_color == n.red) ||
                  (is_black(n, result.get()) && winning_color == n.black);
        }
        progression.settle<Booking::InPlace>(won, balance, base_unit);

        // The colour bets follow the latest non-zero number; a zero at Stake_us counts as black.
        if (differs_from_zero(result.get())) {
            follow_colour_of(result.get());
        } else {
            Ref at_stake_us = pyext::checked(PyObject_RichCompare(casino, n.stake_us, Py_EQ));
            if (pyext::truth(at_stake_us.get())) {
                winning_color = n.black;
            } else {
                Ref earlier = Ref::borrow(n.zero);
                for (long position = 2; position <= deepest_history_position && equals_zero(earlier.get());
                     ++position) {
                    Ref back = pyext::checked(PyLong_FromLong(position));
                    earlier = table_call(n.result_check, {casino, table, back.get()});
                }
                follow_colour_of(earlier.get());
            }
        }
    }
    pause(n.pause_per_pass);
}

}  // namespace brimlow
