// Swaps two names (a folder and a link, say) as fast as it can, so that a
// run working on paths below them meets every state of the swap. Exits on
// SIGTERM or when its time is up, with the names as it found them, and
// prints how many swaps it made.
//
//   safety_flipper <name-a> <name-b> <milliseconds>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace {

volatile sig_atomic_t g_stop = 0;

void onTerm(int)
{
    g_stop = 1;
}

long long nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

bool exchange(const char* a, const char* b)
{
    return syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s <name-a> <name-b> <milliseconds>\n", argv[0]);
        return 2;
    }
    signal(SIGTERM, onTerm);
    const long long end = nowMs() + atoll(argv[3]);
    long long swaps = 0;
    // Tell the caller the loop runs.
    printf("ready\n");
    fflush(stdout);
    while (!g_stop && nowMs() < end) {
        for (int i = 0; i < 64; ++i) {
            if (!exchange(argv[1], argv[2])) {
                perror("renameat2");
                return 1;
            }
            ++swaps;
        }
    }
    if (swaps % 2 != 0 && exchange(argv[1], argv[2])) {
        ++swaps;
    }
    printf("%lld\n", swaps);
    return 0;
}
