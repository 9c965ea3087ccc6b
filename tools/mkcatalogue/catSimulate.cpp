// Orbits as circles in an inertial frame: the satellite's argument of latitude grows uniformly,
// the ascending node turns eastwards once a year (sun-synchronous) and the Earth turns beneath
// once a sidereal day. A swath edge lies a fixed angle across the track from the sub-satellite
// point, sampled every minute (every two for the profiler); consecutive samples are joined by
// great-circle arcs like any footprint. No state.
#include "catSimulate.h"

#include "catTime.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

const char *const catSimImager = "imager-swath";
const char *const catSimProfiler = "profiler-track";
const char *const catSimTiles = "daily-tiles";

static const double pi = 3.141592653589793;
static const double earthRadius = 6371.0, mu = 398600.4418; // km, km^3/s^2
static const double epoch = 1735689600;                     // 2025-01-01T00:00:00Z
static const double siderealDay = 86164.0905, tropicalYear = 365.2422 * 86400;

struct Orbit {
    double altitude, inclination, node0, phase0; // km, radians, radians, radians
    double halfSwath;                            // km
};

static const Orbit imagerOrbit = {705, 98.2 * pi / 180, 0.3, 0.0, 1165};
static const Orbit profilerOrbit = {705, 98.2 * pi / 180, 0.33, 1.2, 0.7};

static double period(const Orbit &o) {
    double a = earthRadius + o.altitude;
    return 2 * pi * sqrt(a * a * a / mu);
}

// The sub-satellite point (unit vector, Earth-fixed) and the ground direction of flight at t
// seconds after the epoch.
static void subPoint(const Orbit &o, double t, double p[3], double v[3]) {
    double u = o.phase0 + 2 * pi * t / period(o);
    double node = o.node0 + 2 * pi * t / tropicalYear - 2 * pi * t / siderealDay;
    double ci = cos(o.inclination), si = sin(o.inclination);
    // Position and velocity direction in the orbit's frame, turned by the node.
    double x = cos(u), y = sin(u) * ci, z = sin(u) * si;
    double dx = -sin(u), dy = cos(u) * ci, dz = cos(u) * si;
    double cn = cos(node), sn = sin(node);
    p[0] = cn * x - sn * y, p[1] = sn * x + cn * y, p[2] = z;
    v[0] = cn * dx - sn * dy, v[1] = sn * dx + cn * dy, v[2] = dz;
    // The ground turns beneath: subtract the Earth's rotation from the direction of flight.
    double w = 2 * pi / siderealDay - 2 * pi / tropicalYear, rate = 2 * pi / period(o);
    v[0] += w * p[1] / rate, v[1] -= w * p[0] / rate;
    double pv = p[0] * v[0] + p[1] * v[1] + p[2] * v[2];
    double m = 0;
    for (int i = 0; i < 3; ++i)
        v[i] -= pv * p[i], m += v[i] * v[i];
    m = sqrt(m);
    for (int i = 0; i < 3; ++i)
        v[i] /= m;
}

// The point side * halfSwath across the track from the sub-satellite point at t, degrees.
static void edgePoint(const Orbit &o, double t, int side, double *lon, double *lat) {
    double p[3], v[3];
    subPoint(o, t, p, v);
    double c[3] = {p[1] * v[2] - p[2] * v[1], p[2] * v[0] - p[0] * v[2], p[0] * v[1] - p[1] * v[0]};
    double d = side * o.halfSwath / earthRadius, q[3];
    for (int i = 0; i < 3; ++i)
        q[i] = cos(d) * p[i] + sin(d) * c[i];
    *lon = atan2(q[1], q[0]) * 180 / pi;
    *lat = asin(std::clamp(q[2], -1.0, 1.0)) * 180 / pi;
}

// A swath granule from t0 to t1 (seconds after the epoch), its edges sampled every step seconds:
// the left edge forwards, then the right edge back.
static void swathGranule(const Orbit &o, double t0, double t1, double step, const char *prefix,
                         const char *collection, std::vector<CatGranule> *out) {
    // Both edges at the same instants, so their arcs run side by side however the track bends.
    std::vector<double> times;
    for (double t = t0; t < t1 - 1e-6; t += step)
        times.push_back(t);
    times.push_back(t1);
    std::vector<double> lon, lat;
    for (int side = 1; side >= -1; side -= 2)
        for (size_t k = 0; k < times.size(); ++k) {
            double x, y;
            edgePoint(o, side > 0 ? times[k] : times[times.size() - 1 - k], side, &x, &y);
            lon.push_back(x);
            lat.push_back(y);
        }
    CatGranule g;
    g.collection = collection;
    g.start = (long long)floor(epoch + t0);
    g.end = (long long)floor(epoch + t1);
    std::string stamp = catFormatTime(g.start);
    // PREFIX.YYYYMMDD.HHMMSS
    g.id = std::string(prefix) + "." + stamp.substr(0, 4) + stamp.substr(5, 2) +
           stamp.substr(8, 2) + "." + stamp.substr(11, 2) + stamp.substr(14, 2) +
           stamp.substr(17, 2);
    if (catShapeFromRing(lon.data(), lat.data(), (int)lon.size(), &g.footprint) == 0)
        out->push_back(std::move(g));
}

// The time of the profiler's k-th equator crossing (seconds after the epoch).
static double crossing(long k) {
    return (k * pi - profilerOrbit.phase0) / (2 * pi) * period(profilerOrbit);
}

void catSimulateDay(int day, std::vector<CatGranule> *out) {
    out->clear();
    double d0 = day * 86400.0;
    for (int k = 0; k < 288; ++k)
        swathGranule(imagerOrbit, d0 + 300 * k, d0 + 300 * (k + 1), 60, "IMG", catSimImager, out);
    for (long k = (long)floor(2 * d0 / period(profilerOrbit)) - 2;; ++k) {
        double t0 = crossing(k), t1 = crossing(k + 1);
        if (t0 >= d0 + 86400)
            break;
        if (t0 >= d0)
            swathGranule(profilerOrbit, t0, t1, 120, "PRF", catSimProfiler, out);
    }
    for (int h = 0; h < 36; ++h)
        for (int v = 0; v < 18; ++v) {
            CatGranule g;
            g.collection = catSimTiles;
            g.start = (long long)(epoch + d0);
            g.end = g.start + 86399;
            char id[64];
            std::string stamp = catFormatTime(g.start);
            snprintf(id, sizeof id, "TIL.%s%s%s.h%02dv%02d", stamp.substr(0, 4).c_str(),
                     stamp.substr(5, 2).c_str(), stamp.substr(8, 2).c_str(), h, v);
            g.id = id;
            CatBox b;
            catBoxFromCorners(-180 + 10 * h, 80 - 10 * v, -170 + 10 * h, 90 - 10 * v, &b);
            catShapeFromBox(b, &g.footprint);
            out->push_back(std::move(g));
        }
    std::sort(out->begin(), out->end(), [](const CatGranule &a, const CatGranule &b) {
        return a.start < b.start || (a.start == b.start && a.id < b.id);
    });
}
