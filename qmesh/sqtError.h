// Error and warning reports of the mesh library on standard error.
#pragma once

// The program name that begins every report; "Sqt" unless the program sets it at start.
extern const char *sqtProgName;
// When 1, reports that do not end the process are suppressed.
extern int sqtErrorDoNothing;

// Writes "<sqtProgName>: <message>" to standard error, followed by ": <description>" of system
// error number e when e is not 0 (e < 0 means the current errno). When quit is not 0 the process
// then exits with status quit. Returns 0 (when it returns).
int sqtError(int quit, int e, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// Writes "<sqtProgName>: sqtPanic: <message>" to standard error and aborts. Never returns.
[[noreturn]] void sqtPanic(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
