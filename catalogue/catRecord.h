// Granule records: what a catalogue holds about one granule, the footprint's text form (as
// imported) and its stored form (as the store keeps it).
#pragma once

#include "catGeometry.h"

#include <string>

// One granule. start and end are UTC seconds (catTime.h), start <= end.
struct CatGranule {
    std::string id, collection;
    long long start = 0, end = 0;
    CatShape footprint;
};

// The most vertices a footprint ring may have.
enum { CAT_MAX_VERTICES = 10000 };

// Reads a footprint's text form: "lon lat, lon lat, ..." (a ring; the first vertex may be
// repeated at the end) or "box W S E N" (degrees). 0, or -1 with the reason recorded (QV_Err).
int catParseFootprint(const char *text, CatShape *shape);

// The stored form of footprint f: a kind byte, then little-endian doubles: a box's W, S, width
// and N; a ring's vertex count, inner reference point, centre (catShapeCenter's longitude and
// latitude) and vertices as longitude, latitude in their prepared order.
std::string catEncodeFootprint(const CatShape &f);

// Rebuilds a footprint from its stored form, trusting its order and reference point but checking
// its size and numbers; 0, or -1 with "broken footprint" recorded.
int catDecodeFootprint(const unsigned char *data, size_t len, CatShape *f);

// The same for showing a footprint: only its kind and box, or its vertices' longitudes and
// latitudes (without what the exact tests need, whose making costs trigonometry), and its centre
// into *lon, *lat. 0, or -1 with "broken footprint" recorded.
int catDecodeOutline(const unsigned char *data, size_t len, CatShape *f, double *lon, double *lat);

// The form the index keeps of a footprint for its exact tests, ready to use where it lies: a ring's
// kind byte 'R' and three zero bytes, its vertex count (4 bytes), reference point and area, its
// vertices' longitudes, then their latitudes, then their unit vectors, and last the bounds of its
// runs of edges, all little-endian and each beginning at a multiple of 8; a box's stored form
// padded with zero bytes to 40. The edges' normals are left for the tests, which need few of them.
std::string catEncodeShape(const CatShape &f);

// Reads catEncodeShape's form of len bytes at data, an address that is a multiple of 8: a ring is
// left where it lies and *ring views it, trusting its numbers but checking its size (damaged
// numbers can change what the tests answer, never make them fail); a box is rebuilt into *box.
// CAT_RING or CAT_BOX, or -1 with "broken footprint" recorded.
int catReadShape(const unsigned char *data, size_t len, CatRing *ring, CatShape *box);
