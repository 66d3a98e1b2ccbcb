// The strategy's rules, in one table: what each bet stakes, wins on and returns, what each
// step of the progression stakes and what a loss makes of the next stake; the session's
// constants; and where a live session and a simulated one part ways.  Every body reads its
// numbers here and the wheel's in wheel.hpp; the texts and names it hands to the host are
// in names.hpp.  hostsim/rules.py holds the same table, of the same shape, for the stand-in
// host, and a test compares the two entry by entry.
//
// A constant's C++ type is the type of the Python value made from it: the pauses handed
// to time.sleep are an int where the type is `long` and a float where it is `double`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "wheel.hpp"

namespace brimlow::rules {

// ---- The progression ----------------------------------------------------------------

// What a step stakes: the double streets, or the even chance of the session (the bet's
// numbers simulated, the followed colour live: see the differences below).
enum class Stake { DoubleStreets, EvenChance };

// The gross return of a winning bet, stake included (the stake was booked as spent when
// it was placed): round(numerator * stake / denominator, 2), and with a denominator of 1
// round(numerator * stake, 2) with no division at all.
struct Return {
    long numerator;
    long denominator;
};

// A bet: its total split evenly over `spots`, one of which may win.
struct Bet {
    long spots;
    Return returns;
    wheel::Numbers wins;  // the numbers that win it (the live even chance: the followed colour)
};
// One of five equal stakes pays 5 to 1: 6/5 of the total comes back.
inline constexpr Bet double_streets{wheel::double_street_count, {6, 5}, wheel::double_street_numbers};
// The simulated even chance; it pays 1 to 1.
inline constexpr Bet even_chance{1, {2, 1}, wheel::low_half};

constexpr const Bet& bet_of(Stake stake) noexcept {
    return stake == Stake::DoubleStreets ? double_streets : even_chance;
}

// A loss at a step whose multiplier is `fresh_start` begins a fresh progression.
inline constexpr int fresh_start = 0;

struct Step {
    Stake stakes;
    int loss_multiplier;  // the next stake is round(stake * loss_multiplier, 2), or a fresh start
};

// Per step: the number of spins lost in a row since the last fresh start.  A win at any
// step begins a fresh progression too.  The size follows the rows.
inline constexpr auto steps = std::to_array<Step>({
    {Stake::DoubleStreets, 2},            // 0
    {Stake::EvenChance, 2},               // 1
    {Stake::EvenChance, 2},               // 2
    {Stake::EvenChance, 2},               // 3
    {Stake::EvenChance, 2},               // 4
    {Stake::EvenChance, 10},              // 5
    {Stake::DoubleStreets, fresh_start},  // 6
});
inline constexpr int last_step = static_cast<int>(steps.size()) - 1;
static_assert(steps[last_step].loss_multiplier == fresh_start, "the ladder ends in a fresh start");

// The stake of a fresh progression: round(fresh_stake_units * base_unit, 2), one unit on
// each of the five double streets.
inline constexpr long fresh_stake_units = 5;

// The largest factor that one spin multiplies an amount by (the native money's range
// depends on it).
consteval long largest_factor() {
    long largest = fresh_stake_units;
    for (const Step& step : steps) {
        largest = step.loss_multiplier > largest ? step.loss_multiplier : largest;
    }
    for (const Bet& placed : {double_streets, even_chance}) {
        largest = placed.returns.numerator > largest ? placed.returns.numerator : largest;
    }
    return largest;
}

// ---- The colour the even-chance bets follow ----------------------------------------

enum class Colour { Red, Black };

// A session follows red until a spin says otherwise; then the colour of the latest
// non-zero number.
inline constexpr Colour first_colour = Colour::Red;
// After a zero, the table's history is read back from the spin before it, position by
// position (1 is the spin just decided), to this position at most: a table that cannot
// read its history answers 0, and the session must not wait on it forever.
inline constexpr long latest_result_position = 1;
inline constexpr long deepest_look_back_position = 20;
// Casinos whose history is not read: a zero there makes the colour this one.
inline constexpr std::array<const char*, 1> casinos_without_look_back{"Stake_us"};
inline constexpr Colour colour_of_zero_without_look_back = Colour::Black;

// ---- The session's constants --------------------------------------------------------

// The success estimate: the share of this many simulated sessions that reach the goal.
inline constexpr std::int64_t sessions_per_estimate = 10000;
// The base-unit search's score of a unit above the goal, the balance or the loss allowance.
inline constexpr double unaffordable_unit_score = 0.0;
// The table's limit: Kestrano.max_bets(casino, table)[table_limit_entry], the largest
// stake on a colour.
inline constexpr long table_limit_entry = 6;

// Pauses of the live session, in seconds; braced, so that a fraction given to a `long`
// does not compile.
inline constexpr double pause_after_chip{0.1};     // after a chip on a double street
inline constexpr double pause_after_double{0.2};   // after a press of the double control
inline constexpr double pause_after_colour{0.05};  // after a chip on a colour
inline constexpr long pause_per_pass{1};           // after every pass of the live loop
inline constexpr long pause_while_light{7};        // between the two messages while the light is on

// ---- Live and simulated play, side by side ------------------------------------------

// The first stake of a session.
enum class FirstStake {
    BaseUnit,    // base_unit itself
    FreshStake,  // round(fresh_stake_units * base_unit, 2)
};
// What the even-chance steps stake.
enum class EvenChance {
    BetNumbers,      // even_chance.wins
    FollowedColour,  // the colour the session follows
};
// How a win is booked.
enum class Booking {
    Sum,      // balance = round(balance + credit, 2), in one step
    InPlace,  // balance += credit; balance = round(balance, 2)
};

struct Play {
    FirstStake first_stake;
    EvenChance even_chance;
    bool table_limit;  // the session also stops at a stake above the table's limit
    Booking booking;
};

// clang-format off
//                              first stake            even chance                 table limit  a win booked
inline constexpr Play simulated{FirstStake::BaseUnit,   EvenChance::BetNumbers,     false,       Booking::Sum};
inline constexpr Play live     {FirstStake::FreshStake, EvenChance::FollowedColour, true,        Booking::InPlace};
// clang-format on

}  // namespace brimlow::rules
