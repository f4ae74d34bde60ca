// Preloaded into a command run for the kill tests: counts every call that changes the disk and
// kills the process (SIGKILL, as a user's task manager or a crash would) at the k-th one, a write
// cut in half first. MORVANE_KILL_AT=k kills; MORVANE_KILL_COUNT=file writes how many such calls
// a run made, at its end, for the test to choose its points.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static atomic_long calls;
static long kill_at = -1;

__attribute__((constructor)) static void start(void) {
    const char* at = getenv("MORVANE_KILL_AT");
    kill_at = at != NULL ? atol(at) : -1;
}

__attribute__((destructor)) static void finish(void) {
    const char* file = getenv("MORVANE_KILL_COUNT");
    if (file != NULL) {
        FILE* out = fopen(file, "w");
        if (out != NULL) {
            fprintf(out, "%ld\n", (long)atomic_load(&calls));
            fclose(out);
        }
    }
}

// Whether this call is the one to die at: once it is, `half` says to cut a write in half first.
static int dies_here(void) {
    const long n = atomic_fetch_add(&calls, 1) + 1;
    return kill_at > 0 && n == kill_at;
}

static void die(void) {
    kill(getpid(), SIGKILL);
    for (;;) {
        pause();
    }
}

#define REAL(name, type) \
    static type real = NULL; \
    if (real == NULL) { \
        real = (type)dlsym(RTLD_NEXT, name); \
    }

static int changes_the_disk(int flags) {
    return (flags & (O_CREAT | O_TRUNC | O_WRONLY | O_RDWR)) != 0;
}

static int open_at(const char* name, int dirfd, const char* path, int flags, mode_t mode) {
    typedef int (*openat_t)(int, const char*, int, ...);
    REAL(name, openat_t);
    if (changes_the_disk(flags) && dies_here()) {
        die();
    }
    return real(dirfd, path, flags, mode);
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    typedef int (*open_t)(const char*, int, ...);
    REAL("open", open_t);
    if (changes_the_disk(flags) && dies_here()) {
        die();
    }
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    typedef int (*open_t)(const char*, int, ...);
    REAL("open64", open_t);
    if (changes_the_disk(flags) && dies_here()) {
        die();
    }
    return real(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return open_at("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return open_at("openat64", dirfd, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    typedef ssize_t (*write_t)(int, const void*, size_t);
    REAL("write", write_t);
    if (dies_here()) {
        real(fd, data, size / 2);  // cut in half, then the end
        die();
    }
    return real(fd, data, size);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    typedef ssize_t (*pwrite_t)(int, const void*, size_t, off_t);
    REAL("pwrite64", pwrite_t);
    if (dies_here()) {
        real(fd, data, size / 2, offset);
        die();
    }
    return real(fd, data, size, offset);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    typedef ssize_t (*writev_t)(int, const struct iovec*, int);
    REAL("writev", writev_t);
    if (dies_here()) {
        if (count > 0) {
            write(fd, parts[0].iov_base, parts[0].iov_len / 2);
        }
        die();
    }
    return real(fd, parts, count);
}

ssize_t copy_file_range(int in, off64_t* in_offset, int out, off64_t* out_offset, size_t size,
                        unsigned int flags) {
    typedef ssize_t (*copy_t)(int, off64_t*, int, off64_t*, size_t, unsigned int);
    REAL("copy_file_range", copy_t);
    if (dies_here()) {
        real(in, in_offset, out, out_offset, size / 2, flags);
        die();
    }
    return real(in, in_offset, out, out_offset, size, flags);
}

// The calls that change a name or a file's metadata: each dies before it is made.
#define DIES_BEFORE(ret, name, params, args) \
    ret name params { \
        typedef ret(*name##_t) params; \
        REAL(#name, name##_t); \
        if (dies_here()) { \
            die(); \
        } \
        return real args; \
    }

DIES_BEFORE(int, rename, (const char* a, const char* b), (a, b))
DIES_BEFORE(int, renameat, (int da, const char* a, int db, const char* b), (da, a, db, b))
DIES_BEFORE(int, renameat2, (int da, const char* a, int db, const char* b, unsigned int f),
            (da, a, db, b, f))
DIES_BEFORE(int, link, (const char* a, const char* b), (a, b))
DIES_BEFORE(int, linkat, (int da, const char* a, int db, const char* b, int f), (da, a, db, b, f))
DIES_BEFORE(int, symlinkat, (const char* a, int d, const char* b), (a, d, b))
DIES_BEFORE(int, unlink, (const char* a), (a))
DIES_BEFORE(int, unlinkat, (int d, const char* a, int f), (d, a, f))
DIES_BEFORE(int, rmdir, (const char* a), (a))
DIES_BEFORE(int, mkdir, (const char* a, mode_t m), (a, m))
DIES_BEFORE(int, mkdirat, (int d, const char* a, mode_t m), (d, a, m))
DIES_BEFORE(int, fchmod, (int fd, mode_t m), (fd, m))
DIES_BEFORE(int, fchmodat, (int d, const char* a, mode_t m, int f), (d, a, m, f))
DIES_BEFORE(int, futimens, (int fd, const struct timespec t[2]), (fd, t))
DIES_BEFORE(int, utimensat, (int d, const char* a, const struct timespec t[2], int f),
            (d, a, t, f))
DIES_BEFORE(int, ftruncate64, (int fd, off64_t n), (fd, n))
