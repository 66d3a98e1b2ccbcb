// The entry point of add_code_after_line: bind the arguments, run the edit, and turn an
// ordinary error of the edit into the "An error occurred: ..." line.  Interrupts and exit
// requests are not the edit's to report: they leave the function with its traceback entry.
#include "function.hpp"

#include <new>
#include <source_location>

#include "page.hpp"
#include "pyext/binding.hpp"
#include "pyext/builtins.hpp"
#include "pyext/error.hpp"
#include "pyext/guard.hpp"

namespace registration {
namespace {

using pyext::checked;
using pyext::Ref;

constexpr pyext::Signature signature("add_code_after_line", std::array{"file_path", "code_to_add", "target_line"});

constexpr const char traceback_name[] = "Add_strategy_Brimlow.add_code_after_line";

// Takes the error that is set and tells the user about it in one line.
void report_error() {
    Ref error = Ref::steal(PyErr_GetRaisedException());
    Ref message = checked(PyUnicode_FromFormat("An error occurred: %S", error.get()));
    pyext::print_line(message.get());
}

}  // namespace

PyObject* add_code_after_line_entry(PyObject* module, PyObject* args, PyObject* kwargs) {
    const std::source_location defined_at = std::source_location::current();
    const bool done = pyext::guarded(traceback_name, PyModule_GetDict(module), [&] {
        decltype(signature)::Arguments bound;
        signature.bind(args, kwargs, bound, defined_at);
        // The values are ours for the whole call, whatever the caller's dict goes through.
        try {
            add_code_after_line(bound[signature.position("file_path")].get(),
                                bound[signature.position("code_to_add")].get(),
                                bound[signature.position("target_line")].get());
        } catch (const pyext::PythonError&) {
            if (!PyErr_ExceptionMatches(PyExc_Exception)) {
                throw;
            }
            report_error();
        } catch (const std::bad_alloc&) {
            PyErr_NoMemory();
            report_error();
        }
    });
    if (!done) {
        return nullptr;
    }
    Py_RETURN_NONE;
}

}  // namespace registration
