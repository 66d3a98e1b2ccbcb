// One simulated session: the progression played against the host's spin source until
// the goal is reached or the next stake no longer fits the loss allowance.
//
// It is played as rules::simulated says, where it differs from a live session.
#include <optional>
#include <type_traits>

#include "names.hpp"
#include "native_money.hpp"
#include "operations.hpp"
#include "parameters.hpp"
#include "pause_point.hpp"
#include "progression.hpp"
#include "rules.hpp"
#include "wheel.hpp"

namespace brimlow {
namespace {

constexpr rules::Play played = rules::simulated;
static_assert(played.even_chance == rules::EvenChance::LowHalf, "a simulated session follows no colour");
static_assert(!played.table_limit, "a simulated session has no table to ask for its limit");

template <class M>
struct SimulatedSession {
    Limits<M> limits;
    M balance;
    M base_unit;
    Progression<M> progression;
    EndlessGuard guard;

    // A session that would play from a balance no stake moves is refused before its first spin.
    void refuse_if_endless() const {
        if (guard.watching() && limits.keep_playing(balance, progression.bet_amount)) {
            guard.at_start(balance, base_unit);
        }
    }

    void play(PyObject* number, const Names& n) {
        const std::optional<double> before = balance.float_value();
        balance = round2(balance - progression.bet_amount);
        const bool won = stakes_double_streets(progression.step)
                             ? wheel::contains(number, rules::double_street_numbers.mask, n.double_street_range)
                             : wheel::contains(number, rules::low_half_numbers.mask, n.low_half_range);
        progression.template settle<played.booking>(won, balance, base_unit);
        // Only a spin that left a float balance where it was can have reached one that no
        // stake moves; every other spin pays one comparison for the question.
        if (before && balance.float_value() == before && guard.watching()) {
            guard.after_unmoved_spin(limits, balance, progression, base_unit);
        }
    }
};

// A spin source of C-level callables never gives the interpreter a chance to act on
// Ctrl+C or to let the host's other threads run; a session does both itself every so
// many spins.
constexpr unsigned pause_point_spins = 4096;

enum class Ending { Yes, No, OutOfNativeRange };

// The one loop of a simulated session.  On the fast path it stops as soon as an int amount
// grows out of the range where doubles hold it exactly; the caller then goes on with the
// interpreter's own ints from where it stopped.
template <class M>
Ending play(SimulatedSession<M>& session, const Host& host, unsigned& spins) {
    const Names& n = names();
    PausePoints pauses;
    for (;;) {
        if constexpr (std::is_same_v<M, NativeMoney>) {
            if (!(session.balance.safe() && session.progression.bet_amount.safe())) {
                return Ending::OutOfNativeRange;
            }
        }
        if (!session.limits.keep_playing(session.balance, session.progression.bet_amount)) {
            return session.limits.reached_goal(session.balance) ? Ending::Yes : Ending::No;
        }
        if (++spins % pause_point_spins == 0) {
            pauses.reached();
        }
        pyext::Ref number = host.spin();
        session.play(number.get(), n);
    }
}

pyext::Ref answer(Ending ending) {
    return pyext::Ref::borrow(ending == Ending::Yes ? names().yes : names().no);
}

}  // namespace

pyext::Ref play_simulated_session(const Host& host, PyObject* const* arguments) {
    PyObject* const base_unit_argument = arguments[simulator_parameters.position("base_unit")];
    PyObject* const initial_balance_argument = arguments[simulator_parameters.position("initial_balance")];
    PyObject* const goal_argument = arguments[simulator_parameters.position("goal")];
    PyObject* const max_loss_argument = arguments[simulator_parameters.position("max_loss")];
    const auto base_unit = NativeMoney::of(base_unit_argument);
    const auto initial_balance = NativeMoney::of(initial_balance_argument);
    const auto goal = NativeMoney::of(goal_argument);
    const auto max_loss = NativeMoney::of(max_loss_argument);
    unsigned spins = 0;

    if (!(base_unit && initial_balance && goal && max_loss)) {
        // Numbers of other kinds: everything through the interpreter's number protocol.
        Money initial = round2(Money::of(initial_balance_argument));
        Money balance = round2(initial);
        Money loss_allowance = round2(Money::of(max_loss_argument));
        Money profit_goal = round2(Money::of(goal_argument));
        refuse_endless_session(base_unit_argument, initial_balance_argument, goal_argument, max_loss_argument);
        Money unit = Money::of(base_unit_argument);
        Money stake = first_stake<played>(unit);
        SimulatedSession<Money> session{
            {std::move(initial), std::move(profit_goal), std::move(loss_allowance)},
            std::move(balance),
            std::move(unit),
            {0, std::move(stake)},
            {base_unit_argument, initial_balance_argument, goal_argument, max_loss_argument}};
        session.refuse_if_endless();
        return answer(play(session, host, spins));
    }

    // The common case is judged natively; anything doubtful gets the full check, which raises.
    const bool finite = std::isfinite(base_unit->value) && std::isfinite(initial_balance->value) &&
                        std::isfinite(goal->value) && std::isfinite(max_loss->value);
    if (!(finite && base_unit->value > 0 && fresh_stake(*base_unit).value > 0)) {
        refuse_endless_session(base_unit_argument, initial_balance_argument, goal_argument, max_loss_argument);
    }
    const NativeMoney initial = round2(*initial_balance);
    SimulatedSession<NativeMoney> fast{
        {initial, round2(*goal), round2(*max_loss)},
        round2(initial),
        *base_unit,
        {0, first_stake<played>(*base_unit)},
        {base_unit_argument, initial_balance_argument, goal_argument, max_loss_argument}};
    fast.refuse_if_endless();
    const Ending ending = play(fast, host, spins);
    if (ending != Ending::OutOfNativeRange) {
        return answer(ending);
    }
    // An int amount has grown out of the fast range: the same session goes on with the
    // interpreter's own ints.
    SimulatedSession<Money> rest{
        {fast.limits.initial_balance.money(), fast.limits.goal.money(), fast.limits.max_loss.money()},
        fast.balance.money(),
        fast.base_unit.money(),
        {fast.progression.step, fast.progression.bet_amount.money()},
        fast.guard};
    return answer(play(rest, host, spins));
}

}  // namespace brimlow
