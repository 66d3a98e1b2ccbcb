// The names, texts and numbers that the operations use, made once when the module is
// executed and kept for the life of the process (the host loads the module once).
#pragma once

#include <Python.h>

namespace brimlow {

struct Names {
    // Modules bound in our namespace, looked up there at every call.
    PyObject* Kestrano;
    PyObject* Vostrel;
    PyObject* Odalis;
    PyObject* time;
    PyObject* datetime;
    PyObject* Brimlow_Simulator;
    PyObject* Brimlow_Percentage;

    // Host operations and standard services.
    PyObject* spin_wheel;
    PyObject* max_bets;
    PyObject* is_light;
    PyObject* mute;
    PyObject* speak_message;
    PyObject* can_I_bet;
    PyObject* optimize_bet_placement;
    PyObject* find_best_combination;
    PyObject* click_at_base_unit;
    PyObject* click_on_six;
    PyObject* click_at_double;
    PyObject* click_on_red;
    PyObject* click_on_black;
    PyObject* bet_time_closed;
    PyObject* result_check;
    PyObject* format_time;
    PyObject* save_balance;
    PyObject* save_data;
    PyObject* send_email;
    PyObject* get_base_units;
    PyObject* LiveGraph;
    PyObject* update_graph;
    PyObject* keep_alive;
    PyObject* run;
    PyObject* sleep;
    PyObject* now;
    PyObject* date;
    PyObject* strftime;
    PyObject* index;
    PyObject* items;
    PyObject* os_environ;    // "environ" of os (the bare name is a macro of the Windows C runtime)
    PyObject* get;
    PyObject* print;
    PyObject* round_builtin; // "round"
    PyObject* max_builtin;   // "max" (the bare name is a macro of windows.h)
    PyObject* from_addr;

    // Texts of the strategy.
    PyObject* yes;
    PyObject* no;
    PyObject* display_name;     // "Brimlow"
    PyObject* window_title;     // "Live Stats"
    PyObject* window_icon;      // "assets/Kestrano_logo.ico"
    PyObject* red;
    PyObject* black;
    PyObject* old_way;
    PyObject* stake_us;
    PyObject* won;
    PyObject* lost;
    PyObject* table_limit;
    PyObject* tied;
    PyObject* date_format;
    PyObject* probability_wait;
    PyObject* base_unit_wait;

    // Numbers handed to the host and to the standard services.
    PyObject* small_ints[11];   // 0 to 10
    PyObject* pause_chip;       // 0.1 s after a chip on a double street
    PyObject* pause_double;     // 0.2 s after a press of the double control
    PyObject* pause_colour;     // 0.05 s after a chip on a colour
    PyObject* zero_float;       // 0.0, the score of a unit the balance cannot afford

    // Winning sets, for numbers that are not exact ints: judged by `in` as Python would.
    PyObject* double_street_range;  // range(4, 34)
    PyObject* low_half_range;       // range(1, 19)
    PyObject* red_numbers;          // list of the 18 red numbers
    PyObject* black_numbers;        // list of the 18 black numbers
};

// Makes them at the first execution of the module; false with an exception set.
bool prepare_names();

// Read on every simulated spin, so reached without a call.
extern Names prepared_names;
inline const Names& names() noexcept {
    return prepared_names;
}

}  // namespace brimlow
