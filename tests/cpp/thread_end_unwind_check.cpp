// A thread ended the way the interpreter ends a daemon thread at finalisation: pthread_exit
// from code the sanitizer does not see, with a frame of ours in between that has redzones and
// no cleanup, and one above it that has a cleanup.  Built with AddressSanitizer only.  The
// argument picks the size of that frame's buffer, which decides where the stale redzones lie
// (or, "overflow", a thread that writes past a buffer of its own); prints "ended" after the
// thread is joined.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Called through a pointer of a type without [[noreturn]], as from the interpreter's own code:
// no __asan_handle_no_return is made before it.
using EndThread = void (*)(void*);
EndThread volatile end_thread = pthread_exit;

int volatile cleanups = 0;

struct Cleanup {
    ~Cleanup() { cleanups = cleanups + 1; }
};

template <int size>
__attribute__((noinline)) void frame_with_redzones() {
    char volatile buffer[size];
    buffer[0] = 1;
    end_thread(nullptr);
    buffer[size - 1] = 2;
}

template <int size>
void* thread_body(void*) {
    Cleanup cleanup;
    frame_with_redzones<size>();
    return nullptr;
}

void* overflow_body(void*) {
    char buffer[16];
    std::memset(buffer, 1, sizeof buffer + cleanups + 1);  // one byte past its end
    cleanups = buffer[0];
    return nullptr;
}

using Body = void* (*)(void*);
constexpr Body bodies[] = {thread_body<1>,   thread_body<8>,   thread_body<16>,  thread_body<24>,
                           thread_body<32>,  thread_body<48>,  thread_body<64>,  thread_body<96>,
                           thread_body<128>, thread_body<192>, thread_body<256>, thread_body<512>};

}  // namespace

int main(int argc, char** argv) {
    constexpr int count = sizeof bodies / sizeof bodies[0];
    const bool overflow = argc == 2 && std::strcmp(argv[1], "overflow") == 0;
    const int which = argc == 2 && !overflow ? std::atoi(argv[1]) : -1;
    if (!overflow && (which < 0 || which >= count)) {
        std::fprintf(stderr, "usage: thread_end_unwind_check 0..%d|overflow\n", count - 1);
        return 2;
    }
    pthread_t thread;
    if (pthread_create(&thread, nullptr, overflow ? overflow_body : bodies[which], nullptr) != 0 ||
        pthread_join(thread, nullptr) != 0) {
        return 1;
    }
    std::puts(overflow || cleanups == 1 ? "ended" : "the cleanup did not run");
    return 0;
}
