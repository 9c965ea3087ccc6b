// Areas and points on the map: a filled dot for one position and the outline of an area given by
// its corners, in either projection with the map's pens. The coverage record Cover is in view.h.
#pragma once

#include "view.h"

#include <gd.h>

// Marks (lat, lon), radians, with a 21-pixel dot (a 5 x 5 square without its corners) in
// projection 0 (flat) or otherwise orthographic: front_gc on the flat map and the near side,
// back_gc on the far side when back is set. Returns 0, or -1 (nothing drawn) for a far-side point
// when back is 0. The pen width is not applied.
int drawMapPoint(double lat, double lon, double center_lat, double center_lon, double radius,
                 gdImagePtr drawable, MapGC front_gc, MapGC back_gc, int center_x, int center_y,
                 int projection, int back);

// Writes npoints pixels in gc's colour: mode 0 each point absolute, otherwise the first absolute
// and each further one an offset from the previous position. Fewer than 2 points write nothing.
void drawPoints(gdImagePtr drawable, MapGC gc, gdPoint *points, int npoints, int mode);

// Outlines an area, sides in pairs around shared corners with drawMapLine (line_type 0 straight,
// 1 great circle; sides of half a turn or more of longitude are straight). join 0: an open line of
// n_sides sides through n_sides + 1 points; join set: closed, n_sides points, but an odd n_sides
// then reads one point more, so the arrays must hold n_sides + 1. Corners are expected clockwise;
// unless pole_inside is set, a counter-clockwise triple has its first corner moved a turn in
// longitude.
void drawArea(double *inlat, double *inlon, int n_sides, int line_type, int pole_inside,
              gdImagePtr Workspace, MapGC front_gc, MapGC back_gc, double center_lat,
              double center_lon, double radius, int center_x, int center_y, int projection,
              int backface, int join);

// 1 when the path through the three points, longitude as x and latitude as y, turns clockwise at
// the second point, else 0.
int points_clockwise(double lat1, double lon1, double lat2, double lon2, double lat3, double lon3);

// The edge bits both end points share against the rectangle: 1 above ymax, 2 below ymin, 4 right
// of xmax, 8 left of xmin. Non-zero means the line lies wholly beyond one edge.
int line_check(int xmin, int xmax, int ymin, int ymax, int x1, int y1, int x2, int y2);
