// Segment drawing: routes between two positions (straight in latitude/longitude or along the
// great circle), their projected drawing split at the flat map's edges and at the globe's limb,
// pixel lines with pen width 2, and the pen table the world map draws with.
#pragma once

#include "projection.h"
#include "view.h"

#include <gd.h>

// Set to draw a trace of every traced line on standard error; 0 (off) by default.
extern int DoGyTrace;

// Copies the two pens by value into pen pair idx (0 to 4): entry 2 idx is the front pen (near
// side, flat map), 2 idx + 1 the back pen (far side). Pairs 0..3 draw tile layers, 4 the grid and
// the globe outline. An idx outside 0..4 is ignored.
void setMapGC(int idx, MapGC front, MapGC back);

// Entry 0..9 of the pen table, owned by the module and valid for the whole process.
// REQUIRES: 0 <= entry <= 9.
MapGC getMapGC(int entry);

// Draws the segment (lat1, lon1) to (lat2, lon2), radians, as linetype 0 (straight in
// latitude/longitude) or 1 (great circle) in projection 0 (flat) or otherwise orthographic; back
// set draws far-side pieces with back_gc. Returns 0, or -1 for another linetype. Allocates
// nothing; straight segments too long for one route are drawn in pieces, and a segment with a
// non-finite end draws nothing.
int drawMapLine(double lat1, double lon1, double lat2, double lon2, double center_lat,
                double center_lon, double radius, gdImagePtr drawable, MapGC front_gc,
                MapGC back_gc, int center_x, int center_y, int linetype, int projection, int back);

// drawMapLine in any frame (projection.h); drawMapLine is this in zelworld's frame.
int drawFrameLine(const MapFrame &f, double lat1, double lon1, double lat2, double lon2,
                  gdImagePtr drawable, MapGC front_gc, MapGC back_gc, int linetype, int back);

// The great-circle route from start to end in steps of at most step radians into route, the count
// through num_points. Returns 0, or -1 (count 0) for antipodal ends. When the longitudes differ by
// more than pi the route runs the long way round. route needs ceil(2 pi / step) + 1 entries.
int calcGreatCir(double start_lat, double start_lng, double end_lat, double end_lng, double step,
                 LatLon *route, int *num_points);

// The straight latitude/longitude route from (lat1, lon1) to (lat2, lon2) in steps of at most step
// into route, the count through npoints: ceil(length / step) + 1 points, or 2 when the segment is
// no longer than one step or cannot be divided (a length that is not finite or beyond 2^30 steps).
// route must hold that many entries.
void calcLine(double lat1, double lon1, double lat2, double lon2, double step, LatLon *route,
              int *npoints);

// Draws route (npoints points) on the flat map with gc, cut where it leaves the map at its left
// or right edge and resumed at the opposite edge. xpnt needs room for npoints points. max_dist is
// not consulted. Returns 0.
int drawMercSegm(LatLon *route, int npoints, double max_dist, gdPoint *xpnt, double center_lat,
                 double center_lon, double radius, gdImagePtr drawable, MapGC gc, int center_x,
                 int center_y);

// drawMercSegm in any flat frame.
int drawFrameMercSegm(LatLon *route, int npoints, gdPoint *xpnt, const MapFrame &f,
                      gdImagePtr drawable, MapGC gc);

// Draws route on the globe: near-side pieces with front_gc, far-side pieces with back_gc when back
// is set (left out otherwise). xpnt needs room for npoints points. Returns 0.
int drawOrthoSegm(LatLon *route, int npoints, gdPoint *xpnt, double center_lat, double center_lon,
                  double radius, gdImagePtr drawable, MapGC front_gc, MapGC back_gc, int back,
                  int center_x, int center_y);

// drawOrthoSegm in any orthographic frame.
int drawFrameOrthoSegm(LatLon *route, int npoints, gdPoint *xpnt, const MapFrame &f,
                       gdImagePtr drawable, MapGC front_gc, MapGC back_gc, int back);

// Joins consecutive points with lines in gc's colour. mode 0: absolute positions, and pen width 2
// draws each line a second time one pixel lower (flat lines) or to the right (steep ones);
// otherwise every point after the first is an offset from the previous one (width not applied).
// Fewer than 2 points draw nothing.
void drawLines(gdImagePtr drawable, MapGC gc, gdPoint *points, int npoints, int mode);

// The point at fraction ratio of the great circle from start to end into *route; 0, or -1 for
// antipodal ends.
int segmGreatCir(double start_lat, double start_lng, double end_lat, double end_lng, double ratio,
                 LatLon *route);

// The point at fraction ratio of the straight latitude/longitude segment into *route.
void segmLine(double lat1, double lon1, double lat2, double lon2, double ratio, LatLon *route);

// segmLine (and 0) for line_type 0, else segmGreatCir's result.
int calcSegm(double lat1, double lon1, double lat2, double lon2, double ratio, int line_type,
             LatLon *route);

// When DoGyTrace is set, writes one trace line for the line (x0, y0) -> (x1, y1) to standard
// error, marked when it does not start where the previous traced line ended.
void gyTrace(int x0, int y0, int x1, int y1, int color, int mode, int npoints);
