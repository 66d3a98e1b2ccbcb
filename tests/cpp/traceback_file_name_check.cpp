// The file names of traceback entries: "folder/file.cpp" with '/' whatever separator the
// compiler's __FILE__ has (MSVC gives '\'), and a name too long for the buffer keeps its
// end.  Prints each mismatch and "checked N, mismatches M"; exits non-zero on a mismatch.
#include <cstdio>
#include <cstring>
#include <string>

#include "pyext/traceback.hpp"

int main() {
    const std::string long_folder(300, 'x');
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"/home/build/brimlow/strategy/module.cpp", "strategy/module.cpp"},
        {"C:\\Users\\build\\brimlow\\strategy\\module.cpp", "strategy/module.cpp"},
        {"D:\\a\\brimlow\\brimlow/registration\\function.cpp", "registration/function.cpp"},
        {"C:/src/brimlow\\pyext\\binding.cpp", "pyext/binding.cpp"},
        {"strategy\\money.cpp", "strategy/money.cpp"},
        {"money.cpp", "money.cpp"},
        {"\\money.cpp", "/money.cpp"},
        {"C:\\" + long_folder + "\\file.cpp",
         (long_folder + "/file.cpp").substr(long_folder.size() + 9 - (pyext::traceback_file_name_size - 1))},
    };
    int checked = 0;
    int mismatches = 0;
    for (const auto& c : cases) {
        char buffer[pyext::traceback_file_name_size];
        const char* name = pyext::traceback_file_name(c.path, buffer);
        if (c.expected != name) {
            std::printf("%s: %s, expected %s\n", c.path.c_str(), name, c.expected.c_str());
            ++mismatches;
        }
        ++checked;
    }
    std::printf("checked %d, mismatches %d\n", checked, mismatches);
    return mismatches == 0 ? 0 : 1;
}
