// What the request fuzzers share: an input made the GET request of a CGI program, and the
// failure page's exit turned into an exception, so a refused input ends its run and the next
// input runs in the same process.
#pragma once

#include "QV.h"
#include "QV_Cgi.h"

#include <stdio.h>
#include <stdlib.h>

#include <initializer_list>
#include <string>

// The longest query string a request fuzzer passes on.
enum { FUZZ_MAX_QUERY = 4000 };

// What QV_Die would have sent on the failure page.
struct FuzzDied {
    std::string reason;
};

// Forgets the last request, makes query (cut at a NUL, as an environment value is) the query
// string of a GET request, installs the die handler that throws FuzzDied and reads the request's
// pairs; QV_CgiGetInput's status.
inline int fuzzGetRequest(const std::string &query) {
    // putenv keeps the pointers, so the texts are rewritten in place for each input.
    static char method[] = "REQUEST_METHOD=GET";
    static char text[FUZZ_MAX_QUERY + 32];
    snprintf(text, sizeof text, "QUERY_STRING=%s", query.substr(0, query.find('\0')).c_str());
    putenv(method);
    putenv(text);
    QV_Reset();
    QV_CgiReset();
    QV_SetDieHandler([](const char *reason) { throw FuzzDied{reason}; });
    return QV_CgiGetInput();
}

// Whether text begins with one of the prefixes.
inline bool fuzzStartsWithAny(const std::string &text,
                              std::initializer_list<const char *> prefixes) {
    for (const char *p : prefixes)
        if (text.rfind(p, 0) == 0)
            return true;
    return false;
}

// Whether err is one of the reasons the overlay programs refuse a mark directive they cannot draw
// with (both programs share these words).
inline bool fuzzMarkRefusal(const std::string &err) {
    return fuzzStartsWithAny(err, {"Bad point coordinates: ", "Bad rectangle coordinates: ",
                                   "Bad granule coordinates: ", "couldn't draw "});
}
