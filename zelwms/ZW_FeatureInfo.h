// GetFeatureInfo on the granules layer: the granules whose footprints hold the place under one
// pixel of a map window, newest first, as GeoJSON features or an HTML table.
#pragma once

#include "ZW_Granules.h"

#include <string>
#include <vector>

// The most features one answer lists, whatever FEATURE_COUNT asks.
enum { ZW_MAX_FEATURES = 1000 };

enum ZW_InfoFormat { ZW_INFO_GEOJSON, ZW_INFO_JSON, ZW_INFO_HTML };

// A GetFeatureInfo request's own part, read: the pixel, the answer's format, how many features.
struct ZW_FeatureQuery {
    int i = 0, j = 0;
    int format = ZW_INFO_GEOJSON;
    long count = 1;
};

// Reads the request's own parameters as given (texts already percent-decoded; a missing one is
// the empty text) for a picture of the window's size whose LAYERS are layers: QUERY_LAYERS
// (comma-separated; each must be among layers, LayerNotDefined, and be granules,
// LayerNotQueryable), I and J (whole pixels inside the picture, else InvalidPoint), INFO_FORMAT
// (application/geo+json, the default, application/json or text/html, else InvalidFormat) and
// FEATURE_COUNT (a positive whole number, 1 when missing, at most ZW_MAX_FEATURES counted). 0, or
// -1 with the fault (an empty code for a missing or malformed parameter).
int ZW_ReadFeatureQuery(const MapWindow &win, const std::vector<std::string> &layers,
                        const char *queryLayers, const char *i, const char *j,
                        const char *infoFormat, const char *featureCount, ZW_FeatureQuery *query,
                        ZW_Fault *fault);

// The answer: the granules of store matching filter whose footprints hold the centre of pixel
// (i, j), newest first, at most query.count of them. *contentType gets the format's media type
// (with "; charset=utf-8" for HTML), *body the document: a GeoJSON FeatureCollection whose
// features carry the footprint, its bbox, and properties id, collection, start and end (plus
// numberMatched and numberReturned), or an HTML page with a table of the same properties. A pixel
// off the map (outside the globe, past a pole) holds no granule. 0, or -1 with the reason recorded
// (QV_Err) when the catalogue fails. REQUIRES: mapWindowValid(win) == 0 and query read for win.
int ZW_FeatureInfoAnswer(const MapWindow &win, CatStore *store, const ZW_GranuleFilter &filter,
                         const ZW_FeatureQuery &query, std::string *contentType, std::string *body);
