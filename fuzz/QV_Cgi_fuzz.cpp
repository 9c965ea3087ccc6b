// CGI request decoding. An input is a request: its first line is the method ("GET", "POST",
// "POST <CONTENT_LENGTH text>", or anything else), the rest is the query string (GET, cut at a
// NUL as an environment value is) and the body on standard input (POST). Each input also runs the
// decoding steps alone on the rest. A POST body with more than 1000 '&' is skipped: the 1025th
// pair ends the process by design, which the unit tests cover.
#include "QV.h"
#include "QV_Cgi.h"
#include "QV_Str.h"
#include "fuzz_check.h"

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

namespace {

enum { MAX_REQUEST = 60000 };

// One request variable in a buffer of its own: putenv keeps the pointer, so every input rewrites
// the text in place, where setenv would keep a copy of every value ever set.
struct EnvSlot {
    const char *name;
    char text[MAX_REQUEST + 64];
};
EnvSlot gMethod{"REQUEST_METHOD", {}}, gQuery{"QUERY_STRING", {}}, gType{"CONTENT_TYPE", {}},
    gLength{"CONTENT_LENGTH", {}};

void setVar(EnvSlot &v, const std::string &value) {
    snprintf(v.text, sizeof v.text, "%s=%s", v.name, value.c_str());
    putenv(v.text);
}

// QV_CgiFMakeword against its rule: it consumes up to and including the first stop character, or
// to the end, or until the count reaches 0 from a positive start; the stop is not kept.
void checkFMakeword(const std::string &body, int len) {
    FILE *f = fmemopen((void *)body.data(), body.size(), "r");
    FUZZ_CHECK(f != nullptr);
    int left = len;
    char *word = QV_CgiFMakeword(f, '&', &left);
    fclose(f);
    size_t amp = body.find('&');
    size_t consumed = amp == std::string::npos ? body.size() : amp + 1;
    if (len > 0)
        consumed = std::min(consumed, (size_t)len);
    size_t kept = (amp != std::string::npos && consumed == amp + 1) ? amp : consumed;
    FUZZ_CHECK(left == len - (int)consumed);
    FUZZ_CHECK(memcmp(word, body.data(), kept) == 0 && word[kept] == '\0');
    free(word);
}

// Whether a CONTENT_LENGTH text, read as strtoll reads it, is a length an int holds; any other
// is refused, not wrapped into some other length.
bool lengthFitsInt(const std::string &text) {
    errno = 0;
    long long n = strtoll(text.c_str(), nullptr, 10);
    return errno != ERANGE && n >= INT_MIN && n <= INT_MAX;
}

void checkSteps(const std::string &body) {
    std::string text = body.substr(0, body.find('\0'));

    std::string decoded = text;
    QV_CgiDecode(decoded.data());
    size_t n = strlen(decoded.c_str());
    FUZZ_CHECK(n <= text.size());
    if (text.find('%') == std::string::npos)
        FUZZ_CHECK(decoded.c_str() == text);

    std::string line = text;
    char *word = QV_CgiMakeword(line.data(), '=');
    std::string rest = line.c_str();
    if (text.find('=') == std::string::npos)
        FUZZ_CHECK(word == text && rest.empty());
    else
        FUZZ_CHECK(std::string(word) + "=" + rest == text);
    free(word);

    checkFMakeword(body, (int)body.size());
    checkFMakeword(body, -1);
    checkFMakeword(body, (int)(body.size() + 1) / 2);
}

// The stored pairs as every lookup sees them: lower-case names, the first match wins, the walk
// delivers all pairs in order and then nulls.
void checkLookups() {
    int n = QV_CgiNumEntries();
    for (int k = 0; k < n; ++k) {
        const QV_CgiEntry *e = QV_CgiEntryAt(k);
        for (const char *c = e->tag; *c; ++c)
            FUZZ_CHECK(!(*c >= 'A' && *c <= 'Z'));
        const char *v = QV_CgiValue(e->tag);
        int first = 0;
        while (QV_CgiEntryAt(first)->value != v)
            FUZZ_CHECK(++first <= k);
        FUZZ_CHECK(QV_Strcasecmp(QV_CgiEntryAt(first)->tag, e->tag) == 0);
        FUZZ_CHECK(strlen(QV_CgiDecodedValue(e->tag)) <= strlen(v));
    }
    QV_CgiRewind();
    const char *tag, *value;
    for (int k = 0; k < n; ++k) {
        FUZZ_CHECK(QV_CgiNext(&tag, &value) == QV_CgiEntryAt(k)->tag);
        FUZZ_CHECK(value == QV_CgiEntryAt(k)->value);
    }
    FUZZ_CHECK(QV_CgiNext(&tag, &value) == nullptr && tag == nullptr && value == nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > MAX_REQUEST)
        return 0;
    std::string in((const char *)data, size);
    size_t nl = in.find('\n');
    std::string head = in.substr(0, nl);
    std::string body = nl == std::string::npos ? "" : in.substr(nl + 1);
    checkSteps(body);

    std::string method = head.substr(0, head.find('\0'));
    bool post = method == "POST" || method.rfind("POST ", 0) == 0;
    long amps = std::count(body.begin(), body.end(), '&');
    if (post && amps > 1000)
        return 0;
    std::string query = body.substr(0, body.find('\0'));
    setVar(gMethod, post ? "POST" : method);
    setVar(gQuery, query);
    setVar(gType, "application/x-www-form-urlencoded");
    setVar(gLength, !post ? "" : method == "POST" ? std::to_string(body.size()) : method.substr(5));

    QV_Reset();
    QV_CgiReset();
    FILE *saved = stdin;
    stdin = fmemopen(body.data(), body.size(), "r");
    FUZZ_CHECK(stdin != nullptr);
    int rc = QV_CgiGetInput();
    fclose(stdin);
    stdin = saved;

    int n = QV_CgiNumEntries();
    if (post && method != "POST" && !lengthFitsInt(method.substr(5))) {
        FUZZ_CHECK(rc == -1 && n == 0 &&
                   QV_Errstr ==
                       ("CONTENT_LENGTH out of range: " + method.substr(5)).substr(0, 1023));
    } else if (post) {
        FUZZ_CHECK(rc == 0 && n <= amps + 1);
        // With the whole body as its length, every '&'-separated word is a pair except an empty
        // one after a final '&', which the exhausted length never reaches.
        if (method == "POST")
            FUZZ_CHECK(n == (body.empty() ? 0 : amps + 1 - (body.back() == '&')));
    } else if (method == "GET" || method == "HEAD") {
        if (query.size() >= QV_CGI_QUERY_BUFSIZE)
            FUZZ_CHECK(rc == -1 && n == 0 && strcmp(QV_Errstr, "query string too long") == 0);
        else if (rc == 0)
            FUZZ_CHECK(n <= QV_CGI_MAX_GET_ENTRIES);
        else
            FUZZ_CHECK(n == QV_CGI_MAX_GET_ENTRIES + 1 &&
                       strcmp(QV_Errstr, "too many CGI entries") == 0);
        FUZZ_CHECK(n <= (long)std::count(query.begin(), query.end(), '='));
    } else {
        std::string expect = ("unknown request method: '" + method + "'").substr(0, 1023);
        FUZZ_CHECK(rc == -1 && n == 0 && QV_Errstr == expect);
    }
    checkLookups();
    QV_CgiReset();
    return 0;
}
