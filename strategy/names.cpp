// The names, texts and numbers that the operations use.
#include "names.hpp"

#include "wheel.hpp"

namespace brimlow {

Names prepared_names{};

namespace {

bool prepared = false;

bool intern(PyObject*& slot, const char* text) {
    slot = PyUnicode_InternFromString(text);
    return slot != nullptr;
}

PyObject* number_list(const int (&numbers)[18]) {
    PyObject* list = PyList_New(18);
    if (list == nullptr) {
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < 18; ++i) {
        PyObject* number = PyLong_FromLong(numbers[i]);
        if (number == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i, number);
    }
    return list;
}

PyObject* make_range(int start, int stop) {
    return PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyRange_Type), "ii", start, stop);
}

}  // namespace

bool prepare_names() {
    if (prepared) {
        return true;
    }
    Names& n = prepared_names;
    bool ok = intern(n.Kestrano, "Kestrano") && intern(n.Vostrel, "Vostrel") && intern(n.Odalis, "Odalis") &&
              intern(n.time, "time") && intern(n.datetime, "datetime") &&
              intern(n.Brimlow_Simulator, "Brimlow_Simulator") && intern(n.Brimlow_Percentage, "Brimlow_Percentage") &&
              intern(n.spin_wheel, "spin_wheel") && intern(n.max_bets, "max_bets") && intern(n.is_light, "is_light") &&
              intern(n.mute, "mute") && intern(n.speak_message, "speak_message") && intern(n.can_I_bet, "can_I_bet") &&
              intern(n.optimize_bet_placement, "optimize_bet_placement") &&
              intern(n.find_best_combination, "find_best_combination") &&
              intern(n.click_at_base_unit, "click_at_base_unit") && intern(n.click_on_six, "click_on_six") &&
              intern(n.click_at_double, "click_at_double") && intern(n.click_on_red, "click_on_red") &&
              intern(n.click_on_black, "click_on_black") && intern(n.bet_time_closed, "bet_time_closed") &&
              intern(n.result_check, "result_check") && intern(n.format_time, "format_time") &&
              intern(n.save_balance, "save_balance") && intern(n.save_data, "save_data") &&
              intern(n.send_email, "send_email") && intern(n.get_base_units, "get_base_units") &&
              intern(n.LiveGraph, "LiveGraph") && intern(n.update_graph, "update_graph") &&
              intern(n.keep_alive, "keep_alive") && intern(n.run, "run") && intern(n.sleep, "sleep") &&
              intern(n.now, "now") && intern(n.date, "date") && intern(n.strftime, "strftime") &&
              intern(n.index, "index") && intern(n.items, "items") && intern(n.os_environ, "environ") &&
              intern(n.get, "get") && intern(n.print, "print") && intern(n.round_builtin, "round") && intern(n.max_builtin, "max") && intern(n.from_addr, "from_addr") && intern(n.yes, "yes") &&
              intern(n.no, "no") && intern(n.display_name, "Brimlow") && intern(n.window_title, "Live Stats") &&
              intern(n.window_icon, "assets/Kestrano_logo.ico") && intern(n.red, "red") &&
              intern(n.black, "black") && intern(n.old_way, "Old way") && intern(n.stake_us, "Stake_us") &&
              intern(n.won, "Won") && intern(n.lost, "Lost") && intern(n.table_limit, "Table Limit") &&
              intern(n.tied, "Tied") && intern(n.date_format, "%d/%m/%Y") &&
              intern(n.probability_wait, "Please wait while calculating the probability ...") &&
              intern(n.base_unit_wait, "Please wait while calculating the optimal base unit ...");
    for (int i = 0; ok && i <= 10; ++i) {
        n.small_ints[i] = PyLong_FromLong(i);
        ok = n.small_ints[i] != nullptr;
    }
    ok = ok && (n.pause_chip = PyFloat_FromDouble(0.1)) != nullptr &&
         (n.pause_double = PyFloat_FromDouble(0.2)) != nullptr &&
         (n.pause_colour = PyFloat_FromDouble(0.05)) != nullptr &&
         (n.zero_float = PyFloat_FromDouble(0.0)) != nullptr &&
         (n.double_street_range = make_range(4, 34)) != nullptr &&
         (n.low_half_range = make_range(1, 19)) != nullptr &&
         (n.red_numbers = number_list(wheel::red)) != nullptr &&
         (n.black_numbers = number_list(wheel::black)) != nullptr;
    // What was made before a failure stays made; the next execution makes the rest anew.
    prepared = ok;
    return ok;
}

}  // namespace brimlow
