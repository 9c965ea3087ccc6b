// zelsearch's request parameters. An input is a query string; it is decoded as a GET request and
// read by ZS_WantsListing and ZS_GetQuery. A bad parameter ends in the failure page, whose exit
// the harness turns into an exception so the next input runs in the same process; its reason must
// name the parameter. A query that is read must hold what the search relies on.
#include "ZS_Search.h"

#include "fuzz_check.h"
#include "fuzz_request.h"

#include <stdint.h>

#include <string>

namespace {

// The reasons a parameter is refused with: each names its parameter first.
bool namesAParameter(const std::string &reason) {
    return fuzzStartsWithAny(reason,
                             {"bad srect: ", "bad spoint: ", "bad collection: ", "bad start: ",
                              "bad end: ", "bad limit: ", "bad offset: ", "bad order: ",
                              "bad coverage: ", "bad list: ", "missing srect or spoint"});
}

void checkQuery(const CatQuery &q) {
    FUZZ_CHECK(!q.shapes.empty());
    for (const CatShape &s : q.shapes)
        FUZZ_CHECK(s.kind == CAT_BOX || s.kind == CAT_POINT);
    for (const std::string &c : q.collections)
        FUZZ_CHECK(!c.empty());
    FUZZ_CHECK(q.start <= q.end);
    FUZZ_CHECK(q.limit >= 0 && q.limit <= ZS_MAX_LIMIT);
    FUZZ_CHECK(q.offset >= 0 && q.offset <= (1LL << 50));
    FUZZ_CHECK(q.coverage >= -1 && q.coverage <= CAT_COVERAGE_MAX_LEVEL);
    if (q.coverage >= 0)
        FUZZ_CHECK(q.limit == ZS_DEFAULT_LIMIT && q.offset == 0 && !q.newest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > FUZZ_MAX_QUERY)
        return 0;
    if (fuzzGetRequest(std::string((const char *)data, size)) == 0) {
        try {
            CatQuery q;
            if (!ZS_WantsListing()) {
                ZS_GetQuery(&q);
                checkQuery(q);
            }
        } catch (const FuzzDied &d) {
            if (!namesAParameter(d.reason))
                fprintf(stderr, "unexpected reason: %s\n", d.reason.c_str());
            FUZZ_CHECK(namesAParameter(d.reason));
        }
    }
    QV_CgiReset();
    QV_Reset();
    return 0;
}
