// The rules that are not templates: the refusals of a session that could never end.
#include "progression.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "pyext/error.hpp"

namespace brimlow {

void refuse_endless_session(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss) {
    const struct {
        const char* name;
        PyObject* value;
    } amounts[] = {
        {"base_unit", base_unit}, {"initial_balance", initial_balance}, {"goal", goal}, {"max_loss", max_loss}};
    for (const auto& amount : amounts) {
        if (PyFloat_Check(amount.value) && !std::isfinite(PyFloat_AS_DOUBLE(amount.value))) {
            PyErr_Format(PyExc_ValueError, "%s must be a finite amount, not %R", amount.name, amount.value);
            pyext::fail();
        }
    }
    if (!PyNumber_Check(base_unit)) {
        return;
    }
    Money unit = Money::of(base_unit);
    if (!(unit > Money::of_int(0))) {
        PyErr_Format(PyExc_ValueError, "base_unit must be greater than 0, not %R", base_unit);
        pyext::fail();
    }
    if (!(fresh_stake(unit) > Money::of_int(0))) {
        PyErr_Format(
            PyExc_ValueError,
            "base_unit %R is too small: the stake round(%ld * base_unit, 2) is 0 and can never move the balance",
            base_unit, rules::fresh_stake_units);
        pyext::fail();
    }
}

bool plain_amounts(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss) noexcept {
    for (PyObject* amount : {base_unit, initial_balance, goal, max_loss}) {
        if (!int_or_float_arithmetic(amount)) {
            return false;
        }
    }
    return true;
}

void refuse_balance_beyond_reach(PyObject* initial_balance, const Money& balance, const Money& stake,
                                 const Money& win) {
    pyext::Ref at = balance.object();
    pyext::Ref largest_stake = stake.object();
    pyext::Ref largest_win = win.object();
    PyErr_Format(PyExc_ValueError,
                 "initial_balance %R is too large for these stakes to move the balance: at %R neither the largest "
                 "stake %R nor the largest win %R changes it, so the session would never end",
                 initial_balance, at.get(), largest_stake.get(), largest_win.get());
    pyext::fail();
}

void refuse_balance_held(PyObject* initial_balance, const Money& balance) {
    pyext::Ref at = balance.object();
    PyErr_Format(PyExc_ValueError,
                 "initial_balance %R is too large for these stakes to move the balance: from %R its stakes and wins "
                 "can only hold it among a few values short of the goal and of the loss limit, so the session "
                 "would never end",
                 initial_balance, at.get());
    pyext::fail();
}

namespace {

// More states than this and the session is left to play: the balances that stakes and wins
// hold among a few floats make a few dozen.
constexpr std::size_t most_states_explored = 4096;

struct State {
    double balance;
    double bet;
    bool bet_is_int;
    int step;
    bool operator==(const State&) const = default;
};

struct StateHash {
    std::size_t operator()(const State& s) const noexcept {
        std::size_t h = std::hash<double>{}(s.balance);
        h = h * 1000003U ^ std::hash<double>{}(s.bet);
        return h * 31U + static_cast<std::size_t>(s.step) * 2U + (s.bet_is_int ? 1U : 0U);
    }
};

}  // namespace

Reach explore(const Bounds& bounds, NativeMoney balance, int step, NativeMoney bet) {
    std::vector<State> states;
    std::unordered_map<State, std::size_t, StateHash> index;
    std::vector<std::vector<std::size_t>> earlier;  // per state, the states that lead to it
    std::vector<std::size_t> ends;                  // the states whose stop tests end the session
    auto reach = [&](NativeMoney at, int at_step, NativeMoney stake) {
        const State state{at.value, stake.value, stake.is_int, at_step};
        const auto [found, added] = index.try_emplace(state, states.size());
        if (added) {
            states.push_back(state);
            earlier.emplace_back();
        }
        return found->second;
    };
    reach(balance, step, bet);
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states.size() > most_states_explored) {
            return Reach::Unknown;
        }
        const State state = states[i];
        const NativeMoney at{state.balance, false};
        const NativeMoney stake{state.bet, state.bet_is_int};
        const bool within_table = !bounds.table_limit || round2(stake) <= *bounds.table_limit;
        if (!(at >= bounds.floor + stake && at < bounds.target && within_table)) {
            ends.push_back(i);
            continue;
        }
        const NativeMoney staked = round2(at - stake);
        for (const bool won : {true, false}) {
            Progression<NativeMoney> next{state.step, stake};
            NativeMoney after = staked;
            // Both bookings give the same native amounts.
            next.settle<rules::Booking::Sum>(won, after, bounds.base_unit);
            if (!next.bet_amount.safe()) {
                return Reach::Unknown;
            }
            earlier[reach(after, next.step, next.bet_amount)].push_back(i);
        }
    }
    // Back from the ends: every state that can lead to one.
    std::vector<bool> can_end(states.size(), false);
    for (const std::size_t end : ends) {
        can_end[end] = true;
    }
    while (!ends.empty()) {
        const std::size_t i = ends.back();
        ends.pop_back();
        for (const std::size_t before : earlier[i]) {
            if (!can_end[before]) {
                can_end[before] = true;
                ends.push_back(before);
            }
        }
    }
    return std::find(can_end.begin(), can_end.end(), false) == can_end.end() ? Reach::AllEnd : Reach::SomeNeverEnd;
}

}  // namespace brimlow
