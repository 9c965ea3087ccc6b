// STAC Items written as text: the structure as it stands, numbers by ZS_FormatNumber, times by
// catFormatTimeAt, the geometry by catGeoJsonWrite and every text from the catalogue through the
// JSON library's serializer, without building a document. The escaped forms of the last
// collection written are kept for the next Item, which is most often of the same one.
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

// The last collection written: its name, as a JSON string and percent-encoded.
static std::string gCollection, gCollectionJson, gCollectionPath;
static bool gCollectionKnown = false;

void catStacJsonString(const std::string &text, std::string *out) {
    gString.get_ref<json::string_t &>() = text;
    gEscaped.clear();
    gSerializer.dump(gString, false, false, 0);
    out->append(gEscaped);
}

void catStacPercentEncode(const std::string &text, std::string *out) {
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            *out += (char)c;
        } else {
            *out += '%';
            *out += hex[c >> 4];
            *out += hex[c & 15];
        }
    }
}

static void appendTime(long long t, std::string *out) {
    char buf[CAT_TIME_BYTES + 2];
    buf[0] = '"';
    size_t n = 1 + catFormatTimeAt(t, buf + 1);
    buf[n++] = '"';
    out->append(buf, n);
}

// A centre to the nearest millionth of a degree, never -0: finer digits are rounding noise.
static void appendMicroDegrees(double v, std::string *out) {
    char buf[ZS_NUMBER_BYTES];
    out->append(buf, ZS_FormatNumber(round(v * 1e6) / 1e6 + 0.0, buf));
}

void catStacItemWrite(const CatFetched &g, const std::string &collection,
                      const CatStacPlaces &places, std::string *out) {
    if (!gCollectionKnown || collection != gCollection) {
        gCollection = collection;
        gCollectionJson.clear();
        catStacJsonString(collection, &gCollectionJson);
        gCollectionPath.clear();
        catStacPercentEncode(collection, &gCollectionPath);
        gCollectionKnown = true;
    }
    std::string geometry, bbox;
    catGeoJsonWrite(g.footprint, &geometry, &bbox);

    *out += "{\"type\":\"Feature\",\"stac_version\":\"1.0.0\",\"id\":";
    catStacJsonString(g.id, out);
    *out += ",\"geometry\":";
    *out += geometry;
    *out += ",\"bbox\":";
    *out += bbox;
    *out += ",\"properties\":{\"datetime\":null,\"start_datetime\":";
    appendTime(g.start, out);
    *out += ",\"end_datetime\":";
    appendTime(g.end, out);
    *out += "},\"collection\":";
    *out += gCollectionJson;

    // The collection's place, then the Item's below it.
    std::string collectionUrl = places.api + "/collections/" + gCollectionPath;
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
    for (char c : bbox)
        if (c != '[' && c != ']' && c != ' ')
            *out += c;
    *out += "&gmark=";
    appendMicroDegrees(g.centerLon, out);
    *out += ',';
    appendMicroDegrees(g.centerLat, out);
    *out += "\",\"type\":\"image/gif\",\"title\":\"The footprint on the world map\","
            "\"roles\":[\"thumbnail\"]}}}";
}
