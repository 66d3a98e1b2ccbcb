// A simulated session in whole cents, and what an estimate keeps of the set-up of its first
// session for the sessions after it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "rules.hpp"

namespace brimlow {

// One ladder of a session in cents, per step: the stake, the return of a win, and the least
// balance that may still lose the stake within the allowance.
struct CentsLadder {
    std::array<std::int64_t, rules::steps.size()> stake;
    std::array<std::int64_t, rules::steps.size()> credit;
    std::array<std::int64_t, rules::steps.size()> least_covering;
};

// A simulated session whose amounts are all whole cents of moderate size, worked out before
// its first spin: a spin is then integer arithmetic on the balance in cents, which gives what
// the interpreter's arithmetic and rounding give (strategy/simulator.cpp says why).
struct CentsSession {
    CentsLadder first;          // the ladder begun at the session's first stake
    CentsLadder fresh;          // every ladder after it, begun at a fresh stake
    std::int64_t balance;       // at the start
    std::int64_t goal_balance;  // the least balance that has reached the goal
};

// What an estimate keeps of its first session's set-up for the sessions after it: they all
// play from the same four amounts, and exact ints and floats set up the same way every time.
struct KeptSetUp {
    bool worked_out = false;            // the first session has set up natively
    std::optional<CentsSession> cents;  // and can be played in cents
};

}  // namespace brimlow
