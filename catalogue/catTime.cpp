// Calendar arithmetic on the proleptic Gregorian calendar through day numbers: the days of whole
// 400-year eras, then of years from March on, so leap days fall at the end of a year. No state.
#include "catTime.h"

#include "QV.h"

#include <stdio.h>
#include <string.h>

static long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = (unsigned)(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

static void civilFromDays(long long z, long long *y, unsigned *m, unsigned *d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = (unsigned)(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = (long long)yoe + era * 400 + (*m <= 2);
}

// Reads exactly n digits at *p into *v and moves *p past them; 0 when they are not all digits.
static int digits(const char **p, int n, unsigned *v) {
    *v = 0;
    for (int i = 0; i < n; ++i) {
        char c = (*p)[i];
        if (c < '0' || c > '9')
            return 0;
        *v = *v * 10 + (unsigned)(c - '0');
    }
    *p += n;
    return 1;
}

int catParseTime(const char *text, long long *t) {
    const char *p = text;
    unsigned y, mo, d, h = 0, mi = 0, s = 0;
    if (!digits(&p, 4, &y) || *p++ != '-' || !digits(&p, 2, &mo) || *p++ != '-' ||
        !digits(&p, 2, &d))
        return QV_Err(0, "not a time of the form YYYY-MM-DDTHH:MM:SSZ: %s", text);
    if (*p == 'T') {
        ++p;
        if (!digits(&p, 2, &h) || *p++ != ':' || !digits(&p, 2, &mi))
            return QV_Err(0, "not a time of the form YYYY-MM-DDTHH:MM:SSZ: %s", text);
        if (*p == ':') {
            ++p;
            if (!digits(&p, 2, &s))
                return QV_Err(0, "not a time of the form YYYY-MM-DDTHH:MM:SSZ: %s", text);
        }
    }
    if (*p == 'Z')
        ++p;
    if (*p)
        return QV_Err(0, "not a time of the form YYYY-MM-DDTHH:MM:SSZ: %s", text);
    static const unsigned monthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || (mo == 2 && d == 29 && !leap) ||
        h > 23 || mi > 59 || s > 59)
        return QV_Err(0, "no such time: %s", text);
    *t = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    return 0;
}

size_t catFormatTimeAt(long long t, char *out) {
    long long days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    long long rest = t - days * 86400;
    long long y;
    unsigned m, d;
    civilFromDays(days, &y, &m, &d);
    if (y < 0 || y > 9999)
        return (size_t)snprintf(out, CAT_TIME_BYTES, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", y, m,
                                d, rest / 3600, rest / 60 % 60, rest % 60);
    // The digits by hand: a page of granules formats hundreds of times, and printf costs several
    // times more than the rest of each.
    memcpy(out, "0000-00-00T00:00:00Z", 20);
    auto two = [&](size_t at, long long v) {
        out[at] = (char)('0' + v / 10);
        out[at + 1] = (char)('0' + v % 10);
    };
    two(0, y / 100);
    two(2, y % 100);
    two(5, m);
    two(8, d);
    two(11, rest / 3600);
    two(14, rest / 60 % 60);
    two(17, rest % 60);
    return 20;
}

std::string catFormatTime(long long t) {
    char buf[CAT_TIME_BYTES];
    return std::string(buf, catFormatTimeAt(t, buf));
}
