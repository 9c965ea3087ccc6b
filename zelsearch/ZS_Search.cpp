// The request of one search. Selection values are read by the overlay programs' own reader, so
// a rectangle or point means the same to the search as to the pictures that draw it.
#include "ZS_Search.h"

#include "catTime.h"

#include "QVM_Scan.h"

#include "QV.h"
#include "QV_Cgi.h"
#include "QV_Str.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include <nlohmann/json.hpp>

// Reads a whole non-negative decimal integer; 1 when read and at most max, else 0.
static int readCount(const char *text, long long max, long long *out) {
    if (*text < '0' || *text > '9')
        return 0;
    char *end;
    errno = 0;
    long long v = strtoll(text, &end, 10);
    if (*end || errno == ERANGE || v > max)
        return 0;
    *out = v;
    return 1;
}

int ZS_WantsListing(void) {
    const char *value;
    QV_CgiRewind();
    if (!QV_CgiNextValue("list", &value))
        return 0;
    if (!QV_Strequal(value, "collections"))
        QV_Die(0, "bad list: %s (want collections)", value);
    return 1;
}

void ZS_GetQuery(CatQuery *query) {
    const char *tag, *value;
    double v[4];
    QV_CgiRewind();
    while (QV_CgiNext(&tag, &value)) {
        CatShape shape;
        if (QV_Strequal(tag, "srect")) {
            if (QVM_ScanDoubles(value, v, 4) != 4)
                QV_Die(0, "bad srect: %s (want LON1,LAT1,LON2,LAT2 in degrees)", value);
            if (catRectFromRequest(v[0], v[1], v[2], v[3], &shape) < 0)
                QV_Die(-1, "bad srect: %s", value);
            query->shapes.push_back(shape);
        } else if (QV_Strequal(tag, "spoint")) {
            if (QVM_ScanDoubles(value, v, 2) != 2)
                QV_Die(0, "bad spoint: %s (want LON,LAT in degrees)", value);
            if (catPointFromRequest(v[0], v[1], &shape) < 0)
                QV_Die(-1, "bad spoint: %s", value);
            query->shapes.push_back(shape);
        } else if (QV_Strequal(tag, "collection")) {
            if (!*value)
                QV_Die(0, "bad collection: empty");
            query->collections.push_back(value);
        }
    }
    if (query->shapes.empty())
        QV_Die(0, "missing srect or spoint");
    const char *start = QV_CgiValue("start"), *end = QV_CgiValue("end");
    if (*start && catParseTime(start, &query->start) < 0)
        QV_Die(-1, "bad start: %s", start);
    if (*end && catParseTime(end, &query->end) < 0)
        QV_Die(-1, "bad end: %s", end);
    if (query->start > query->end)
        QV_Die(0, "bad start: %s is after the end %s", start, end);
    const char *limit = QV_CgiValue("limit"), *offset = QV_CgiValue("offset");
    query->limit = ZS_DEFAULT_LIMIT;
    if (*limit && !readCount(limit, ZS_MAX_LIMIT, &query->limit))
        QV_Die(0, "bad limit: %s (want a whole number from 0 to %d)", limit, (int)ZS_MAX_LIMIT);
    query->offset = 0;
    if (*offset && !readCount(offset, 1LL << 50, &query->offset))
        QV_Die(0, "bad offset: %s (want a whole number from 0)", offset);
}

std::string ZS_CatalogueTarget(void) {
    const char *dsn = QV_OptVar("CatalogueDSN");
    if (*dsn)
        return dsn;
    const char *file = QV_OptVar("CatalogueFile");
    if (*file)
        return file;
    return std::string(QV_InstallRoot()) + "/data/catalogue.sqlite";
}

using json = nlohmann::ordered_json;

// The JSON answer with its header; 0, or -1 when it cannot be written.
static int writeJson(const json &answer, FILE *out) {
    std::string body = answer.dump(-1, ' ', false, json::error_handler_t::replace);
    if (fputs("Content-type: application/json\n\n", out) < 0 || fputs(body.c_str(), out) < 0 ||
        fputc('\n', out) < 0 || fflush(out) != 0)
        return -1;
    return 0;
}

int ZS_WriteAnswer(const CatResult &result, long long offset, FILE *out) {
    json granules = json::array();
    for (const CatFetched &g : result.granules) {
        double lon, lat;
        catShapeCenter(g.footprint, &lon, &lat);
        // A micro-degree is a tenth of a metre: finer digits of the centre are rounding noise.
        lon = round(lon * 1e6) / 1e6 + 0.0;
        lat = round(lat * 1e6) / 1e6 + 0.0;
        json ring = json::array();
        const CatShape &f = g.footprint;
        json item = {{"id", g.id},
                     {"collection", result.names[(size_t)g.cid]},
                     {"start", catFormatTime(g.start)},
                     {"end", catFormatTime(g.end)},
                     {"center", {lon, lat}}};
        if (f.kind == CAT_BOX) {
            double w = f.box.w, e = w + f.box.width;
            if (e > 180)
                e -= 360;
            ring = {{w, f.box.s}, {e, f.box.s}, {e, f.box.n}, {w, f.box.n}};
            item["box"] = {w, f.box.s, e, f.box.n};
        } else
            for (size_t i = 0; i < f.lon.size(); ++i)
                ring.push_back({f.lon[i], f.lat[i]});
        item["footprint"] = std::move(ring);
        granules.push_back(std::move(item));
    }
    return writeJson(
        {{"total", result.total}, {"offset", offset}, {"granules", std::move(granules)}}, out);
}

int ZS_WriteCollections(const CatMeta &meta, FILE *out) {
    std::vector<std::string> names = meta.collections;
    std::sort(names.begin(), names.end());
    json list = json::array();
    for (const std::string &name : names)
        list.push_back({{"name", name}});
    return writeJson({{"collections", std::move(list)}}, out);
}

int ZS_Main(void) {
    QV_SetDieHandler(QV_CgiDieHandler);
    if (QV_Init() < 0)
        QV_Die(-1, "couldn't init library");
    if (QV_CgiGetInput() < 0)
        QV_Die(-1, "couldn't get CGI tags");
    CatQuery query;
    int listing = ZS_WantsListing();
    if (!listing)
        ZS_GetQuery(&query);
    std::string target = ZS_CatalogueTarget();
    CatStore *store = catOpen(target.c_str());
    if (!store)
        QV_Die(-1, "couldn't open the catalogue");
    if (listing) {
        // The names were read with the store's description: no granule is touched.
        int rc = ZS_WriteCollections(catStoreMeta(store), stdout);
        catClose(store);
        if (rc < 0)
            QV_Die(0, "couldn't write the answer");
        return 0;
    }
    CatResult result;
    if (catSearch(store, query, &result) < 0)
        QV_Die(-1, "couldn't search the catalogue");
    catClose(store);
    if (ZS_WriteAnswer(result, query.offset, stdout) < 0)
        QV_Die(0, "couldn't write the answer");
    return 0;
}
