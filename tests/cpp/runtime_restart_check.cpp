// An embedding host that ends its runtime and starts a new one in the same process, as a
// host does that restarts its scripting: each runtime runs the same script (argv[1]), which
// imports both modules and calls them.  Prints "runtimes N, failures M"; exits non-zero when
// a script failed in any runtime.  Built a second time with AddressSanitizer's leak
// detection (runtime_restart_leak_check), whose report at exit follows that line.
#include <Python.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: runtime_restart_check SCRIPT RUNTIMES\n");
        return 2;
    }
    const int runtimes = std::atoi(argv[2]);
    int failures = 0;
    for (int runtime = 0; runtime < runtimes; ++runtime) {
        Py_Initialize();
        // The script prints its own account of what failed.
        if (PyRun_SimpleString(argv[1]) != 0) {
            std::printf("runtime %d: the script failed\n", runtime);
            ++failures;
        }
        std::fflush(stdout);
        if (Py_FinalizeEx() != 0) {
            std::printf("runtime %d: finalisation failed\n", runtime);
            ++failures;
        }
    }
    std::printf("runtimes %d, failures %d\n", runtimes, failures);
    // Out before the leak report, which ends the process without flushing it.
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
