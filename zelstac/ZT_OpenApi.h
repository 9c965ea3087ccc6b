// The OpenAPI 3.0 document of what zelstac serves, written from the parameter table that reads
// the requests, so the two cannot disagree.
#pragma once

#include "catStacItem.h"

#include <string>

// The document as JSON text, its server the API's root in places.
std::string ZT_OpenApiDocument(const CatStacPlaces &places);
