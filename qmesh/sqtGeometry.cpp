// Conversions between (longitude, latitude) and unit vectors. The longitude comes from asin of
// y over the distance from the polar axis, folded into the right half of the circle by the sign
// of x, so it lies in (-180, 180]. No state.
#include "sqtGeometry.h"

#include <math.h>

static const double sqtPi = 3.141592653589793;
static const double sqtHalfPi = 1.5707963267948966;

static void unitAngles(const double *vec, double u[3], double *theta, double *phi);

void ll2xyzRad(double lon, double lat, double *vec) {
    double theta = lon, phi = sqtHalfPi - lat;
    vec[0] = cos(theta) * sin(phi);
    vec[1] = sin(theta) * sin(phi);
    vec[2] = cos(phi);
}

void ll2xyz(double lon, double lat, double *vec) {
    double theta = (lon * sqtPi) / 180, phi = ((90 - lat) * sqtPi) / 180;
    vec[0] = cos(theta) * sin(phi);
    vec[1] = sin(theta) * sin(phi);
    vec[2] = cos(phi);
}

// u = vec made unit; phi its angle from the north pole; theta = asin(u.y / sin phi) in
// [-pi/2, pi/2]. On the polar axis (0 / 0) theta is 0.
static void unitAngles(const double *vec, double u[3], double *theta, double *phi) {
    double m = sqrt(vec[0] * vec[0] + vec[1] * vec[1] + vec[2] * vec[2]);
    for (int i = 0; i < 3; ++i)
        u[i] = vec[i] / m;
    *phi = acos(u[2]);
    double sinPhi = sin(*phi);
    double s = (u[1] == 0 && sinPhi == 0) ? 0 : u[1] / sinPhi;
    if (s > 1)
        s = 1;
    else if (s < -1)
        s = -1;
    *theta = asin(s);
}

void xyz2llrad(const double *vec, double *lon, double *lat) {
    double u[3], theta, phi;
    unitAngles(vec, u, &theta, &phi);
    *lon = theta;
    if (u[0] < 0)
        *lon = u[1] < 0 ? -sqtPi - theta : sqtPi - theta;
    *lat = sqtHalfPi - phi;
}

void xyz2ll(const double *vec, double *lon, double *lat) {
    double u[3], theta, phi;
    unitAngles(vec, u, &theta, &phi);
    *lon = (180 * theta) / sqtPi;
    if (u[0] < 0)
        *lon = u[1] < 0 ? -180 - *lon : 180 - *lon;
    *lat = 90 - (180 * phi) / sqtPi;
}
