// The process half of the runtime library: the setup file and its variables, environment
// exports, the error record, the fatal exit with its die handler, and allocation that never
// returns null. All state is process-global and lives for the one request a process serves.
#pragma once

#include "QV_Hasht.h"

// The error number and text of the last recorded error (the library always records 0).
extern int QV_Errno;
extern char QV_Errstr[1024];

// The setup table: case-sensitive names, values owned by the table. Null before QV_ParseConfig.
extern QV_Hasht *QV_GSetup;

typedef void (*QV_DieHandler)(const char *reason);

// The installation root: QV_INSTALL_ROOT from the environment when it is set and not empty (only
// the web server can set it), else the root the programs were built for.
const char *QV_InstallRoot(void);

// The setup file's path, ROOT/lib/conf/SETUP.dat.
const char *QV_SetupPath(void);

// Reads the setup file and exports the environment; 0, or -1 when the file cannot be opened.
int QV_Init(void);

// Creates the setup table and reads the setup file into it; 0, or -1 with "couldn't open <path>".
int QV_ParseConfig(void);

// The setup value of name, or the empty text (never null). An unset name records "key not in
// table".
const char *QV_Var(const char *name);

// The setup value of name, or the empty text (never null), recording nothing: for the settings a
// setup may leave out, whose absence is no error and must not stand in for a later one.
const char *QV_OptVar(const char *name);

// Stores a copy of value (null means the empty text) under name; returns value.
const char *QV_SetVar(const char *name, const char *value);

// Records eno and the formatted text (cut to 1023 characters); returns -1.
int QV_Err(int eno, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Records the reason (when eno >= 0), calls the die handler (or writes "QV_Die: <reason>" to
// standard error when none is installed) and exits with status -1. Never returns.
[[noreturn]] void QV_Die(int eno, const char *format, ...) __attribute__((format(printf, 2, 3)));

void QV_SetDieHandler(QV_DieHandler handler);

// A block of len bytes, or p resized to len bytes; never null: exhaustion dies.
void *QV_Malloc(int len);
void *QV_Realloc(void *p, int len);

// The environment value of var, or the empty text when unset (never null).
const char *QV_Getenv(const char *var);

// Sets var=value in the environment (null value means the empty text); the system call's result,
// or -1 with "environment var/value too big!" when the two with '=' and NUL exceed 2048 bytes.
int QV_Putenv(const char *var, const char *value);

// Largest side of a picture the programs answer with: GIF stores each side in 16 bits.
enum { QV_PICTURE_MAX_SIDE = 65535 };

// The picture limit counts pixels, width x height. libgd allocates every row on its own, some 40
// bytes beside its pixels, but no side exceeds QV_PICTURE_MAX_SIDE, which bounds that to about
// 2.6 MB whatever the picture's shape.

// The picture limit when the setup's MaxPixels is unset or not a positive number.
inline constexpr long long QV_DEFAULT_MAX_PIXELS = 25000000;

// The picture limit: the setup's MaxPixels when it reads as a positive integer, else
// QV_DEFAULT_MAX_PIXELS. Records nothing.
long long QV_MaxPixels(void);

// Forgets the setup table, the error record and the die handler, so tests can run many cases in
// one process. Programs never call it.
void QV_Reset(void);
