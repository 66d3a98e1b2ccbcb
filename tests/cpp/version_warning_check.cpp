// The version warnings of both modules on faked running versions: the exact texts when the
// version differs, nothing when it is 3.12, and a failure when the warning filters make the
// warning an error.  Prints each mismatch and "checked N, mismatches M"; exits non-zero on
// a mismatch.
#include <Python.h>

#include <cstdio>
#include <string>

#include "pyext/version_warning.hpp"

namespace {

int checked = 0;
int mismatches = 0;

// Runs `warn` with warnings turned into errors and compares the text it raised ("" for none).
template <typename Warn>
void expect(const char* label, Warn warn, const std::string& expected) {
    PyRun_SimpleString("import warnings; warnings.simplefilter('error')");
    std::string raised;
    if (!warn()) {
        PyObject* error = PyErr_GetRaisedException();
        const bool runtime_warning = PyErr_GivenExceptionMatches(error, PyExc_RuntimeWarning) != 0;
        PyObject* text = PyObject_Str(error);
        raised = (runtime_warning ? "" : "(not a RuntimeWarning) ") + std::string(PyUnicode_AsUTF8(text));
        Py_DECREF(text);
        Py_DECREF(error);
    }
    ++checked;
    if (raised != expected) {
        ++mismatches;
        std::printf("%s: raised \"%s\", expected \"%s\"\n", label, raised.c_str(), expected.c_str());
    }
}

constexpr unsigned long hex_version(unsigned long major, unsigned long minor) {
    return (major << 24) | (minor << 16) | 0xF0;
}

}  // namespace

int main() {
    Py_Initialize();
    expect("text 3.12.1", [] { return pyext::warn_unless_version_text_is_312("Brimlow", "3.12.1 (main)"); }, "");
    expect(
        "text 3.13.0", [] { return pyext::warn_unless_version_text_is_312("Brimlow", "3.13.0 (main)"); },
        "compiletime version 3.12 of module 'Brimlow' does not match runtime version 3.13");
    expect(
        "text 3.9.18", [] { return pyext::warn_unless_version_text_is_312("Brimlow", "3.9.18"); },
        "compiletime version 3.12 of module 'Brimlow' does not match runtime version 3.9");
    expect(
        "text 3.1", [] { return pyext::warn_unless_version_text_is_312("Brimlow", "3.1"); },
        "compiletime version 3.12 of module 'Brimlow' does not match runtime version 3.1");
    expect(
        "hex 3.12", [] { return pyext::warn_unless_hex_version_is_312("Add_strategy_Brimlow", hex_version(3, 12)); },
        "");
    expect(
        "hex 3.13", [] { return pyext::warn_unless_hex_version_is_312("Add_strategy_Brimlow", hex_version(3, 13)); },
        "compile time Python version 3.12 of module 'Add_strategy_Brimlow' does not match runtime version 3.13");
    expect(
        "hex 4.0", [] { return pyext::warn_unless_hex_version_is_312("Add_strategy_Brimlow", hex_version(4, 0)); },
        "compile time Python version 3.12 of module 'Add_strategy_Brimlow' does not match runtime version 4.0");
    // Under the default filters the warning is only shown, and the import goes on.
    PyRun_SimpleString("import warnings; warnings.resetwarnings(); warnings.simplefilter('ignore')");
    ++checked;
    if (!pyext::warn_unless_version_text_is_312("Brimlow", "3.13.0")) {
        ++mismatches;
        std::printf("an ignored warning failed the import\n");
        PyErr_Clear();
    }
    std::printf("checked %d, mismatches %d\n", checked, mismatches);
    return mismatches == 0 ? 0 : 1;
}
