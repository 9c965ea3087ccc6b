// Path checks and the confined opening of base pictures and of the log directory. Textual checks
// refuse what a request spells out ("/", ".."); where others can write (TmpDir), the file actually
// opened is checked through its descriptor, so no link swapped in between check and use counts.
#include "QVM_Path.h"

#include "QV.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

int QVM_PlainName(const char *name) {
    return !strchr(name, '/') && !strstr(name, "..");
}

int QVM_HasDotDotComponent(const char *path) {
    const char *p = path;
    for (;;) {
        const char *slash = strchr(p, '/');
        size_t len = slash ? (size_t)(slash - p) : strlen(p);
        if (len == 2 && p[0] == '.' && p[1] == '.')
            return 1;
        if (!slash)
            return 0;
        p = slash + 1;
    }
}

int QVM_PathWithin(const char *path, const char *dir) {
    size_t n = strlen(dir);
    if (n == 0 || strncmp(path, dir, n) != 0)
        return 0;
    // A directory written with its trailing slash already ends where its contents begin.
    return path[n] == '\0' || path[n] == '/' || dir[n - 1] == '/';
}

int QVM_FdWithin(int fd, const char *dir) {
    // The kernel names the file a descriptor refers to, with every link resolved.
    char link[64], where[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, where, sizeof where - 1);
    if (n <= 0 || (size_t)n >= sizeof where - 1 || where[0] != '/')
        return 0;
    where[n] = '\0';
    char *d = *dir ? realpath(dir, nullptr) : nullptr;
    if (!d)
        return 0;
    int within = QVM_PathWithin(where, d);
    free(d);
    return within;
}

// Sets fd back to blocking reads and wraps it in a stream; null (fd closed) on failure.
static FILE *blockingStream(int fd, const char *mode) {
    int flags = fcntl(fd, F_GETFL);
    FILE *f =
        flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, mode) : nullptr;
    if (!f)
        close(fd);
    return f;
}

FILE *QVM_OpenPicture(const char *path) {
    const char *tmp = QV_OptVar("TmpDir");
    bool inTmp = QVM_PathWithin(path, tmp);
    if (QVM_HasDotDotComponent(path) || (!inTmp && !QVM_PathWithin(path, QV_OptVar("DocsDir"))))
        return nullptr;
    // Without O_NONBLOCK a FIFO in place of a picture would hold the request forever.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (inTmp && !QVM_FdWithin(fd, tmp))) {
        close(fd);
        return nullptr;
    }
    return blockingStream(fd, "rb");
}

int QVM_OpenTmpDir(const char *path) {
    const char *tmp = QV_OptVar("TmpDir");
    if (!*path || !QVM_PathWithin(path, tmp) || QVM_HasDotDotComponent(path))
        return -1;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!QVM_FdWithin(fd, tmp)) {
        close(fd);
        return -1;
    }
    return fd;
}

FILE *QVM_CreateIn(int dirfd, const char *name) {
    int fd = openat(dirfd, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    0644);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    return blockingStream(fd, "w");
}
