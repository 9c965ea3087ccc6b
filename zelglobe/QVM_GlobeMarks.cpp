// Projections and marks of the globe. ortho keeps the sine and cosine of the last centre
// latitude, so one request computes them at most once.
#include "QVM_GlobeMarks.h"

#include "QVM_Globe.h"

#include "QVM_Marks.h"

#include <math.h>

static const double DEG2RAD = 0.017453292519943295;
static const double PI = 3.141592653589793;
static const double TWO_PI = 6.283185307179586;
static const double HALF_PI = 1.5707963267948966;

// Positions beyond this many pixels are no positions: every offset and coordinate handed to the
// drawing then fits an int with room for the mark's own extent and for libgd's differences.
static const double FAR = 1e9;

// Centre latitude whose sine and cosine are cached, with the cache; valid for the process.
static double last_center_lat = 0;
static double sin_center_lat = 0;
static double cos_center_lat = 1;

int ortho(double radius, double center_lat, double center_lon, double inlat, double inlon,
          double *outx, double *outy) {
    QVM_Log("In ortho, center_lat = %lf, center_lon =%lf\n", center_lat, center_lon);
    QVM_Log("In ortho, inlat = %lf, inlon =%lf\n", inlat, inlon);
    double delta = inlon - center_lon;
    if (delta < -PI)
        delta += TWO_PI;
    else if (delta > PI)
        delta -= TWO_PI;
    QVM_Log("In ortho, delta = %lf, inlon =%lf\n", delta, inlon);
    if (center_lat != last_center_lat) {
        last_center_lat = center_lat;
        sin_center_lat = sin(center_lat);
        cos_center_lat = cos(center_lat);
    }
    QVM_Log("In ortho, sin_center_lat = %lf, cos_center_lat =%lf\n", sin_center_lat,
            cos_center_lat);
    double cos_inlat = cos(inlat);
    double cosL = cos(delta) * cos_inlat;
    double cosC = sin_center_lat * sin(inlat) + cos_center_lat * cosL;
    *outx = sin(delta) * cos_inlat * radius;
    *outy = (cos_center_lat * sin(inlat) - sin_center_lat * cosL) * radius;
    QVM_Log("In ortho, outx = %lf, outy =%lf\n", *outx, *outy);
    QVM_Log("In ortho, cos_inlat = %lf, radius =%lf\n", cos_inlat, radius);
    return cosC >= 0 ? 0 : -1;
}

// The picture position of the offsets from the centre (QVM_width/2, QVM_height/2), truncating
// toward zero; false when the offsets or the position lie beyond FAR.
static bool toPicture(double outx, double outy, int *X, int *Y) {
    if (!(fabs(outx) <= FAR) || !(fabs(outy) <= FAR))
        return false;
    long long x = (long long)(int)outx + QVM_width / 2;
    long long y = (long long)(QVM_height / 2) - (int)outy;
    if (llabs(x) > (long long)FAR || llabs(y) > (long long)FAR)
        return false;
    *X = (int)x;
    *Y = (int)y;
    return true;
}

int QVM_LatLonToOrthoXY(double lat, double lon, int *X, int *Y) {
    QVM_Log("In QVM_LatLonToOrthoXY, lat = %lf, lon =%lf\n", lat, lon);
    double center_lat = QVM_centerlat * DEG2RAD, center_lon = QVM_centerlon * DEG2RAD;
    double outx, outy;
    int status =
        ortho(QVM_radius, center_lat, center_lon, lat * DEG2RAD, lon * DEG2RAD, &outx, &outy);
    QVM_Log("In QVM_LatLonToOrthoXY, outx = %lf, outy =%lf\n", outx, outy);
    QVM_Log("In QVM_LatLonToOrthoXY, radius = %lf, center_lat =%lf\n", QVM_radius, center_lat);
    return toPicture(outx, outy, X, Y) ? status : QVM_NOPOS;
}

int QVM_stereoLatLontoXY(double lat, double lon, int *X, int *Y) {
    QVM_Log("In QVM_stereoLatLontoXY, lat = %lf, lon =%lf\n", lat, lon);
    double R2 = QVM_radius / 2.0, phi = lat * DEG2RAD, lambda = lon * DEG2RAD;
    double outx, outy;
    // At the pole opposite the centre the divisor is 0: the offsets are not finite and the
    // point has no position.
    if (QVM_centerlat >= 0) {
        double rho = R2 * cos(phi) * (1.0 + sin(HALF_PI)) / (1.0 + sin(phi));
        outx = rho * sin(lambda);
        outy = -rho * cos(lambda);
    } else {
        double rho = R2 * cos(phi) * (1.0 - sin(-HALF_PI)) / (1.0 - sin(phi));
        outx = rho * sin(lambda);
        outy = rho * cos(lambda);
    }
    return toPicture(outx, outy, X, Y) ? 0 : QVM_NOPOS;
}

// The place of a mark: 1 placed, 0 no position (the mark is left out), -1 no projection.
static int place(double lat, double lon, int *X, int *Y) {
    int status;
    if (QVM_ortho)
        status = QVM_LatLonToOrthoXY(lat, lon, X, Y);
    else if (QVM_stereo)
        status = QVM_stereoLatLontoXY(lat, lon, X, Y);
    else
        return -1;
    return status == QVM_NOPOS ? 0 : 1;
}

int QVM_DrawSPoint(gdImagePtr im, double lon, double lat) {
    int x, y, status;
    if (QVM_ortho) {
        status = QVM_LatLonToOrthoXY(lat, lon, &x, &y);
    } else if (QVM_stereo) {
        QVM_Log("Got here!\n");
        status = QVM_stereoLatLontoXY(lat, lon, &x, &y);
    } else {
        return -1;
    }
    QVM_Log("In QVM_DrawSPoint, lat = %lf, lon =%lf\n", lat, lon);
    if (status == QVM_NOPOS)
        return 0;
    QVM_Log("In QVM_DrawSPoint, x = %d, y =%d\n", x, y);
    QVM_ShapeSPoint(im, x, y);
    return 0;
}

int QVM_DrawSRect(gdImagePtr im, double lon1, double lat1, double lon2, double lat2) {
    int x1, y1, x2, y2;
    int first = place(lat1, lon1, &x1, &y1);
    if (first < 0)
        return -1;
    if (first == 0 || place(lat2, lon2, &x2, &y2) == 0)
        return 0;
    QVM_ShapeSRect(im, x1, y1, x2, y2);
    return 0;
}

int QVM_DrawGMark(gdImagePtr im, double lon, double lat) {
    int x, y;
    int placed = place(lat, lon, &x, &y);
    if (placed < 0)
        return -1;
    if (placed > 0)
        QVM_ShapeGMark(im, x, y);
    return 0;
}
