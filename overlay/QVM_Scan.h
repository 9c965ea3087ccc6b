// Number reading for request values, as the standard scanner reads them ("%d", "%lf" and
// comma-separated "%lf" lists): leading white space skipped, text after the last number ignored.
// A number that does not fit its type, and a value that is not finite ("nan", "inf"), counts as
// not read: such a value has no place on a map and no defined pixel position.
#pragma once

// Reads up to n numbers separated by single commas (the format "%lf,%lf,..." with n
// conversions) from text into out[0..n-1]; returns how many were read before the first failure.
int QVM_ScanDoubles(const char *text, double *out, int n);

// Reads one decimal integer ("%d") from text into *out; 1 when read, 0 otherwise.
int QVM_ScanInt(const char *text, int *out);
