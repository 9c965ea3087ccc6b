// Areas and points: dots from a fixed offset pattern, area outlines from pairs of sides. State:
// the dot pattern, whose first entry takes the dot's position on every call.
#include "areas.h"

#include "projection.h"
#include "segments.h"

#include <cmath>

namespace {
constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr int BULLSEYE_POINTS = 21;
} // namespace

// The dot: entry 0 is the centre, set by each drawMapPoint; the others step through the rest of a
// 5 x 5 square without its corners (rows of 3, 5, 5, 5, 3), each pixel once.
static gdPoint bullseye_pts[BULLSEYE_POINTS] = {
    {0, 0}, {-1, -2}, {1, 0},  {1, 0}, {-3, 1}, {1, 0}, {1, 0}, {1, 0},  {1, 0}, {-4, 1}, {1, 0},
    {2, 0}, {1, 0},   {-4, 1}, {1, 0}, {1, 0},  {1, 0}, {1, 0}, {-3, 1}, {1, 0}, {1, 0},
};

static double continuous(double lon, double ref);

int drawMapPoint(double lat, double lon, double center_lat, double center_lon, double radius,
                 gdImagePtr drawable, MapGC front_gc, MapGC back_gc, int center_x, int center_y,
                 int projection, int back) {
    double x, y;
    int status =
        Map(projection, radius, center_lat, center_lon, center_x, center_y, lat, lon, &x, &y);
    // Only entry 0 changes from call to call. The other entries are offsets from the pixel before
    // them, so moving this one moves the whole dot.
    bullseye_pts[0].x = truncPixel(x);
    bullseye_pts[0].y = truncPixel(y);
    MapGC gc = front_gc;
    // The status matters only off the flat map. In projection 0 the dot is drawn with front_gc
    // whatever Map returned.
    if (projection != 0 && status != 0) {
        if (!back)
            return -1;
        gc = back_gc;
    }
    drawPoints(drawable, gc, bullseye_pts, BULLSEYE_POINTS, 1);
    return 0;
}

void drawPoints(gdImagePtr drawable, MapGC gc, gdPoint *points, int npoints, int mode) {
    if (npoints < 2)
        return;
    if (mode == 0) {
        for (int i = 0; i < npoints; i++)
            gdImageSetPixel(drawable, points[i].x, points[i].y, gc->color);
        return;
    }
    // Starting from (0, 0) makes the first offset an absolute position, so one loop serves every
    // entry.
    int x = 0, y = 0;
    for (int i = 0; i < npoints; i++) {
        // The sum is formed in double, so it cannot overflow an int before truncPixel converts it.
        x = truncPixel((double)x + points[i].x);
        y = truncPixel((double)y + points[i].y);
        gdImageSetPixel(drawable, x, y, gc->color);
    }
}

int points_clockwise(double lat1, double lon1, double lat2, double lon2, double lat3, double lon3) {
    // Cross product of the vectors from point 2 to its neighbours. For lon,lat points (0,0),
    // (0,1), (1,1), a is (0,-1) and b is (1,0), giving 1: clockwise. Points in line give 0 and
    // count as not clockwise.
    double ax = lon1 - lon2, ay = lat1 - lat2;
    double bx = lon3 - lon2, by = lat3 - lat2;
    return ax * by - bx * ay > 0 ? 1 : 0;
}

// lon moved a turn toward ref when the two lie more than half a turn apart.
static double continuous(double lon, double ref) {
    // With ref 3.0, a lon of -3.0 lies 6.0 away and becomes about 3.28. At most one turn is added
    // or taken off.
    if (fabs(lon - ref) > PI)
        return lon < ref ? lon + TWO_PI : lon - TWO_PI;
    return lon;
}

void drawArea(double *inlat, double *inlon, int n_sides, int line_type, int pole_inside,
              gdImagePtr Workspace, MapGC front_gc, MapGC back_gc, double center_lat,
              double center_lon, double radius, int center_x, int center_y, int projection,
              int backface, int join) {
    for (int i = 0; i < n_sides; i += 2) {
        int j = i + 1;
        // With 4 sides, the last pass (i = 2) takes k = 0 when closed, ending at the first corner,
        // and k = 4 when open. An open line with an odd count also gets 0 in its last pass, where
        // the second side is skipped.
        int k = (i < n_sides - 2 || (join == 0 && i < n_sides - 1)) ? i + 2 : 0;
        double lat1 = inlat[i], lat2 = inlat[j], lat3 = inlat[k];
        double lon2 = inlon[j];
        double lon1 = continuous(inlon[i], lon2);
        double lon3 = continuous(inlon[k], lon2);
        // The shift is kept only if it turns the triple clockwise; otherwise lon1 stays as it was.
        if (!points_clockwise(lat1, lon1, lat2, lon2, lat3, lon3) && !pole_inside) {
            if (points_clockwise(lat1, lon1 + TWO_PI, lat2, lon2, lat3, lon3))
                lon1 += TWO_PI;
            else if (points_clockwise(lat1, lon1 - TWO_PI, lat2, lon2, lat3, lon3))
                lon1 -= TWO_PI;
        }
        // A corner within half a turn of lon2 is at least half a turn away once shifted, so its
        // side is drawn straight.
        drawMapLine(lat1, lon1, lat2, lon2, center_lat, center_lon, radius, Workspace, front_gc,
                    back_gc, center_x, center_y, fabs(lon1 - lon2) >= PI ? 0 : line_type,
                    projection, backface);
        if (j < n_sides || join)
            drawMapLine(lat3, lon3, lat2, lon2, center_lat, center_lon, radius, Workspace, front_gc,
                        back_gc, center_x, center_y, fabs(lon3 - lon2) >= PI ? 0 : line_type,
                        projection, backface);
    }
}

int line_check(int xmin, int xmax, int ymin, int ymax, int x1, int y1, int x2, int y2) {
    auto code = [&](int x, int y) {
        int c = 0;
        if (y > ymax)
            c |= 1;
        if (y < ymin)
            c |= 2;
        if (x > xmax)
            c |= 4;
        if (x < xmin)
            c |= 8;
        return c;
    };
    // Zero does not prove the line crosses the rectangle. For 0..10 both ways, (-5,8) to (5,18)
    // gives 8 & 1 = 0, yet passes outside the corner.
    return code(x1, y1) & code(x2, y2);
}
