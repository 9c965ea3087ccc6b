// The compact trixel form and the coordinate-list reader. Both readers are permissive: they skip
// what they cannot use and report it (flags, or 16 for a malformed list), and always leave their
// results usable. No state.
#include "sqtInOut.h"

#include "sqtLocation.h"

#include <stdio.h>
#include <string.h>

int sqtInput(const char *input, Sqt_Trixel *tra) {
    enum { NUMBER, PATH, DONE } state = NUMBER;
    int flags = 0;
    tra->inum = 0;
    tra->len = 0;
    for (const char *p = input; *p != '\0' && state != DONE; ++p) {
        char c = *p;
        if (state == NUMBER) {
            if (c == ':')
                state = PATH;
            else if (c >= '0' && c <= '9')
                tra->inum = (mi_smallint)(10 * tra->inum + (c - '0'));
            else
                flags |= SQT_IN_BADFACECHAR;
        } else if (c >= '1' && c <= '4') {
            if (tra->len == 31) {
                flags |= SQT_IN_TOOLONG;
                state = DONE;
            } else {
                tra->string[tra->len++] = c;
            }
        } else {
            flags |= SQT_IN_BADPATHCHAR;
        }
    }
    tra->string[tra->len] = '\0';
    if (tra->inum > 20) {
        flags |= SQT_IN_BADFACE;
        tra->inum = 20;
    } else if (tra->inum <= 0) {
        flags |= SQT_IN_BADFACE;
        tra->inum = 1;
    }
    return flags;
}

void sqtOutput(const Sqt_Trixel *tra, char *output) {
    int n = sprintf(output, "%d:", tra->inum);
    int len = sqtNameLen(tra);
    memcpy(output + n, tra->string, len);
    output[n + len] = '\0';
}

static inline bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static inline bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-';
}

int sqtPath(const char *input, double *lats, double *lons, int *count) {
    bool inside = false, needAnother = false;
    int parity = 0, pairs = 0, result = 0;
    bool storing = *count > 0;
    int capacity = *count;
    const char *p = input;
    while (*p != '\0') {
        if (!inside) {
            inside = *p == '(';
            ++p;
        } else if (*p == ')') {
            inside = false;
            ++p;
        } else if (*p == ',') {
            parity ^= 1;
            needAnother = true;
            for (++p; isSpace(*p); ++p) {
            }
        } else {
            double v;
            if (sscanf(p, "%lf", &v) != 1) {
                result = SQT_PATH_BAD;
                break;
            }
            const char *at = p;
            while (isNumberChar(*p))
                ++p;
            while (isSpace(*p))
                ++p;
            // A number that the scan accepts but that starts with none of the characters above
            // ("inf", "nan") would be read again here for ever: the list is malformed.
            if (p == at) {
                result = SQT_PATH_BAD;
                break;
            }
            needAnother = false;
            if (parity == 0) {
                if (storing && pairs < capacity)
                    lats[pairs] = v;
            } else {
                if (storing && pairs < capacity)
                    lons[pairs] = v;
                pairs++;
            }
        }
    }
    if (needAnother || parity == 0)
        result = SQT_PATH_BAD;
    if (!storing)
        *count = pairs;
    return result;
}
