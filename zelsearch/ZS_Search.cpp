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

// An answer's text, built whole before any of it is written, so that a failure leaves nothing half
// written. The structure (braces, keys, commas) is written here as it stands; every value goes
// through the JSON library's own serializer, so strings are escaped (bad UTF-8 replaced) and
// numbers formatted exactly as a dumped document has them, without building that document: for a
// page of granules it costs several times writing the text.
struct JsonText {
    std::string text = "Content-type: application/json\n\n";
    nlohmann::detail::serializer<json> out{nlohmann::detail::output_adapter<char>(text), ' ',
                                           json::error_handler_t::replace};
    // One value of each kind, refilled for every value written, so that writing one allocates
    // nothing.
    json str = json::string_t(), num = 0.0, whole = 0LL;

    void raw(const char *structure) { text += structure; }
    void string(const std::string &s) {
        str.get_ref<json::string_t &>() = s;
        out.dump(str, false, false, 0);
    }
    void number(double v) {
        num.get_ref<json::number_float_t &>() = v;
        out.dump(num, false, false, 0);
    }
    void integer(long long v) {
        whole.get_ref<json::number_integer_t &>() = v;
        out.dump(whole, false, false, 0);
    }
    // [lon,lat]
    void lonLat(double lon, double lat) {
        text += '[';
        number(lon);
        text += ',';
        number(lat);
        text += ']';
    }
    // The text and its last newline; 0, or -1 when it cannot be written.
    int write(FILE *to) {
        text += '\n';
        if (fwrite(text.data(), 1, text.size(), to) != text.size() || fflush(to) != 0)
            return -1;
        return 0;
    }
};

int ZS_WriteAnswer(const CatResult &result, long long offset, FILE *out) {
    JsonText j;
    j.raw("{\"total\":");
    j.integer(result.total);
    j.raw(",\"offset\":");
    j.integer(offset);
    j.raw(",\"granules\":[");
    for (size_t k = 0; k < result.granules.size(); ++k) {
        const CatFetched &g = result.granules[k];
        double lon, lat;
        catShapeCenter(g.footprint, &lon, &lat);
        // A micro-degree is a tenth of a metre: finer digits of the centre are rounding noise.
        lon = round(lon * 1e6) / 1e6 + 0.0;
        lat = round(lat * 1e6) / 1e6 + 0.0;
        j.raw(k ? ",{\"id\":" : "{\"id\":");
        j.string(g.id);
        j.raw(",\"collection\":");
        j.string(result.names[(size_t)g.cid]);
        j.raw(",\"start\":");
        j.string(catFormatTime(g.start));
        j.raw(",\"end\":");
        j.string(catFormatTime(g.end));
        j.raw(",\"center\":");
        j.lonLat(lon, lat);
        const CatShape &f = g.footprint;
        if (f.kind == CAT_BOX) {
            double w = f.box.w, e = w + f.box.width;
            if (e > 180)
                e -= 360;
            j.raw(",\"box\":[");
            j.number(w);
            j.raw(",");
            j.number(f.box.s);
            j.raw(",");
            j.number(e);
            j.raw(",");
            j.number(f.box.n);
            j.raw("],\"footprint\":[");
            j.lonLat(w, f.box.s);
            j.raw(",");
            j.lonLat(e, f.box.s);
            j.raw(",");
            j.lonLat(e, f.box.n);
            j.raw(",");
            j.lonLat(w, f.box.n);
        } else {
            j.raw(",\"footprint\":[");
            for (size_t i = 0; i < f.lon.size(); ++i) {
                if (i)
                    j.raw(",");
                j.lonLat(f.lon[i], f.lat[i]);
            }
        }
        j.raw("]}");
    }
    j.raw("]}");
    return j.write(out);
}

int ZS_WriteCollections(const CatMeta &meta, FILE *out) {
    std::vector<std::string> names = meta.collections;
    std::sort(names.begin(), names.end());
    JsonText j;
    j.raw("{\"collections\":[");
    for (size_t k = 0; k < names.size(); ++k) {
        j.raw(k ? ",{\"name\":" : "{\"name\":");
        j.string(names[k]);
        j.raw("}");
    }
    j.raw("]}");
    return j.write(out);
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
