// Shape queries: they rasterise an outline into a sphere of quadtrees. Each sample point along
// the outline makes the tree reach down to the trixel of the given level that holds it, and that
// node is painted foreground (42); everything else stays background (0) at its coarse level. The
// inside is found afterwards by labelling connected components (sqtQConcom.h). Names ending in R
// take radians, the others degrees.
#pragma once

#include "sqtQTypes.h"

// The levels that have an angular step: outlines are marked at depth SQTQ_MINLEVEL to
// SQTQ_MAXLEVEL only. A marking call with another level marks nothing and warns through
// sqtError (quit 0), since no step fits it.
enum { SQTQ_MINLEVEL = 1, SQTQ_MAXLEVEL = 10 };

// The colours the queries paint with.
enum { SQTQ_BACKGROUND = 0, SQTQ_FOREGROUND = 42 };

// The angular step in radians along an outline marked at level, or 0 for a level outside
// SQTQ_MINLEVEL..SQTQ_MAXLEVEL. Roughly half the edge of a trixel of that level, so successive
// samples fall into the same or corner-adjacent trixels.
double sqtQStep(int level);

// Marks, at depth level, the trixels along the shorter great-circle arc from (lat0, lon0) to
// (lat1, lon1) in degrees: samples at 0, step, 2 step, ... from the start while within the arc,
// so the end point is marked only when the arc is a whole number of steps. Coincident points
// mark the start point's trixel only; antipodal points have no shorter arc and are joined along
// the half great circle through the north pole (from a pole, along the meridian 0). Non-finite
// coordinates mark nothing.
void sqtQGeovector(SqtSqt sphere, int level, double lat0, double lon0, double lat1, double lon1);

// sqtQGeovector with the coordinates in radians.
void sqtQGeovectorR(SqtSqt sphere, int level, double lat0, double lon0, double lat1, double lon1);

// Marks the closed polygon of npoints vertices lats[i], lons[i] (radians): the arcs from vertex i
// to vertex i + 1, then the closing arc from vertex 0 to the last vertex. One vertex marks its own
// trixel; npoints below 1 or null arrays mark nothing.
void sqtQpolyR(SqtSqt sphere, int level, const double *lats, const double *lons, int npoints);

// Marks the open polyline of the coordinate list text a_ll_list ("(lat, lon, lat, lon, ...)" in
// degrees, as sqtPath reads it): the arcs from point i to point i + 1, no closing arc. A text of
// fewer than two points, or a null text, marks nothing.
void sqtQpoly(SqtSqt sphere, int level, const char *a_ll_list);

// Marks the boundary of the latitude/longitude box from corner (lat0, lon0) eastwards to corner
// (lat1, lon1), radians: the parallels lat0 and lat1 sampled from lon0 to lon1 (lon1 <= lon0
// adds a full turn, so equal longitudes go once around), then the meridians lon0 and lon1 from
// lat0 to lat1 (none when lat1 < lat0). Latitudes are taken within the poles and a longitude span
// above a full turn as one full turn; non-finite coordinates mark nothing.
void sqtQRangeR(SqtSqt sphere, int level, double lat0, double lon0, double lat1, double lon1);

// The component label of the node covering the depth-level trixel at (lat, lon) in degrees; that
// node's colour goes to *color and the trixel's compact text form (sqtOutput) to a_lta, which
// must hold 35 characters. Creates no node. Non-finite coordinates give -1, *color -1 and an
// empty text.
int sqtQcomponent(SqtSqt sphere, int level, double lat, double lon, int *color, char *a_lta);
