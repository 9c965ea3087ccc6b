// Plain text functions and the growable string record. Everything allocates through QV_Malloc and
// QV_Realloc, so no function here returns a null pointer for lack of memory.
#pragma once

// A growable string: buf is always NUL-terminated and owned by the record; len == strlen(buf).
typedef struct QV_Str {
    char *buf;
    int len;
} QV_Str;

// A new copy of s made with QV_Malloc; the caller frees it.
char *QV_Strdup(const char *s);

// old followed by more. A null old gives a new copy of more; otherwise old is enlarged with
// QV_Realloc and the (possibly moved) block is returned: old must not be used afterwards.
char *QV_Stradd(char *old, const char *more);

// 1 when s and t are byte-for-byte equal, else 0.
int QV_Strequal(const char *s, const char *t);

// 0 when s and t are equal ignoring the case of A-Z; otherwise lower(s[k]) - lower(t[k]) at the
// first position k where the lowered characters differ or either text ends.
int QV_Strcasecmp(const char *s, const char *t);

// As QV_Strcasecmp, comparing at most n characters; 0 when n characters matched or n is 0.
int QV_Strncasecmp(const char *s, const char *t, int n);

// Splits s in place at every run of characters from split (no empty tokens) and fills argv with a
// pointer to each token followed by a null pointer. argv has room for argv_size pointers: at most
// argv_size - 1 tokens are stored, further tokens are left out. REQUIRES: argv_size >= 1.
void QV_Strsplit(char *s, const char *split, char **argv, int argv_size);

// A-Z to a-z (QV_Strdowncase) or a-z to A-Z (QV_Strupcase) in place; other bytes unchanged.
// Both return str.
char *QV_Strdowncase(char *str);
char *QV_Strupcase(char *str);

// A new record holding a copy of s (of the empty text when s is null).
QV_Str *QV_StrNew(const char *s);

// Releases buf and the record; a null argument does nothing.
void QV_StrFree(QV_Str *self);

// Appends s to the record and returns the record.
QV_Str *QV_StrCat(QV_Str *self, const char *s);

// The record's text, still owned by the record, and its length.
char *QV_StrBuf(QV_Str *self);
int QV_StrLen(QV_Str *self);
