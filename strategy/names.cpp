// The names and texts that the operations use, and the Python values of the rules' numbers.
#include "names.hpp"

#include <cstddef>

#include "wheel.hpp"

namespace brimlow {
namespace {

template <std::size_t size>
PyObject* number_list(const int (&numbers)[size]) {
    constexpr auto length = static_cast<Py_ssize_t>(size);
    PyObject* list = PyList_New(length);
    if (list == nullptr) {
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < length; ++i) {
        PyObject* number = PyLong_FromLong(numbers[i]);
        if (number == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i, number);
    }
    return list;
}

PyObject* make_range(const wheel::Numbers& numbers) {
    return PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyRange_Type), "ii", numbers.start, numbers.stop);
}

// A rule's number as the type of its constant says: int or float.
PyObject* number_object(long value) {
    return PyLong_FromLong(value);
}
PyObject* number_object(double value) {
    return PyFloat_FromDouble(value);
}

// Every field of Names, for the release of a failed attempt.
template <class Visit>
void for_each_field(Names& n, Visit&& visit) {
#define BRIMLOW_NAME_ADDRESS(field, value) visit(n.field);
    BRIMLOW_NAMESPACE_NAMES(BRIMLOW_NAME_ADDRESS)
    BRIMLOW_ATTRIBUTE_NAMES(BRIMLOW_NAME_ADDRESS)
    BRIMLOW_TEXTS(BRIMLOW_NAME_ADDRESS)
    BRIMLOW_RULE_VALUES(BRIMLOW_NAME_ADDRESS)
#undef BRIMLOW_NAME_ADDRESS
    visit(n.zero);
    for (PyObject*& casino : n.casinos_without_look_back) {
        visit(casino);
    }
    visit(n.double_streets_range);
    visit(n.even_chance_range);
    visit(n.red_numbers);
    visit(n.black_numbers);
}

// Names are interned, so that a look-up finds the key by identity at once.  Texts are only
// handed on: plain strings, released with the rest (an interned string is immortal in 3.12
// and lives on after the runtime that made it).
bool make_all(Names& n) {
#define BRIMLOW_INTERN(field, text) ((n.field = PyUnicode_InternFromString(text)) != nullptr)&&
#define BRIMLOW_TEXT(field, text) ((n.field = PyUnicode_FromString(text)) != nullptr)&&
#define BRIMLOW_NUMBER(field, value) ((n.field = number_object(value)) != nullptr)&&
    const bool named = BRIMLOW_NAMESPACE_NAMES(BRIMLOW_INTERN)  //
        BRIMLOW_ATTRIBUTE_NAMES(BRIMLOW_INTERN)                 //
        BRIMLOW_TEXTS(BRIMLOW_TEXT)                             //
        BRIMLOW_RULE_VALUES(BRIMLOW_NUMBER)                     //
        true;
#undef BRIMLOW_INTERN
#undef BRIMLOW_TEXT
#undef BRIMLOW_NUMBER
    if (!named) {
        return false;
    }
    n.zero = PyLong_FromLong(0);
    if (n.zero == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < rules::casinos_without_look_back.size(); ++i) {
        n.casinos_without_look_back[i] = PyUnicode_FromString(rules::casinos_without_look_back[i]);
        if (n.casinos_without_look_back[i] == nullptr) {
            return false;
        }
    }
    return (n.double_streets_range = make_range(rules::double_streets.wins)) != nullptr &&
           (n.even_chance_range = make_range(rules::even_chance.wins)) != nullptr &&
           (n.red_numbers = number_list(wheel::red)) != nullptr &&
           (n.black_numbers = number_list(wheel::black)) != nullptr;
}

}  // namespace

bool prepare_names(Names& n) {
    bool made = true;
    for_each_field(n, [&](PyObject*& field) { made = made && field != nullptr; });
    if (made) {
        return true;
    }
    if (!make_all(n)) {
        for_each_field(n, [](PyObject*& field) { Py_CLEAR(field); });
        return false;
    }
    return true;
}

void for_each_object(Names& n, pyext::Runtime::Visitor visit) noexcept {
    for_each_field(n, visit);
}

}  // namespace brimlow
