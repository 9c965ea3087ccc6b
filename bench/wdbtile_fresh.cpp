// wdbtile_fresh FILE ORDER COLD: one sample of the tile load against reading the same bytes, taken
// in a process of its own so that both start with memory the kernel has never handed out, as
// zelworld does on every request. Run with the working directory in ROOT/cgi-bin, FILE being the
// tile file that ROOT's setup file names. Times, in this order on one line of standard output, in
// milliseconds: one read() of FILE into a freshly mapped buffer; the same into a fresh buffer
// advised for huge pages; the same again into the now touched buffer; the whole load. ORDER
// "load-first" loads before reading, anything else reads first. COLD 1 drops the file from the
// page cache before each of the four.
#include "wdbtile.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

using Clock = std::chrono::steady_clock;

static double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

static void dropFromCache(const char *path) {
    int fd = open(path, O_RDONLY);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// One read() of the whole file into buf (open and close included, as the load opens its file).
static void readInto(const char *path, void *buf, size_t size) {
    int fd = open(path, O_RDONLY);
    ssize_t n = read(fd, buf, size);
    close(fd);
    if (n != (ssize_t)size)
        abort();
}

// Fresh anonymous memory of size bytes; with huge, aligned to and advised for 2 MiB pages.
static void *freshBuffer(size_t size, bool huge) {
    const size_t H = 2u << 20;
    size_t len = huge ? (size + H - 1) / H * H + H : size;
    void *m = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        abort();
    if (!huge)
        return m;
    char *aligned = (char *)(((uintptr_t)m + H - 1) & ~(uintptr_t)(H - 1));
    madvise(aligned, len - H, MADV_HUGEPAGE);
    return aligned;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: wdbtile_fresh FILE ORDER COLD\n");
        return 2;
    }
    const char *path = argv[1];
    bool loadFirst = strcmp(argv[2], "load-first") == 0, cold = strcmp(argv[3], "1") == 0;
    struct stat st;
    if (stat(path, &st) != 0)
        return 1;
    size_t size = (size_t)st.st_size;

    double tLoad = 0, tFresh, tHuge, tTouched;
    auto load = [&] {
        if (cold)
            dropFromCache(path);
        auto t0 = Clock::now();
        if (loadTileStore() != 0)
            abort();
        tLoad = msSince(t0);
    };
    if (loadFirst)
        load();

    void *fresh = freshBuffer(size, false), *huge = freshBuffer(size, true);
    if (cold)
        dropFromCache(path);
    auto t0 = Clock::now();
    readInto(path, fresh, size);
    tFresh = msSince(t0);
    if (cold)
        dropFromCache(path);
    t0 = Clock::now();
    readInto(path, huge, size);
    tHuge = msSince(t0);
    if (cold)
        dropFromCache(path);
    t0 = Clock::now();
    readInto(path, fresh, size);
    tTouched = msSince(t0);

    if (!loadFirst)
        load();
    printf("%.6f %.6f %.6f %.6f\n", tFresh, tHuge, tTouched, tLoad);
    return 0;
}
