// CGI form input and the plain-text failure page. The request's pairs are read once per process
// into a fixed table of entries, in arrival order, with names lowered to a-z.
#pragma once

#include <stdio.h>

// One request pair; both texts are private copies and the tag is lower-case.
typedef struct QV_CgiEntry {
    char *tag;
    char *value;
} QV_CgiEntry;

enum { QV_CGI_MAX_ENTRIES = 1024, QV_CGI_MAX_GET_ENTRIES = 100, QV_CGI_QUERY_BUFSIZE = 1024 };
// The longest POST word (one name=value pair before decoding) read; a longer one ends the process.
enum { QV_CGI_MAX_WORD = 1 << 20 };

// The most of a request body that is read and dropped when no pair is taken from it (a GET's, a
// POST's of another type, the rest after the stated length or a die): four times the largest the
// servers take.
enum { QV_CGI_MAX_UNREAD = 1 << 20 };

// Reads the request's pairs (GET or HEAD query, or url-encoded POST body) and drops the rest of
// the body; 0, or -1 with a recorded error.
int QV_CgiGetInput(void);

// The value of the first pair whose name equals tag ignoring case, or the empty text (never null).
// The text belongs to the library and stays valid for the whole process.
const char *QV_CgiValue(const char *tag);

// For the first matching pair, a copy of its value percent-decoded once more, or the empty text.
// The copy belongs to the library (kept until the process ends).
const char *QV_CgiDecodedValue(const char *tag);

// The walk over all pairs: QV_CgiRewind starts it; QV_CgiNext delivers the next pair's stored name
// and value through tagp and valuep (both required) and returns the name, or places null through
// both and returns null. QV_CgiNextValue continues the walk to the next pair named tag.
void QV_CgiRewind(void);
const char *QV_CgiNext(const char **tagp, const char **valuep);
const char *QV_CgiNextValue(const char *tag, const char **valuep);

// Writes the failure page with the reason to standard output and exits with status -1.
[[noreturn]] void QV_CgiDieHandler(const char *reason);

// Makes signal sig end the process with the failure page for reason, as a die would, for faults a
// program only learns of by a signal (a mapped file cut short under it). The page is written out
// now, while the setup can still be read, and the handler only sends it.
void QV_CgiDieOnSignal(int sig, const char *reason);

// The same with a whole answer of the program's own (its header lines, an empty line and the
// body, len bytes at answer), copied now and sent as it stands when the signal comes.
void QV_CgiAnswerOnSignal(int sig, const char *answer, size_t len);

// The steps of request reading, public so that tests can reach them.
int QV_CgiInit(void);
// Reads one POST word from fp up to the stop character, counting every character read against
// *len (held at INT_MIN once there); a new QV_Malloc'ed text. A word longer than QV_CGI_MAX_WORD
// ends the process with the failure page.
char *QV_CgiFMakeword(FILE *fp, char stop, int *len);
void QV_CgiPlusToSpace(char *str);
void QV_CgiDecode(char *str);
// Splits line at its first stop character: returns a new copy of the text before it and moves the
// text after it to the start of line (the whole line and an empty rest when stop is absent).
char *QV_CgiMakeword(char *line, char stop);
void QV_CgiAddEntry(const char *tag, const char *value);

// The number of stored pairs, and the pair at index k (0 <= k < count).
int QV_CgiNumEntries(void);
const QV_CgiEntry *QV_CgiEntryAt(int k);

// Forgets all pairs so tests can read many requests in one process. Programs never call it.
void QV_CgiReset(void);
