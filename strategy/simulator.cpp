// One simulated session: the progression played against the host's spin source until
// the goal is reached or the next stake no longer fits the loss allowance.
//
// It differs from a live session in three points: the first stake is base_unit itself,
// the even-chance steps win on 1 to 18 instead of a colour, and there is no table limit.
#include "names.hpp"
#include "native_money.hpp"
#include "operations.hpp"
#include "pause_point.hpp"
#include "progression.hpp"
#include "stake_check.hpp"
#include "wheel.hpp"

namespace brimlow {
namespace {

template <class M>
struct SimulatedSession {
    M initial_balance;
    M balance;
    M max_loss;
    M goal;
    M base_unit;
    Progression<M> progression;

    // The floor and the target are formed afresh before every spin, as the rules write them.
    [[nodiscard]] bool keep_playing() const {
        return balance >= (initial_balance - max_loss) + progression.bet_amount && balance < initial_balance + goal;
    }
    [[nodiscard]] bool reached_goal() const { return balance >= initial_balance + goal; }

    void play(PyObject* number, const Names& n) {
        balance = round2(balance - progression.bet_amount);
        const bool won = stakes_double_streets(progression.step)
                             ? wheel::contains(number, wheel::double_street_mask, n.double_street_range)
                             : wheel::contains(number, wheel::low_half_mask, n.low_half_range);
        progression.settle(won, balance, base_unit);
    }
};

// A spin source of C-level callables never gives the interpreter a chance to act on
// Ctrl+C or to let the host's other threads run; a session does both itself every so
// many spins.
constexpr unsigned pause_point_spins = 4096;

inline void check_interrupt(unsigned& spins) {
    if (++spins % pause_point_spins == 0) {
        pause_point();
    }
}

template <class M>
pyext::Ref play_to_the_end(SimulatedSession<M>& session, const Host& host, unsigned spins) {
    const Names& n = names();
    while (session.keep_playing()) {
        check_interrupt(spins);
        pyext::Ref number = host.spin();
        session.play(number.get(), n);
    }
    return pyext::Ref::borrow(session.reached_goal() ? n.yes : n.no);
}

}  // namespace

pyext::Ref play_simulated_session(const Host& host, PyObject* const* arguments) {
    const auto base_unit = NativeMoney::of(arguments[0]);
    const auto initial_balance = NativeMoney::of(arguments[1]);
    const auto goal = NativeMoney::of(arguments[2]);
    const auto max_loss = NativeMoney::of(arguments[3]);

    if (!(base_unit && initial_balance && goal && max_loss)) {
        // Numbers of other kinds: everything through the interpreter's number protocol.
        Money initial = round2(Money::of(arguments[1]));
        Money balance = round2(initial);
        Money loss_allowance = round2(Money::of(arguments[3]));
        Money profit_goal = round2(Money::of(arguments[2]));
        refuse_endless_session(arguments[0], arguments[1], arguments[2], arguments[3]);
        Money unit = Money::of(arguments[0]);
        Money first_stake = unit.copy();
        SimulatedSession<Money> session{std::move(initial), std::move(balance), std::move(loss_allowance),
                                        std::move(profit_goal), std::move(unit), {0, std::move(first_stake)}};
        return play_to_the_end(session, host, 0);
    }

    // The common case is judged natively; anything doubtful gets the full check, which raises.
    const bool finite = std::isfinite(base_unit->value) && std::isfinite(initial_balance->value) &&
                        std::isfinite(goal->value) && std::isfinite(max_loss->value);
    if (!(finite && base_unit->value > 0 && fresh_stake(*base_unit).value > 0)) {
        refuse_endless_session(arguments[0], arguments[1], arguments[2], arguments[3]);
    }
    const NativeMoney initial = round2(*initial_balance);
    SimulatedSession<NativeMoney> fast{initial, round2(initial), round2(*max_loss), round2(*goal), *base_unit,
                                       {0, *base_unit}};
    const Names& n = names();
    unsigned spins = 0;
    while (fast.balance.safe() && fast.progression.bet_amount.safe()) {
        if (!fast.keep_playing()) {
            return pyext::Ref::borrow(fast.reached_goal() ? n.yes : n.no);
        }
        check_interrupt(spins);
        pyext::Ref number = host.spin();
        fast.play(number.get(), n);
    }
    // An int amount has grown out of the fast range: the same session goes on with the
    // interpreter's own ints.
    SimulatedSession<Money> rest{fast.initial_balance.money(), fast.balance.money(), fast.max_loss.money(),
                                 fast.goal.money(), fast.base_unit.money(),
                                 {fast.progression.step, fast.progression.bet_amount.money()}};
    return play_to_the_end(rest, host, spins);
}

}  // namespace brimlow
