// The compact text form of a trixel name ("12:1234": base face, colon, path digits) and the
// parenthesised coordinate list "(lat, lon, lat, lon, ...)".
#pragma once

#include "sqtTypes.h"

// Flags of sqtInput.
enum {
    SQT_IN_BADFACECHAR = 1, // a character other than a decimal digit before the colon
    SQT_IN_TOOLONG = 2,     // more than 31 path digits; the first 31 are kept
    SQT_IN_BADPATHCHAR = 4, // a character other than '1' to '4' after the colon, skipped
    SQT_IN_BADFACE = 8,     // base face outside 1 to 20, set to the nearest bound
};

// The result of sqtPath for a malformed list.
enum { SQT_PATH_BAD = 16 };

// Reads the compact form in input into inum, len and string of tra (corners and centre stay).
// Returns the flags above, 0 for a valid text; tra always holds a usable name afterwards.
int sqtInput(const char *input, Sqt_Trixel *tra);

// Writes the compact form of tra into output, at most 35 characters with the NUL.
// REQUIRES: inum is 1 to 20.
void sqtOutput(const Sqt_Trixel *tra, char *output);

// Reads the coordinate list in input. With *count 0 on entry it only counts and stores the number
// of (lat, lon) pairs at *count; with *count positive it stores at most *count pairs into lats
// and lons and leaves *count. Returns 0 for a well-formed list, SQT_PATH_BAD otherwise (pairs
// stored before the fault stay).
int sqtPath(const char *input, double *lats, double *lons, int *count);
