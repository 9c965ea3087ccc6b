// Segment drawing: route generation, projected drawing and pixel lines, plus the pen table that
// the program loads once and the world map reads. Routes and pixel points of a single segment live
// in fixed local arrays, so drawing a segment never allocates.
#include "segments.h"

#include "projection.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double STEP = 0.08726646259971647; // 5 degrees, the route step of drawMapLine
constexpr double NEAR = 0.001;               // radians; closer longitudes make a meridian
// The finest route step of a window, 0.05 degrees: at most 3600 points a meridian, a quarter
// pixel's accuracy up to a globe of 2.6 million pixels' radius.
constexpr double MIN_WINDOW_STEP = 8.726646259971648e-4;
constexpr int ROUTE_MAX = 76; // drawMapLine's route and pixel arrays
// A straight segment that does not fit one route is drawn in pieces of at most this many steps,
// one short of the arrays' 75 so that rounding of the piece length cannot push a piece over.
constexpr double PIECE_STEPS = 74;
// Longer segments (about 25 million degrees) are not drawn: no map shows them, and the piece loop
// must end.
constexpr double MAX_PIECES = 65536;
// Antipodal retries of drawMapLine; one is enough for any latitude of ordinary magnitude.
constexpr int MAX_ANTIPODE_RETRIES = 8;
constexpr double MAX_STEPS = 1073741824.0; // 2^30: larger step counts are not representable
} // namespace

int DoGyTrace = 0;

// The pens: pair k is entries 2k (front) and 2k + 1 (back); loaded by setMapGC, all zero at start.
static MapGCStr map_gc[10];
// End of the last traced line; negative until a line has been traced.
static int gy_x = -11, gy_y = -11;

static double straightSteps(double dlat, double dlon, double step);
static double routeStep(const MapFrame &f);
static void fillLine(double lat1, double lon1, double lat2, double lon2, int nsteps, LatLon *route);
static LatLon greatCirPoint(double start_lat, double start_lng, double end_lat, double end_lng,
                            double cos_central_angle, double sin_central_angle, double r);
static int drawRoute(LatLon *route, int n, const MapFrame &f, gdImagePtr drawable, MapGC front_gc,
                     MapGC back_gc, int back);
static void collect(gdPoint *xpnt, int *n, double lat, double lon, const MapFrame &f);
static int shifted(int v);

void setMapGC(int idx, MapGC front, MapGC back) {
    if (idx < 0 || idx > 4)
        return;
    map_gc[2 * idx] = *front;
    map_gc[2 * idx + 1] = *back;
}

MapGC getMapGC(int entry) {
    assert(entry >= 0 && entry < 10);
    return &map_gc[entry];
}

int drawMapLine(double lat1, double lon1, double lat2, double lon2, double center_lat,
                double center_lon, double radius, gdImagePtr drawable, MapGC front_gc,
                MapGC back_gc, int center_x, int center_y, int linetype, int projection, int back) {
    return drawFrameLine(
        zelworldFrame(projection, radius, center_lat, center_lon, center_x, center_y), lat1, lon1,
        lat2, lon2, drawable, front_gc, back_gc, linetype, back);
}

int drawFrameLine(const MapFrame &f, double lat1, double lon1, double lat2, double lon2,
                  gdImagePtr drawable, MapGC front_gc, MapGC back_gc, int linetype, int back) {
    if (fabs(lon1 - lon2) < NEAR)
        linetype = 0; // meridians are straight
    if (linetype != 0 && linetype != 1)
        return -1;
    if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(lat2) ||
        !std::isfinite(lon2))
        return 0;
    LatLon route[ROUTE_MAX];
    int n = 0;
    if (linetype == 1) {
        int tries = 0;
        while (calcGreatCir(lat1, lon1, lat2, lon2, STEP, route, &n) == -1) {
            if (++tries > MAX_ANTIPODE_RETRIES)
                return 0;
            lat1 += NEAR;
        }
        return drawRoute(route, n, f, drawable, front_gc, back_gc, back);
    }
    double step = routeStep(f);
    double steps = straightSteps(lat2 - lat1, lon2 - lon1, step);
    if (steps < ROUTE_MAX) {
        fillLine(lat1, lon1, lat2, lon2, (int)steps, route);
        return drawRoute(route, (int)steps + 1, f, drawable, front_gc, back_gc, back);
    }
    // Too long for one route: equal pieces, each well inside the arrays.
    double pieces = ceil(steps / PIECE_STEPS);
    if (!(pieces <= MAX_PIECES))
        return 0;
    int k = (int)pieces;
    for (int i = 0; i < k; i++) {
        double a = (double)i / k, b = (double)(i + 1) / k;
        double plat1 = lat1 + (lat2 - lat1) * a, plon1 = lon1 + (lon2 - lon1) * a;
        double plat2 = i + 1 == k ? lat2 : lat1 + (lat2 - lat1) * b;
        double plon2 = i + 1 == k ? lon2 : lon1 + (lon2 - lon1) * b;
        double psteps = straightSteps(plat2 - plat1, plon2 - plon1, step);
        if (psteps >= ROUTE_MAX)
            continue;
        fillLine(plat1, plon1, plat2, plon2, (int)psteps, route);
        drawRoute(route, (int)psteps + 1, f, drawable, front_gc, back_gc, back);
    }
    return 0;
}

// The step of a straight route. Drawn as chords between its points, a route on the globe strays
// by about radius step^2 / 8 pixels from its curve: on zelworld's map 5 degrees, on a window the
// step that keeps that within a quarter pixel, down to MIN_WINDOW_STEP. The flat map draws a
// straight route straight whatever its step.
static double routeStep(const MapFrame &f) {
    if (!f.exact || f.projection == 0)
        return STEP;
    double r = f.radius_x > f.radius_y ? f.radius_x : f.radius_y;
    double step = sqrt(2.0 / r);
    return step > STEP ? STEP : step < MIN_WINDOW_STEP ? MIN_WINDOW_STEP : step;
}

// Projects and draws one route; routes of fewer than 2 points draw nothing.
static int drawRoute(LatLon *route, int n, const MapFrame &f, gdImagePtr drawable, MapGC front_gc,
                     MapGC back_gc, int back) {
    if (n < 2)
        return 0;
    gdPoint pixels[ROUTE_MAX];
    if (f.projection == 0)
        drawFrameMercSegm(route, n, pixels, f, drawable, front_gc);
    else
        drawFrameOrthoSegm(route, n, pixels, f, drawable, front_gc, back_gc, back);
    return 0;
}

// The number of steps of a straight route, as a double so that callers can check the fit before
// filling: 1 for a segment no longer than one step (or of NaN length), infinite for an infinite
// length.
static double straightSteps(double dlat, double dlon, double step) {
    double q = (dlat * dlat + dlon * dlon) / (step * step);
    if (!(q > 1))
        return 1;
    return ceil(sqrt(q));
}

// Writes the nsteps + 1 points of a straight route. The inner points accumulate the step from the
// start, so the last one is the end point only up to rounding; a single step ends exactly there.
static void fillLine(double lat1, double lon1, double lat2, double lon2, int nsteps,
                     LatLon *route) {
    route[0].lat = lat1;
    route[0].lon = lon1;
    if (nsteps == 1) {
        route[1].lat = lat2;
        route[1].lon = lon2;
        return;
    }
    double dlat = (lat2 - lat1) / nsteps, dlon = (lon2 - lon1) / nsteps;
    for (int i = 1; i <= nsteps; i++) {
        route[i].lat = route[i - 1].lat + dlat;
        route[i].lon = route[i - 1].lon + dlon;
    }
}

void calcLine(double lat1, double lon1, double lat2, double lon2, double step, LatLon *route,
              int *npoints) {
    double steps = straightSteps(lat2 - lat1, lon2 - lon1, step);
    int nsteps = steps < MAX_STEPS ? (int)steps : 1; // beyond that no route can be divided
    fillLine(lat1, lon1, lat2, lon2, nsteps, route);
    *npoints = nsteps + 1;
}

// The point at angle r from the start along the great circle through start and end.
static LatLon greatCirPoint(double start_lat, double start_lng, double end_lat, double end_lng,
                            double cos_central_angle, double sin_central_angle, double r) {
    double t1 = sin(r) / sin_central_angle;
    double t2 = cos(r) - t1 * cos_central_angle;
    double X = t2 * cos(start_lat) * cos(start_lng) + t1 * cos(end_lat) * cos(end_lng);
    double Y = -(t2 * cos(start_lat) * sin(start_lng) + t1 * cos(end_lat) * sin(end_lng));
    double Z = t2 * sin(start_lat) + t1 * sin(end_lat);
    LatLon p;
    p.lat = asin(Z);
    p.lon = -atan2(Y, X);
    return p;
}

int calcGreatCir(double start_lat, double start_lng, double end_lat, double end_lng, double step,
                 LatLon *route, int *num_points) {
    double cos_central_angle =
        cos(start_lng - end_lng) * cos(start_lat) * cos(end_lat) + sin(start_lat) * sin(end_lat);
    if (cos_central_angle <= -1) {
        *num_points = 0;
        return -1;
    }
    if (cos_central_angle >= 1) {
        *num_points = 1;
        route[0].lat = start_lat;
        route[0].lon = start_lng;
        return 0;
    }
    double sin_central_angle = sqrt(fabs(1 - cos_central_angle * cos_central_angle));
    double theta = acos(cos_central_angle);
    // The long way round keeps the longitudes from jumping across +-pi.
    if (fabs(end_lng - start_lng) > PI) {
        theta = TWO_PI - theta;
        sin_central_angle = -sin_central_angle;
    }
    double steps = ceil(theta / step);
    if (!(steps >= 1 && steps < MAX_STEPS)) { // NaN positions or a step that is no step
        *num_points = 0;
        return 0;
    }
    int n = (int)steps;
    double dtheta = theta / n;
    for (int k = 0; k <= n; k++)
        route[k] = greatCirPoint(start_lat, start_lng, end_lat, end_lng, cos_central_angle,
                                 sin_central_angle, k * dtheta);
    *num_points = n + 1;
    return 0;
}

int segmGreatCir(double start_lat, double start_lng, double end_lat, double end_lng, double ratio,
                 LatLon *route) {
    double cos_central_angle =
        cos(start_lng - end_lng) * cos(start_lat) * cos(end_lat) + sin(start_lat) * sin(end_lat);
    if (cos_central_angle <= -1)
        return -1;
    if (cos_central_angle >= 1 || fabs(ratio) < NEAR) {
        route->lat = start_lat;
        route->lon = start_lng;
        return 0;
    }
    double sin_central_angle = sqrt(fabs(1 - cos_central_angle * cos_central_angle));
    double theta = acos(cos_central_angle);
    if (fabs(end_lng - start_lng) > PI) {
        theta = TWO_PI - theta;
        sin_central_angle = -sin_central_angle;
    }
    *route = greatCirPoint(start_lat, start_lng, end_lat, end_lng, cos_central_angle,
                           sin_central_angle, theta * ratio);
    return 0;
}

void segmLine(double lat1, double lon1, double lat2, double lon2, double ratio, LatLon *route) {
    route->lat = lat1 + (lat2 - lat1) * ratio;
    route->lon = lon1 + (lon2 - lon1) * ratio;
}

int calcSegm(double lat1, double lon1, double lat2, double lon2, double ratio, int line_type,
             LatLon *route) {
    if (line_type == 0) {
        segmLine(lat1, lon1, lat2, lon2, ratio, route);
        return 0;
    }
    return segmGreatCir(lat1, lon1, lat2, lon2, ratio, route);
}

// Appends the pixel point of the projected offset (lon east, lat north, radians from the centre).
static void collect(gdPoint *xpnt, int *n, double lat, double lon, const MapFrame &f) {
    xpnt[*n].x = frameColumn(f, lon * f.radius_x / PI);
    xpnt[*n].y = frameRow(f, lat * f.radius_y / PI);
    ++*n;
}

int drawMercSegm(LatLon *route, int npoints, double max_dist, gdPoint *xpnt, double center_lat,
                 double center_lon, double radius, gdImagePtr drawable, MapGC gc, int center_x,
                 int center_y) {
    (void)max_dist;
    return drawFrameMercSegm(route, npoints, xpnt,
                             zelworldFrame(0, radius, center_lat, center_lon, center_x, center_y),
                             drawable, gc);
}

int drawFrameMercSegm(LatLon *route, int npoints, gdPoint *xpnt, const MapFrame &f,
                      gdImagePtr drawable, MapGC gc) {
    if (npoints < 2)
        return 0;
    int n = 0;
    double lam1 = 0, phi1 = 0; // the previous collected point, relative to the centre
    for (int i = 0; i < npoints; i++) {
        double lam2 = route[i].lon - f.center_lon;
        double phi2 = route[i].lat - f.center_lat;
        if (lam2 > PI)
            lam2 -= TWO_PI;
        else if (lam2 < -PI)
            lam2 += TWO_PI;
        // One wrap only: a point a little beyond an edge is drawn there, past it. Beyond two
        // half turns even the restarted point would cross the edge again and again, so only
        // such a point is reduced by whole turns.
        if (lam2 > TWO_PI || lam2 < -TWO_PI)
            lam2 = remainder(lam2, TWO_PI);
        if (n > 0 && fabs(lam2 - lam1) > PI) {
            double lame;
            if (lam2 > 0) { // leaves through the west edge
                lame = -PI;
                lam2 -= TWO_PI;
            } else {
                lame = PI;
                lam2 += TWO_PI;
            }
            double dl = lam2 - lam1;
            double phie = dl != 0 ? (phi2 - phi1) / dl * (lame - lam1) + phi1 : phi1;
            collect(xpnt, &n, phie, lame, f);
            drawLines(drawable, gc, xpnt, n, 0);
            // Resume at the opposite edge; point i is taken again and now lies on that side.
            n = 0;
            collect(xpnt, &n, phie, -lame, f);
            lam1 = -lame;
            phi1 = phie;
            i--;
            continue;
        }
        collect(xpnt, &n, phi2, lam2, f);
        lam1 = lam2;
        phi1 = phi2;
    }
    drawLines(drawable, gc, xpnt, n, 0);
    return 0;
}

int drawOrthoSegm(LatLon *route, int npoints, gdPoint *xpnt, double center_lat, double center_lon,
                  double radius, gdImagePtr drawable, MapGC front_gc, MapGC back_gc, int back,
                  int center_x, int center_y) {
    return drawFrameOrthoSegm(route, npoints, xpnt,
                              zelworldFrame(1, radius, center_lat, center_lon, center_x, center_y),
                              drawable, front_gc, back_gc, back);
}

int drawFrameOrthoSegm(LatLon *route, int npoints, gdPoint *xpnt, const MapFrame &f,
                       gdImagePtr drawable, MapGC front_gc, MapGC back_gc, int back) {
    int n = 0, prev = 0;
    for (int i = 0; i <= npoints; i++) {
        double x = 0, y = 0;
        int status = prev;
        if (i < npoints)
            status = frameOffset(f, route[i].lat, route[i].lon, &x, &y);
        // A side change flushes only a piece of two or more points, so the line between the last
        // point of one side and the first of the other is never drawn. On zelworld's map a lone
        // point between two changes is kept and joined to the other side; a window drops it, so
        // no line of a window crosses the limb.
        if (i == npoints || (status != prev && (n >= 2 || f.exact))) {
            if (prev == 0)
                drawLines(drawable, front_gc, xpnt, n, 0);
            else if (back)
                drawLines(drawable, back_gc, xpnt, n, 0);
            n = 0;
        }
        if (i < npoints) {
            xpnt[n].x = frameColumn(f, x);
            xpnt[n].y = frameRow(f, y);
            n++;
        }
        prev = status;
    }
    return 0;
}

// v + 1, or v when that is not representable.
static int shifted(int v) {
    return v < INT_MAX ? v + 1 : v;
}

void drawLines(gdImagePtr drawable, MapGC gc, gdPoint *points, int npoints, int mode) {
    if (npoints < 2)
        return;
    if (mode == 0) {
        for (int i = 1; i < npoints; i++) {
            const gdPoint &p = points[i - 1], &q = points[i];
            gdImageLine(drawable, p.x, p.y, q.x, q.y, gc->color);
            if (gc->line_width != 2)
                continue;
            if (llabs((long long)q.x - p.x) > llabs((long long)q.y - p.y))
                gdImageLine(drawable, p.x, shifted(p.y), q.x, shifted(q.y), gc->color);
            else
                gdImageLine(drawable, shifted(p.x), p.y, shifted(q.x), q.y, gc->color);
        }
        return;
    }
    int x = points[0].x, y = points[0].y;
    for (int i = 1; i < npoints; i++) {
        int nx = truncPixel((double)x + points[i].x), ny = truncPixel((double)y + points[i].y);
        gdImageLine(drawable, x, y, nx, ny, gc->color);
        x = nx;
        y = ny;
    }
}

void gyTrace(int x0, int y0, int x1, int y1, int color, int mode, int npoints) {
    if (!DoGyTrace)
        return;
    if (gy_x < 0 || gy_y < 0) {
        gy_x = x0;
        gy_y = y0;
    }
    const char *mark = (x0 != gy_x || y0 != gy_y) ? "*******" : "";
    if (mode == 0)
        fprintf(stderr, "\tdL %4d %4d -> %4d %4d (origin, color %2d) %2d %s\n", x0, y0, x1, y1,
                color, npoints, mark);
    else
        fprintf(stderr, "\tdL %4d %4d -> %4d %4d (relati, color %2d) %2d %s\n", x0, y0, x1, y1,
                color, npoints, mark);
    gy_x = x1;
    gy_y = y1;
}
