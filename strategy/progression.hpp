// The rules of the strategy at work, shared by the live session and the simulator: the
// stake progression as strategy/rules.hpp tables it, the stop tests of a
// session, and the refusal of a session that could never end.  Amounts keep the host's
// number types.
#pragma once

#include <Python.h>

#include <cmath>
#include <optional>
#include <utility>

#include "money.hpp"
#include "native_money.hpp"
#include "rules.hpp"

namespace brimlow {

using rules::last_step;

inline bool stakes_double_streets(int step) noexcept {
    return rules::steps[static_cast<std::size_t>(step)].stakes == rules::Stake::DoubleStreets;
}

// Written once for both money types: Money (the interpreter's numbers) and NativeMoney
// (the simulator's fast path).

template <class M>
M fresh_stake(const M& base_unit) {
    return round2(M::of_int(rules::fresh_stake_units) * base_unit);
}

// The first stake of a session played as `play` says.
template <rules::Play play, class M>
M first_stake(const M& base_unit) {
    if constexpr (play.first_stake == rules::FirstStake::FreshStake) {
        return fresh_stake(base_unit);
    } else {
        return copy_of(base_unit);
    }
}

template <class M>
M winning_return(int step, const M& bet_amount) {
    const rules::Return paid = rules::bet_of(rules::steps[static_cast<std::size_t>(step)].stakes).returns;
    if (paid.denominator == 1) {
        return round2(M::of_int(paid.numerator) * bet_amount);
    }
    return round2(M::of_int(paid.numerator) * bet_amount / M::of_int(paid.denominator));
}

// The step after a judged spin at `step`: a fresh start (step 0) after a win or after a loss
// at a step whose loss begins one, else the next step.
inline int next_step(int step, bool won) noexcept {
    return won || rules::steps[static_cast<std::size_t>(step)].loss_multiplier == rules::fresh_start ? 0 : step + 1;
}

template <class M>
struct Progression {
    int step;      // spins lost in a row since the last fresh start, 0 to rules::last_step
    M bet_amount;  // the total stake of the next spin

    // Settles the judged spin of the bet placed at the current step.
    template <rules::Booking booking>
    void settle(bool won, M& balance, const M& base_unit) {
        if (won) {
            if constexpr (booking == rules::Booking::InPlace) {
                balance += winning_return(step, bet_amount);
                balance = round2(balance);
            } else {
                balance = round2(balance + winning_return(step, bet_amount));
            }
        }
        const int next = next_step(step, won);
        if (next == 0) {
            bet_amount = fresh_stake(base_unit);
        } else {
            const int multiplier = rules::steps[static_cast<std::size_t>(step)].loss_multiplier;
            bet_amount = round2(bet_amount * M::of_int(multiplier));
        }
        step = next;
    }
};

// The settings a session stops by.  The floor and the target are formed afresh at every
// test, (initial_balance - max_loss) + stake and initial_balance + goal, so that a host's
// own number types see every operation.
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

// The other sessions that could never end: float balances so large that these stakes and
// wins cannot take them to the goal or to the loss limit.  Asked only of sessions whose
// amounts all compute as ints and floats (int_or_float_arithmetic), and judged on their
// values as exact ints and floats; an int balance always moves under int stakes, and turns
// float at the first float stake, which shows at once whether any stake can move it then.
//
// A balance that neither the largest stake of a ladder (its last step's stake) nor the largest
// win (that stake's double-street return) changes: subtraction, addition and round(x, 2)
// are monotonic, so then no stake or win of any step can.  The stop tests of that balance
// then change with the stake alone: while the allowance covers the largest stake it covers
// every one (and, live, while the table takes it, it takes every one); a session whose
// largest stake is not covered ends when its ladder gets there.
//
// A balance just inside that edge, where stakes and wins near half a step of the float tie
// to its even neighbour, may still move but only to and fro among a few floats: the states
// the session can reach are explored, once, after the first spin that left such a balance
// where it was.

// Whether the four amounts the host passed all compute as ints and floats.
bool plain_amounts(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss) noexcept;

// The stake of the last step of a ladder begun at a fresh stake: the largest the session books.
template <class M>
M largest_stake(const M& base_unit) {
    Progression<M> ladder{0, fresh_stake(base_unit)};
    M untouched = M::of_int(0);  // a loss books nothing
    while (ladder.step != last_step) {
        ladder.template settle<rules::Booking::Sum>(false, untouched, base_unit);
    }
    return std::move(ladder.bet_amount);
}

// Below 2**46 in size a float balance is kept in whole cents, where every stake from the
// fresh one on (at least a cent) moves it.
inline bool beyond_cents(double balance) noexcept {
    return std::fabs(balance) >= 0x1p46;
}

// The raised refusals, naming `initial_balance` as passed.
[[noreturn]] void refuse_balance_beyond_reach(PyObject* initial_balance, const Money& balance, const Money& stake,
                                              const Money& win);
[[noreturn]] void refuse_balance_held(PyObject* initial_balance, const Money& balance);

// Refuses a float balance that neither the largest stake nor the largest win moves, while the
// allowance covers that stake (and the table's limit, where known, takes it).
template <class M>
void refuse_if_beyond_reach(PyObject* initial_balance, const Limits<M>& limits, const M& balance, const M& base_unit,
                            const M* table_limit = nullptr) {
    const std::optional<double> value = balance.float_value();
    if (!value || !beyond_cents(*value)) {
        return;
    }
    const M stake = largest_stake(base_unit);
    const M win = winning_return(last_step, stake);
    if (round2(balance - stake).float_value() == value && round2(balance + win).float_value() == value &&
        limits.covers(balance, stake) && (table_limit == nullptr || round2(stake) <= *table_limit)) {
        refuse_balance_beyond_reach(initial_balance, as_money(balance), as_money(stake), as_money(win));
    }
}

// What the states a session can reach from one of its states say.
// Unknown: more states than explored, or an int outside the fast range.
enum class Reach { AllEnd, SomeNeverEnd, Unknown };

// The stop tests of a session formed once, for the exploration (for ints and floats the same
// values as the tests of Limits, which form them afresh).
struct Bounds {
    NativeMoney floor;   // initial_balance - max_loss
    NativeMoney target;  // initial_balance + goal
    NativeMoney base_unit;
    std::optional<NativeMoney> table_limit;  // the live session's colour maximum
};

// Every state reachable from a float `balance` with the ladder at `step` and stake `bet`,
// up to a few thousand of them, and whether each can still lead to the end of the session.
Reach explore(const Bounds& bounds, NativeMoney balance, int step, NativeMoney bet);

// One per session: refuses, at the start and after a spin that left a float balance where
// it was, a balance these stakes cannot take to the goal or to the loss limit.
class EndlessGuard {
public:
    EndlessGuard(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss) noexcept
        : initial_balance_(initial_balance), plain_(plain_amounts(base_unit, initial_balance, goal, max_loss)) {}

    [[nodiscard]] bool watching() const noexcept { return plain_; }

    // Before the first spin (or host call) of a session that would play, with its first stake
    // (the table's limit is not known yet).
    template <class M>
    void at_start(const Limits<M>& limits, const M& balance, const M& first_stake, const M& base_unit) const {
        if (!plain_) {
            return;
        }
        const M at = plain_of(balance);
        const M unit = plain_of(base_unit);
        refuse_if_beyond_reach(initial_balance_, limits, at, unit);
        if (!at.float_value()) {
            const M staked = round2(at - plain_of(first_stake));
            if (staked.float_value()) {
                refuse_if_beyond_reach(initial_balance_, limits, staked, unit);
            }
        }
    }

    // After a spin that left the float balance where it was: beyond reach, or held among
    // a few floats.  The exploration runs once a session: the states it saw are all the
    // session can reach, and a session with more of them than it explores is left to play.
    template <class M>
    void after_unmoved_spin(const Limits<M>& limits, const M& balance, const Progression<M>& progression,
                            const M& base_unit, const M* table_limit = nullptr) {
        if (!plain_) {
            return;
        }
        refuse_if_beyond_reach(initial_balance_, limits, balance, plain_of(base_unit), table_limit);
        const std::optional<double> value = balance.float_value();
        if (explored_ || !value || !beyond_cents(*value)) {
            return;
        }
        explored_ = true;
        const auto floor = native(limits.initial_balance - limits.max_loss);
        const auto target = native(limits.initial_balance + limits.goal);
        const auto unit = native(plain_of(base_unit));
        const auto bet = native(progression.bet_amount);
        const std::optional<NativeMoney> limit = table_limit ? native(*table_limit) : std::nullopt;
        if (!(floor && target && unit && bet) || (table_limit && !limit)) {
            return;
        }
        const Bounds bounds{*floor, *target, *unit, limit};
        if (explore(bounds, NativeMoney{*value, false}, progression.step, *bet) == Reach::SomeNeverEnd) {
            refuse_balance_held(initial_balance_, as_money(balance));
        }
    }

private:
    PyObject* initial_balance_;  // as the host passed it, for the refusal to name
    bool plain_;                 // all four amounts compute as ints and floats
    bool explored_ = false;
};

}  // namespace brimlow
