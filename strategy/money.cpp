// The generic side of money amounts: the interpreter's number protocol.
#include "money.hpp"

#include <cstring>

#include "names.hpp"
#include "pyext/builtins.hpp"

namespace brimlow {

using pyext::checked;
using pyext::Ref;

namespace {

// Every operation a session makes with its amounts is the built-in type's: an instance
// computes as the built-in type would, and gives its exact results.
bool keeps_operators(PyTypeObject* type, PyTypeObject* builtin) noexcept {
    const PyNumberMethods* own = type->tp_as_number;
    const PyNumberMethods* built_in = builtin->tp_as_number;
    if (own == nullptr || own->nb_add != built_in->nb_add || own->nb_subtract != built_in->nb_subtract ||
        own->nb_multiply != built_in->nb_multiply || own->nb_true_divide != built_in->nb_true_divide ||
        own->nb_inplace_add != built_in->nb_inplace_add || own->nb_inplace_subtract != built_in->nb_inplace_subtract ||
        type->tp_richcompare != builtin->tp_richcompare) {
        return false;
    }
    PyObject* const round_method = names().round_method;
    return _PyType_Lookup(type, round_method) == _PyType_Lookup(builtin, round_method);
}

// A scalar type of numpy's: defined in C (no class statement makes one) under numpy's name.
bool numpy_scalar(PyTypeObject* type) noexcept {
    return !PyType_HasFeature(type, Py_TPFLAGS_HEAPTYPE) && std::strncmp(type->tp_name, "numpy.", 6) == 0;
}

}  // namespace

bool int_or_float_arithmetic(PyObject* amount) noexcept {
    if (PyLong_CheckExact(amount) || PyFloat_CheckExact(amount)) {
        return true;
    }
    PyTypeObject* const type = Py_TYPE(amount);
    if (numpy_scalar(type)) {
        // float64 is a float subclass; the integer kinds convert by index (the bool kind by
        // none, or with a warning).
        const bool integer = type->tp_as_number != nullptr && type->tp_as_number->nb_index != nullptr &&
                             std::strncmp(type->tp_name, "numpy.bool", 10) != 0;
        return PyFloat_Check(amount) || integer;
    }
    if (PyLong_Check(amount)) {
        return keeps_operators(type, &PyLong_Type);
    }
    return PyFloat_Check(amount) && keeps_operators(type, &PyFloat_Type);
}

Ref plain_number(PyObject* amount, std::source_location where) {
    if (PyLong_CheckExact(amount) || PyFloat_CheckExact(amount)) {
        return Ref::borrow(amount);
    }
    if (PyFloat_Check(amount)) {
        return checked(PyFloat_FromDouble(PyFloat_AS_DOUBLE(amount)), where);
    }
    // An int subclass's own value, or a numpy integer's by its C conversion.
    return checked(PyNumber_Index(amount), where);
}

Money Money::of(PyObject* value) {
    if (PyLong_CheckExact(value)) {
        int overflow = 0;
        long long whole = PyLong_AsLongLongAndOverflow(value, &overflow);
        // Compared on both sides: -2**63 has no positive counterpart to compare with.
        constexpr auto limit = static_cast<long long>(native_int_limit);
        if (overflow == 0 && whole > -limit && whole < limit) {
            return of_int(whole);
        }
    } else if (PyFloat_CheckExact(value)) {
        return of_float(PyFloat_AS_DOUBLE(value));
    }
    return Money(Ref::borrow(value));
}

Money Money::copy() const {
    if (kind_ == Kind::Object) {
        return Money(Ref::borrow(object_.get()));
    }
    return Money(kind_, number_);
}

Money Money::plain() const {
    if (kind_ == Kind::Object && int_or_float_arithmetic(object_.get())) {
        return of(plain_number(object_.get()).get());
    }
    return copy();
}

Ref Money::object(std::source_location where) const {
    switch (kind_) {
        case Kind::Int:
            return checked(PyLong_FromLongLong(static_cast<long long>(number_)), where);
        case Kind::Float:
            return checked(PyFloat_FromDouble(number_), where);
        case Kind::Object:
            break;
    }
    return Ref::borrow(object_.get());
}

Money Money::generic(const Money& a, const Money& b, binaryfunc operation) {
    Ref left = a.object();
    Ref right = b.object();
    Ref result = checked(operation(left.get(), right.get()));
    return of(result.get());
}

bool Money::generic_compare(const Money& a, const Money& b, int operation) {
    Ref left = a.object();
    Ref right = b.object();
    Ref answer = checked(PyObject_RichCompare(left.get(), right.get(), operation));
    return pyext::truth(answer.get());
}

Money Money::generic_round(const Money& a) {
    // The built-in round, looked up at the time of the call.
    Ref function = pyext::builtin_round();
    Ref digits = checked(PyLong_FromLong(2));
    PyObject* arguments[] = {a.object_.get(), digits.get()};
    Ref result = checked(PyObject_Vectorcall(function.get(), arguments, 2, nullptr));
    return of(result.get());
}

}  // namespace brimlow
