// The map projections. The orthographic projection takes the sines and cosines of the points it
// projects from a table at 0.02 degree spacing; the table's rounding is part of the result, since
// pixel positions depend on it. The centre is any real position: set up once per centre, without
// the table's rounding. State: the table, filled once, and one centre set-up for each orthographic
// direction.
#include "projection.h"

#include <cmath>
#include <limits>

namespace {
constexpr double RAD_PER_DEG = 0.017453292519943295;
constexpr double DEG_PER_RAD = 57.29577951308232;
constexpr double INV_PI = 0.3183098861837907;
constexpr double HALF_PI = 1.5707963267948966;
constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double NEAR_POLE = 1.5707963167948966;
constexpr int SINTAB_SIZE = 18001;
constexpr double PIXEL_LIMIT = 536870912.0; // 2^29
// A window's point this little short of a pixel's edge lies on the edge, so in the pixel beyond
// it: a grid line at whole degrees of a whole-degree box comes a rounding error either side of
// its edge, and would otherwise fall in one pixel or the next from line to line.
constexpr double PIXEL_EDGE_SNAP = 1e-7;
// A centre this close to a table point, in table steps, is taken as lying on it: whole degrees
// come a few units in the last place off their entries, and the gap moves no map by a millionth
// of a pixel.
constexpr double ON_TABLE_POINT = 1e-9;
} // namespace

// sin(i * 0.02 degrees) for 0 .. 360 degrees inclusive; filled by the first isin call.
static double sintab[SINTAB_SIZE];
// 1 until sintab has been filled.
static int first = 1;

// ortho's centre set-up, made again whenever a call comes with another centre: the centre (NaN
// until the first call, so that call makes it and fills the table), the sine and cosine of its
// latitude, and its longitude as a table point lon0 plus a rest that turns every point exactly.
static double ortho_last_center_lat = NAN, ortho_last_center_lon = NAN;
static double ortho_sin_center_lat = 0.0, ortho_cos_center_lat = 1.0;
static double ortho_lon0 = 0.0, ortho_sin_rest = 0.0, ortho_cos_rest = 1.0;
static bool ortho_turned = false; // the rest is not zero
// invortho's own cache, with the library's exact sine and cosine.
static double inv_last_center_lat = 0.0, inv_sin_center_lat = 0.0, inv_cos_center_lat = 1.0;

// Fills sintab on the first call of the process.
static inline void fillTable(void) {
    if (!first)
        return;
    for (int i = 0; i < SINTAB_SIZE; i++)
        sintab[i] = sin(i * RAD_PER_DEG / 50);
    first = 0;
}

// The table sine of an argument far outside -2pi .. 4pi, or not finite.
static double farTableSin(double arg) {
    if (!std::isfinite(arg))
        return std::numeric_limits<double>::quiet_NaN();
    arg = fmod(arg, TWO_PI);
    if (arg < 0)
        arg += TWO_PI;
    double f = arg * DEG_PER_RAD * 50 + 0.5;
    return sintab[f >= 0 && f < SINTAB_SIZE ? (int)f : 0];
}

// isin once the table is filled; inlined into the projections, which call it four to six times
// per point.
static inline double tableSin(double arg) {
    if (arg < 0)
        arg += TWO_PI;
    else if (arg > TWO_PI)
        arg -= TWO_PI;
    double f = arg * DEG_PER_RAD * 50 + 0.5;
    // One turn of reduction covers every caller of the map module; anything further out would
    // index past the table, so it is reduced fully first.
    if (__builtin_expect(!(f >= 0 && f < SINTAB_SIZE), 0))
        return farTableSin(arg);
    return sintab[(int)f];
}

// The table point nearest to angle a (radians), and whether a lies on it.
static double tablePoint(double a, bool *on) {
    double steps = a * DEG_PER_RAD * 50, k = nearbyint(steps);
    *on = fabs(steps - k) <= ON_TABLE_POINT;
    return k * RAD_PER_DEG / 50;
}

// Sets ortho up for a new centre. A centre on table points takes its sine and cosine from the
// table, as every point does, so such a map comes out exactly as the table alone draws it; any
// other centre latitude takes the library's, and any other centre longitude is split into its
// nearest table point, from which the points' longitudes are looked up, and the rest, by which
// they are then turned. The points' rounding is thus that of their own positions, the same
// whatever the centre, and the map moves with its centre without a step.
static void setOrthoCentre(double center_lat, double center_lon) {
    fillTable();
    ortho_last_center_lat = center_lat;
    ortho_last_center_lon = center_lon;
    bool on;
    tablePoint(center_lat, &on);
    ortho_sin_center_lat = on ? tableSin(center_lat) : sin(center_lat);
    ortho_cos_center_lat = on ? tableSin(HALF_PI - center_lat) : cos(center_lat);
    double lon0 = tablePoint(center_lon, &on);
    ortho_turned = !on;
    ortho_lon0 = on ? center_lon : lon0;
    double rest = on ? 0.0 : center_lon - lon0;
    ortho_sin_rest = sin(rest);
    ortho_cos_rest = cos(rest);
}

double isin(double arg) {
    fillTable();
    return tableSin(arg);
}

double icos(double arg) {
    fillTable();
    return tableSin(HALF_PI - arg);
}

int ortho(double radius, double center_lat, double center_lon, double inlat, double inlon,
          double *outx, double *outy) {
    // Compared this way a NaN centre is set up on every call, and the first call sets up.
    if (!(center_lat == ortho_last_center_lat && center_lon == ortho_last_center_lon))
        setOrthoCentre(center_lat, center_lon);
    double dlon = inlon - ortho_lon0;
    if (dlon < -PI)
        dlon += TWO_PI;
    else if (dlon > PI)
        dlon -= TWO_PI;
    double sinlat = tableSin(inlat);
    double coslat = tableSin(HALF_PI - inlat);
    double sindlon = tableSin(dlon);
    double cosdlon = tableSin(HALF_PI - dlon);
    if (ortho_turned) { // the difference to lon0 less the rest: sin(a - r) and cos(a - r)
        double s = sindlon * ortho_cos_rest - cosdlon * ortho_sin_rest;
        cosdlon = cosdlon * ortho_cos_rest + sindlon * ortho_sin_rest;
        sindlon = s;
    }
    double cosl = cosdlon * coslat;
    double cosc = ortho_sin_center_lat * sinlat + ortho_cos_center_lat * cosl;
    *outx = sindlon * coslat * radius;
    *outy = (ortho_cos_center_lat * sinlat - ortho_sin_center_lat * cosl) * radius;
    return cosc >= 0 ? 0 : -1;
}

int invortho(double radius, double center_lat, double center_lon, double inx, double iny,
             double *outlat, double *outlon) {
    double rho = sqrt(inx * inx + iny * iny);
    if (rho > radius)
        return -1;
    if (rho == 0) {
        *outlat = center_lat;
        *outlon = center_lon;
        return 0;
    }
    if (center_lat != inv_last_center_lat) {
        inv_last_center_lat = center_lat;
        // A centre on a pole leaves the longitude undefined, so it is moved just off the pole.
        // Whole-degree centres reach this only at 90 degrees; any other centre is taken as it is.
        double lat0 = center_lat;
        if (!(fabs(center_lat) < NEAR_POLE))
            lat0 = center_lat > 0 ? NEAR_POLE : -NEAR_POLE;
        inv_sin_center_lat = sin(lat0);
        inv_cos_center_lat = cos(lat0);
    }
    double sinz = rho / radius;
    double cosz = sqrt(1 - sinz * sinz);
    double s = cosz * inv_sin_center_lat + iny * sinz * inv_cos_center_lat / rho;
    // s is the sine of the latitude; rounding can push it a hair past +-1 near the poles, where
    // asin would give NaN instead of the pole.
    if (s > 1)
        s = 1;
    else if (s < -1)
        s = -1;
    *outlat = asin(s);
    double con = cosz - inv_sin_center_lat * s;
    double lon = atan2(inx * sinz * inv_cos_center_lat, con * rho) + center_lon;
    if (lon < -PI)
        lon += TWO_PI;
    else if (lon > PI)
        lon -= TWO_PI;
    *outlon = lon;
    return 0;
}

int mercate(double radius, double center_lat, double center_lon, double inlat, double inlon,
            double *outx, double *outy) {
    double dlon = inlon - center_lon;
    double dlat = inlat - center_lat;
    if (dlon > PI)
        dlon -= TWO_PI;
    else if (dlon < -PI)
        dlon += TWO_PI;
    *outx = dlon * radius * INV_PI;
    *outy = dlat * radius * INV_PI;
    return 0;
}

int invmercate(double radius, double center_lat, double center_lon, double inx, double iny,
               double *outlat, double *outlon) {
    double lat = iny / (radius * INV_PI) + center_lat;
    *outlat = lat;
    if (lat > HALF_PI || lat < -HALF_PI)
        return -1;
    double lon = inx / (radius * INV_PI);
    if (lon > PI || lon < -PI)
        return -1;
    lon += center_lon;
    if (lon < -PI)
        lon += TWO_PI;
    else if (lon > PI)
        lon -= TWO_PI;
    *outlon = lon;
    return 0;
}

int Map(int projection, double radius, double center_lat, double center_lon, int center_x,
        int center_y, double inlat, double inlon, double *outx, double *outy) {
    double x, y;
    int status = projection == 0 ? mercate(radius, center_lat, center_lon, inlat, inlon, &x, &y)
                                 : ortho(radius, center_lat, center_lon, inlat, inlon, &x, &y);
    *outx = center_x + x;
    *outy = center_y - y;
    return status;
}

int invMap(int projection, double radius, double center_lat, double center_lon, int center_x,
           int center_y, double inx, double iny, double *outlat, double *outlon) {
    double x = inx - center_x;
    double y = center_y - iny;
    if (projection == 0)
        return invmercate(radius, center_lat, center_lon, x, y, outlat, outlon);
    return invortho(radius, center_lat, center_lon, x, y, outlat, outlon);
}

int truncPixel(double v) {
    if (!(v > -PIXEL_LIMIT))
        return -(int)PIXEL_LIMIT;
    if (v > PIXEL_LIMIT)
        return (int)PIXEL_LIMIT;
    return (int)v;
}

MapFrame zelworldFrame(int projection, double radius, double center_lat, double center_lon,
                       int center_x, int center_y) {
    // The table projection keeps its own centre set-up, so the exact sine and cosine are left out.
    return MapFrame{projection,       center_lat,       center_lon, radius, radius,
                    (double)center_x, (double)center_y, 0,          0.0,    1.0};
}

MapFrame windowFrame(int projection, double center_lat, double center_lon, double radius_x,
                     double radius_y, double origin_x, double origin_y) {
    MapFrame f{projection, center_lat, center_lon, radius_x,        radius_y,
               origin_x,   origin_y,   1,          sin(center_lat), cos(center_lat)};
    return f;
}

int orthoExact(const MapFrame &f, double inlat, double inlon, double *outx, double *outy) {
    double dlon = inlon - f.center_lon, coslat = cos(inlat), sinlat = sin(inlat);
    double cosl = cos(dlon) * coslat;
    *outx = sin(dlon) * coslat;
    *outy = f.cos_center_lat * sinlat - f.sin_center_lat * cosl;
    return f.sin_center_lat * sinlat + f.cos_center_lat * cosl >= 0 ? 0 : -1;
}

int frameOffset(const MapFrame &f, double inlat, double inlon, double *outx, double *outy) {
    if (f.projection == 0) {
        // mercate's arithmetic, each axis with its own scale.
        double dlon = inlon - f.center_lon;
        double dlat = inlat - f.center_lat;
        if (dlon > PI)
            dlon -= TWO_PI;
        else if (dlon < -PI)
            dlon += TWO_PI;
        *outx = dlon * f.radius_x * INV_PI;
        *outy = dlat * f.radius_y * INV_PI;
        return 0;
    }
    if (!f.exact)
        return ortho(f.radius_x, f.center_lat, f.center_lon, inlat, inlon, outx, outy);
    int status = orthoExact(f, inlat, inlon, outx, outy);
    *outx *= f.radius_x;
    *outy *= f.radius_y;
    return status;
}

int frameInverse(const MapFrame &f, double inx, double iny, double *outlat, double *outlon) {
    if (f.projection == 0) {
        double lat = iny / (f.radius_y * INV_PI) + f.center_lat;
        if (lat > HALF_PI || lat < -HALF_PI)
            return -1;
        double lon = inx / (f.radius_x * INV_PI);
        if (lon > PI || lon < -PI)
            return -1;
        lon += f.center_lon;
        if (lon < -PI)
            lon += TWO_PI;
        else if (lon > PI)
            lon -= TWO_PI;
        *outlat = lat;
        *outlon = lon;
        return 0;
    }
    // The globe taken round, in units of its y radius; x / 1 is x itself for zelworld's frame.
    return invortho(f.radius_y, f.center_lat, f.center_lon, inx / (f.radius_x / f.radius_y), iny,
                    outlat, outlon);
}

int frameColumn(const MapFrame &f, double offx) {
    if (!f.exact)
        return (int)f.origin_x + truncPixel(offx);
    return truncPixel(floor(f.origin_x + offx + PIXEL_EDGE_SNAP));
}

int frameRow(const MapFrame &f, double offy) {
    if (!f.exact)
        return (int)f.origin_y - truncPixel(offy);
    return truncPixel(floor(f.origin_y - offy + PIXEL_EDGE_SNAP));
}
