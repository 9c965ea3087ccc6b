// UTC instants as whole seconds since 1970-01-01T00:00:00Z, read from and written as ISO 8601.
#pragma once

#include <string>

// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS", each optionally followed by
// "Z" (years 0000 to 9999; the instant is UTC either way). 0 with the instant in *t, or -1 with
// the reason recorded (QV_Err).
int catParseTime(const char *text, long long *t);

// The instant as "YYYY-MM-DDTHH:MM:SSZ".
std::string catFormatTime(long long t);
