// The names and texts that the operations use, and the Python values of the rules'
// numbers (strategy/rules.hpp), made when the module is first executed in a runtime and
// kept in the module's Runtime (strategy/module.cpp) until the runtime's end, which
// releases them with the module.  Each group lists its entries once, name and value on one
// line; the struct's fields and their making follow from the lists.
#pragma once

#include <Python.h>

#include <array>

#include "pyext/runtime.hpp"
#include "rules.hpp"

namespace brimlow {

// Modules bound in our namespace and our own operations there, looked up at every call.
#define BRIMLOW_NAMESPACE_NAMES(X)            \
    X(Kestrano, "Kestrano")                   \
    X(Vostrel, "Vostrel")                     \
    X(Odalis, "Odalis")                       \
    X(time, "time")                           \
    X(datetime, "datetime")                   \
    X(Brimlow_Simulator, "Brimlow_Simulator") \
    X(Brimlow_Percentage, "Brimlow_Percentage")

// Attributes we take: host operations, standard services, methods, built-ins and the
// report's keyword.  A bare `environ` or `max` is a macro of Windows headers.
#define BRIMLOW_ATTRIBUTE_NAMES(X)                      \
    X(spin_wheel, "spin_wheel")                         \
    X(max_bets, "max_bets")                             \
    X(is_light, "is_light")                             \
    X(mute, "mute")                                     \
    X(speak_message, "speak_message")                   \
    X(can_I_bet, "can_I_bet")                           \
    X(optimize_bet_placement, "optimize_bet_placement") \
    X(find_best_combination, "find_best_combination")   \
    X(click_at_base_unit, "click_at_base_unit")         \
    X(click_on_six, "click_on_six")                     \
    X(click_at_double, "click_at_double")               \
    X(click_on_red, "click_on_red")                     \
    X(click_on_black, "click_on_black")                 \
    X(bet_time_closed, "bet_time_closed")               \
    X(result_check, "result_check")                     \
    X(format_time, "format_time")                       \
    X(save_balance, "save_balance")                     \
    X(save_data, "save_data")                           \
    X(send_email, "send_email")                         \
    X(get_base_units, "get_base_units")                 \
    X(LiveGraph, "LiveGraph")                           \
    X(update_graph, "update_graph")                     \
    X(keep_alive, "keep_alive")                         \
    X(run, "run")                                       \
    X(sleep, "sleep")                                   \
    X(now, "now")                                       \
    X(date, "date")                                     \
    X(strftime, "strftime")                             \
    X(index, "index")                                   \
    X(items, "items")                                   \
    X(os_environ, "environ")                            \
    X(get, "get")                                       \
    X(print, "print")                                   \
    X(max_builtin, "max")                               \
    X(round_method, "__round__")                        \
    X(from_addr, "from_addr")

// Texts of the strategy.
#define BRIMLOW_TEXTS(X)                                                     \
    X(yes, "yes")                                                            \
    X(no, "no")                                                              \
    X(display_name, "Brimlow")                                               \
    X(window_title, "Live Stats")                                            \
    X(window_icon, "assets/Kestrano_logo.ico")                               \
    X(red, "red")                                                            \
    X(black, "black")                                                        \
    X(old_way, "Old way")                                                    \
    X(won, "Won")                                                            \
    X(lost, "Lost")                                                          \
    X(table_limit, "Table Limit")                                            \
    X(tied, "Tied")                                                          \
    X(date_format, "%d/%m/%Y")                                               \
    X(probability_wait, "Please wait while calculating the probability ...") \
    X(base_unit_wait, "Please wait while calculating the optimal base unit ...")

// The rules' numbers as the host and the standard services get them: an int from a rule
// of type `long`, a float from one of type `double`.
#define BRIMLOW_RULE_VALUES(X)                          \
    X(latest_result, rules::latest_result_position)     \
    X(double_street_count, rules::double_streets.spots) \
    X(table_limit_entry, rules::table_limit_entry)      \
    X(pause_chip, rules::pause_after_chip)              \
    X(pause_double, rules::pause_after_double)          \
    X(pause_colour, rules::pause_after_colour)          \
    X(pause_per_pass, rules::pause_per_pass)            \
    X(pause_while_light, rules::pause_while_light)      \
    X(unaffordable_unit_score, rules::unaffordable_unit_score)

struct Names {
#define BRIMLOW_NAME_FIELD(field, value) PyObject* field;
    BRIMLOW_NAMESPACE_NAMES(BRIMLOW_NAME_FIELD)
    BRIMLOW_ATTRIBUTE_NAMES(BRIMLOW_NAME_FIELD)
    BRIMLOW_TEXTS(BRIMLOW_NAME_FIELD)
    BRIMLOW_RULE_VALUES(BRIMLOW_NAME_FIELD)
#undef BRIMLOW_NAME_FIELD

    PyObject* zero;  // 0: the curve's first spin and stake, and comparisons with 0
    // rules::casinos_without_look_back, in order.
    std::array<PyObject*, rules::casinos_without_look_back.size()> casinos_without_look_back;

    // Winning sets, for numbers that are not exact ints: judged by `in` as Python would.
    PyObject* double_streets_range;  // rules::double_streets.wins
    PyObject* even_chance_range;     // rules::even_chance.wins, the simulated even chance
    PyObject* red_numbers;           // list of wheel::red
    PyObject* black_numbers;         // list of wheel::black

    // The text the session follows a colour by: red or black.
    [[nodiscard]] PyObject* colour(rules::Colour which) const noexcept {
        return which == rules::Colour::Red ? red : black;
    }
};

// Makes them, unless `n` holds them already; false with an exception set.  What a failed
// attempt made is released, so a later execution starts afresh.
bool prepare_names(Names& n);

// Every object of `n`, for the Runtime that keeps them to release or forget.
void for_each_object(Names& n, pyext::Runtime::Visitor visit) noexcept;

// The Runtime's names, read on every simulated spin, so reached without a call.
extern const Names& runtime_names;
inline const Names& names() noexcept {
    return runtime_names;
}

}  // namespace brimlow
