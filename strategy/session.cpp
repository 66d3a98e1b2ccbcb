#include "operations.hpp"
namespace brimlow {
pyext::Ref play_live_session(const Host&, PyObject* const*) {
    pyext::fail_with(PyExc_NotImplementedError, "live session");
}
}
