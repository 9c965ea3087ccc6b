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

// The most bytes catFormatTimeAt writes, its closing null included.
enum { CAT_TIME_BYTES = 48 };

// The same text written at out, which has room for CAT_TIME_BYTES; returns its length. No closing
// null is promised.
size_t catFormatTimeAt(long long t, char *out);
