// The rules that are not templates: the refusals of a session that could never end.
#include "progression.hpp"

#include <cmath>
#include <initializer_list>

#include "pyext/error.hpp"

namespace brimlow {

void refuse_endless_session(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss) {
    const struct {
        const char* name;
        PyObject* value;
    } amounts[] = {
        {"base_unit", base_unit}, {"initial_balance", initial_balance}, {"goal", goal}, {"max_loss", max_loss}};
    for (const auto& amount : amounts) {
        if (PyFloat_Check(amount.value) && !std::isfinite(PyFloat_AS_DOUBLE(amount.value))) {
            PyErr_Format(PyExc_ValueError, "%s must be a finite amount, not %R", amount.name, amount.value);
            pyext::fail();
        }
    }
    if (!PyNumber_Check(base_unit)) {
        return;
    }
    Money unit = Money::of(base_unit);
    if (!(unit > Money::of_int(0))) {
        PyErr_Format(PyExc_ValueError, "base_unit must be greater than 0, not %R", base_unit);
        pyext::fail();
    }
    if (!(fresh_stake(unit) > Money::of_int(0))) {
        PyErr_Format(PyExc_ValueError,
                     "base_unit %R is too small: the stake round(5 * base_unit, 2) is 0 and can never move the balance",
                     base_unit);
        pyext::fail();
    }
}

bool plain_amounts(PyObject* base_unit, PyObject* initial_balance, PyObject* goal, PyObject* max_loss) noexcept {
    for (PyObject* amount : {base_unit, initial_balance, goal, max_loss}) {
        if (!(PyLong_CheckExact(amount) || PyFloat_CheckExact(amount))) {
            return false;
        }
    }
    return true;
}

void refuse_balance_beyond_reach(PyObject* initial_balance, const Money& balance, const Money& stake,
                                 const Money& win) {
    pyext::Ref at = balance.object();
    pyext::Ref largest_stake = stake.object();
    pyext::Ref largest_win = win.object();
    PyErr_Format(PyExc_ValueError,
                 "initial_balance %R is too large for these stakes to move the balance: at %R neither the largest "
                 "stake %R nor the largest win %R changes it, so the session would never end",
                 initial_balance, at.get(), largest_stake.get(), largest_win.get());
    pyext::fail();
}

}  // namespace brimlow
