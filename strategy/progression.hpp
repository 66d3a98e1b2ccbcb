// The rules of the strategy, shared by the live session and the simulator: the seven-step
// stake progression, the stop tests of a session, and the refusal of a session that could
// never end.
//
// Steps 0 and 6 stake the five double streets, steps 1 to 5 an even chance; a loss
// doubles the stake (ten-fold after step 5), a win or any spin at step 6 starts a fresh
// progression at round(5 * base_unit, 2).  Amounts keep the host's number types.
#pragma once

#include <Python.h>

#include <cmath>
#include <optional>
#include <utility>

#include "money.hpp"

namespace brimlow {

inline constexpr int last_step = 6;

inline bool stakes_double_streets(int step) noexcept {
    return step == 0 || step == last_step;
}

// Written once for both money types: Money (the interpreter's numbers) and NativeMoney
// (the simulator's fast path).

// round(5 * base_unit, 2): one unit on each of the five double streets.
template <class M>
M fresh_stake(const M& base_unit) {
    return round2(M::of_int(5) * base_unit);
}

// The gross return of a winning bet, stake included (the stake was booked as spent when
// it was placed): one of five equal double-street stakes pays 5 to 1, an even chance 1 to 1.
template <class M>
M winning_return(int step, const M& bet_amount) {
    if (stakes_double_streets(step)) {
        return round2(M::of_int(6) * bet_amount / M::of_int(5));
    }
    return round2(M::of_int(2) * bet_amount);
}

// How a win is booked: the simulator forms round(balance + credit, 2) in one step, the live
// session adds the credit in place and then rounds the balance.
enum class Booking { Sum, InPlace };

template <class M>
struct Progression {
    int step;      // spins lost in a row since the last fresh start, 0 to 6
    M bet_amount;  // the total stake of the next spin

    // Settles the judged spin of the bet placed at the current step.
    template <Booking booking = Booking::Sum>
    void settle(bool won, M& balance, const M& base_unit) {
        if (won) {
            if constexpr (booking == Booking::InPlace) {
                balance += winning_return(step, bet_amount);
                balance = round2(balance);
            } else {
                balance = round2(balance + winning_return(step, bet_amount));
            }
        }
        if (won || step == last_step) {
            bet_amount = fresh_stake(base_unit);
            step = 0;
        } else if (step == last_step - 1) {
            bet_amount = round2(bet_amount * M::of_int(10));
            step = last_step;
        } else {
            bet_amount = round2(bet_amount * M::of_int(2));
            ++step;
        }
    }
};

// The settings a session stops by.  The floor and the target are formed afresh at every
// test, as the rules write them, so that a host's own number types see every operation.
template <class M>
struct Limits {
    M initial_balance;
    M goal;
    M max_loss;

    // Losing the next stake keeps the balance at or above initial_balance - max_loss.
    [[nodiscard]] bool covers(const M& balance, const M& stake) const {
        return balance >= (initial_balance - max_loss) + stake;
    }
    // The session's outcome, judged at its end: the floor is formed before the last stake
    // is rounded, and the test is `<` itself, not the negation of `covers`.
    [[nodiscard]] bool below_floor(const M& balance, const M& stake) const {
        const M floor = initial_balance - max_loss;
        return balance < floor + round2(stake);
    }
    [[nodiscard]] bool short_of_goal(const M& balance) const { return balance < initial_balance + goal; }
    [[nodiscard]] bool reached_goal(const M& balance) const { return balance >= initial_balance + goal; }
    // Both tests that every session plays under (the live one adds the table's limit).
    [[nodiscard]] bool keep_playing(const M& balance, const M& stake) const {
        return covers(balance, stake) && short_of_goal(balance);
    }
};

// A session whose stake can never move the balance would play (or click) forever: raises
// ValueError, naming the parameter, when a float amount is NaN or infinite, or when
// `base_unit` is a number that is not > 0 or whose fresh stake round(5 * base_unit, 2) is
// not > 0.  Values that are not numbers are left to the arithmetic of the session, which
// refuses them as the interpreter does.
void refuse_endless_session(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss);

// The other session that could never end: a float balance so large that neither the largest
// stake of a ladder (its step-six stake) nor the largest win (that stake's double-street
// return) changes it.  Subtraction, addition and round(x, 2) are monotonic, so then no stake
// or win of any step can, and the stop tests, formed from the same balance, never change.
// The rule holds for sessions whose amounts are all ints and floats; a balance that is an
// int always moves.

// Whether the four amounts the host passed are all ints and floats.
bool plain_amounts(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss) noexcept;

// The stake of step six of a ladder begun at a fresh stake: the largest the session books.
template <class M>
M largest_stake(const M& base_unit) {
    Progression<M> ladder{0, fresh_stake(base_unit)};
    M untouched = M::of_int(0);  // a loss books nothing
    while (ladder.step != last_step) {
        ladder.settle(false, untouched, base_unit);
    }
    return std::move(ladder.bet_amount);
}

// Raises the refusal: `initial_balance` as passed, the balance that no stake moves.
[[noreturn]] void refuse_balance_beyond_reach(PyObject* initial_balance, const Money& balance, const Money& stake,
                                              const Money& win);

// Refuses a float balance that neither the largest stake nor the largest win moves.  Cheap
// enough for the start of a session; in the loop only asked after a spin that left a float
// balance where it was.
template <class M>
void refuse_if_beyond_reach(PyObject* initial_balance, const M& balance, const M& base_unit) {
    const std::optional<double> value = balance.float_value();
    // Below 2**46 in size a balance is rounded to cents, where the largest stake, at least
    // 3.20, always shows.
    if (!value || std::fabs(*value) < 0x1p46) {
        return;
    }
    const M stake = largest_stake(base_unit);
    const M win = winning_return(last_step, stake);
    if (round2(balance - stake).float_value() == value && round2(balance + win).float_value() == value) {
        refuse_balance_beyond_reach(initial_balance, as_money(balance), as_money(stake), as_money(win));
    }
}

}  // namespace brimlow
