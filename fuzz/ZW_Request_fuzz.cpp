// zelwms's request reading. The input is the query string of a GET request, read as a server
// passes it. A refusal must carry a code of the standard's (or none, for a request that cannot
// be read at all) and a report that stays plain XML text whatever the request held; a map that
// is read must be one the picture limit and the map module allow.
#include "ZW_Answer.h"
#include "ZW_Map.h"
#include "ZW_Request.h"

#include "fuzz_check.h"
#include "fuzz_request.h"

#include <stdint.h>
#include <string.h>

#include <string>

namespace {

const long long kMaxPixels = 4000000;

void checkRefusal(const ZW_Error &err) {
    static const char *const codes[] = {"",
                                        "MissingParameterValue",
                                        "InvalidParameterValue",
                                        "OperationNotSupported",
                                        "InvalidFormat",
                                        "InvalidCRS",
                                        "LayerNotDefined",
                                        "StyleNotDefined"};
    bool known = false;
    for (const char *c : codes)
        known = known || err.code == c;
    FUZZ_CHECK(known);
    FUZZ_CHECK(!err.text.empty());
    // The report is printable ASCII, tabs and newlines, and its only markup is its own.
    std::string report = ZW_ExceptionReport(err);
    for (unsigned char c : report)
        FUZZ_CHECK((c >= 0x20 && c < 0x7f) || c == '\n' || c == '\t');
    size_t opened = 0;
    for (size_t at = report.find('<'); at != std::string::npos; at = report.find('<', at + 1))
        ++opened;
    // The declaration, the report and the exception, each opened and closed.
    FUZZ_CHECK(opened == 5);
}

void checkMap(const ZW_MapRequest &map) {
    const ZW_Picture &p = map.picture;
    FUZZ_CHECK(p.width >= 1 && p.height >= 1);
    FUZZ_CHECK((long long)p.width * p.height <= kMaxPixels);
    FUZZ_CHECK(p.bgcolor >= 0 && p.bgcolor <= 0xFFFFFF);
    FUZZ_CHECK(!map.layers.empty());
    for (const std::string &name : map.layers)
        FUZZ_CHECK(ZW_IsLayer(name));
    FUZZ_CHECK(map.west < map.east && map.south < map.north);
    // A geographic window is always one the map module draws; a globe's box in metres may still
    // overflow, which the drawing refuses.
    if (map.crs != ZW_AUTO_ORTHO)
        FUZZ_CHECK(mapWindowValid(ZW_Window(map)) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > FUZZ_MAX_QUERY)
        return 0;
    std::string query = fuzzText(data, size);
    try {
        // A GET request and the die handler that throws, without pairs: the query is read by the
        // program's own reader, which reads the pairs again.
        fuzzGetRequest("");
        QV_CgiReset();
        static char text[FUZZ_MAX_QUERY + 32];
        snprintf(text, sizeof text, "QUERY_STRING=%s", query.substr(0, query.find('\0')).c_str());
        putenv(text);
        ZW_Params params;
        ZW_Error err;
        ZW_Operation op;
        if (ZW_ReadParams(&params, &err) < 0 || ZW_ReadOperation(params, &op, &err) < 0) {
            checkRefusal(err);
            return 0;
        }
        if (op == ZW_GET_CAPABILITIES)
            return 0;
        ZW_MapRequest map;
        if (ZW_ReadMapRequest(params, kMaxPixels, &map, &err) < 0)
            checkRefusal(err);
        else
            checkMap(map);
    } catch (const FuzzDied &) {
        FUZZ_CHECK(!"the request reading died");
    }
    return 0;
}
