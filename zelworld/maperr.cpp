// The map module's error helpers. A fatal error of the module ends the request with the failure
// page through the runtime library's die call, whose handler the program installed.
#include "maperr.h"

#include "QV.h"

#include <stdarg.h>
#include <stdio.h>

void fatal(const char *fmt, ...) {
    char msg[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    QV_Die(-1, "%s", msg);
}

void errOut(int sev, const char *txt, const char *txt1) {
    (void)sev;
    (void)txt1;
    QV_Err(0, "%s", txt);
}

void debug(const char *fmt, ...) {
    (void)fmt;
}
