// The map's two projections, latitude/longitude (radians) to picture coordinates and back: the
// orthographic globe (projection 1, with a near/far status) and the flat plate carree map
// (projection 0). Projected offsets are pixels from the map centre, x east and y north.
#pragma once

// The table sine of arg (radians): the exact sine of the nearest multiple of 0.02 degrees, halves
// rounding up. The table is filled on the first call. Arguments in -2pi .. 4pi need at most one
// turn of reduction; others are reduced fully; a non-finite argument gives NaN.
double isin(double arg);

// The table cosine: isin(pi/2 - arg).
double icos(double arg);

// Orthographic offsets of (inlat, inlon) on a globe of radius pixels centred on (center_lat,
// center_lon); writes x and y in every case. Returns 0 on the near side (the limb included), -1 on
// the far side, where the point lands inside the disc at its mirror position. The point's latitude
// and its longitude from the table point nearest the centre longitude are rounded to the table's
// 0.02 degrees; the centre itself is taken exactly, whatever it is.
int ortho(double radius, double center_lat, double center_lon, double inlat, double inlon,
          double *outx, double *outy);

// The inverse of ortho for offsets (inx, iny): 0 with the position written, or -1 when the point
// lies outside the globe (nothing written). Uses the library's exact sine and cosine; a centre on
// a pole is taken 1e-8 radians off it.
int invortho(double radius, double center_lat, double center_lon, double inx, double iny,
             double *outlat, double *outlon);

// Flat map offsets, linear in both angles: 180 degrees of longitude span radius pixels. The
// longitude difference is wrapped once into -pi .. pi. Always returns 0.
int mercate(double radius, double center_lat, double center_lon, double inlat, double inlon,
            double *outx, double *outy);

// The inverse of mercate: 0, or -1 when the offsets lie off the map (the latitude may already have
// been written then).
int invmercate(double radius, double center_lat, double center_lon, double inx, double iny,
               double *outlat, double *outlon);

// Picture coordinates (y downward, not rounded) of (inlat, inlon): mercate for projection 0,
// ortho otherwise, shifted to the picture centre. Returns the projection's status.
int Map(int projection, double radius, double center_lat, double center_lon, int center_x,
        int center_y, double inlat, double inlon, double *outx, double *outy);

// The position under picture coordinates (inx, iny): the inverse projection's status.
int invMap(int projection, double radius, double center_lat, double center_lon, int center_x,
           int center_y, double inx, double iny, double *outlat, double *outlon);

// Where a map lies in a picture. zelworld's own map is one frame (one scale, a whole-pixel centre,
// offsets truncated toward it, the globe from the table sine); a window of any box is another,
// with separate x and y scales, a real-valued centre position and exact trigonometry.
typedef struct MapFrame {
    int projection;                // 0 flat plate carree, else orthographic
    double center_lat, center_lon; // radians
    // Flat: pixels per half turn of longitude (x) and of latitude (y). Globe: its radius in
    // pixels along x and along y.
    double radius_x, radius_y;
    double origin_x, origin_y; // picture coordinates of the centre (x right, y down)
    // 0: zelworld's rule, origin whole pixels and a point drawn at origin + its offset truncated
    // toward zero, the globe by ortho's table. 1: a point at picture coordinate v lies in pixel
    // floor(v), the globe by orthoExact.
    int exact;
    double sin_center_lat, cos_center_lat; // of center_lat, for exact frames (windowFrame)
} MapFrame;

// zelworld's frame: one radius, the centre at pixel (center_x, center_y).
MapFrame zelworldFrame(int projection, double radius, double center_lat, double center_lon,
                       int center_x, int center_y);

// A window's frame: exact, with the scales and centre position given.
MapFrame windowFrame(int projection, double center_lat, double center_lon, double radius_x,
                     double radius_y, double origin_x, double origin_y);

// The exact orthographic offsets on the unit sphere of (inlat, inlon) from the frame's centre:
// x east, y north; 0 on the near side (the limb included), -1 on the far side.
int orthoExact(const MapFrame &f, double inlat, double inlon, double *outx, double *outy);

// The frame's offsets in pixels (x east, y north) of (inlat, inlon): for zelworld's frame exactly
// mercate's and ortho's; the projection's status.
int frameOffset(const MapFrame &f, double inlat, double inlon, double *outx, double *outy);

// The inverse of frameOffset for offsets (inx, iny) in pixels, as invmercate and invortho do:
// 0 with the position written, or -1 off the map.
int frameInverse(const MapFrame &f, double inx, double iny, double *outlat, double *outlon);

// The picture column of an east offset and the row of a north offset, by the frame's rule.
int frameColumn(const MapFrame &f, double offx);
int frameRow(const MapFrame &f, double offy);

// A projected offset truncated toward zero to whole pixels. Offsets beyond +-2^29 (only possible
// for absurd radii) and NaN saturate, so sums with a picture centre stay inside int and line
// clipping never sees a wrapped coordinate.
int truncPixel(double v);
