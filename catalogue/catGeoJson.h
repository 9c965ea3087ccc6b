// GeoJSON geometry read into the catalogue's shapes and footprints written out as GeoJSON. GeoJSON
// takes every edge as a straight line in longitude and latitude, within -180..180; the catalogue
// keeps rings of great-circle edges whose inside is the smaller region they bound. Reading
// densifies straight edges into great-circle pieces and cuts what one ring cannot carry; writing
// densifies great-circle edges into straight pieces and cuts at 180 degrees.
#pragma once

#include "catSearch.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

// How far (degrees of arc) the great-circle pieces read from a straight edge may stray from it;
// for a ring thinner than twice that, about half its width (its area over its length), so that
// its sides stay apart.
inline constexpr double CAT_GEOJSON_READ_TOLERANCE = 0.01;

// How far (degrees of arc) a written straight piece may stray from the great-circle edge it
// stands for (the page's own export uses the same); for a footprint thinner than twice that,
// about half its width.
inline constexpr double CAT_GEOJSON_WRITE_TOLERANCE = 0.1;

// The most positions a geometry may give, and the most vertices a selection read from one may
// have in all its rings and paths once densified; a geometry needing more is refused. (A ring is
// also held to CAT_MAX_VERTICES, as footprints are.)
enum { CAT_GEOJSON_MAX_VERTICES = 20000 };

// Appends the selection that geometry (a parsed GeoJSON geometry object) means to *query: Point
// and MultiPoint as CAT_POINT shapes (query->shapes), LineString and MultiLineString as CatPath
// (query->paths), Polygon and MultiPolygon as CatPolygon (query->polygons), and the members of a
// GeometryCollection as each of them; every edge is read as a straight line in longitude and
// latitude. A polygon that one ring cannot carry (wider than 90 degrees of longitude, around a
// pole, larger than a hemisphere) is cut along meridians into pieces whose union it is. 0, or -1
// with the reason recorded (QV_Err), naming the place of the fault ("coordinates[0][3]: ...");
// *query is unchanged on failure. Rings whose edges cross in the plane are refused.
int catGeoJsonSelection(const nlohmann::json &geometry, CatQuery *query);

// Reads geometry as one granule footprint: an axis-aligned rectangle in longitude and latitude
// (also one split at 180 degrees) as a CAT_BOX, exactly; any other Polygon without holes, or a
// MultiPolygon whose parts meet along 180 degrees and join into one ring, as a prepared ring; a
// Point as the box of that one point. Lines, several points, holes and parts that do not join are
// refused, as is a ring bounding half the globe or more. 0, or -1 with the reason recorded,
// naming the place of the fault.
int catGeoJsonFootprint(const nlohmann::json &geometry, CatShape *footprint);

// Appends the footprint (a ring, a box or a point) as GeoJSON text: a geometry object to
// *geometry and its bounding box [w,s,e,n] (w > e across 180 degrees) to *bbox. A box is its
// lon/lat polygon (a Point or a line when it has no width or no height). A ring's edges
// are densified to CAT_GEOJSON_WRITE_TOLERANCE, a footprint across 180 degrees is a MultiPolygon
// of parts meeting there, one around a pole is closed along the pole's parallel, and rings run
// counter-clockwise; coordinates have at most 7 decimals.
void catGeoJsonWrite(const CatShape &footprint, std::string *geometry, std::string *bbox);
