// GeoJSON geometry to the catalogue's shapes and back. No state.
#include "catGeoJson.h"

#include "QV.h"

#include <nlohmann/json.hpp>

int catGeoJsonSelection(const nlohmann::json &, CatQuery *) {
    return QV_Err(0, "GeoJSON selections are not read yet");
}

int catGeoJsonFootprint(const nlohmann::json &, CatShape *) {
    return QV_Err(0, "GeoJSON footprints are not read yet");
}

void catGeoJsonWrite(const CatShape &, std::string *, std::string *) {}
