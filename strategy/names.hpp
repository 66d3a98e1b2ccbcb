// The names, texts and numbers that the operations use, made once when the module is
// executed and kept for the life of the process (the host loads the module once).  Each
// group lists its entries once, name and value on one line; the struct's fields and their
// making follow from the lists.
#pragma once

#include <Python.h>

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
    X(round_builtin, "round")                           \
    X(max_builtin, "max")                               \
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
    X(stake_us, "Stake_us")                                                  \
    X(won, "Won")                                                            \
    X(lost, "Lost")                                                          \
    X(table_limit, "Table Limit")                                            \
    X(tied, "Tied")                                                          \
    X(date_format, "%d/%m/%Y")                                               \
    X(probability_wait, "Please wait while calculating the probability ...") \
    X(base_unit_wait, "Please wait while calculating the optimal base unit ...")

// Whole numbers handed to the host and the standard services.
#define BRIMLOW_WHOLE_NUMBERS(X)                                                         \
    X(zero, 0)                /* the curve's first spin and stake; comparisons with 0 */ \
    X(latest_result, 1)       /* result_check's position of the spin just decided */     \
    X(pause_per_pass, 1)      /* seconds after every pass of the live loop */            \
    X(double_street_count, 5) /* the five double streets, for the placement's make-up */ \
    X(colour_maximum, 6)      /* max_bets' position of the largest stake on a colour */  \
    X(pause_while_light, 7)   /* seconds between the two messages while the light is on */

// Fractional numbers: pauses in seconds, and the score of a unit nobody can afford.
#define BRIMLOW_FRACTIONS(X)                                        \
    X(pause_chip, 0.1)    /* after a chip on a double street */     \
    X(pause_double, 0.2)  /* after a press of the double control */ \
    X(pause_colour, 0.05) /* after a chip on a colour */            \
    X(zero_float, 0.0)    /* the score of a unit the balance cannot afford */

struct Names {
#define BRIMLOW_NAME_FIELD(field, value) PyObject* field;
    BRIMLOW_NAMESPACE_NAMES(BRIMLOW_NAME_FIELD)
    BRIMLOW_ATTRIBUTE_NAMES(BRIMLOW_NAME_FIELD)
    BRIMLOW_TEXTS(BRIMLOW_NAME_FIELD)
    BRIMLOW_WHOLE_NUMBERS(BRIMLOW_NAME_FIELD)
    BRIMLOW_FRACTIONS(BRIMLOW_NAME_FIELD)
#undef BRIMLOW_NAME_FIELD

    // Winning sets, for numbers that are not exact ints: judged by `in` as Python would.
    PyObject* double_street_range;  // range(4, 34)
    PyObject* low_half_range;       // range(1, 19)
    PyObject* red_numbers;          // list of the 18 red numbers
    PyObject* black_numbers;        // list of the 18 black numbers
};

// Makes them at the first execution of the module; false with an exception set.  What a
// failed attempt made is released, so a later execution starts afresh.
bool prepare_names();

// The runtime that they were made in has ended: drop them without releasing them, so that
// the next runtime makes its own.
void forget_names() noexcept;

// Read on every simulated spin, so reached without a call; written only by prepare_names.
extern const Names& prepared_names;
inline const Names& names() noexcept {
    return prepared_names;
}

}  // namespace brimlow
