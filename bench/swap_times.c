/* Counts a program's frames at the swap: loaded with LD_PRELOAD into any OpenGL program on X11, it
 * wraps glXSwapBuffers and eglSwapBuffers and appends one line per swap to the file that the
 * environment variable SWAP_TIMES_FILE names:
 *     <wall-clock seconds> <monotonic seconds>
 * both taken as the swap returns. The wall clock lets a script pick the swaps of a spell it timed
 * with `date`; the monotonic clock gives the frame intervals. bench/side-by-side builds and uses it,
 * so that our game and a peer game are counted by the same code.
 *
 * Programs reach the swap in three ways, and each is caught: a direct call (through the dynamic
 * linker, which finds this library first), dlsym on a libGL it opened itself (GLFW does so), and
 * glXGetProcAddress / eglGetProcAddress. Without SWAP_TIMES_FILE the library only passes the
 * calls on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef void (*GlxSwap)(void *display, unsigned long drawable);
typedef unsigned int (*EglSwap)(void *display, void *surface);
typedef void *(*GetProc)(const char *name);
typedef void *(*DlsymFunction)(void *handle, const char *name);

static DlsymFunction realDlsym;
static GlxSwap realGlxSwap;
static EglSwap realEglSwap;
static GetProc realGlxGetProc;
static GetProc realGlxGetProcArb;
static GetProc realEglGetProc;
static int outFile = -2; /* -2: not opened yet, -1: no file asked for or it cannot be written */
static pthread_mutex_t outLock = PTHREAD_MUTEX_INITIALIZER;

/* The real dlsym, found by its symbol version, since our own dlsym hides it from RTLD_NEXT lookups
 * through dlsym itself. glibc 2.34 and later export it as GLIBC_2.34, older ones as GLIBC_2.2.5. */
static void *nextSymbol(void *handle, const char *name)
{
    if (!realDlsym) {
        realDlsym = (DlsymFunction)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
        if (!realDlsym)
            realDlsym = (DlsymFunction)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
        if (!realDlsym) {
            fprintf(stderr, "swap_times: ERROR: cannot find the real dlsym\n");
            abort();
        }
    }
    return realDlsym(handle, name);
}

/* One line for the swap that just returned; the file opened at the first swap, in append mode, so
 * that a program killed at the end of its spell loses nothing already counted. */
static void recordSwap(void)
{
    struct timespec wall, mono;
    clock_gettime(CLOCK_MONOTONIC, &mono);
    clock_gettime(CLOCK_REALTIME, &wall);
    pthread_mutex_lock(&outLock);
    if (outFile == -2) {
        const char *path = getenv("SWAP_TIMES_FILE");
        outFile = -1;
        if (path && *path) {
            outFile = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (outFile < 0)
                fprintf(stderr, "swap_times: ERROR: cannot write %s\n", path);
        }
    }
    if (outFile >= 0) {
        char line[64];
        const int length = snprintf(line, sizeof line, "%lld.%09ld %lld.%09ld\n", (long long)wall.tv_sec,
                                    wall.tv_nsec, (long long)mono.tv_sec, mono.tv_nsec);
        if (write(outFile, line, (size_t)length) != length) {
            fprintf(stderr, "swap_times: ERROR: cannot write the swap's line\n");
            close(outFile);
            outFile = -1;
        }
    }
    pthread_mutex_unlock(&outLock);
}

void glXSwapBuffers(void *display, unsigned long drawable)
{
    if (!realGlxSwap)
        realGlxSwap = (GlxSwap)nextSymbol(RTLD_NEXT, "glXSwapBuffers");
    if (!realGlxSwap) {
        fprintf(stderr, "swap_times: ERROR: no glXSwapBuffers to pass the call to\n");
        return;
    }
    realGlxSwap(display, drawable);
    recordSwap();
}

unsigned int eglSwapBuffers(void *display, void *surface)
{
    if (!realEglSwap)
        realEglSwap = (EglSwap)nextSymbol(RTLD_NEXT, "eglSwapBuffers");
    if (!realEglSwap) {
        fprintf(stderr, "swap_times: ERROR: no eglSwapBuffers to pass the call to\n");
        return 0;
    }
    const unsigned int done = realEglSwap(display, surface);
    recordSwap();
    return done;
}

/* Our swaps in place of the driver's, whichever way the program asks for them. */
static void *ourSwap(const char *name)
{
    if (strcmp(name, "glXSwapBuffers") == 0)
        return (void *)glXSwapBuffers;
    if (strcmp(name, "eglSwapBuffers") == 0)
        return (void *)eglSwapBuffers;
    return NULL;
}

/* Keeps the real function behind one of ours where the program found it, since a libGL opened
 * with RTLD_LOCAL (as GLFW opens it) is out of RTLD_NEXT's reach. */
static void keepReal(const char *name, void *real)
{
    if (!real)
        return;
    if (strcmp(name, "glXSwapBuffers") == 0 && !realGlxSwap)
        realGlxSwap = (GlxSwap)real;
    else if (strcmp(name, "eglSwapBuffers") == 0 && !realEglSwap)
        realEglSwap = (EglSwap)real;
    else if (strcmp(name, "glXGetProcAddress") == 0 && !realGlxGetProc)
        realGlxGetProc = (GetProc)real;
    else if (strcmp(name, "glXGetProcAddressARB") == 0 && !realGlxGetProcArb)
        realGlxGetProcArb = (GetProc)real;
    else if (strcmp(name, "eglGetProcAddress") == 0 && !realEglGetProc)
        realEglGetProc = (GetProc)real;
}

/* The swap through a GetProcAddress function: the real one is looked up through it and kept,
 * ours is handed out; every other name is the real function's answer. */
static void *throughGetProc(GetProc *real, const char *realName, const char *name)
{
    if (!*real)
        *real = (GetProc)nextSymbol(RTLD_NEXT, realName);
    void *found = *real ? (*real)(name) : NULL;
    void *own = ourSwap(name);
    if (!own)
        return found;
    keepReal(name, found);
    return found ? own : NULL;
}

void *glXGetProcAddress(const char *name)
{
    return throughGetProc(&realGlxGetProc, "glXGetProcAddress", name);
}

void *glXGetProcAddressARB(const char *name)
{
    return throughGetProc(&realGlxGetProcArb, "glXGetProcAddressARB", name);
}

void *eglGetProcAddress(const char *name)
{
    return throughGetProc(&realEglGetProc, "eglGetProcAddress", name);
}

/* A program that opened libGL itself and looks the swap up there gets ours (GLFW does so); so it
 * does for the GetProcAddress functions, so that a swap looked up through them is ours as well.
 * Every other name, and the real functions behind ours, come from the real dlsym. (A program's own
 * dlsym(RTLD_NEXT, ...) now searches from this library on rather than from the caller's; both
 * games measured here run with it as without it.) */
void *dlsym(void *handle, const char *name)
{
    void *found = nextSymbol(handle, name);
    if (!found)
        return found;
    void *own = ourSwap(name);
    if (!own && strcmp(name, "glXGetProcAddress") == 0)
        own = (void *)glXGetProcAddress;
    if (!own && strcmp(name, "glXGetProcAddressARB") == 0)
        own = (void *)glXGetProcAddressARB;
    if (!own && strcmp(name, "eglGetProcAddress") == 0)
        own = (void *)eglGetProcAddress;
    if (!own)
        return found;
    keepReal(name, found);
    return own;
}
