// The mesh library's reports on standard error: errors that may end the process with a chosen
// status, and internal failures that abort. The program name and the silencing switch are
// process-wide, set once at start.
#include "sqtError.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Begins every report; the program may replace it at start.
const char *sqtProgName = "Sqt";
// 1 silences the reports that do not end the process.
int sqtErrorDoNothing = 0;

int sqtError(int quit, int e, const char *fmt, ...) {
    if (quit == 0 && sqtErrorDoNothing == 1)
        return 0;
    if (e < 0)
        e = errno;
    fflush(stdout);
    fprintf(stderr, "%s: ", sqtProgName);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    if (e != 0) {
        // strerrordesc_np gives the platform's own list entry, and null past its end or in a gap.
        const char *desc = strerrordesc_np(e);
        if (desc != nullptr)
            fprintf(stderr, ": %s", desc);
        else
            fprintf(stderr, ": Unknown error code %d", e);
    }
    fputc('\n', stderr);
    fflush(stderr);
    if (quit != 0)
        exit(quit);
    return 0;
}

void sqtPanic(const char *fmt, ...) {
    fflush(stdout);
    fprintf(stderr, "%s: sqtPanic: ", sqtProgName);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
    fflush(stderr);
    abort();
}
