/* An embedding host as a Windows host application is one: the program sits in the folder of
 * the interpreter it embeds (python312.dll, python312.zip, Lib\site-packages) and starts that
 * interpreter from there, with PyConfig's home set to its own folder and nothing taken from
 * the environment.  Each round starts the interpreter, runs the host's script (the file
 * SCRIPT: install the host modules, import both modules, register on the page, run the
 * simulator and an estimate, check that the modules are this round's), and finalises it;
 * ROUNDS rounds in one process, as a host that restarts its scripting.
 *
 *     windows_embedding_host.exe SCRIPT ROUNDS
 *
 * Prints a line for each failed round, then "rounds N, failures M" and the process's working
 * set after the first and the last round; exits 1 when a round failed, 2 on bad arguments.
 * scripts/windows-tests builds it with zig into the Windows interpreter's folder;
 * tests/hardening/test_one_module.py runs it there. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <windows.h>
/* psapi.h needs the types of windows.h. */
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

/* The whole of the file at `path`, NUL-terminated, or NULL. */
static char* read_script(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file == NULL) {
        return NULL;
    }
    char* text = NULL;
    if (fseek(file, 0, SEEK_END) == 0) {
        long size = ftell(file);
        if (size >= 0 && fseek(file, 0, SEEK_SET) == 0 && (text = malloc((size_t)size + 1)) != NULL) {
            if (fread(text, 1, (size_t)size, file) == (size_t)size) {
                text[size] = '\0';
            } else {
                free(text);
                text = NULL;
            }
        }
    }
    fclose(file);
    return text;
}

/* The folder of this program, without its final backslash. */
static int own_folder(wchar_t* folder, DWORD capacity) {
    DWORD length = GetModuleFileNameW(NULL, folder, capacity);
    if (length == 0 || length >= capacity) {
        return 0;
    }
    wchar_t* last = wcsrchr(folder, L'\\');
    if (last == NULL) {
        return 0;
    }
    *last = L'\0';
    return 1;
}

static double working_set_mib(void) {
    PROCESS_MEMORY_COUNTERS counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        return -1.0;
    }
    return (double)counters.WorkingSetSize / (1024.0 * 1024.0);
}

/* One round: the interpreter started from `home`, the script run, the interpreter ended.
 * Says what failed and returns 0, or returns 1. */
static int one_round(int round, const wchar_t* home, const char* script) {
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    PyStatus status = PyConfig_SetString(&config, &config.home, home);
    if (!PyStatus_Exception(status)) {
        status = Py_InitializeFromConfig(&config);
    }
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        printf("round %d: the interpreter did not start: %s\n", round, status.err_msg ? status.err_msg : "?");
        return 0;
    }
    /* The script prints its own account of what failed. */
    int fine = PyRun_SimpleString(script) == 0;
    if (!fine) {
        printf("round %d: the script failed\n", round);
    }
    fflush(stdout);
    if (Py_FinalizeEx() != 0) {
        printf("round %d: finalisation failed\n", round);
        fine = 0;
    }
    return fine;
}

int main(int argc, char** argv) {
    if (argc != 3 || atoi(argv[2]) < 1) {
        fprintf(stderr, "usage: windows_embedding_host SCRIPT ROUNDS\n");
        return 2;
    }
    char* script = read_script(argv[1]);
    wchar_t home[MAX_PATH];
    if (script == NULL || !own_folder(home, MAX_PATH)) {
        fprintf(stderr, "windows_embedding_host: cannot read %s or find the program's folder\n", argv[1]);
        free(script);
        return 2;
    }
    const int rounds = atoi(argv[2]);
    int failures = 0;
    double first = 0.0;
    for (int round = 1; round <= rounds; ++round) {
        failures += !one_round(round, home, script);
        if (round == 1) {
            first = working_set_mib();
        }
    }
    printf("rounds %d, failures %d\n", rounds, failures);
    printf("working set after round 1: %.2f MiB, after round %d: %.2f MiB\n", first, rounds, working_set_mib());
    free(script);
    return failures == 0 ? 0 : 1;
}
