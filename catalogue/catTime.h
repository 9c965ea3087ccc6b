// UTC instants as whole seconds since 1970-01-01T00:00:00Z, read from and written as ISO 8601.
#pragma once

#include <stddef.h>

#include <string>

// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS", each optionally followed by
// "Z" (years 0000 to 9999; the instant is UTC either way). 0 with the instant in *t, or -1 with
// the reason recorded (QV_Err).
int catParseTime(const char *text, long long *t);

// The instant as "YYYY-MM-DDTHH:MM:SSZ" (a year beyond 9999 or before 0 with its own digits and
// sign): digits and separators only.
std::string catFormatTime(long long t);

// The instants a catalogue may hold: from a day before 0000-01-01 to a day after 9999-12-31,
// which holds every instant the readers here give (years 0000 to 9999, offsets of less than a
// day). Both are whole days.
enum : long long { CAT_TIME_MIN = -62167305600LL, CAT_TIME_MAX = 253402387199LL };

// The most bytes catFormatTimeAt writes, its closing null included.
enum { CAT_TIME_BYTES = 48 };

// The same text written at out, which has room for CAT_TIME_BYTES; returns its length. No closing
// null is promised.
size_t catFormatTimeAt(long long t, char *out);

// Which whole second an RFC 3339 date-time with a fraction becomes: the second it falls in (a
// search's lower bound, a granule's start), or the first second not before it (an upper bound, a
// granule's end), so that a range read this way always holds the instants the text names.
enum CatTimeRounding { CAT_TIME_FLOOR, CAT_TIME_CEIL };

// Reads an RFC 3339 date-time, "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" ("t" and "z" in
// either case, years 0000 to 9999, any number of fraction digits), as whole seconds of UTC
// rounded as asked. A leap second is read only where UTC has one, at 23:59:60, and stands for the
// last instant before the next day: it floors to 23:59:59 and ceils to 00:00:00. 0 with the
// instant in *t, or -1 with what is wrong recorded (QV_Err).
int catParseRfc3339(const char *text, CatTimeRounding rounding, long long *t);
