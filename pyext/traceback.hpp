// Traceback entries for errors raised in C++ code, so that the host's traceback names the
// operation (or the module's initialisation) and the source line of the failing statement.
#pragma once

#include <Python.h>

#include <cstddef>
#include <source_location>
#include <string_view>

namespace pyext {

// Adds the entry `File "<dir/file.cpp>", line N, in <function>` to the exception that is
// currently set.  Never raises: when the entry cannot be made the original exception
// stays set unchanged.
void add_traceback_entry(const char* function, const std::source_location& where, PyObject* globals);

// Room for the file name of an entry; a longer one keeps its end.
inline constexpr std::size_t traceback_file_name_size = 256;

// "folder/file.cpp" of the full build path the compiler hands us, with '/' whatever
// separator the compiler used (MSVC's __FILE__ has '\\'), written into `buffer`.  Nothing
// on the heap: this runs while an error is being reported.
const char* traceback_file_name(std::string_view path, char (&buffer)[traceback_file_name_size]) noexcept;

}  // namespace pyext
