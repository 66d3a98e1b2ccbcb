// One simulated session: the progression played against the host's spin source until
// the goal is reached or the next stake no longer fits the loss allowance.
//
// It is played as rules::simulated says, where it differs from a live session.  Amounts that
// are not exact ints and floats go through the interpreter's number protocol (Money); exact
// ones are played natively (NativeMoney), and where they are all whole cents of moderate size,
// in integer cents, with every stake, win and stop test of each step worked out before the
// first spin (CentsSession).
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "names.hpp"
#include "native_money.hpp"
#include "operations.hpp"
#include "parameters.hpp"
#include "pause_point.hpp"
#include "progression.hpp"
#include "round_to_cents.hpp"
#include "rules.hpp"
#include "simulator.hpp"
#include "wheel.hpp"

namespace brimlow {
namespace {

constexpr rules::Play played = rules::simulated;
static_assert(played.even_chance == rules::EvenChance::BetNumbers, "a simulated session follows no colour");
static_assert(!played.table_limit, "a simulated session has no table to ask for its limit");

// Whether the spin `number` wins the bet of progression step `step`.
bool wins(int step, PyObject* number, const Names& n) {
    return stakes_double_streets(step)
               ? wheel::contains(number, rules::double_streets.wins.mask, n.double_streets_range)
               : wheel::contains(number, rules::even_chance.wins.mask, n.even_chance_range);
}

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
            guard.at_start(limits, balance, progression.bet_amount, base_unit);
        }
    }

    void play(PyObject* number, const Names& n) {
        const std::optional<double> before = balance.float_value();
        balance = round2(balance - progression.bet_amount);
        progression.template settle<played.booking>(wins(progression.step, number, n), balance, base_unit);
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

// ---- Sessions in whole cents ----------------------------------------------------------
//
// round(x, 2) of the interpreter gives the double nearest to a whole number of cents k / 100;
// call it D(k).  Below 2**41 in size a double's step is at most 2**-12, so D(a) and D(b) are
// each within half a step of a / 100 and b / 100, and their sum or difference, rounded once
// more, is within three half-steps (under 0.0004) of (a +- b) / 100: rounding it to cents
// gives D(a +- b).  So while the balance, the stakes and the wins are whole cents of less than
// 2**40, and with them the balance within 2**41, the balance after each stake and each win is
// D of the sum of their cents, and the stop tests, comparisons of D(k) with fixed bounds,
// are comparisons of k with the least number of cents that passes each (D grows with k).  An
// int amount n is the same number as D(100 * n), and both arithmetics give the same values.
constexpr double cents_limit = 0x1p40;

// The amount in cents, when it is a whole number of them below the limit.
std::optional<std::int64_t> cents_of(NativeMoney amount) noexcept {
    if (!(std::fabs(amount.value) < cents_limit) || (!amount.is_int && round_to_cents(amount.value) != amount.value)) {
        return std::nullopt;
    }
    // Within a thousandth of a whole number here: rounding by truncation after half a cent.
    const double scaled = amount.value * 100.0;
    return static_cast<std::int64_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

// The least number of cents k with D(k) >= bound, when the bound is below the limit.
std::optional<std::int64_t> least_cents_from(NativeMoney bound) noexcept {
    if (!(std::fabs(bound.value) < cents_limit)) {
        return std::nullopt;
    }
    auto cents = static_cast<std::int64_t>(std::ceil(bound.value * 100.0));
    // k / 100.0 is D(k): the division rounds correctly and k is exact.
    while (static_cast<double>(cents - 1) / 100.0 >= bound.value) {
        --cents;
    }
    while (static_cast<double>(cents) / 100.0 < bound.value) {
        ++cents;
    }
    return cents;
}

// A ladder begun at `start`, as the rules step it after losses, in cents.
std::optional<CentsLadder> ladder_in_cents(NativeMoney start, NativeMoney floor, NativeMoney base_unit) {
    CentsLadder ladder{};
    Progression<NativeMoney> progression{0, start};
    for (std::size_t step = 0; step < rules::steps.size(); ++step) {
        const NativeMoney stake = progression.bet_amount;
        const auto stake_cents = cents_of(stake);
        const auto credit_cents = cents_of(winning_return(progression.step, stake));
        const auto least_covering = least_cents_from(floor + stake);
        if (!(stake_cents && credit_cents && least_covering)) {
            return std::nullopt;
        }
        ladder.stake[step] = *stake_cents;
        ladder.credit[step] = *credit_cents;
        ladder.least_covering[step] = *least_covering;
        NativeMoney untouched = NativeMoney::of_int(0);  // a loss books nothing
        progression.settle<played.booking>(false, untouched, base_unit);
    }
    return ladder;
}

// The session in cents, when all its amounts are whole cents below the limit.
std::optional<CentsSession> in_cents(const SimulatedSession<NativeMoney>& session) {
    const Limits<NativeMoney>& limits = session.limits;
    const NativeMoney floor = limits.initial_balance - limits.max_loss;
    const auto first = ladder_in_cents(session.progression.bet_amount, floor, session.base_unit);
    const auto fresh = ladder_in_cents(fresh_stake(session.base_unit), floor, session.base_unit);
    const auto balance = cents_of(session.balance);
    const auto goal_balance = least_cents_from(limits.initial_balance + limits.goal);
    if (!(first && fresh && balance && goal_balance)) {
        return std::nullopt;
    }
    return CentsSession{*first, *fresh, *balance, *goal_balance};
}

// The loop of a session in cents: the same stop tests, spins and steps as play() above.
Ending play(const CentsSession& session, const Host& host, unsigned& spins) {
    const Names& n = names();
    PausePoints pauses;
    const CentsLadder* ladder = &session.first;
    int step = 0;
    std::int64_t balance = session.balance;
    for (;;) {
        const auto at = static_cast<std::size_t>(step);
        if (!(balance >= ladder->least_covering[at] && balance < session.goal_balance)) {
            return balance >= session.goal_balance ? Ending::Yes : Ending::No;
        }
        if (++spins % pause_point_spins == 0) {
            pauses.reached();
        }
        pyext::Ref number = host.spin();
        balance -= ladder->stake[at];
        const bool won = wins(step, number.get(), n);
        if (won) {
            balance += ladder->credit[at];
        }
        step = next_step(step, won);
        if (step == 0) {
            ladder = &session.fresh;
        }
    }
}

pyext::Ref answer(Ending ending) {
    return pyext::Ref::borrow(ending == Ending::Yes ? names().yes : names().no);
}

}  // namespace

pyext::Ref play_simulated_session(const Host& host, PyObject* const* arguments) {
    return play_simulated_session(host, arguments, nullptr);
}

pyext::Ref play_simulated_session(const Host& host, PyObject* const* arguments, KeptSetUp* kept) {
    unsigned spins = 0;
    if (kept != nullptr && kept->cents) {
        return answer(play(*kept->cents, host, spins));
    }
    PyObject* const base_unit_argument = arguments[simulator_parameters.position("base_unit")];
    PyObject* const initial_balance_argument = arguments[simulator_parameters.position("initial_balance")];
    PyObject* const goal_argument = arguments[simulator_parameters.position("goal")];
    PyObject* const max_loss_argument = arguments[simulator_parameters.position("max_loss")];
    const auto base_unit = NativeMoney::of(base_unit_argument);
    const auto initial_balance = NativeMoney::of(initial_balance_argument);
    const auto goal = NativeMoney::of(goal_argument);
    const auto max_loss = NativeMoney::of(max_loss_argument);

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
    if (kept == nullptr || !kept->worked_out) {
        std::optional<CentsSession> cents = in_cents(fast);
        if (kept != nullptr) {
            kept->worked_out = true;
            kept->cents = cents;
        }
        if (cents) {
            return answer(play(*cents, host, spins));
        }
    }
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
