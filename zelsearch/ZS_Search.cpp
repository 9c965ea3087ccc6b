// The request of one search. Selection values are read by the overlay programs' own reader, so
// a rectangle or point means the same to the search as to the pictures that draw it.
#include "ZS_Search.h"

#include "catTime.h"

#include "QVM_Scan.h"

#include "sqtGeometry.h"
#include "sqtInOut.h"
#include "sqtLocation.h"

#include "QV.h"
#include "QV_Cgi.h"
#include "QV_Str.h"

#include <errno.h>
#include <math.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <bit>

#include <fmt/format.h>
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
    const char *order = QV_CgiValue("order");
    query->newest = QV_Strequal(order, "newest");
    if (*order && !query->newest && !QV_Strequal(order, "oldest"))
        QV_Die(0, "bad order: %s (want oldest or newest)", order);
    const char *coverage = QV_CgiValue("coverage");
    long long level;
    if (!*coverage)
        return;
    if (!readCount(coverage, CAT_COVERAGE_MAX_LEVEL, &level))
        QV_Die(0, "bad coverage: %s (want a whole number from 0 to %d)", coverage,
               (int)CAT_COVERAGE_MAX_LEVEL);
    query->coverage = (int)level;
    // A coverage answer counts every match: it has no page to choose or order.
    const char *paging[][2] = {{"limit", limit}, {"offset", offset}, {"order", order}};
    for (const auto &[name, value] : paging)
        if (*value)
            QV_Die(0, "bad %s: %s (a coverage answer has no page)", name, value);
}

std::string ZS_CatalogueTarget(CatKind *kind) {
    const char *dsn = QV_OptVar("CatalogueDSN");
    *kind = *dsn ? CAT_POSTGRES : CAT_SQLITE;
    if (*dsn)
        return dsn;
    const char *file = QV_OptVar("CatalogueFile");
    if (*file)
        return file;
    return std::string(QV_InstallRoot()) + "/data/catalogue.sqlite";
}

using json = nlohmann::ordered_json;

// Two decimal digits for each number below 100.
static const char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233"
    "34353637383940414243444546474849505152535455565758596061626364656667"
    "6869707172737475767778798081828384858687888990919293949596979899";

// Writes the eight decimal digits of r (below 10^8, with leading zeros) at out: r / 10^6 in fixed
// point with 32 bits of fraction, rounded up by less than 10^-6 (so each of the next pairs of
// digits comes out exact, as a check of every r shows), then two digits at a time from the top.
static void putEight(unsigned r, char *out) {
    unsigned long f = ((unsigned long)r * 281474977 >> 16) + 1;
    memcpy(out, digitPairs + 2 * (f >> 32), 2);
    f = (f & 0xffffffff) * 100;
    memcpy(out + 2, digitPairs + 2 * (f >> 32), 2);
    f = (f & 0xffffffff) * 100;
    memcpy(out + 4, digitPairs + 2 * (f >> 32), 2);
    f = (f & 0xffffffff) * 100;
    memcpy(out + 6, digitPairs + 2 * (f >> 32), 2);
}

// The decimal digits of v, written to end at end, within the 24 bytes before it; *count
// gets how many there are (1 for 0) and the first is returned.
static const char *decimalDigits(unsigned long v, char *end, int *count) {
    static constexpr auto powers = [] {
        std::array<unsigned long, 20> p{};
        unsigned long ten = 1;
        for (unsigned long &x : p)
            x = ten, ten *= 10;
        return p;
    }();
    // bits * log10(2), which is the count or one less.
    int k = (int)(std::bit_width(v | 1) * 1233 >> 12);
    k = std::max(1, k + (v >= powers[(size_t)k]));
    // Eight digits at a time, from the last.
    char *p = end;
    do {
        putEight((unsigned)(v % 100000000), p -= 8);
        v /= 100000000;
    } while (p > end - k);
    *count = k;
    return end - k;
}

// The shortest digits come from the formatting library's Dragonbox, at a fifth of the cost of the
// JSON library's own (which are now and then a digit longer); the layout is the JSON library's.
size_t ZS_FormatNumber(double v, char *out) {
    if (!isfinite(v)) {
        memcpy(out, "null", 4);
        return 4;
    }
    char *p = out;
    if (signbit(v))
        *p++ = '-';
    auto dec = fmt::detail::dragonbox::to_decimal(fabs(v));
    char buf[24];
    int k;
    const char *digits = decimalDigits(dec.significand, buf + sizeof buf, &k);
    // The value is 0.DIGITS times ten to the n.
    int n = k + dec.exponent;
    if (k <= n && n <= 15) {
        memcpy(p, digits, (size_t)k);
        memset(p + k, '0', (size_t)(n - k));
        memcpy(p + n, ".0", 2);
        return (size_t)(p + n + 2 - out);
    }
    if (0 < n && n <= 15) {
        memcpy(p, digits, (size_t)n);
        p[n] = '.';
        memcpy(p + n + 1, digits + n, (size_t)(k - n));
        return (size_t)(p + k + 1 - out);
    }
    if (-4 < n && n <= 0) {
        memcpy(p, "0.000", (size_t)(2 - n));
        memcpy(p + 2 - n, digits, (size_t)k);
        return (size_t)(p + 2 - n + k - out);
    }
    // One digit, the others after a point, and the exponent with its sign and at least two digits.
    *p++ = digits[0];
    if (k > 1) {
        *p++ = '.';
        memcpy(p, digits + 1, (size_t)(k - 1));
        p += k - 1;
    }
    int e = n - 1;
    *p++ = 'e';
    *p++ = e < 0 ? '-' : '+';
    int ek;
    const char *edigits = decimalDigits((unsigned long)abs(e), buf + sizeof buf, &ek);
    if (ek < 2)
        *p++ = '0';
    memcpy(p, edigits, (size_t)ek);
    return (size_t)(p + ek - out);
}

// An answer's text, built whole before any of it is written, so that a failure leaves nothing half
// written. The structure (braces, keys, commas) is written here as it stands, numbers by
// ZS_FormatNumber and times, digits and separators only, as catFormatTime writes them; every text
// from the catalogue goes through the JSON library's own serializer, so strings are escaped (bad
// UTF-8 replaced), without building the document: for a page of granules that costs several times
// writing the text.
struct JsonText {
    std::string text = "Content-type: application/json\n\n";
    nlohmann::detail::serializer<json> out{nlohmann::detail::output_adapter<char>(text), ' ',
                                           json::error_handler_t::replace};
    // One value of each kind, refilled for every value written, so that writing one allocates
    // nothing.
    json str = json::string_t(), whole = 0LL;

    void raw(const char *structure) { text += structure; }
    void string(const std::string &s) {
        str.get_ref<json::string_t &>() = s;
        out.dump(str, false, false, 0);
    }
    // A text as string writes it, escaped once and kept in *escaped for the next time.
    void stringOnce(const std::string &s, std::string *escaped) {
        if (escaped->empty()) {
            size_t at = text.size();
            string(s);
            escaped->assign(text, at);
        } else
            text += *escaped;
    }
    // A time as catFormatTime writes it: its digits and separators need no escaping.
    void time(long long t) {
        char buf[CAT_TIME_BYTES + 2];
        buf[0] = '"';
        size_t n = 1 + catFormatTimeAt(t, buf + 1);
        buf[n++] = '"';
        text.append(buf, n);
    }
    void number(double v) {
        char buf[ZS_NUMBER_BYTES];
        text.append(buf, ZS_FormatNumber(v, buf));
    }
    void integer(long long v) {
        whole.get_ref<json::number_integer_t &>() = v;
        out.dump(whole, false, false, 0);
    }
    // [lon,lat]
    void lonLat(double lon, double lat) {
        char buf[2 * ZS_NUMBER_BYTES + 3];
        buf[0] = '[';
        size_t n = 1 + ZS_FormatNumber(lon, buf + 1);
        buf[n++] = ',';
        n += ZS_FormatNumber(lat, buf + n);
        buf[n++] = ']';
        text.append(buf, n);
    }
    // The text and its last newline; 0, or -1 when it cannot be written.
    int write(FILE *to) {
        text += '\n';
        if (fwrite(text.data(), 1, text.size(), to) != text.size() || fflush(to) != 0)
            return -1;
        return 0;
    }
};

// A coordinate to the nearest millionth of a degree, a tenth of a metre: finer digits of a
// computed point are rounding noise. Never -0.
static double microDegrees(double v) {
    return round(v * 1e6) / 1e6 + 0.0;
}

int ZS_WriteAnswer(const CatResult &result, long long offset, FILE *out) {
    JsonText j;
    // Room for the whole answer at once: about 40 bytes a vertex and 250 for the rest of each.
    size_t size = 256;
    for (const CatFetched &g : result.granules)
        size += 250 + 40 * g.footprint.lon.size();
    j.text.reserve(size);
    // A collection's name is the same text on every granule of it.
    std::vector<std::string> names(result.names.size());
    j.raw("{\"total\":");
    j.integer(result.total);
    j.raw(",\"offset\":");
    j.integer(offset);
    j.raw(",\"granules\":[");
    for (size_t k = 0; k < result.granules.size(); ++k) {
        const CatFetched &g = result.granules[k];
        double lon = microDegrees(g.centerLon), lat = microDegrees(g.centerLat);
        j.raw(k ? ",{\"id\":" : "{\"id\":");
        j.string(g.id);
        j.raw(",\"collection\":");
        j.stringOnce(result.names[(size_t)g.cid], &names[(size_t)g.cid]);
        j.raw(",\"start\":");
        j.time(g.start);
        j.raw(",\"end\":");
        j.time(g.end);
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

int ZS_WriteCoverage(const CatResult &result, int level, FILE *out) {
    JsonText j;
    j.text.reserve(64 + 150 * result.coverage.size());
    j.raw("{\"level\":");
    j.integer(level);
    j.raw(",\"total\":");
    j.integer(result.total);
    j.raw(",\"trixels\":[");
    for (size_t k = 0; k < result.coverage.size(); ++k) {
        const auto &[offset, count] = result.coverage[k];
        Sqt_Trixel t;
        sq_off2tr(offset, level, &t);
        sq_xyz(&t);
        char name[40];
        sqtOutput(&t, name);
        // The name is digits and a colon, which need no escaping.
        j.raw(k ? ",{\"name\":\"" : "{\"name\":\"");
        j.raw(name);
        j.raw("\",\"count\":");
        j.integer(count);
        j.raw(",\"corners\":[");
        for (int c = 0; c < 3; ++c) {
            double lon, lat;
            xyz2ll(t.corners[c], &lon, &lat);
            j.raw(c ? "," : "");
            j.lonLat(microDegrees(lon), microDegrees(lat));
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
    // An SQLite catalogue is read through a mapping of its file, which only a file cut short in
    // place under the search can break.
    QV_CgiDieOnSignal(SIGBUS, "the catalogue file changed while it was read");
    CatKind kind;
    std::string target = ZS_CatalogueTarget(&kind);
    CatStore *store = catOpenAs(kind, target.c_str());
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
    int rc = query.coverage >= 0 ? ZS_WriteCoverage(result, query.coverage, stdout)
                                 : ZS_WriteAnswer(result, query.offset, stdout);
    if (rc < 0)
        QV_Die(0, "couldn't write the answer");
    return 0;
}
