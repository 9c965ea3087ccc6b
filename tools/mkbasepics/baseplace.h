// Where a position lands on each base picture. The overlay programs place their marks by the
// picture's size and projection alone, so a base picture lines up with the marks only when every
// point of it is placed by the very same arithmetic: the flat world picture as zelflat places
// marks inside its margins, the globe and the two polar pictures as zelglobe places them.
#pragma once

// The kinds of base picture: flat (longitude -180 at the left edge, latitude 90 at the top, equal
// steps), orthographic globe, polar stereographic with the north or the south pole at the centre.
enum BaseKind { BASE_FLAT, BASE_ORTHO, BASE_NORTH, BASE_SOUTH };

// A base picture's geometry, in the terms of zelglobe's request (radius, centerlat, centerlon,
// width, height), so the page can quote it. The projection centre lies at (width / 2, height / 2).
struct BaseGeometry {
    BaseKind kind;
    int width, height;
    double radius;    // ortho: the globe's radius; polar: the equator's radius; flat: unused
    double centerlat; // degrees; ortho: the centre; polar: 90 or -90 (its sign picks the pole)
    double centerlon; // degrees; ortho only
};

// Results of basePlace: on the visible side, on the far side of the globe (the position is the
// mirror place inside the disc, as zelglobe draws it), or no position at all (not finite, or so far
// off the picture that no int holds it).
enum { PLACE_NEAR = 0, PLACE_FAR = -1, PLACE_NONE = -2 };

// The picture pixel (*x, *y) of (lat, lon) in degrees, exactly as the overlay program that reads
// this picture places a mark there (for the flat picture: the column and row inside the map area,
// without zelflat's margins). Returns PLACE_NEAR, PLACE_FAR or PLACE_NONE (*x, *y unchanged).
int basePlace(const BaseGeometry &g, double lat, double lon, int *x, int *y);

// The position (degrees) that pixel (x, y) shows: the middle of the set of positions basePlace
// puts into that pixel. Returns 0, or -1 when the pixel lies off the map (outside the globe's
// disc).
int baseUnplace(const BaseGeometry &g, int x, int y, double *lat, double *lon);
