/* Records the time of every frame a program presents, for measuring freezes
 * and frame rates from outside: preloaded (LD_PRELOAD) into the launcher, it
 * wraps SDL_RenderPresent and appends each present's CLOCK_MONOTONIC time in
 * nanoseconds, then the presenting thread's own processor time
 * (CLOCK_THREAD_CPUTIME_ID, the frame loop's), two decimal numbers a line, to
 * the file QV_FRAME_TIMES_FILE names. The second tells a frame loop that
 * worked long between two frames from one a loaded machine left waiting. Without that variable it only passes the call on. Built without the
 * sanitizers, so that it also loads into the programs that have none; a
 * sanitizer build's process takes it with verify_asan_link_order=0. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*PresentFunction)(void*);

static PresentFunction realPresent;
static int timesFile = -2; /* -2: not opened yet, -1: not recording */

static void RecordPresent(void)
{
    if (timesFile == -2) {
        const char* path = getenv("QV_FRAME_TIMES_FILE");
        timesFile = path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (timesFile < 0) return;
    struct timespec now, worked;
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &worked);
    char line[48];
    const int length = snprintf(line, sizeof line, "%lld %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
                                (long long)worked.tv_sec * 1000000000LL + worked.tv_nsec);
    /* One write a line: a reader never sees half a line, the program ending
     * at any point leaves whole lines behind. */
    if (write(timesFile, line, (size_t)length) != length) timesFile = -1;
}

void SDL_RenderPresent(void* renderer)
{
    if (!realPresent) realPresent = (PresentFunction)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    if (realPresent) realPresent(renderer);
    RecordPresent();
}
