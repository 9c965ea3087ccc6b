// Text functions and the growable string record. Every block comes from QV_Malloc/QV_Realloc,
// which end the process rather than return null, so callers never check for null here.
#include "QV_Str.h"

#include "QV.h"

#include <stdlib.h>
#include <string.h>

// Byte-wise text helpers for NUL-terminated strings, plus a string record that grows by appending.
// Case folding goes through lower, which changes A-Z only and so ignores the locale; both caseless
// comparisons and QV_Strdowncase use it. The growing functions measure first, enlarge the block,
// then copy the new text over the old terminator. The record keeps its length, so appending
// doesn't rescan the text already held.
static int lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

char *QV_Strdup(const char *s) {
    size_t n = strlen(s) + 1;
    char *copy = (char *)QV_Malloc((int)n);
    memcpy(copy, s, n);
    return copy;
}

char *QV_Stradd(char *old, const char *more) {
    if (!old)
        return QV_Strdup(more);
    // Both lengths are taken before the realloc, since old may no longer be valid after it.
    size_t oldLen = strlen(old), moreLen = strlen(more);
    char *grown = (char *)QV_Realloc(old, (int)(oldLen + moreLen + 1));
    memcpy(grown + oldLen, more, moreLen + 1);
    return grown;
}

int QV_Strequal(const char *s, const char *t) { return strcmp(s, t) == 0; }

int QV_Strcasecmp(const char *s, const char *t) {
    const unsigned char *a = (const unsigned char *)s, *b = (const unsigned char *)t;
    for (;; ++a, ++b) {
        int d = lower(*a) - lower(*b);
        // With d zero, a NUL in a means b ended here too, so equal texts return 0 without reading
        // past either end.
        if (d != 0 || *a == '\0')
            return d;
    }
}

int QV_Strncasecmp(const char *s, const char *t, int n) {
    const unsigned char *a = (const unsigned char *)s, *b = (const unsigned char *)t;
    for (; n > 0; --n, ++a, ++b) {
        int d = lower(*a) - lower(*b);
        if (d != 0 || *a == '\0')
            return d;
    }
    return 0;
}

void QV_Strsplit(char *s, const char *split, char **argv, int argv_size) {
    int count = 0;
    char *p = s;
    for (;;) {
        p += strspn(p, split);
        if (*p == '\0')
            break;
        char *token = p;
        p += strcspn(p, split);
        // Once argv is full the scan still goes on, so later separators in s are overwritten too.
        // With split "," and argv_size 2, "a,,b" stores only "a", then the null pointer.
        if (count < argv_size - 1)
            argv[count++] = token;
        if (*p == '\0')
            break;
        *p++ = '\0';
    }
    argv[count] = nullptr;
}

char *QV_Strdowncase(char *str) {
    for (char *p = str; *p; ++p)
        *p = (char)lower((unsigned char)*p);
    return str;
}

char *QV_Strupcase(char *str) {
    for (char *p = str; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = (char)(*p - 'a' + 'A');
    return str;
}

QV_Str *QV_StrNew(const char *s) {
    QV_Str *self = (QV_Str *)QV_Malloc((int)sizeof(QV_Str));
    self->buf = QV_Strdup(s ? s : "");
    self->len = (int)strlen(self->buf);
    return self;
}

void QV_StrFree(QV_Str *self) {
    if (!self)
        return;
    free(self->buf);
    free(self);
}

QV_Str *QV_StrCat(QV_Str *self, const char *s) {
    int more = (int)strlen(s);
    // s must not point into buf, because the realloc may move that block before the copy.
    self->buf = (char *)QV_Realloc(self->buf, self->len + more + 1);
    memcpy(self->buf + self->len, s, (size_t)more + 1);
    self->len += more;
    return self;
}

char *QV_StrBuf(QV_Str *self) { return self->buf; }

int QV_StrLen(QV_Str *self) { return self->len; }
