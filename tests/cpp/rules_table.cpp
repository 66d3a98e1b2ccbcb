// Prints the strategy's table (strategy/rules.hpp) and the wheel's facts (strategy/wheel.hpp)
// as one JSON object, entry by entry, for the test that compares them with hostsim.rules and
// hostsim.wheel_facts.  Enumerators are printed by their names in lower case, ranges as
// [start, stop], returns as [numerator, denominator]; a `double` prints with a decimal point
// and a `long` without, so that an int rule and a float rule stay apart.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "strategy/rules.hpp"
#include "strategy/wheel.hpp"

namespace {

using namespace brimlow;

const char* name_of(rules::Stake stake) {
    return stake == rules::Stake::DoubleStreets ? "double_streets" : "even_chance";
}
const char* name_of(rules::FirstStake first) {
    return first == rules::FirstStake::BaseUnit ? "base_unit" : "fresh_stake";
}
const char* name_of(rules::EvenChance even) {
    return even == rules::EvenChance::BetNumbers ? "bet_numbers" : "followed_colour";
}
const char* name_of(rules::Booking booking) {
    return booking == rules::Booking::Sum ? "sum" : "in_place";
}
const char* name_of(rules::Colour colour) {
    return colour == rules::Colour::Red ? "red" : "black";
}

std::string number(long value) {
    return std::to_string(value);
}
std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    std::string shown = text;
    if (std::isfinite(value) && shown.find_first_of(".e") == std::string::npos) {
        shown += ".0";
    }
    return shown;
}
std::string text(const char* value) {
    return std::string("\"") + value + "\"";
}
std::string numbers(const wheel::Numbers& run) {
    return "[" + number(static_cast<long>(run.start)) + ", " + number(static_cast<long>(run.stop)) + "]";
}
// A JSON list of `entries`, each shown by `show`.
template <class Entries, class Show>
std::string json_list(const Entries& entries, Show show) {
    std::string shown = "[";
    for (const auto& entry : entries) {
        shown += (shown.size() == 1 ? "" : ", ") + show(entry);
    }
    return shown + "]";
}
template <class Entries>
std::string list(const Entries& entries) {
    return json_list(entries, [](auto entry) { return number(static_cast<long>(entry)); });
}
std::string bet(const rules::Bet& placed) {
    return "{\"spots\": " + number(placed.spots) + ", \"returns\": [" + number(placed.returns.numerator) + ", " +
           number(placed.returns.denominator) + "], \"wins\": " + numbers(placed.wins) + "}";
}
std::string play(const rules::Play& played) {
    return std::string("{\"first_stake\": ") + text(name_of(played.first_stake)) +
           ", \"even_chance\": " + text(name_of(played.even_chance)) +
           ", \"table_limit\": " + (played.table_limit ? "true" : "false") +
           ", \"booking\": " + text(name_of(played.booking)) + "}";
}

}  // namespace

int main() {
    const std::string steps = json_list(rules::steps, [](const rules::Step& step) {
        return "{\"stakes\": " + text(name_of(step.stakes)) +
               ", \"loss_multiplier\": " + number(static_cast<long>(step.loss_multiplier)) + "}";
    });
    const std::string casinos =
        json_list(rules::casinos_without_look_back, [](const char* casino) { return text(casino); });

    const std::pair<const char*, std::string> entries[] = {
        {"wheel_size", number(static_cast<long>(wheel::wheel_size))},
        {"red", list(wheel::red)},
        {"black", list(wheel::black)},
        {"low_half", numbers(wheel::low_half)},
        {"high_half", numbers(wheel::high_half)},
        {"double_street_positions", list(wheel::double_street_positions)},
        {"double_street_numbers", numbers(wheel::double_street_numbers)},
        {"bets",
         "{\"double_streets\": " + bet(rules::double_streets) + ", \"even_chance\": " + bet(rules::even_chance) + "}"},
        {"fresh_start", number(static_cast<long>(rules::fresh_start))},
        {"steps", steps},
        {"last_step", number(static_cast<long>(rules::last_step))},
        {"fresh_units", number(rules::fresh_stake_units)},
        {"sessions_per_estimate", std::to_string(rules::sessions_per_estimate)},
        {"latest_result_position", number(rules::latest_result_position)},
        {"look_back_deepest", number(rules::deepest_look_back_position)},
        {"casinos_without_look_back", casinos},
        {"colour_after_zero_without_look_back", text(name_of(rules::colour_of_zero_without_look_back))},
        {"first_colour", text(name_of(rules::first_colour))},
        {"table_limit_position", number(rules::table_limit_entry)},
        {"pause_per_pass", number(rules::pause_per_pass)},
        {"pause_while_light", number(rules::pause_while_light)},
        {"pause_after_street_chip", number(rules::pause_after_chip)},
        {"pause_after_double", number(rules::pause_after_double)},
        {"pause_after_colour_chip", number(rules::pause_after_colour)},
        {"simulated", play(rules::simulated)},
        {"live", play(rules::live)},
    };
    std::string shown = "{";
    for (const auto& [key, value] : entries) {
        shown += std::string(shown.size() == 1 ? "" : ",\n ") + text(key) + ": " + value;
    }
    std::printf("%s}\n", shown.c_str());
    return 0;
}
