// The generic side of money amounts: the interpreter's number protocol.
#include "money.hpp"

#include "pyext/builtins.hpp"

namespace brimlow {

using pyext::checked;
using pyext::Ref;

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
