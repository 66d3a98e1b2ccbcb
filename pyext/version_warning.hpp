// The warning of a module that runs in an interpreter it was not built for.
#pragma once

namespace pyext {

// The version warnings of a module built for CPython 3.12, in the two wordings that our
// modules use; the running version is a parameter so that a check can fake it.  False
// with an exception set when the warning filters turn the warning into an error.
//   "compiletime version 3.12 of module '<name>' does not match runtime version <x.y>",
//   unless the running version text begins with "3.12";
bool warn_unless_version_text_is_312(const char* module_name, const char* running_version);
//   "compile time Python version 3.12 of module '<name>' does not match runtime version
//   <major>.<minor>", unless the running hex version's major and minor are 3 and 12.
bool warn_unless_hex_version_is_312(const char* module_name, unsigned long running_hex_version);

}  // namespace pyext
