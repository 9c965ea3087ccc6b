// STAC Items written as text: the structure as it stands, numbers by ZS_FormatNumber, times by
// catFormatTimeAt, the geometry by catGeoJsonWrite straight into the Item, and every text from the
// catalogue as the JSON library's serializer escapes it (plain ASCII as it is, without calling
// it), without building a document. The escaped forms and the place of the last collection
// written are kept for the next Item, which is most often of the same one.
#include "catStacItem.h"

#include "ZS_Search.h"
#include "catGeoJson.h"
#include "catTime.h"

#include <math.h>

#include <nlohmann/json.hpp>

using json = nlohmann::json;

// The serializer and the text it writes into, kept for the process so that escaping one text
// allocates nothing once the text has grown.
static std::string gEscaped;
static nlohmann::detail::serializer<json> gSerializer{
    nlohmann::detail::output_adapter<char>(gEscaped), ' ', json::error_handler_t::replace};
static json gString = json::string_t();

// The last collection written: its name, as a JSON string, and its place in the API (for the
// places it was written with).
static std::string gCollection, gCollectionJson, gCollectionUrl, gCollectionApi;
static bool gCollectionKnown = false;
// The footprint's bounding box as written, kept for the process for its text's room.
static std::string gBbox;

// 1 for a byte the JSON library writes as it is: printable ASCII but the quote and the backslash.
static inline int plainJsonByte(unsigned char c) {
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
}

void catStacJsonString(const std::string &text, std::string *out) {
    // Most ids and names are plain ASCII, which the serializer would copy byte for byte.
    size_t k = 0;
    while (k < text.size() && plainJsonByte((unsigned char)text[k]))
        ++k;
    if (k == text.size()) {
        *out += '"';
        *out += text;
        *out += '"';
        return;
    }
    gString.get_ref<json::string_t &>() = text;
    gEscaped.clear();
    gSerializer.dump(gString, false, false, 0);
    out->append(gEscaped);
}

void catStacPercentEncode(const std::string &text, std::string *out) {
    static const char hex[] = "0123456789ABCDEF";
    size_t start = out->size();
    // Three bytes at most for each, written in place and cut to what they took.
    out->resize(start + 3 * text.size());
    char *p = out->data() + start;
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            *p++ = (char)c;
        } else {
            p[0] = '%';
            p[1] = hex[c >> 4];
            p[2] = hex[c & 15];
            p += 3;
        }
    }
    out->resize((size_t)(p - out->data()));
}

static void appendTime(long long t, std::string *out) {
    char buf[CAT_TIME_BYTES + 2];
    buf[0] = '"';
    size_t n = 1 + catFormatTimeAt(t, buf + 1);
    buf[n++] = '"';
    out->append(buf, n);
}

// A centre to the nearest millionth of a degree, never -0: finer digits are rounding noise. The
// text is ZS_FormatNumber's of that number; from a ten-thousandth of a degree up, where it writes
// no exponent, it is the millionths' own decimals (at most nine digits, so no shorter text
// names the same number), written from the integer.
static void appendMicroDegrees(double v, std::string *out) {
    char buf[ZS_NUMBER_BYTES];
    double m = round(v * 1e6);
    if (!(fabs(m) >= 100 && fabs(m) < 1e12) && m != 0) {
        out->append(buf, ZS_FormatNumber(m / 1e6 + 0.0, buf));
        return;
    }
    long long u = llabs((long long)m), whole = u / 1000000, frac = u % 1000000;
    char *end = buf + sizeof buf, *p = end;
    if (frac == 0) {
        *--p = '0';
    } else {
        int digits = 6;
        while (frac % 10 == 0)
            frac /= 10, --digits;
        for (int k = 0; k < digits; ++k)
            *--p = (char)('0' + frac % 10), frac /= 10;
    }
    *--p = '.';
    do
        *--p = (char)('0' + whole % 10), whole /= 10;
    while (whole);
    if (m < 0)
        *--p = '-';
    out->append(p, (size_t)(end - p));
}

void catStacItemWrite(const CatFetched &g, const std::string &collection,
                      const CatStacPlaces &places, std::string *out) {
    if (!gCollectionKnown || collection != gCollection || places.api != gCollectionApi) {
        gCollection = collection;
        gCollectionApi = places.api;
        gCollectionJson.clear();
        catStacJsonString(collection, &gCollectionJson);
        gCollectionUrl = places.api + "/collections/";
        catStacPercentEncode(collection, &gCollectionUrl);
        gCollectionKnown = true;
    }

    *out += "{\"type\":\"Feature\",\"stac_version\":\"1.0.0\",\"id\":";
    catStacJsonString(g.id, out);
    *out += ",\"geometry\":";
    gBbox.clear();
    catGeoJsonWrite(g.footprint, out, &gBbox);
    *out += ",\"bbox\":";
    *out += gBbox;
    *out += ",\"properties\":{\"datetime\":null,\"start_datetime\":";
    appendTime(g.start, out);
    *out += ",\"end_datetime\":";
    appendTime(g.end, out);
    *out += "},\"collection\":";
    *out += gCollectionJson;

    // The collection's place, then the Item's below it.
    const std::string &collectionUrl = gCollectionUrl;
    *out += ",\"links\":[{\"rel\":\"self\",\"href\":\"";
    *out += collectionUrl;
    *out += "/items/";
    catStacPercentEncode(g.id, out);
    *out += "\",\"type\":\"application/geo+json\"},{\"rel\":\"parent\",\"href\":\"";
    *out += collectionUrl;
    *out += "\",\"type\":\"application/json\"},{\"rel\":\"collection\",\"href\":\"";
    *out += collectionUrl;
    *out += "\",\"type\":\"application/json\"},{\"rel\":\"root\",\"href\":\"";
    *out += places.api;
    *out += "/\",\"type\":\"application/json\"}]";

    // The thumbnail: the bounds as a selection rectangle (west to east, across 180 degrees when
    // west lies east of east, as zelflat reads it) and the centre as a granule mark, which stays
    // visible where the rectangle is too small to see.
    *out += ",\"assets\":{\"thumbnail\":{\"href\":\"";
    *out += places.cgi;
    *out += "/zelflat?map=world&srect=";
    // The box's text without its brackets (it holds no spaces).
    out->append(gBbox, 1, gBbox.size() - 2);
    *out += "&gmark=";
    appendMicroDegrees(g.centerLon, out);
    *out += ',';
    appendMicroDegrees(g.centerLat, out);
    *out += "\",\"type\":\"image/gif\",\"title\":\"The footprint on the world map\","
            "\"roles\":[\"thumbnail\"]}}}";
}
