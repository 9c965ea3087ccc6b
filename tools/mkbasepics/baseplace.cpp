// Placement on the base pictures. The formulas and constants repeat the overlay programs'
// position functions operation for operation (the same doubles in the same order, exact library
// sines, truncation toward zero), because a difference in the last bit can move a point across a
// pixel edge. zelglobe's own functions cannot be linked beside the map module (both define
// ortho), so they are repeated here; the end-to-end tests check that marks and pictures agree.
#include "baseplace.h"

#include "projection.h"

#include <math.h>

static const double DEG2RAD = 0.017453292519943295;
static const double RAD2DEG = 57.29577951308232;
static const double PI = 3.141592653589793;
static const double TWO_PI = 6.283185307179586;
static const double HALF_PI = 1.5707963267948966;

// zelglobe's limit: offsets and positions beyond it are no positions.
static const double FAR = 1e9;

static int flatPlace(const BaseGeometry &g, double lat, double lon, int *x, int *y);
static bool toPicture(const BaseGeometry &g, double outx, double outy, int *x, int *y);
static double middleOffset(int k);

int basePlace(const BaseGeometry &g, double lat, double lon, int *x, int *y) {
    if (g.kind == BASE_FLAT)
        return flatPlace(g, lat, lon, x, y);
    double outx, outy;
    int status = PLACE_NEAR;
    if (g.kind == BASE_ORTHO) {
        double center_lat = g.centerlat * DEG2RAD, center_lon = g.centerlon * DEG2RAD;
        double inlat = lat * DEG2RAD, inlon = lon * DEG2RAD;
        double delta = inlon - center_lon;
        if (delta < -PI)
            delta += TWO_PI;
        else if (delta > PI)
            delta -= TWO_PI;
        double sin_center_lat = sin(center_lat), cos_center_lat = cos(center_lat);
        double cos_inlat = cos(inlat);
        double cosL = cos(delta) * cos_inlat;
        double cosC = sin_center_lat * sin(inlat) + cos_center_lat * cosL;
        outx = sin(delta) * cos_inlat * g.radius;
        outy = (cos_center_lat * sin(inlat) - sin_center_lat * cosL) * g.radius;
        status = cosC >= 0 ? PLACE_NEAR : PLACE_FAR;
    } else {
        double R2 = g.radius / 2.0, phi = lat * DEG2RAD, lambda = lon * DEG2RAD;
        if (g.kind == BASE_NORTH) {
            double rho = R2 * cos(phi) * (1.0 + sin(HALF_PI)) / (1.0 + sin(phi));
            outx = rho * sin(lambda);
            outy = -rho * cos(lambda);
        } else {
            double rho = R2 * cos(phi) * (1.0 - sin(-HALF_PI)) / (1.0 - sin(phi));
            outx = rho * sin(lambda);
            outy = rho * cos(lambda);
        }
    }
    return toPicture(g, outx, outy, x, y) ? status : PLACE_NONE;
}

// zelflat's column and row: the fraction of the map clamped to its size, then truncated.
static int flatPlace(const BaseGeometry &g, double lat, double lon, int *x, int *y) {
    double fx = (lon + 180.0) * (g.width / 360.0), fy = (90.0 - lat) * (g.height / 180.0);
    if (!isfinite(fx) || !isfinite(fy))
        return PLACE_NONE;
    *x = (int)fmin(fmax(fx, 0), g.width);
    *y = (int)fmin(fmax(fy, 0), g.height);
    return PLACE_NEAR;
}

static bool toPicture(const BaseGeometry &g, double outx, double outy, int *x, int *y) {
    if (!(fabs(outx) <= FAR) || !(fabs(outy) <= FAR))
        return false;
    long long px = (long long)(int)outx + g.width / 2;
    long long py = (long long)(g.height / 2) - (int)outy;
    if (llabs(px) > (long long)FAR || llabs(py) > (long long)FAR)
        return false;
    *x = (int)px;
    *y = (int)py;
    return true;
}

// Truncation toward zero gives offset k > 0 to [k, k + 1), k < 0 to (k - 1, k] and 0 to (-1, 1):
// the middle of the offsets a pixel k stands for.
static double middleOffset(int k) {
    return k > 0 ? k + 0.5 : k < 0 ? k - 0.5 : 0.0;
}

int baseUnplace(const BaseGeometry &g, int x, int y, double *lat, double *lon) {
    if (g.kind == BASE_FLAT) {
        *lon = (x + 0.5) * (360.0 / g.width) - 180.0;
        *lat = 90.0 - (y + 0.5) * (180.0 / g.height);
        return 0;
    }
    double ox = middleOffset(x - g.width / 2), oy = middleOffset(g.height / 2 - y);
    if (g.kind == BASE_ORTHO) {
        // A pixel at the limb whose middle lies just off the disc still receives the places of
        // disc points near its inner corner: it shows the limb point in the middle's direction.
        int kx = x - g.width / 2, ky = g.height / 2 - y;
        double rho = hypot(ox, oy);
        if (rho > g.radius) {
            if (hypot(kx, ky) > g.radius)
                return -1;
            ox *= g.radius / rho;
            oy *= g.radius / rho;
        }
        double la, lo;
        if (invortho(g.radius, g.centerlat * DEG2RAD, g.centerlon * DEG2RAD, ox, oy, &la, &lo) < 0)
            return -1;
        *lat = la * RAD2DEG;
        *lon = lo * RAD2DEG;
        return 0;
    }
    // rho = radius * tan(pi/4 - phi/2) around the north pole, tan(pi/4 + phi/2) around the south;
    // longitude 0 points down the north picture and up the south one.
    double rho = hypot(ox, oy);
    if (g.kind == BASE_NORTH) {
        *lat = (HALF_PI - 2 * atan(rho / g.radius)) * RAD2DEG;
        *lon = atan2(ox, -oy) * RAD2DEG;
    } else {
        *lat = (2 * atan(rho / g.radius) - HALF_PI) * RAD2DEG;
        *lon = atan2(ox, oy) * RAD2DEG;
    }
    return 0;
}
