// Shape queries: outlines (great-circle arcs, polygons, polylines, latitude/longitude box
// boundaries) are walked in angular steps fixed by the level, and the trixel under every sample
// is inserted into the sphere and painted foreground. Only the outline is refined, so a region
// costs nodes in proportion to its outline's length. No state.
#include "sqtQShapes.h"

#include "TZ_Patch.h"
#include "sqt3D.h"
#include "sqtError.h"
#include "sqtGeometry.h"
#include "sqtInOut.h"
#include "sqtLocation.h"

#include <math.h>

static const double sqtPi = 3.141592653589793;
static const double sqtHalfPi = 1.5707963267948966;

// Below this length of s x e the two end points are taken as coincident or antipodal: the axis
// of a shorter cross product would be mostly rounding noise.
static const double sqtQAxisEps = 1e-9;

static int levelStep(int level, double *dangle);
static void markPoint(SqtSqt sphere, int level, const double *vec);
static void markArc(SqtSqt sphere, int level, const double *s, const double *e);
static bool finite4(double a, double b, double c, double d);
static void turnedToXyz(double lon, double lat, double *vec);

double sqtQStep(int level) {
    // Steps in degrees for levels 1 to 10.
    static const double steps[SQTQ_MAXLEVEL] = {10, 8, 4, 2, 1, 0.5, 0.1, 0.05, 0.02, 0.01};
    if (level < SQTQ_MINLEVEL || level > SQTQ_MAXLEVEL)
        return 0.0;
    return steps[level - 1] * sqtPi / 180;
}

// *dangle = the step of level; 0 when the level has a step, else a warning and -1.
static int levelStep(int level, double *dangle) {
    *dangle = sqtQStep(level);
    if (*dangle > 0)
        return 0;
    sqtError(0, 0, "sqtQ: level %d has no step (levels %d to %d), nothing marked", level,
             SQTQ_MINLEVEL, SQTQ_MAXLEVEL);
    return -1;
}

static bool finite4(double a, double b, double c, double d) {
    return isfinite(a) && isfinite(b) && isfinite(c) && isfinite(d);
}

// ll2xyz after taking the whole turns off both angles (exactly: fmod rounds nothing), so that a
// finite angle however large is still a point once in radians instead of overflowing to infinity
// there. The arcs and the point query share it, so a vertex is looked up where it was marked.
static void turnedToXyz(double lon, double lat, double *vec) {
    ll2xyz(fmod(lon, 360), fmod(lat, 360), vec);
}

// The common step of every outline: the node of the depth-level trixel holding vec, made to exist
// and painted foreground.
static void markPoint(SqtSqt sphere, int level, const double *vec) {
    Sqt_Trixel current;
    current.center[0] = vec[0];
    current.center[1] = vec[1];
    current.center[2] = vec[2];
    sq_tra(&current, level);
    SqtQnode *q = sq_insert(&current, sphere);
    q->body.color = SQTQ_FOREGROUND;
}

// Turns s about the unit normal of the arc's plane by 0, step, 2 step, ... up to the angle
// between s and e, marking each sample.
static void markArc(SqtSqt sphere, int level, const double *s, const double *e) {
    double dangle;
    if (levelStep(level, &dangle) < 0)
        return;
    double rotax[3] = {s[1] * e[2] - s[2] * e[1], s[2] * e[0] - s[0] * e[2],
                       s[0] * e[1] - s[1] * e[0]};
    double len = sqrt(rotax[0] * rotax[0] + rotax[1] * rotax[1] + rotax[2] * rotax[2]);
    double dot = s[0] * e[0] + s[1] * e[1] + s[2] * e[2];
    double ms = sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    double me = sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    double c = dot / (ms * me);
    // Rounding can carry the cosine of (anti)parallel unit vectors past +-1, where acos has no
    // value.
    double endangle = acos(c > 1 ? 1 : (c < -1 ? -1 : c));
    if (len < sqtQAxisEps) {
        if (dot > 0) {
            markPoint(sphere, level, s);
            return;
        }
        // Antipodes: every half great circle through s joins them. Take the one through the north
        // pole, whose plane holds s and the polar axis (axis s x z); from a pole, the one whose
        // plane holds the x axis (axis s x x), which leaves along the meridian 0.
        if (s[0] * s[0] + s[1] * s[1] > sqtQAxisEps * sqtQAxisEps) {
            rotax[0] = s[1];
            rotax[1] = -s[0];
            rotax[2] = 0;
        } else {
            rotax[0] = 0;
            rotax[1] = s[2];
            rotax[2] = -s[1];
        }
        len = sqrt(rotax[0] * rotax[0] + rotax[1] * rotax[1] + rotax[2] * rotax[2]);
        endangle = sqtPi;
    }
    rotax[0] /= len;
    rotax[1] /= len;
    rotax[2] /= len;
    Matrix rotmat;
    double point[3];
    for (double t = 0; t <= endangle; t += dangle) {
        Sqt3D_about(rotax, cos(t), -sin(t), rotmat);
        Sqt3D_mat_vec(rotmat, s, point);
        markPoint(sphere, level, point);
    }
}

void sqtQGeovector(SqtSqt sphere, int level, double lat0, double lon0, double lat1, double lon1) {
    if (!finite4(lat0, lon0, lat1, lon1))
        return;
    double s[3], e[3];
    turnedToXyz(lon0, lat0, s);
    turnedToXyz(lon1, lat1, e);
    markArc(sphere, level, s, e);
}

void sqtQGeovectorR(SqtSqt sphere, int level, double lat0, double lon0, double lat1, double lon1) {
    if (!finite4(lat0, lon0, lat1, lon1))
        return;
    double s[3], e[3];
    ll2xyzRad(lon0, lat0, s);
    ll2xyzRad(lon1, lat1, e);
    markArc(sphere, level, s, e);
}

void sqtQpolyR(SqtSqt sphere, int level, const double *lats, const double *lons, int npoints) {
    if (lats == nullptr || lons == nullptr || npoints < 1)
        return;
    for (int i = 0; i + 1 < npoints; ++i)
        sqtQGeovectorR(sphere, level, lats[i], lons[i], lats[i + 1], lons[i + 1]);
    sqtQGeovectorR(sphere, level, lats[0], lons[0], lats[npoints - 1], lons[npoints - 1]);
}

void sqtQpoly(SqtSqt sphere, int level, const char *a_ll_list) {
    if (a_ll_list == nullptr)
        return;
    int count = 0;
    sqtPath(a_ll_list, nullptr, nullptr, &count);
    if (count <= 0)
        return;
    double *lats = (double *)zel_realloc(nullptr, count * sizeof(double));
    double *lons = (double *)zel_realloc(nullptr, count * sizeof(double));
    if (lats != nullptr && lons != nullptr) {
        // A list can give a pair its longitude and never its latitude (two commas in a row), so
        // the arrays start at 0 rather than holding whatever the heap had there.
        for (int i = 0; i < count; ++i)
            lats[i] = lons[i] = 0;
        sqtPath(a_ll_list, lats, lons, &count);
        for (int i = 0; i + 1 < count; ++i)
            sqtQGeovector(sphere, level, lats[i], lons[i], lats[i + 1], lons[i + 1]);
    }
    zel_free(lons);
    zel_free(lats);
}

void sqtQRangeR(SqtSqt sphere, int level, double lat0, double lon0, double lat1, double lon1) {
    if (!finite4(lat0, lon0, lat1, lon1))
        return;
    double dangle;
    if (levelStep(level, &dangle) < 0)
        return;
    // A latitude beyond a pole names no parallel, and more than one turn of longitude marks the
    // same points again; bounding both keeps the number of samples that of a real box.
    lat0 = lat0 < -sqtHalfPi ? -sqtHalfPi : (lat0 > sqtHalfPi ? sqtHalfPi : lat0);
    lat1 = lat1 < -sqtHalfPi ? -sqtHalfPi : (lat1 > sqtHalfPi ? sqtHalfPi : lat1);
    if (lon1 <= lon0)
        lon1 += 2 * sqtPi;
    if (lon1 - lon0 > 2 * sqtPi)
        lon1 = lon0 + 2 * sqtPi;
    // Far from zero a step may be lost in rounding and the longitude would stop growing; the
    // count of samples a full span needs ends the walk there.
    long samples = (long)((lon1 - lon0) / dangle) + 2;
    double v[3];
    for (double lon = lon0; lon <= lon1 && samples-- > 0; lon += dangle) {
        ll2xyzRad(lon, lat0, v);
        markPoint(sphere, level, v);
        ll2xyzRad(lon, lat1, v);
        markPoint(sphere, level, v);
    }
    for (double lat = lat0; lat <= lat1; lat += dangle) {
        ll2xyzRad(lon0, lat, v);
        markPoint(sphere, level, v);
        ll2xyzRad(lon1, lat, v);
        markPoint(sphere, level, v);
    }
}

int sqtQcomponent(SqtSqt sphere, int level, double lat, double lon, int *color, char *a_lta) {
    if (!isfinite(lat) || !isfinite(lon)) {
        *color = -1;
        a_lta[0] = '\0';
        return -1;
    }
    Sqt_Trixel tra;
    int dif;
    turnedToXyz(lon, lat, tra.center);
    sq_tra(&tra, level);
    SqtQnode *q = sq_tr2Q(sphere, &tra, &dif);
    *color = q->body.color;
    sqtOutput(&tra, a_lta);
    return q->body.complabel;
}
