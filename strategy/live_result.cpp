// The result step of every pass of the live loop: when the table has decided a spin,
// read the number, settle the bet, move the progression and the colour to follow; then
// pause (rules::pause_per_pass).
#include "live_session.hpp"
#include "python_semantics.hpp"
#include "rules.hpp"
#include "wheel.hpp"

namespace brimlow {

using pyext::Ref;

namespace {

static_assert(played.even_chance == rules::EvenChance::FollowedColour, "a live session follows the colour");

// Whether the session is at a casino whose history it does not read, asked as `casino ==
// name` for each in turn.
bool without_look_back(const Names& n, PyObject* casino) {
    for (PyObject* name : n.casinos_without_look_back) {
        Ref same = pyext::checked(PyObject_RichCompare(casino, name, Py_EQ));
        if (pyext::truth(same.get())) {
            return true;
        }
    }
    return false;
}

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
    if (pyext::truth(kestrano(n.bet_time_closed, {casino, table}).get()) &&
        pyext::truth(kestrano(n.can_I_bet, {casino, table}).get())) {
        ++spin;
        Ref result = kestrano(n.result_check, {casino, table, n.latest_result});

        bool won = false;
        if (stakes_double_streets(progression.step)) {
            won = wheel::contains(result.get(), rules::double_streets.wins.mask, n.double_streets_range);
        } else {
            won = (is_red(n, result.get()) && winning_color == n.red) ||
                  (is_black(n, result.get()) && winning_color == n.black);
        }
        progression.settle<played.booking>(won, balance, base_unit);

        // The colour bets follow the latest non-zero number; a zero where the history is not
        // read gives the colour the rules name.
        if (differs_from_zero(result.get())) {
            follow_colour_of(result.get());
        } else {
            if (without_look_back(n, casino)) {
                winning_color = n.colour(rules::colour_of_zero_without_look_back);
            } else {
                Ref earlier = Ref::borrow(n.zero);
                for (long position = rules::latest_result_position + 1;
                     position <= rules::deepest_look_back_position && equals_zero(earlier.get()); ++position) {
                    Ref back = pyext::checked(PyLong_FromLong(position));
                    earlier = kestrano(n.result_check, {casino, table, back.get()});
                }
                follow_colour_of(earlier.get());
            }
        }
    }
    pause(n.pause_per_pass);
}

}  // namespace brimlow
