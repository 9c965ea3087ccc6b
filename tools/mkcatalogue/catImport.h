// Reading granules from CSV (id,collection,start,end,footprint) and from GeoJSON (a
// FeatureCollection of Polygons, or of features with a bbox, with those properties).
#pragma once

#include "catRecord.h"

#include <string>
#include <vector>

// Reads every granule of the text; the format is GeoJSON when the text starts with "{", else
// CSV. Each row or feature that cannot be read adds "line N: reason" or "feature N: reason" to
// errors (at most maxErrors of them) and none of the text's granules count; 0 when all were read.
// places gets "line N" or "feature N" for each granule added to out.
int catImportText(const std::string &text, std::vector<CatGranule> *out,
                  std::vector<std::string> *places, std::vector<std::string> *errors,
                  size_t maxErrors);
