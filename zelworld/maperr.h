// The map module's error helpers: the fatal exit of the tile store, the recorded error and the
// trace hook. They keep no state; the error record is the runtime library's.
#pragma once

// Formats the message and ends the process through QV_Die with error number -1. Never returns.
[[noreturn]] void fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Records txt through QV_Err with error number 0; sev and txt1 are not used.
void errOut(int sev, const char *txt, const char *txt1);

// The trace hook of the map module; switched off, it does nothing.
void debug(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
