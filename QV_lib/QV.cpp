// Setup file, setup variables, environment exports, the error record, the fatal exit and
// allocation that never returns null. State: the setup table, the error record and the die
// handler, all process-global for the one request a process serves.
#include "QV.h"

#include "QV_Str.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#ifndef ZEL_INSTALL_ROOT
#define ZEL_INSTALL_ROOT "/zeldev/beta"
#endif

int QV_Errno = 0;
char QV_Errstr[1024] = "";
QV_Hasht *QV_GSetup = nullptr;

// The installed die handler; null until QV_SetDieHandler, so QV_Die then writes to stderr.
static QV_DieHandler gDieHandler = nullptr;

// Longest setup line kept (before its newline) and longest setup name; longer ones are skipped
// whole, since a cut name or value could silently stand for another setting.
enum { SETUP_LINE_MAX = 2046, SETUP_NAME_MAX = 63 };

static void discardValue(QV_Elem value) {
    free(value);
}

const char *QV_InstallRoot(void) {
    const char *root = getenv("QV_INSTALL_ROOT");
    return (root && *root) ? root : ZEL_INSTALL_ROOT;
}

const char *QV_SetupPath(void) {
    static std::string path;
    path = std::string(QV_InstallRoot()) + "/lib/conf/SETUP.dat";
    return path.c_str();
}

// Reads the rest of an overlong line so the next fgets starts on the following line.
static void skipRestOfLine(FILE *f) {
    int c;
    while ((c = getc(f)) != EOF && c != '\n') {
    }
}

static void parseSetupLine(char *line) {
    char *space = strchr(line, ' ');
    if (!space)
        return;
    size_t nameLen = (size_t)(space - line);
    if (nameLen > SETUP_NAME_MAX)
        return;
    char name[SETUP_NAME_MAX + 1];
    memcpy(name, line, nameLen);
    name[nameLen] = '\0';
    QV_HashtAtPut(QV_GSetup, name, QV_Strdup(space + 1));
}

int QV_ParseConfig(void) {
    QV_HashtFree(QV_GSetup);
    QV_GSetup = QV_HashtAllocCS(83, discardValue);
    const char *path = QV_SetupPath();
    FILE *f = fopen(path, "r");
    if (!f)
        return QV_Err(0, "couldn't open %s", path);
    char line[SETUP_LINE_MAX + 2];
    while (fgets(line, sizeof line, f)) {
        size_t len = strlen(line);
        bool complete = len > 0 && line[len - 1] == '\n';
        if (!complete && len == sizeof line - 1 && !feof(f)) {
            skipRestOfLine(f);
            continue;
        }
        if (line[0] == '#' || line[0] == '\n')
            continue;
        if (complete)
            line[len - 1] = '\0';
        parseSetupLine(line);
    }
    fclose(f);
    if (*QV_Var("TmpDir") == '\0') {
        char tmp[SETUP_LINE_MAX + 8];
        snprintf(tmp, sizeof tmp, "%s/tmp", QV_Var("TopDir"));
        QV_SetVar("TmpDir", tmp);
    }
    return 0;
}

const char *QV_Var(const char *name) {
    if (!QV_GSetup)
        return "";
    const char *value = (const char *)QV_HashtAt(QV_GSetup, name);
    return value ? value : "";
}

const char *QV_OptVar(const char *name) {
    if (!QV_GSetup)
        return "";
    const char *value = (const char *)QV_HashtFind(QV_GSetup, name);
    return value ? value : "";
}

const char *QV_SetVar(const char *name, const char *value) {
    if (!value)
        value = "";
    if (!QV_GSetup)
        QV_GSetup = QV_HashtAllocCS(83, discardValue);
    QV_HashtAtPut(QV_GSetup, name, QV_Strdup(value));
    return value;
}

// Exports var only when the environment does not have it at all (an empty value counts).
static void exportUnlessPresent(const char *var, const char *value) {
    if (!getenv(var))
        QV_Putenv(var, value);
}

int QV_Init(void) {
    if (QV_ParseConfig() < 0)
        return -1;
    // A name missing from the setup exports the empty text, and its lookup records "key not in
    // table": a failure that follows shows what the setup lacked.
    QV_Putenv("QV_TMP_DIR", QV_Var("TmpDir"));
    QV_Putenv("QV_LIB_DIR", QV_Var("LibDir"));
    QV_Putenv("QV_DOCS_DIR", QV_Var("DocsDir"));
    QV_Putenv("QV_CGI_DIR", QV_Var("CgiDir"));
    exportUnlessPresent("VORNADATA_DIR", QV_Var("VornaDataDir"));
    exportUnlessPresent("SYSLOG_LEVEL", "7");
    exportUnlessPresent("ZEL_STAFF", "1");
    std::string path = std::string(QV_Getenv("PATH")) + ":" + QV_Var("MorePaths");
    QV_Putenv("PATH", path.c_str());
    return 0;
}

int QV_Err(int eno, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    QV_Errno = eno;
    vsnprintf(QV_Errstr, sizeof QV_Errstr, format, ap);
    va_end(ap);
    return -1;
}

void QV_Die(int eno, const char *format, ...) {
    char reason[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(reason, sizeof reason, format, ap);
    va_end(ap);
    if (eno >= 0)
        QV_Err(eno, "%s", reason);
    if (gDieHandler)
        gDieHandler(reason);
    else
        fprintf(stderr, "QV_Die: %s\n", reason);
    exit(-1);
}

void QV_SetDieHandler(QV_DieHandler handler) {
    gDieHandler = handler;
}

void *QV_Malloc(int len) {
    void *p = len >= 0 ? malloc((size_t)len) : nullptr;
    if (!p && len == 0)
        p = malloc(1);
    if (!p)
        QV_Die(0, "malloc of %d bytes failed", len);
    return p;
}

void *QV_Realloc(void *p, int len) {
    void *q = len >= 0 ? realloc(p, len > 0 ? (size_t)len : 1) : nullptr;
    if (!q)
        QV_Die(0, "realloc to %d bytes failed", len);
    return q;
}

const char *QV_Getenv(const char *var) {
    const char *value = getenv(var);
    return value ? value : "";
}

int QV_Putenv(const char *var, const char *value) {
    if (!value)
        value = "";
    size_t need = strlen(var) + strlen(value) + 2;
    if (need >= 2048)
        return QV_Err(0, "environment var/value too big!");
    char text[2048];
    snprintf(text, sizeof text, "%s=%s", var, value);
    // The environment keeps the text itself, so it is never released.
    return putenv(QV_Strdup(text));
}

long long QV_MaxPixels(void) {
    long long n = strtoll(QV_OptVar("MaxPixels"), nullptr, 10);
    return n > 0 ? n : QV_DEFAULT_MAX_PIXELS;
}

void QV_Reset(void) {
    QV_HashtFree(QV_GSetup);
    QV_GSetup = nullptr;
    QV_Errno = 0;
    QV_Errstr[0] = '\0';
    gDieHandler = nullptr;
}
