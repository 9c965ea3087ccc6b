// CGI form input and the failure page. The request is read once into gEntries, in arrival order,
// names lowered to a-z. GET and POST differ on purpose: a GET pair is split at its first '=' before
// decoding, a POST word is decoded first and then split, and only GET has the 100-pair limit.
// Whatever body the server hands the program and no pair is read from is read and dropped, so the
// server never finds the program gone with its body unsent, which it takes for the program's fault.
#include "QV_Cgi.h"

#include "QV.h"
#include "QV_Str.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

// The request's pairs for the whole process; entries are never released while it runs.
static QV_CgiEntry *gEntries[QV_CGI_MAX_ENTRIES];
static int gNumEntries = 0;
// Index of the pair QV_CgiNext delivers next.
static int gIter = 0;
// Copies handed out by QV_CgiDecodedValue, chained so they stay reachable as long as the entries.
struct DecodedCopy {
    DecodedCopy *next;
    char text[1];
};
static DecodedCopy *gDecodedCopies = nullptr;
// Bytes of the request body not yet read: the stated length when the request is read, lowered by
// every character a POST word takes; negative while a form is read to the end of its body.
static int gBodyLeft = 0;

static int readGet(void);
static int readPost(void);
static void discardBody(void);

void QV_CgiAddEntry(const char *tag, const char *value) {
    if (gNumEntries >= QV_CGI_MAX_ENTRIES)
        QV_Die(0, "QV_Cgi: reached maximum number of allowed entries (%d)", QV_CGI_MAX_ENTRIES);
    QV_CgiEntry *e = (QV_CgiEntry *)QV_Malloc((int)sizeof(QV_CgiEntry));
    e->tag = QV_Strdowncase(QV_Strdup(tag));
    e->value = QV_Strdup(value);
    gEntries[gNumEntries++] = e;
}

void QV_CgiPlusToSpace(char *str) {
    for (; *str; ++str)
        if (*str == '+')
            *str = ' ';
}

static int hexValue(unsigned char ch) {
    return ch >= 'A' ? (ch & ~0x20) - 55 : ch - 48;
}

void QV_CgiDecode(char *str) {
    char *out = str;
    for (const char *in = str; *in;) {
        // An escape cut short by the end of the text is kept as it stands.
        if (in[0] == '%' && in[1] != '\0' && in[2] != '\0') {
            int v = 16 * hexValue((unsigned char)in[1]) + hexValue((unsigned char)in[2]);
            *out++ = (char)(((v % 256) + 256) % 256);
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

char *QV_CgiMakeword(char *line, char stop) {
    char *at = strchr(line, stop);
    if (!at) {
        char *word = QV_Strdup(line);
        line[0] = '\0';
        return word;
    }
    size_t n = (size_t)(at - line);
    char *word = (char *)QV_Malloc((int)n + 1);
    memcpy(word, line, n);
    word[n] = '\0';
    memmove(line, at + 1, strlen(at + 1) + 1);
    return word;
}

char *QV_CgiFMakeword(FILE *fp, char stop, int *len) {
    size_t size = 32, used = 0;
    char *word = (char *)QV_Malloc((int)size);
    for (;;) {
        int c = getc(fp);
        if (c == EOF)
            break;
        // Held at the bottom, so a negative length stays negative however long the body runs.
        if (*len != INT_MIN)
            --*len;
        if (c == stop)
            break;
        // One pair of a form is short; a longer word is a hostile body, refused before the
        // buffer can grow without end.
        if (used == QV_CGI_MAX_WORD)
            QV_Die(0, "QV_Cgi: a POST word longer than %d bytes", QV_CGI_MAX_WORD);
        if (used + 1 >= size) {
            size = size * 2 <= QV_CGI_MAX_WORD + 1 ? size * 2 : QV_CGI_MAX_WORD + 1;
            word = (char *)QV_Realloc(word, (int)size);
        }
        word[used++] = (char)c;
        if (*len == 0)
            break;
    }
    word[used] = '\0';
    return word;
}

// CONTENT_LENGTH as atoi reads it (blanks, a sign, digits; nothing readable is 0), but a value
// beyond an int is refused instead of wrapping into some other length. 0, or -1 with the error.
static int contentLength(int *out) {
    const char *text = QV_Getenv("CONTENT_LENGTH");
    errno = 0;
    long long n = strtoll(text, nullptr, 10);
    if (errno == ERANGE || n > INT_MAX || n < INT_MIN)
        return QV_Err(0, "CONTENT_LENGTH out of range: %s", text);
    *out = (int)n;
    return 0;
}

// The body length the server states, for dropping what is not read: CONTENT_LENGTH within
// [0, QV_CGI_MAX_UNREAD], anything else 0.
static int statedBodyLength(void) {
    long long n = strtoll(QV_Getenv("CONTENT_LENGTH"), nullptr, 10);
    return (int)std::clamp(n, 0LL, (long long)QV_CGI_MAX_UNREAD);
}

static int readPost(void) {
    if (!QV_Strequal(QV_Getenv("CONTENT_TYPE"), "application/x-www-form-urlencoded"))
        return 0;
    if (contentLength(&gBodyLeft) < 0)
        return -1;
    while (gBodyLeft != 0 && !feof(stdin)) {
        char *word = QV_CgiFMakeword(stdin, '&', &gBodyLeft);
        QV_CgiPlusToSpace(word);
        QV_CgiDecode(word);
        char *name = QV_CgiMakeword(word, '=');
        QV_CgiAddEntry(name, word);
        free(name);
        free(word);
    }
    return 0;
}

static int readGet(void) {
    const char *query = QV_Getenv("QUERY_STRING");
    // A query that does not fit is refused: a map must not be drawn from half a request.
    if (strlen(query) >= QV_CGI_QUERY_BUFSIZE)
        return QV_Err(0, "query string too long");
    char buf[QV_CGI_QUERY_BUFSIZE];
    strcpy(buf, query);
    int stored = 0;
    char *p = buf;
    while (*p) {
        char *name = p;
        char *eq = strchr(p, '=');
        if (!eq)
            break;
        *eq = '\0';
        char *value = eq + 1;
        char *amp = strchr(value, '&');
        bool last = !amp;
        if (amp)
            *amp = '\0';
        QV_CgiPlusToSpace(name);
        QV_CgiDecode(name);
        QV_CgiPlusToSpace(value);
        QV_CgiDecode(value);
        QV_CgiAddEntry(name, value);
        if (++stored == QV_CGI_MAX_GET_ENTRIES + 1)
            return QV_Err(0, "too many CGI entries");
        if (last)
            break;
        p = amp + 1;
    }
    return 0;
}

// Reads and drops what is left of the body, at most QV_CGI_MAX_UNREAD bytes, whatever length a
// form stated; a form read to its end has nothing left.
static void discardBody(void) {
    char buf[4096];
    size_t left = (size_t)std::clamp(gBodyLeft, 0, (int)QV_CGI_MAX_UNREAD);
    while (left > 0) {
        size_t n = fread(buf, 1, std::min(left, sizeof buf), stdin);
        if (n == 0)
            break;
        left -= n;
    }
    gBodyLeft = 0;
}

static int readRequest(void) {
    const char *method = QV_Getenv("REQUEST_METHOD");
    if (QV_Strequal(method, "POST"))
        return readPost();
    // HEAD asks for the GET answer's head; the server sends no body with it.
    if (QV_Strequal(method, "GET") || QV_Strequal(method, "HEAD"))
        return readGet();
    return QV_Err(0, "unknown request method: '%s'", method);
}

int QV_CgiInit(void) {
    gBodyLeft = statedBodyLength();
    int rc = readRequest();
    discardBody();
    return rc;
}

int QV_CgiGetInput(void) {
    return QV_CgiInit() < 0 ? -1 : 0;
}

static const QV_CgiEntry *findEntry(const char *tag) {
    for (int k = 0; k < gNumEntries; ++k)
        if (QV_Strcasecmp(gEntries[k]->tag, tag) == 0)
            return gEntries[k];
    return nullptr;
}

const char *QV_CgiValue(const char *tag) {
    const QV_CgiEntry *e = findEntry(tag);
    return e ? e->value : "";
}

const char *QV_CgiDecodedValue(const char *tag) {
    const QV_CgiEntry *e = findEntry(tag);
    if (!e)
        return "";
    size_t len = strlen(e->value);
    DecodedCopy *copy = (DecodedCopy *)QV_Malloc((int)(sizeof(DecodedCopy) + len));
    memcpy(copy->text, e->value, len + 1);
    QV_CgiDecode(copy->text);
    copy->next = gDecodedCopies;
    gDecodedCopies = copy;
    return copy->text;
}

void QV_CgiRewind(void) {
    gIter = 0;
}

const char *QV_CgiNext(const char **tagp, const char **valuep) {
    if (gIter >= gNumEntries) {
        *tagp = nullptr;
        *valuep = nullptr;
        return nullptr;
    }
    *tagp = gEntries[gIter]->tag;
    *valuep = gEntries[gIter]->value;
    ++gIter;
    return *tagp;
}

const char *QV_CgiNextValue(const char *tag, const char **valuep) {
    const char *t;
    while (QV_CgiNext(&t, valuep))
        if (QV_Strcasecmp(t, tag) == 0)
            return t;
    return nullptr;
}

// The failure page for reason, with the low-level error eno, errstr.
static std::string failurePage(const char *reason, int eno, const char *errstr) {
    std::string page = "Status: 500 Failed.\nContent-type: text/plain\n\nQV_Cgi failure.\n\n";
    page = page + "Dying gasp:      " + reason + "\n";
    page = page + "Low-level error: (" + std::to_string(eno) + ") " + errstr + "\n\n";
    const char *dirs[][2] = {{"QV_CGI_DIR  = ", "CgiDir"},
                             {"QV_DOCS_DIR = ", "DocsDir"},
                             {"QV_LIB_DIR  = ", "LibDir"},
                             {"QV_TMP_DIR  = ", "TmpDir"}};
    for (const auto &d : dirs)
        page = page + d[0] + QV_Var(d[1]) + "\n";
    return page;
}

void QV_CgiDieHandler(const char *reason) {
    // The low-level error is taken first: the setup lookups below may record "key not in table".
    int eno = QV_Errno;
    char errstr[sizeof QV_Errstr];
    strcpy(errstr, QV_Errstr);
    // A die while a form is read (the entry cap) leaves the rest of its body.
    discardBody();
    fputs(failurePage(reason, eno, errstr).c_str(), stdout);
    fflush(stdout);
    exit(-1);
}

// The answer a signal sends, ready before it comes: a handler may only write and leave.
static std::string gSignalPage;

static void dieOnSignal(int) {
    const char *p = gSignalPage.data();
    size_t left = gSignalPage.size();
    while (left > 0) {
        ssize_t n = write(STDOUT_FILENO, p, left);
        if (n <= 0)
            break;
        p += n, left -= (size_t)n;
    }
    _exit(255);
}

void QV_CgiDieOnSignal(int sig, const char *reason) {
    std::string page = failurePage(reason, 0, strsignal(sig));
    QV_CgiAnswerOnSignal(sig, page.data(), page.size());
}

void QV_CgiAnswerOnSignal(int sig, const char *answer, size_t len) {
    gSignalPage.assign(answer, len);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = dieOnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

int QV_CgiNumEntries(void) {
    return gNumEntries;
}

const QV_CgiEntry *QV_CgiEntryAt(int k) {
    return gEntries[k];
}

void QV_CgiReset(void) {
    for (int k = 0; k < gNumEntries; ++k) {
        free(gEntries[k]->tag);
        free(gEntries[k]->value);
        free(gEntries[k]);
    }
    gNumEntries = 0;
    gIter = 0;
    gBodyLeft = 0;
    while (DecodedCopy *c = gDecodedCopies) {
        gDecodedCopies = c->next;
        free(c);
    }
}
