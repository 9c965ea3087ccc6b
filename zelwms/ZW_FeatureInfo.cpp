// GetFeatureInfo on the granules layer: the request's pixel, format and count read, the place under
// the pixel searched as a point, and the matches written as GeoJSON or HTML. Keeps no state.
#include "ZW_FeatureInfo.h"

#include "catGeoJson.h"
#include "catTime.h"

#include <nlohmann/json.hpp>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

// A whole number of text within lo..hi; 0, or -1 for anything else.
static int readWhole(const char *text, long lo, long hi, long *v) {
    if (!*text || strspn(text, "0123456789") != strlen(text) || strlen(text) > 9)
        return -1;
    *v = strtol(text, nullptr, 10);
    return *v >= lo && *v <= hi ? 0 : -1;
}

int ZW_ReadFeatureQuery(const MapWindow &win, const std::vector<std::string> &layers,
                        const char *queryLayers, const char *i, const char *j,
                        const char *infoFormat, const char *featureCount, ZW_FeatureQuery *query,
                        ZW_Fault *fault) {
    if (!*queryLayers) {
        *fault = {"", "QUERY_LAYERS is missing"};
        return -1;
    }
    for (const char *p = queryLayers;;) {
        const char *comma = strchr(p, ',');
        std::string name = comma ? std::string(p, comma - p) : std::string(p);
        if (std::find(layers.begin(), layers.end(), name) == layers.end()) {
            *fault = {"LayerNotDefined", "QUERY_LAYERS " + name + " is not among LAYERS"};
            return -1;
        }
        if (name != "granules") {
            *fault = {"LayerNotQueryable", "layer " + name + " cannot be queried"};
            return -1;
        }
        if (!comma)
            break;
        p = comma + 1;
    }
    long x, y;
    if (!*i || !*j) {
        *fault = {"", std::string(*i ? "J" : "I") + " is missing"};
        return -1;
    }
    if (readWhole(i, 0, win.width - 1, &x) < 0 || readWhole(j, 0, win.height - 1, &y) < 0) {
        *fault = {"InvalidPoint", std::string("I=") + i + ", J=" + j + " is not a pixel of the " +
                                      std::to_string(win.width) + " x " +
                                      std::to_string(win.height) + " picture"};
        return -1;
    }
    static const struct {
        const char *name;
        int format;
    } formats[] = {{"application/geo+json", ZW_INFO_GEOJSON},
                   {"application/json", ZW_INFO_JSON},
                   {"text/html", ZW_INFO_HTML}};
    int format = -1;
    if (!*infoFormat)
        format = ZW_INFO_GEOJSON;
    for (const auto &f : formats)
        if (strcmp(f.name, infoFormat) == 0)
            format = f.format;
    if (format < 0) {
        *fault = {"InvalidFormat", std::string("INFO_FORMAT ") + infoFormat +
                                       " is not one of application/geo+json, application/json, "
                                       "text/html"};
        return -1;
    }
    long count = 1;
    if (*featureCount && readWhole(featureCount, 1, 999999999, &count) < 0) {
        *fault = {"", std::string("FEATURE_COUNT ") + featureCount + " is not a positive number"};
        return -1;
    }
    query->i = (int)x;
    query->j = (int)y;
    query->format = format;
    query->count = std::min(count, (long)ZW_MAX_FEATURES);
    return 0;
}

// Text with HTML's five special characters escaped.
static std::string htmlEscaped(const std::string &text) {
    std::string out;
    for (char ch : text)
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += ch;
        }
    return out;
}

// The text as a JSON string, escaped as JSON needs (invalid UTF-8 replaced rather than refused).
static std::string jsonString(const std::string &text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

static std::string geoJsonAnswer(const CatResult &result) {
    std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (size_t k = 0; k < result.granules.size(); ++k) {
        const CatFetched &g = result.granules[k];
        std::string geometry, bbox;
        catGeoJsonWrite(g.footprint, &geometry, &bbox);
        std::string id = jsonString(g.id);
        out += k ? ",{" : "{";
        out += "\"type\":\"Feature\",\"id\":" + id + ",\"geometry\":" + geometry +
               ",\"bbox\":" + bbox + ",\"properties\":{\"id\":" + id +
               ",\"collection\":" + jsonString(result.names[g.cid]) + ",\"start\":\"" +
               catFormatTime(g.start) + "\",\"end\":\"" + catFormatTime(g.end) + "\"}}";
    }
    out += "],\"numberMatched\":" + std::to_string(result.total) +
           ",\"numberReturned\":" + std::to_string(result.granules.size()) + "}\n";
    return out;
}

static std::string htmlAnswer(const CatResult &result) {
    std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Granules</title>"
                      "</head><body>\n";
    if (result.granules.empty()) {
        out += "<p>No granule here.</p>\n";
    } else {
        out += "<table><tr><th>id</th><th>collection</th><th>start</th><th>end</th></tr>\n";
        for (const CatFetched &g : result.granules)
            out += "<tr><td>" + htmlEscaped(g.id) + "</td><td>" + htmlEscaped(result.names[g.cid]) +
                   "</td><td>" + catFormatTime(g.start) + "</td><td>" + catFormatTime(g.end) +
                   "</td></tr>\n";
        out += "</table>\n";
        if (result.total > (long long)result.granules.size())
            out += "<p>" + std::to_string(result.granules.size()) + " of " +
                   std::to_string(result.total) + " granules here.</p>\n";
    }
    out += "</body></html>\n";
    return out;
}

int ZW_FeatureInfoAnswer(const MapWindow &win, CatStore *store, const ZW_GranuleFilter &filter,
                         const ZW_FeatureQuery &query, std::string *contentType,
                         std::string *body) {
    CatResult result;
    double lon, lat;
    if (mapWindowUnproject(win, query.i + 0.5, query.j + 0.5, &lon, &lat) == 0) {
        CatQuery q;
        CatShape point;
        if (catPointFromRequest(lon, lat, &point) < 0)
            return -1;
        q.shapes.push_back(std::move(point));
        q.collections = filter.collections;
        q.start = filter.start;
        q.end = filter.end;
        q.limit = query.count;
        q.newest = 1;
        if (catSearch(store, q, &result) < 0)
            return -1;
    }
    switch (query.format) {
    case ZW_INFO_HTML:
        *contentType = "text/html; charset=utf-8";
        *body = htmlAnswer(result);
        break;
    case ZW_INFO_JSON:
        *contentType = "application/json";
        *body = geoJsonAnswer(result);
        break;
    default:
        *contentType = "application/geo+json";
        *body = geoJsonAnswer(result);
    }
    return 0;
}
