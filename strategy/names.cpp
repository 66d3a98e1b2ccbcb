// The names, texts and numbers that the operations use.
#include "names.hpp"

#include <array>

#include "wheel.hpp"

namespace brimlow {
namespace {

Names storage{};
bool prepared = false;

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

// Every field of Names, for the release of a failed attempt.
auto all_fields(Names& n) {
#define BRIMLOW_NAME_ADDRESS(field, value) &n.field,
    return std::array{BRIMLOW_NAMESPACE_NAMES(BRIMLOW_NAME_ADDRESS)      //
                          BRIMLOW_ATTRIBUTE_NAMES(BRIMLOW_NAME_ADDRESS)  //
                          BRIMLOW_TEXTS(BRIMLOW_NAME_ADDRESS)            //
                          BRIMLOW_WHOLE_NUMBERS(BRIMLOW_NAME_ADDRESS)    //
                          BRIMLOW_FRACTIONS(BRIMLOW_NAME_ADDRESS)        //
                          & n.double_street_range,
                      &n.low_half_range, &n.red_numbers, &n.black_numbers};
#undef BRIMLOW_NAME_ADDRESS
}

bool make_all(Names& n) {
#define BRIMLOW_INTERN(field, text) ((n.field = PyUnicode_InternFromString(text)) != nullptr)&&
#define BRIMLOW_WHOLE(field, value) ((n.field = PyLong_FromLong(value)) != nullptr)&&
#define BRIMLOW_FRACTION(field, value) ((n.field = PyFloat_FromDouble(value)) != nullptr)&&
    const bool named = BRIMLOW_NAMESPACE_NAMES(BRIMLOW_INTERN)  //
        BRIMLOW_ATTRIBUTE_NAMES(BRIMLOW_INTERN)                 //
        BRIMLOW_TEXTS(BRIMLOW_INTERN)                           //
        BRIMLOW_WHOLE_NUMBERS(BRIMLOW_WHOLE)                    //
        BRIMLOW_FRACTIONS(BRIMLOW_FRACTION)                     //
        true;
#undef BRIMLOW_INTERN
#undef BRIMLOW_WHOLE
#undef BRIMLOW_FRACTION
    return named && (n.double_street_range = make_range(4, 34)) != nullptr &&
           (n.low_half_range = make_range(1, 19)) != nullptr && (n.red_numbers = number_list(wheel::red)) != nullptr &&
           (n.black_numbers = number_list(wheel::black)) != nullptr;
}

}  // namespace

const Names& prepared_names = storage;

bool prepare_names() {
    if (prepared) {
        return true;
    }
    if (!make_all(storage)) {
        for (PyObject** field : all_fields(storage)) {
            Py_CLEAR(*field);
        }
        return false;
    }
    prepared = true;
    return true;
}

void forget_names() noexcept {
    storage = Names{};
    prepared = false;
}

}  // namespace brimlow
