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

// Whether the year, month and day name a day of the Gregorian calendar.
static int dateExists(unsigned y, unsigned mo, unsigned d) {
    static const unsigned monthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return mo >= 1 && mo <= 12 && d >= 1 && d <= monthDays[mo - 1] && (mo != 2 || d != 29 || leap);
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
    if (!dateExists(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return QV_Err(0, "no such time: %s", text);
    *t = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    return 0;
}

size_t catFormatTimeAt(long long t, char *out) {
    // Floored by the remainder, which no instant can overflow (negating the earliest would).
    long long days = t / 86400, rest = t % 86400;
    if (rest < 0)
        rest += 86400, --days;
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

int catParseRfc3339(const char *text, CatTimeRounding rounding, long long *t) {
    const char *p = text;
    unsigned y, mo, d, h, mi, s;
    if (!digits(&p, 4, &y) || *p++ != '-' || !digits(&p, 2, &mo) || *p++ != '-' ||
        !digits(&p, 2, &d))
        return QV_Err(0, "date-time %s: the date is not YYYY-MM-DD", text);
    if (*p != 'T' && *p != 't')
        return QV_Err(0, "date-time %s: no T between the date and the time", text);
    ++p;
    if (!digits(&p, 2, &h) || *p++ != ':' || !digits(&p, 2, &mi) || *p++ != ':' ||
        !digits(&p, 2, &s))
        return QV_Err(0, "date-time %s: the time is not HH:MM:SS", text);
    int fraction = 0; // whether any digit after the point is not 0
    if (*p == '.') {
        ++p;
        if (*p < '0' || *p > '9')
            return QV_Err(0, "date-time %s: no digits after the decimal point", text);
        for (; *p >= '0' && *p <= '9'; ++p)
            fraction |= *p != '0';
    }
    long long offset = 0; // local time minus UTC, in seconds
    if (*p == 'Z' || *p == 'z')
        ++p;
    else if (*p == '+' || *p == '-') {
        long long sign = *p++ == '-' ? -1 : 1;
        unsigned oh, om;
        if (!digits(&p, 2, &oh) || *p++ != ':' || !digits(&p, 2, &om))
            return QV_Err(0, "date-time %s: the offset is not +HH:MM or -HH:MM", text);
        if (oh > 23 || om > 59)
            return QV_Err(0, "date-time %s: no such offset", text);
        offset = sign * (oh * 3600 + om * 60);
    } else
        return QV_Err(0, "date-time %s: no offset (Z, +HH:MM or -HH:MM) after the time", text);
    if (*p)
        return QV_Err(0, "date-time %s: more after the offset", text);
    if (!dateExists(y, mo, d))
        return QV_Err(0, "date-time %s: no such date", text);
    if (h > 23 || mi > 59 || s > 60)
        return QV_Err(0, "date-time %s: no such time of day", text);
    // A leap second is counted as the second before it, with a fraction that never reaches the
    // next one, so a count without leap seconds keeps its order.
    long long whole =
        daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + (s == 60 ? 59 : s) - offset;
    if (s == 60) {
        if ((whole % 86400 + 86400) % 86400 != 86399)
            return QV_Err(0, "date-time %s: a leap second falls only at 23:59:60 UTC", text);
        fraction = 1;
    }
    *t = whole + (rounding == CAT_TIME_CEIL && fraction);
    return 0;
}
