// Douglas-Peucker significances on the unit sphere and the detail levels derived from them. Works
// on unit vectors, so the same tolerance holds at every latitude and for every centre of an
// orthographic view. No state.
#include "simplify.h"

#include <cmath>
#include <limits>

const LevelScale DEFAULT_SCALE = {300.0, 0.5};

// Earth radius in km, for feature sizes.
static const double EARTH_KM = 6371.0;

struct Vec3 {
    double x, y, z;
};

static Vec3 unitVector(const MinPoint &p);
static double chordDistance(const Vec3 &p, const Vec3 &a, const Vec3 &b);
static int farthest(const std::vector<Vec3> &v, int i, int j, double *dist);

double levelZoom(int level) {
    if (level <= 1)
        return 0.5;
    if (level == 2)
        return 1.0;
    return 2.0 * level - 3.0;
}

double levelTolerance(const LevelScale &scale, int level) {
    return scale.pixels / (scale.radius * levelZoom(level));
}

int sizeLevel(const LevelScale &scale, double km, double px) {
    for (int level = LEVEL_MIN; level <= LEVEL_MAX; level++)
        if (km / EARTH_KM * scale.radius * levelZoom(level) >= px)
            return level;
    return LEVEL_MAX;
}

std::vector<double> significance(const std::vector<MinPoint> &pts) {
    const double inf = std::numeric_limits<double>::infinity();
    int n = (int)pts.size();
    std::vector<double> sig(n, 0.0);
    if (n == 0)
        return sig;
    std::vector<Vec3> v(n);
    for (int i = 0; i < n; i++)
        v[i] = unitVector(pts[i]);
    sig[0] = sig[n - 1] = inf;

    // Ranges still to split: (i, j, cap), cap being the significance of the point that made the
    // range; a point can be kept no longer than the point it hangs from.
    struct Range {
        int i, j;
        double cap;
    };
    std::vector<Range> todo;
    if (n >= 4 && pts[0] == pts[n - 1]) {
        // A ring: its first chord is a point, so start from the point farthest from the start,
        // then the farthest from each half, all kept whenever the ring is drawn.
        double d;
        int f = farthest(v, 0, n - 1, &d);
        sig[f] = inf;
        for (auto [i, j] : {std::pair{0, f}, std::pair{f, n - 1}}) {
            int k = farthest(v, i, j, &d);
            if (k < 0) {
                continue;
            }
            sig[k] = inf;
            todo.push_back({i, k, inf});
            todo.push_back({k, j, inf});
        }
    } else {
        todo.push_back({0, n - 1, inf});
    }
    while (!todo.empty()) {
        Range r = todo.back();
        todo.pop_back();
        double d;
        int k = farthest(v, r.i, r.j, &d);
        if (k < 0)
            continue;
        sig[k] = std::fmin(d, r.cap);
        todo.push_back({r.i, k, sig[k]});
        todo.push_back({k, r.j, sig[k]});
    }
    return sig;
}

std::vector<int> assignLevels(const LevelScale &scale, const std::vector<MinPoint> &pts,
                              int minLevel) {
    std::vector<double> sig = significance(pts);
    int n = (int)pts.size();
    std::vector<int> level(n, LEVEL_MAX);
    for (int i = 0; i < n; i++) {
        for (int l = minLevel; l < LEVEL_MAX; l++) {
            if (sig[i] > levelTolerance(scale, l)) {
                level[i] = l;
                break;
            }
        }
    }
    level[0] = minLevel;
    level[n - 1] = 0;
    return level;
}

static Vec3 unitVector(const MinPoint &p) {
    const double rad = M_PI / 10800.0;
    double lat = p.lat * rad, lon = p.lon * rad;
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

// Distance from p to the segment a-b in 3-D; an orthographic view projects that segment onto the
// straight line it draws, shrinking distances, so this bounds the error on every globe.
static double chordDistance(const Vec3 &p, const Vec3 &a, const Vec3 &b) {
    Vec3 ab = {b.x - a.x, b.y - a.y, b.z - a.z};
    Vec3 ap = {p.x - a.x, p.y - a.y, p.z - a.z};
    double len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    double t = len2 > 0 ? (ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / len2 : 0.0;
    t = std::fmax(0.0, std::fmin(1.0, t));
    Vec3 d = {ap.x - t * ab.x, ap.y - t * ab.y, ap.z - t * ab.z};
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The first point strictly between i and j farthest from the chord i-j, its distance in *dist;
// -1 when there is none.
static int farthest(const std::vector<Vec3> &v, int i, int j, double *dist) {
    int best = -1;
    *dist = -1.0;
    for (int k = i + 1; k < j; k++) {
        double d = chordDistance(v[k], v[i], v[j]);
        if (d > *dist) {
            *dist = d;
            best = k;
        }
    }
    return best;
}
