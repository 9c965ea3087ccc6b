// Path checks and the confined opening of base pictures. Textual checks refuse what a request
// spells out ("/", ".."); resolving the path catches symbolic links that lead elsewhere.
#include "QVM_Path.h"

#include "QV.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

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

// The path with every link resolved, or "" when it cannot be resolved.
static std::string resolved(const char *path) {
    if (!*path)
        return "";
    char *r = realpath(path, nullptr);
    if (!r)
        return "";
    std::string s = r;
    free(r);
    return s;
}

int QVM_ResolvesWithin(const char *path, const char *dir) {
    std::string p = resolved(path), d = resolved(dir);
    if (p.empty() || d.empty())
        return 0;
    return QVM_PathWithin(p.c_str(), d.c_str());
}

FILE *QVM_OpenPicture(const char *path) {
    if (!QVM_ResolvesWithin(path, QV_Var("DocsDir")) && !QVM_ResolvesWithin(path, QV_Var("TmpDir")))
        return nullptr;
    std::string r = resolved(path);
    struct stat st;
    if (stat(r.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    return fopen(r.c_str(), "rb");
}
