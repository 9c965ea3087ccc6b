// Reading granules from CSV (id,collection,start,end,footprint), from GeoJSON (a
// FeatureCollection of Polygons, or of features with a bbox, with those properties) and from STAC
// Items (an ItemCollection, a single Item, or newline-delimited Items).
#pragma once

#include "catRecord.h"

#include <string>
#include <vector>

// Reads every granule of the text. A text that starts with "{" is JSON: a FeatureCollection is
// GeoJSON, or STAC Items when its features carry stac_version and none names the property start;
// a single Feature is one Item; lines of JSON objects (blank lines between them allowed) are
// Items, one a line. Any other text is CSV. An Item gives its id and collection (an Item without
// a collection is refused), its times from start_datetime and end_datetime or else the instant
// datetime (RFC 3339; a start floored, an end ceiled to whole seconds) and its footprint from its
// geometry (catGeoJsonFootprint). Each row, feature or Item that cannot be read adds "line N:
// reason", "feature N: reason" or "item N: reason" ("item N (line L): reason" for one a line) to
// errors (at most maxErrors of them) and none of the text's granules count; 0 when all were read.
// places gets the same "line N", "feature N" or "item N" for each granule added to out.
int catImportText(const std::string &text, std::vector<CatGranule> *out,
                  std::vector<std::string> *places, std::vector<std::string> *errors,
                  size_t maxErrors);
