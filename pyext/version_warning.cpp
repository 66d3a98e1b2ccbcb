// The version warnings, each text written out whole.
#include "version_warning.hpp"

#include <Python.h>

#include <cstddef>
#include <cstring>

namespace pyext {
namespace {

// Leading part of a version text: its digits up to the second dot, at most four characters
// ("3.12", "3.9").
void version_prefix(const char* version, char (&out)[5]) noexcept {
    int dots = 0;
    std::size_t length = 0;
    while (length < 4 && version[length] != '\0') {
        const char c = version[length];
        if (c == '.') {
            if (++dots == 2) {
                break;
            }
        } else if (c < '0' || c > '9') {
            break;
        }
        out[length++] = c;
    }
    out[length] = '\0';
}

}  // namespace

bool warn_unless_version_text_is_312(const char* module_name, const char* running_version) {
    if (std::strncmp(running_version, "3.12", 4) == 0) {
        return true;
    }
    char running[5];
    version_prefix(running_version, running);
    return PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                            "compiletime version 3.12 of module '%.100s' does not match runtime version %s",
                            module_name, running) == 0;
}

bool warn_unless_hex_version_is_312(const char* module_name, unsigned long running_hex_version) {
    const auto major = static_cast<int>((running_hex_version >> 24) & 0xFF);
    const auto minor = static_cast<int>((running_hex_version >> 16) & 0xFF);
    if (major == 3 && minor == 12) {
        return true;
    }
    return PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                            "compile time Python version 3.12 of module '%.100s' does not match runtime version %d.%d",
                            module_name, major, minor) == 0;
}

}  // namespace pyext
