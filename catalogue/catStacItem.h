// Granules as STAC 1.0.0 Items: one granule's Item written as JSON text straight into a string,
// without building a document, since a search answer holds up to 10,000 of them. The module keeps
// the escaped forms of the last collection name it wrote, for the next Item of the same one.
#pragma once

#include "catStore.h"

#include <string>

// Where an Item's links and picture point: absolute URLs without a closing slash.
struct CatStacPlaces {
    std::string api; // the STAC API's root: an Item lives at api/collections/C/items/ID
    std::string cgi; // the folder of the picture programs: the thumbnail is cgi/zelflat?...
};

// Appends to *out the Item of granule g, fetched with CAT_FETCH_ID and CAT_FETCH_OUTLINE (its
// footprint's outline and centre), in the collection named collection: "type", "stac_version",
// "id", "geometry" and "bbox" (as GeoJSON means them: straight edges in longitude and latitude,
// split at 180 degrees), "properties" with "datetime" null, "start_datetime" and "end_datetime",
// "collection", the links self, parent, collection and root, and "assets" with a "thumbnail": the
// footprint's bounds as a rectangle and its centre as a granule mark on zelflat's world picture
// (image/gif). Ids and names are escaped as JSON (bad UTF-8 replaced) and percent-encoded in URLs.
void catStacItemWrite(const CatFetched &g, const std::string &collection,
                      const CatStacPlaces &places, std::string *out);

// Appends text to *out as a JSON string, quotes included, escaped as the JSON library escapes
// (bad UTF-8 replaced by U+FFFD).
void catStacJsonString(const std::string &text, std::string *out);

// Appends text to *out percent-encoded for a path segment or a query value: every byte but the
// letters, digits and "-._~" as %XX.
void catStacPercentEncode(const std::string &text, std::string *out);
