// Number reading for request values. strtod and strtol accept what the scanner's "%lf" and "%d"
// accept, and unlike the scanner they report numbers that overflow their type.
#include "QVM_Scan.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>

int QVM_ScanDoubles(const char *text, double *out, int n) {
    const char *p = text;
    for (int k = 0; k < n; ++k) {
        if (k > 0) {
            if (*p != ',')
                return k;
            ++p;
        }
        char *end;
        double v = strtod(p, &end);
        if (end == p || !isfinite(v))
            return k;
        out[k] = v;
        p = end;
    }
    return n;
}

int QVM_ScanInt(const char *text, int *out) {
    char *end;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    *out = (int)v;
    return 1;
}
