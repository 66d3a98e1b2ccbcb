// One simulated session: the progression played against the host's spin source until
// the goal is reached or the next stake no longer fits the loss allowance.
//
// It differs from a live session in three points: the first stake is base_unit itself,
// the even-chance steps win on 1 to 18 instead of a colour, and there is no table limit.
#include "names.hpp"
#include "operations.hpp"
#include "progression.hpp"
#include "stake_check.hpp"
#include "wheel.hpp"

namespace brimlow {

pyext::Ref play_simulated_session(const Host& host, PyObject* const* arguments) {
    const Names& n = names();
    Money initial_balance = round2(Money::of(arguments[1]));
    Money balance = round2(initial_balance);
    const Money max_loss = round2(Money::of(arguments[3]));
    const Money goal = round2(Money::of(arguments[2]));
    refuse_endless_session(arguments[0], arguments[1], arguments[2], arguments[3]);

    const Money base_unit = Money::of(arguments[0]);
    Progression progression{0, base_unit.copy()};
    // The floor and the target are formed afresh before every spin, as the rules write them.
    while (balance >= (initial_balance - max_loss) + progression.bet_amount && balance < initial_balance + goal) {
        pyext::Ref number = host.spin();
        balance = round2(balance - progression.bet_amount);
        const bool won = stakes_double_streets(progression.step)
                             ? wheel::contains(number.get(), wheel::double_street_mask, n.double_street_range)
                             : wheel::contains(number.get(), wheel::low_half_mask, n.low_half_range);
        progression.settle(won, balance, base_unit);
    }
    return pyext::Ref::borrow(balance >= initial_balance + goal ? n.yes : n.no);
}

}  // namespace brimlow
