// zelstac's search parameters. An input's first byte chooses the form: 'P' makes the rest a POST
// search's JSON body, anything else makes the whole input the query string of a GET search (as a
// server passes it, read by ZT_ReadRequest). A refusal must be a 400 naming a parameter; a search
// that is read must hold what the catalogue's search relies on.
#include "ZT_Request.h"

#include "fuzz_check.h"

#include "QV.h"

#include <stdint.h>
#include <stdlib.h>

#include <string>

namespace {

bool namesAParameter(const std::string &description) {
    for (const char *p : {"bad bbox: ", "bad datetime: ", "bad intersects: ", "bad collections: ",
                          "bad ids: ", "bad limit: ", "bad token: ", "unknown parameter: "})
        if (description.rfind(p, 0) == 0)
            return true;
    return false;
}

void checkSearch(const ZT_Search &s) {
    const CatQuery &q = s.query;
    FUZZ_CHECK(!q.shapes.empty() || !q.polygons.empty() || !q.paths.empty());
    FUZZ_CHECK(q.limit >= 1 && q.limit <= ZT_MAX_LIMIT);
    FUZZ_CHECK(q.start <= q.end);
    for (const std::string &c : q.collections)
        FUZZ_CHECK(!c.empty());
    for (const std::string &id : s.ids)
        FUZZ_CHECK(!id.empty());
    if (s.key.given)
        FUZZ_CHECK(ZT_TokenOf(s.key).rfind(s.key.back ? "prev:" : "next:", 0) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 8000)
        return 0;
    std::string input = fuzzText(data, size);
    ZT_Request req;
    ZT_Error err;
    int rc;
    if (!input.empty() && input[0] == 'P') {
        req.method = "POST";
        req.route = ZT_SEARCH;
        req.body = nlohmann::json::parse(input.substr(1), nullptr, false);
        if (req.body.is_discarded() || !req.body.is_object())
            return 0;
        rc = 0;
    } else {
        // setenv copies the texts; the request reads only the environment here.
        setenv("REQUEST_METHOD", "GET", 1);
        setenv("PATH_INFO", "/search", 1);
        setenv("HTTP_HOST", "example.org", 1);
        setenv("QUERY_STRING", input.c_str(), 1);
        rc = ZT_ReadRequest(&req, &err);
        FUZZ_CHECK(rc == 0 || err.status == 400);
    }
    if (rc == 0) {
        ZT_Search s;
        if (ZT_ReadSearch(req, &s, &err) == 0)
            checkSearch(s);
        else {
            if (!namesAParameter(err.description))
                fprintf(stderr, "unexpected description: %s\n", err.description.c_str());
            FUZZ_CHECK(err.status == 400 && namesAParameter(err.description));
        }
    }
    QV_Reset();
    return 0;
}
