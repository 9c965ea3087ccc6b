// Path confinement for the overlay programs: a request may name pictures and a log directory, and
// none of them may lead a program to read or write outside the documents directory (DocsDir) and
// the temporary directory (TmpDir) of the setup file.
#pragma once

#include <stdio.h>

// The longest picture or log path the programs use; longer ones are refused, never cut.
enum { QVM_PATH_MAX = 255 };

// 1 when name is a plain file name: no "/" and no ".." anywhere in it.
int QVM_PlainName(const char *name);

// 1 when one of the "/"-separated components of path is exactly "..".
int QVM_HasDotDotComponent(const char *path);

// 1 when path equals dir or begins with dir followed by "/" (or with dir alone when dir ends in
// "/"); 0 for an empty dir, which contains nothing (an empty prefix would otherwise admit every
// absolute path).
int QVM_PathWithin(const char *path, const char *dir);

// 1 when the file open on fd, with every symbolic link resolved, lies in (or is) the directory
// dir, itself resolved; 0 otherwise, also when either cannot be resolved.
int QVM_FdWithin(int fd, const char *dir);

// Opens path for reading when it is a regular file that its text places in DocsDir or TmpDir
// (no ".." component). DocsDir belongs to the installation, so links there are followed; TmpDir
// is writable by others, so a file there must also resolve inside TmpDir. Never waits on a FIFO.
// Null otherwise, just as for a file that does not exist. The caller closes the stream.
FILE *QVM_OpenPicture(const char *path);

// Opens the directory path for use with openat when its text places it in TmpDir (no ".."
// component), its last component is no link, and it resolves inside TmpDir. The directory is
// checked on the descriptor itself, so swapping it for a link afterwards changes nothing. The
// descriptor (the caller closes it), or -1.
int QVM_OpenTmpDir(const char *path);

// Creates or empties the file name inside the directory open on dirfd and opens it for writing,
// when it is (or becomes) a regular file: a link there is not followed and a FIFO is neither
// waited on nor written. The stream (the caller closes it), or null.
FILE *QVM_CreateIn(int dirfd, const char *name);
