// The search against a brute-force search: random catalogues of rings and boxes, many across
// 180 degrees and over either pole, searched with random rectangles (across 180 degrees, round
// the whole Earth, reaching a pole), points (some at the poles), time ranges and collections.
// The index may only make the search fast: its answers must be exactly those of testing every
// granule.
#include "catBackend.h"
#include "catSearch.h"

#include "catTime.h"

#include "QV.h"

#include "pg_server.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace {

const double kPi = 3.141592653589793;

struct Catalogue {
    std::string dir, path;
    std::vector<CatGranule> granules;         // in the order of start, then id
    std::vector<std::vector<CatCell>> covers; // each granule's cover in the index
    Catalogue() {
        char tmpl[] = "/tmp/cattest.XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/catalogue.sqlite";
    }
    ~Catalogue() { std::filesystem::remove_all(dir); }
};

// The point at distance d (degrees) from (lon, lat) in direction az (radians from north).
void destination(double lon, double lat, double az, double d, double *outLon, double *outLat) {
    double la = lat * kPi / 180, lo = lon * kPi / 180, dd = d * kPi / 180;
    double sl = sin(la) * cos(dd) + cos(la) * sin(dd) * cos(az);
    double y = asin(std::clamp(sl, -1.0, 1.0));
    double x = lo + atan2(sin(az) * sin(dd) * cos(la), cos(dd) - sin(la) * sl);
    *outLat = y * 180 / kPi;
    *outLon = remainder(x * 180 / kPi, 360.0);
    if (*outLon == 180)
        *outLon = -180;
}

double centreLon(std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> u(0, 1);
    if (u(rng) < 0.3) // near 180 degrees, on either side
        return (u(rng) < 0.5 ? 180 : -180) - (u(rng) < 0.5 ? 1 : -1) * u(rng) * 6;
    return -180 + 360 * u(rng);
}

double centreLat(std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> u(0, 1);
    if (u(rng) < 0.3) // near a pole
        return (u(rng) < 0.5 ? 1 : -1) * (75 + 15 * u(rng));
    return asin(2 * u(rng) - 1) * 180 / kPi;
}

CatShape randomFootprint(std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> u(0, 1);
    for (;;) {
        CatShape s;
        if (u(rng) < 0.3) {
            double w = -180 + 360 * u(rng), width = 0.5 + 40 * u(rng) * u(rng);
            double s0 = -90 + 180 * u(rng), h = 0.5 + 30 * u(rng);
            double n0 = std::min(90.0, s0 + h);
            if (u(rng) < 0.1)
                n0 = 90;
            if (u(rng) < 0.1)
                s0 = -90;
            double e = w + width > 180 ? w + width - 360 : w + width;
            CatBox b;
            if (catBoxFromCorners(w, s0, e, n0, &b) < 0)
                continue;
            catShapeFromBox(b, &s);
            return s;
        }
        double lon = centreLon(rng), lat = centreLat(rng);
        double r = exp(log(0.2) + (log(25.0) - log(0.2)) * u(rng));
        int k = 3 + (int)(8 * u(rng));
        std::vector<double> az;
        for (int i = 0; i < k; ++i)
            az.push_back(2 * kPi * u(rng));
        std::sort(az.begin(), az.end());
        std::vector<double> lons, lats;
        for (double a : az) {
            double x, y;
            destination(lon, lat, a, r * (0.4 + 0.6 * u(rng)), &x, &y);
            lons.push_back(x);
            lats.push_back(y);
        }
        if (u(rng) < 0.5) {
            std::reverse(lons.begin(), lons.end());
            std::reverse(lats.begin(), lats.end());
        }
        if (catShapeFromRing(lons.data(), lats.data(), k, &s) == 0)
            return s;
    }
}

CatShape randomSelection(std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> u(0, 1);
    CatShape s;
    if (u(rng) < 0.3) {
        double lon = centreLon(rng), lat = centreLat(rng);
        if (u(rng) < 0.1)
            lat = u(rng) < 0.5 ? 90 : -90;
        EXPECT_EQ(catPointFromRequest(lon, lat, &s), 0);
        return s;
    }
    double lon1 = centreLon(rng), lat1 = centreLat(rng);
    double width = u(rng) < 0.1 ? 300 + 80 * u(rng) : 0.1 + 40 * u(rng) * u(rng);
    double lon2 = lon1 + width;
    if (lon2 > 180)
        lon2 -= 360;
    double lat2 = std::clamp(lat1 + (u(rng) < 0.5 ? 1 : -1) * (0.1 + 30 * u(rng)), -90.0, 90.0);
    if (u(rng) < 0.15)
        lat2 = lat1 > 0 ? 90 : -90;
    EXPECT_EQ(catRectFromRequest(lon1, lat1, lon2, lat2, &s), 0);
    return s;
}

// Writes the catalogue's granules to the store at target.
void writeStore(const Catalogue &c, const std::string &target) {
    CatWriter *w = catWriterOpen(target.c_str());
    ASSERT_NE(w, nullptr) << QV_Errstr;
    for (const CatGranule &g : c.granules)
        ASSERT_EQ(catWriterAdd(w, g), 0) << QV_Errstr;
    ASSERT_EQ(catWriterFinish(w), 0) << QV_Errstr;
}

// n random granules starting over the given number of days.
void makeCatalogue(Catalogue &c, std::mt19937_64 &rng, int n, int days = 100) {
    std::uniform_real_distribution<double> u(0, 1);
    const char *collections[] = {"alpha", "beta", "gamma"};
    for (int k = 0; k < n; ++k) {
        CatGranule g;
        g.id = "g" + std::to_string(100000 + k);
        g.collection = collections[(int)(3 * u(rng))];
        g.start = 1700000000 + (long long)(days * 86400.0 * u(rng));
        g.end = g.start + (long long)(3 * 86400 * u(rng) * u(rng));
        CatShape f = randomFootprint(rng);
        // The brute force sees each footprint as the store gives it back.
        std::string blob = catEncodeFootprint(f);
        ASSERT_EQ(catDecodeFootprint((const unsigned char *)blob.data(), blob.size(), &g.footprint),
                  0);
        c.granules.push_back(std::move(g));
    }
    std::sort(c.granules.begin(), c.granules.end(), [](const CatGranule &a, const CatGranule &b) {
        return a.start < b.start || (a.start == b.start && a.id < b.id);
    });
    for (const CatGranule &g : c.granules) {
        CatBox bounds;
        double lon, lat;
        catShapeBounds(g.footprint, &bounds);
        catShapeCenter(g.footprint, &lon, &lat);
        c.covers.emplace_back();
        catFootprintCover(g.footprint, bounds, lon, lat, &c.covers.back());
    }
    writeStore(c, c.path);
}

// The brute force's own test of a footprint against a selection, formulated apart from the
// library's: unit vectors worked out here, a point inside a ring by its winding number (the turn
// of the directions to the vertices), and a ring meeting a rectangle when a vertex lies in it, a
// point of it (a corner, or a pole it reaches) lies in the ring, or an edge crosses one of its
// meridians or parallels where the great circle and the side intersect. The random shapes touch
// only where a pole is shared, so exact touches need no tolerance.
namespace oracle {

struct Vec {
    double x, y, z;
};

Vec unit(double lon, double lat) {
    double lo = lon * kPi / 180, la = lat * kPi / 180;
    return {cos(la) * cos(lo), cos(la) * sin(lo), sin(la)};
}

double dot(const Vec &a, const Vec &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec cross(const Vec &a, const Vec &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec normalised(const Vec &a) {
    double k = 1 / sqrt(dot(a, a));
    return {a.x * k, a.y * k, a.z * k};
}

double offsetEast(double from, double to) {
    double d = fmod(to - from, 360.0);
    return d < 0 ? d + 360 : d;
}

int inLongitudes(double lon, double w, double width) {
    return width >= 360 || offsetEast(w, lon) <= width;
}

int boxHolds(const CatBox &b, double lon, double lat) {
    return lat >= b.s && lat <= b.n && (fabs(lat) == 90 || inLongitudes(lon, b.w, b.width));
}

// The ring of vertices as unit vectors, in the library's order (its inside on the left).
std::vector<Vec> vertices(const CatShape &f) {
    std::vector<Vec> v;
    for (size_t i = 0; i < f.lon.size(); ++i)
        v.push_back(unit(f.lon[i], f.lat[i]));
    return v;
}

// The turns of the directions from p to the vertices add up to a full turn when p is on the
// left of the ring, to none or to a full turn the other way when it is not.
int ringHolds(const std::vector<Vec> &v, const Vec &p) {
    double sum = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const Vec &a = v[i], &b = v[(i + 1) % v.size()];
        sum += atan2(dot(cross(a, b), p), dot(a, b) - dot(a, p) * dot(b, p));
    }
    return sum > kPi;
}

// 1 when x, on the great circle of normal nm, lies on the arc a -> b.
int onArc(const Vec &a, const Vec &b, const Vec &nm, const Vec &x) {
    return dot(cross(a, x), nm) >= 0 && dot(cross(x, b), nm) >= 0;
}

int edgeCrossesBoxSide(const Vec &a, const Vec &b, const CatBox &r) {
    Vec nm = normalised(cross(a, b));
    auto lonLat = [](const Vec &x, double *lon, double *lat) {
        *lon = atan2(x.y, x.x) * 180 / kPi;
        *lat = atan2(x.z, hypot(x.x, x.y)) * 180 / kPi;
    };
    if (r.width < 360)
        for (double lon : {r.w, r.w + r.width}) {
            Vec m = {-sin(lon * kPi / 180), cos(lon * kPi / 180), 0};
            Vec x = normalised(cross(nm, m));
            for (const Vec &c : {x, Vec{-x.x, -x.y, -x.z}}) {
                double cLon, cLat;
                lonLat(c, &cLon, &cLat);
                if (onArc(a, b, nm, c) && c.x * m.y - c.y * m.x >= 0 && cLat >= r.s && cLat <= r.n)
                    return 1;
            }
        }
    Vec e1 = {-nm.y, nm.x, 0};
    if (dot(e1, e1) < 1e-30)
        return 0;
    e1 = normalised(e1);
    Vec e2 = cross(nm, e1);
    for (double lat : {r.s, r.n}) {
        double z = sin(lat * kPi / 180);
        if (fabs(lat) == 90 || fabs(z) > fabs(e2.z))
            continue;
        double t = asin(z / e2.z);
        for (double th : {t, kPi - t}) {
            Vec c = {cos(th) * e1.x + sin(th) * e2.x, cos(th) * e1.y + sin(th) * e2.y,
                     cos(th) * e1.z + sin(th) * e2.z};
            double cLon, cLat;
            lonLat(c, &cLon, &cLat);
            if (onArc(a, b, nm, c) && inLongitudes(cLon, r.w, r.width))
                return 1;
        }
    }
    return 0;
}

int ringMeetsBox(const CatShape &f, const CatBox &r);

int meets(const CatShape &f, const CatShape &sel) {
    if (f.kind == CAT_BOX) {
        const CatBox &b = f.box;
        if (sel.kind == CAT_POINT)
            return boxHolds(b, sel.lon[0], sel.lat[0]);
        const CatBox &r = sel.box;
        if (b.n < r.s || r.n < b.s)
            return 0;
        return (b.n == 90 && r.n == 90) || (b.s == -90 && r.s == -90) ||
               inLongitudes(r.w, b.w, b.width) || inLongitudes(b.w, r.w, r.width);
    }
    std::vector<Vec> v = vertices(f);
    if (sel.kind == CAT_POINT)
        return ringHolds(v, unit(sel.lon[0], sel.lat[0]));
    return ringMeetsBox(f, sel.box);
}

// 1 when the ring f meets the box r.
int ringMeetsBox(const CatShape &f, const CatBox &r) {
    std::vector<Vec> v = vertices(f);
    for (size_t i = 0; i < v.size(); ++i)
        if (boxHolds(r, f.lon[i], f.lat[i]))
            return 1;
    std::vector<Vec> points = {unit(r.w, r.s), unit(r.w, r.n)};
    if (r.n == 90)
        points.push_back({0, 0, 1});
    if (r.s == -90)
        points.push_back({0, 0, -1});
    for (const Vec &p : points)
        if (ringHolds(v, p))
            return 1;
    for (size_t i = 0; i < v.size(); ++i)
        if (edgeCrossesBoxSide(v[i], v[(i + 1) % v.size()], r))
            return 1;
    return 0;
}

// 1 when the arcs a -> b and c -> d cross: one of the two points where their great circles meet
// lies on both.
int arcsIntersect(const Vec &a, const Vec &b, const Vec &c, const Vec &d) {
    Vec nab = cross(a, b), ncd = cross(c, d), x = cross(nab, ncd);
    if (dot(x, x) < 1e-30)
        return 0;
    x = normalised(x);
    for (const Vec &p : {x, Vec{-x.x, -x.y, -x.z}})
        if (onArc(a, b, nab, p) && onArc(c, d, ncd, p))
            return 1;
    return 0;
}

// The points of a line (a ring's vertices, or a path's points) and its edges: closed for a ring.
struct Line {
    std::vector<double> lon, lat;
    int closed;
};

Line lineOf(const CatShape &ring) {
    return {ring.lon, ring.lat, 1};
}

// 1 when the line meets the footprint: a point of it lies in the footprint, or an edge crosses
// the footprint's boundary (a side of a box, an edge of a ring).
int lineMeets(const Line &l, const CatShape &f) {
    size_t n = l.lon.size(), edges = l.closed ? n : n - 1;
    std::vector<Vec> p;
    for (size_t i = 0; i < n; ++i)
        p.push_back(unit(l.lon[i], l.lat[i]));
    std::vector<Vec> v = f.kind == CAT_RING ? vertices(f) : std::vector<Vec>{};
    for (size_t i = 0; i < n; ++i)
        if (f.kind == CAT_BOX ? boxHolds(f.box, l.lon[i], l.lat[i]) : ringHolds(v, p[i]))
            return 1;
    for (size_t i = 0; i < edges; ++i) {
        const Vec &a = p[i], &b = p[(i + 1) % n];
        if (f.kind == CAT_BOX) {
            if (edgeCrossesBoxSide(a, b, f.box))
                return 1;
            // An edge over a pole the box reaches: the only touch the random shapes make. (A
            // point given twice is an edge of no length.)
            Vec nab = cross(a, b);
            for (double z : {1.0, -1.0})
                if ((z > 0 ? f.box.n == 90 : f.box.s == -90) && fabs(nab.z) < 1e-15 &&
                    dot(nab, nab) > 1e-24 && onArc(a, b, nab, {0, 0, z}))
                    return 1;
            continue;
        }
        for (size_t k = 0; k < v.size(); ++k)
            if (arcsIntersect(a, b, v[k], v[(k + 1) % v.size()]))
                return 1;
    }
    return 0;
}

// A point of the footprint: a ring's first vertex, a box's south-west corner.
Vec pointOf(const CatShape &f) {
    return f.kind == CAT_BOX ? unit(f.box.w, f.box.s) : unit(f.lon[0], f.lat[0]);
}

// A footprint meets a polygon when one of the polygon's rings meets it, or else (the footprint
// then lying wholly on one side of each ring, or holding them all) when a point of it lies inside
// the outer ring and inside no hole.
int meetsPolygon(const CatShape &f, const CatPolygon &p) {
    if (lineMeets(lineOf(p.outer), f))
        return 1;
    for (const CatShape &h : p.holes)
        if (lineMeets(lineOf(h), f))
            return 1;
    Vec x = pointOf(f);
    if (!ringHolds(vertices(p.outer), x))
        return 0;
    for (const CatShape &h : p.holes)
        if (ringHolds(vertices(h), x))
            return 0;
    return 1;
}

int meetsPath(const CatShape &f, const CatPath &p) {
    return lineMeets({p.lon, p.lat, 0}, f);
}

} // namespace oracle

// A ring of k vertices at random azimuths around lon, lat, each r times 0.4 to 1 away (degrees),
// prepared; false when it crosses itself.
bool starRing(std::mt19937_64 &rng, double lon, double lat, double r, int k, CatShape *s) {
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> az;
    for (int i = 0; i < k; ++i)
        az.push_back(2 * kPi * u(rng));
    std::sort(az.begin(), az.end());
    std::vector<double> lons, lats;
    for (double a : az) {
        double x, y;
        destination(lon, lat, a, r * (0.4 + 0.6 * u(rng)), &x, &y);
        lons.push_back(x);
        lats.push_back(y);
    }
    return catShapeFromRing(lons.data(), lats.data(), k, s) == 0;
}

// A random polygon, often near 180 degrees or a pole, with up to three holes inside its outer
// ring, none overlapping another (each checked by the brute force's own tests).
CatPolygon randomPolygon(std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> u(0, 1);
    CatPolygon p;
    double lon, lat, r;
    do {
        lon = centreLon(rng), lat = centreLat(rng);
        r = exp(log(0.5) + (log(50.0) - log(0.5)) * u(rng));
    } while (!starRing(rng, lon, lat, r, 3 + (int)(10 * u(rng)), &p.outer));
    int holes = (int)(4 * u(rng) * u(rng));
    for (int tries = 0; (int)p.holes.size() < holes && tries < 50; ++tries) {
        double hLon, hLat;
        destination(lon, lat, 2 * kPi * u(rng), r * 0.6 * u(rng), &hLon, &hLat);
        CatShape h;
        if (!starRing(rng, hLon, hLat, r * (0.05 + 0.3 * u(rng)), 3 + (int)(6 * u(rng)), &h))
            continue;
        // Inside the outer ring, apart from it and from the other holes.
        using namespace oracle;
        Vec first = unit(h.lon[0], h.lat[0]);
        int apart = ringHolds(vertices(p.outer), first) && !lineMeets(lineOf(p.outer), h);
        for (const CatShape &other : p.holes)
            apart = apart && !lineMeets(lineOf(other), h) && !ringHolds(vertices(other), first);
        if (apart)
            p.holes.push_back(h);
    }
    return p;
}

// A random path of two to seven points, steps of a fraction of a degree to 40 degrees, now and then
// a point given twice.
CatPath randomPath(std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> u(0, 1);
    CatPath p;
    double lon = remainder(centreLon(rng), 360.0), lat = centreLat(rng);
    int n = 2 + (int)(6 * u(rng) * u(rng));
    for (int i = 0; i < n; ++i) {
        p.lon.push_back(lon);
        p.lat.push_back(lat);
        if (u(rng) < 0.1)
            continue;
        destination(lon, lat, 2 * kPi * u(rng), exp(log(0.3) + (log(40.0) - log(0.3)) * u(rng)),
                    &lon, &lat);
    }
    return p;
}

// The numbers (positions in c.granules) of the granules that match q, each tested on its own.
std::vector<size_t> bruteForceMatches(const Catalogue &c, const CatQuery &q) {
    std::vector<size_t> found;
    for (size_t k = 0; k < c.granules.size(); ++k) {
        const CatGranule &g = c.granules[k];
        if (g.start > q.end || g.end < q.start)
            continue;
        if (!q.collections.empty() && std::find(q.collections.begin(), q.collections.end(),
                                                g.collection) == q.collections.end())
            continue;
        int meets = 0;
        for (const CatShape &s : q.shapes)
            meets = meets || oracle::meets(g.footprint, s);
        for (const CatPolygon &p : q.polygons)
            meets = meets || oracle::meetsPolygon(g.footprint, p);
        for (const CatPath &p : q.paths)
            meets = meets || oracle::meetsPath(g.footprint, p);
        if (meets)
            found.push_back(k);
    }
    return found;
}

std::vector<std::string> bruteForce(const Catalogue &c, const CatQuery &q) {
    std::vector<std::string> ids;
    for (size_t k : bruteForceMatches(c, q))
        ids.push_back(c.granules[k].id);
    return ids;
}

// The coverage of the matches at level: each matching granule counted once in every trixel of the
// level that holds, or lies within, a trixel of its cover; (offset, count) by offset.
std::vector<std::pair<long, long long>> bruteForceCoverage(const Catalogue &c, const CatQuery &q,
                                                           int level) {
    std::map<long, long long> counts;
    int shift = 2 * (CAT_DEPTH - level);
    for (size_t k : bruteForceMatches(c, q)) {
        std::set<long> in;
        for (const CatCell &cell : c.covers[k])
            for (long t = cell.lo >> shift; t <= cell.hi >> shift; ++t)
                in.insert(t);
        for (long t : in)
            ++counts[t];
    }
    return {counts.begin(), counts.end()};
}

std::string describe(const CatShape &s) {
    char buf[160];
    if (s.kind == CAT_POINT)
        snprintf(buf, sizeof buf, "spoint=%.17g,%.17g", s.lon[0], s.lat[0]);
    else
        snprintf(buf, sizeof buf, "srect w %.17g width %.17g s %.17g n %.17g", s.box.w, s.box.width,
                 s.box.s, s.box.n);
    return buf;
}

std::string describe(const std::vector<double> &lon, const std::vector<double> &lat) {
    std::string out;
    char buf[80];
    for (size_t i = 0; i < lon.size(); ++i) {
        snprintf(buf, sizeof buf, "%s%.17g %.17g", i ? ", " : "", lon[i], lat[i]);
        out += buf;
    }
    return out;
}

std::string describe(const CatQuery &q) {
    std::string what;
    for (const CatShape &s : q.shapes)
        what += describe(s) + " ";
    for (const CatPolygon &p : q.polygons) {
        what += "polygon (" + describe(p.outer.lon, p.outer.lat) + ")";
        for (const CatShape &h : p.holes)
            what += " hole (" + describe(h.lon, h.lat) + ")";
        what += " ";
    }
    for (const CatPath &p : q.paths)
        what += "path (" + describe(p.lon, p.lat) + ") ";
    return what;
}

// The selections of a random query: rectangles and points, or with others set polygons and paths
// too, now and then beside a rectangle or a point.
void randomSelections(std::mt19937_64 &rng, int others, CatQuery *q) {
    std::uniform_real_distribution<double> u(0, 1);
    if (!others) {
        int shapes = 1 + (int)(3 * u(rng) * u(rng));
        for (int i = 0; i < shapes; ++i)
            q->shapes.push_back(randomSelection(rng));
        return;
    }
    if (u(rng) < 0.2)
        q->shapes.push_back(randomSelection(rng));
    do {
        if (u(rng) < 0.6)
            q->polygons.push_back(randomPolygon(rng));
        else
            q->paths.push_back(randomPath(rng));
    } while (u(rng) < 0.25);
}

// Runs q on store and compares it with the brute force: the matches, their total, a page of the
// newest and the coverage at a random level. Adds the matches to *matched.
void compareQuery(const Catalogue &c, CatStore *store, std::mt19937_64 &rng, CatQuery q,
                  const std::string &label, long long *matched) {
    std::uniform_real_distribution<double> u(0, 1);
    q.limit = 1000000;
    CatResult r;
    ASSERT_EQ(catSearch(store, q, &r), 0) << QV_Errstr;
    std::vector<std::string> got, want = bruteForce(c, q);
    for (const CatFetched &f : r.granules)
        got.push_back(f.id);
    std::string what = label + ": " + describe(q);
    ASSERT_EQ((long long)want.size(), r.total) << what;
    ASSERT_EQ(got, want) << what;
    long long total = r.total;
    *matched += total;

    // Newest first: the same list turned round, paged in that order.
    CatQuery newest = q;
    newest.newest = 1;
    newest.offset = (long long)(want.size() * u(rng) * u(rng));
    newest.limit = 1 + (long long)(want.size() * u(rng));
    ASSERT_EQ(catSearch(store, newest, &r), 0) << QV_Errstr;
    EXPECT_EQ(r.total, total);
    std::reverse(want.begin(), want.end());
    want.erase(want.begin(), want.begin() + std::min((long long)want.size(), newest.offset));
    want.resize(std::min((long long)want.size(), newest.limit));
    got.clear();
    for (const CatFetched &f : r.granules)
        got.push_back(f.id);
    ASSERT_EQ(got, want) << "newest, " << what;

    // The coverage at a random level: the same total, no granules fetched.
    CatQuery coverage = q;
    coverage.coverage = (int)(u(rng) * (CAT_COVERAGE_MAX_LEVEL + 1));
    ASSERT_EQ(catSearch(store, coverage, &r), 0) << QV_Errstr;
    EXPECT_EQ(r.total, total) << what;
    ASSERT_EQ(r.coverage, bruteForceCoverage(c, q, coverage.coverage))
        << "coverage " << coverage.coverage << ", " << what;
    EXPECT_TRUE(r.granules.empty());
}

// Runs queries random queries on store, some over time ranges within the catalogue's days, and
// compares each with the brute force; with others set, queries by polygons and paths.
void compareWithBruteForce(const Catalogue &c, CatStore *store, std::mt19937_64 &rng, int queries,
                           int days = 100, int others = 0) {
    std::uniform_real_distribution<double> u(0, 1);
    long long matched = 0;
    for (int k = 0; k < queries; ++k) {
        CatQuery q;
        randomSelections(rng, others, &q);
        if (u(rng) < 0.3) {
            q.start = 1700000000 + (long long)(days * 86400.0 * u(rng));
            q.end = q.start + (long long)(days / 5 * 86400.0 * u(rng));
        }
        if (u(rng) < 0.3)
            q.collections = {u(rng) < 0.5 ? "alpha" : "gamma"};
        compareQuery(c, store, rng, q, "query " + std::to_string(k), &matched);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // The queries are not all empty or all full.
    EXPECT_GT(matched, queries);
    EXPECT_LT(matched, (long long)queries * (long long)c.granules.size() / 2);
}

// Over 100 days (one period of the index), 1,000 days (three) and 70 years (more periods than a
// search's states have rounds).
TEST(CatSearch, FindsExactlyWhatTestingEveryGranuleFinds) {
    for (auto [seed, days] : {std::pair{1ul, 100}, {2ul, 100}, {3ul, 1000}, {4ul, 25200}}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 rng(seed);
        Catalogue c;
        makeCatalogue(c, rng, 3000, days);
        CatStore *store = catOpen(c.path.c_str());
        ASSERT_NE(store, nullptr) << QV_Errstr;
        compareWithBruteForce(c, store, rng, 300, days);
        catClose(store);
    }
}

// Polygons with holes and paths, some over a pole or across 180 degrees, beside rectangles and
// points now and then: over one period and over several.
TEST(CatSearch, FindsByPolygonsAndPathsWhatTestingEveryGranuleFinds) {
    for (auto [seed, days] : {std::pair{21ul, 100}, {22ul, 1000}}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 rng(seed);
        Catalogue c;
        makeCatalogue(c, rng, 3000, days);
        CatStore *store = catOpen(c.path.c_str());
        ASSERT_NE(store, nullptr) << QV_Errstr;
        compareWithBruteForce(c, store, rng, 300, days, 1);
        catClose(store);
    }
}

CatShape ring(const char *text) {
    CatShape s;
    EXPECT_EQ(catParseFootprint(text, &s), 0) << text << ": " << QV_Errstr;
    return s;
}

// Fixed polygons and paths over both poles and across 180 degrees: caps round a pole with a hole
// round it and one beside it, a band across 180 with a hole in it, paths over each pole (one
// through it exactly) and across 180, a polygon beside a rectangle, and holes that touch.
TEST(CatSearch, FindsByPolygonsAndPathsOverThePolesAndAcross180) {
    std::mt19937_64 rng(31);
    Catalogue c;
    makeCatalogue(c, rng, 3000);
    CatStore *store = catOpen(c.path.c_str());
    ASSERT_NE(store, nullptr) << QV_Errstr;
    CatPolygon north = {
        ring("0 70, 60 70, 120 70, 180 70, -120 70, -60 70"),
        {ring("15 84, 75 84, 135 84, -165 84, -105 84, -45 84"), ring("10 74, 30 74, 20 78")}};
    CatPolygon south = {
        ring("10 -72, 80 -72, 150 -72, -140 -72, -70 -72"),
        {ring("0 -86, 90 -86, 180 -86, -90 -86"), ring("100 -75, 120 -75, 110 -80")}};
    CatPolygon band = {ring("160 -20, -160 -20, -160 20, 160 20"),
                       {ring("175 -5, -175 -5, -175 5, 175 5")}};
    // Holes sharing an edge along a meridian, and one sharing the outer ring's corner.
    CatPolygon touching = {
        ring("0 0, 20 0, 20 20, 0 20"),
        {ring("4 4, 10 4, 10 16, 4 16"), ring("10 4, 16 4, 16 16, 10 16"), ring("0 0, 2 1, 1 2")}};
    CatShape rect;
    ASSERT_EQ(catRectFromRequest(-170, -30, -150, -10, &rect), 0);
    std::vector<CatQuery> queries(9);
    queries[0].polygons = {north};
    queries[1].polygons = {south};
    queries[2].polygons = {band};
    queries[3].polygons = {band}, queries[3].shapes = {rect};
    queries[4].paths = {{{0, 180}, {80, 80}}};                  // through the north pole
    queries[5].paths = {{{45, -135, -100}, {-70, -70.5, -60}}}; // past the south pole
    queries[6].paths = {{{170, -170, -175}, {10, -10, 30}}};    // across 180
    queries[7].paths = {{{160, -160}, {0, 0}}, {{-30, 30}, {89, 89}}};
    queries[8].polygons = {touching};
    long long matched = 0;
    for (size_t k = 0; k < queries.size(); ++k) {
        compareQuery(c, store, rng, queries[k], "fixed query " + std::to_string(k), &matched);
        if (HasFatalFailure())
            break;
    }
    EXPECT_GT(matched, 100);
    catClose(store);
}

// The same catalogue on a PostgreSQL server answers the same; writing it again replaces it.
TEST(CatSearch, OnPostgresFindsTheSame) {
    TempPostgres pg;
    ASSERT_TRUE(pg.ok()) << pg.error();
    std::mt19937_64 rng(11);
    Catalogue c;
    makeCatalogue(c, rng, 1500);
    writeStore(c, pg.dsn());
    writeStore(c, pg.dsn());
    // One store serves all 250 searches here, where a program's serves one: the wait for all it
    // reads is widened to what so many searches take under the sanitizers.
    catPostgresSetWaits(CAT_PG_CONNECT_MS, 600000);
    CatStore *store = catOpen(pg.dsn().c_str());
    ASSERT_NE(store, nullptr) << QV_Errstr;
    EXPECT_EQ(catStoreMeta(store).count, 1500);
    compareWithBruteForce(c, store, rng, 150);
    compareWithBruteForce(c, store, rng, 100, 100, 1);
    catClose(store);
    catPostgresSetWaits(CAT_PG_CONNECT_MS, CAT_PG_READ_MS);
}

// Footprints met only on a vertex, at a pole or by an edge's bulge, found through the index as
// the exact tests find them.
TEST(CatSearch, FindsFootprintsTouchedAtVerticesAndPoles) {
    const char *footprints[] = {"0 0, 10 0, 10 10, 0 10", "30 -90, 20 -80, 40 -80",
                                "box 0 -90 10 -80", "box 10 20 20 30",
                                "-40 60, -40 50, 40 50, 40 60"};
    Catalogue c;
    for (size_t k = 0; k < std::size(footprints); ++k) {
        CatGranule g;
        g.id = "g" + std::to_string(k);
        g.collection = "alpha";
        g.start = g.end = 1700000000 + (long long)k;
        ASSERT_EQ(catParseFootprint(footprints[k], &g.footprint), 0) << footprints[k];
        c.granules.push_back(g);
    }
    writeStore(c, c.path);
    CatStore *store = catOpen(c.path.c_str());
    ASSERT_NE(store, nullptr) << QV_Errstr;
    struct Case {
        double lon1, lat1, lon2, lat2; // a point when lon2 is NAN
        std::vector<std::string> want;
    } cases[] = {
        {0, -1e-13, NAN, 0, {"g0"}},
        {5, -1e-13, NAN, 0, {"g0"}},
        {30, -90, NAN, 0, {"g1", "g2"}},
        {77, -90, NAN, 0, {"g1", "g2"}},
        {0, -90, NAN, 0, {"g1", "g2"}},
        {100, -90, NAN, 0, {"g1", "g2"}},
        {0, 25, 0, 26, {}},
        {15, 25, 15, 26, {"g3"}},
        {-30, 66, 30, 67, {"g4"}},
    };
    for (const Case &t : cases) {
        CatQuery q;
        CatShape sel;
        if (isnan(t.lon2))
            ASSERT_EQ(catPointFromRequest(t.lon1, t.lat1, &sel), 0);
        else
            ASSERT_EQ(catRectFromRequest(t.lon1, t.lat1, t.lon2, t.lat2, &sel), 0);
        q.shapes.push_back(sel);
        q.limit = 100;
        CatResult r;
        ASSERT_EQ(catSearch(store, q, &r), 0) << QV_Errstr;
        std::vector<std::string> got;
        for (const CatFetched &f : r.granules)
            got.push_back(f.id);
        EXPECT_EQ(got, t.want) << describe(sel);
    }
    catClose(store);
}

// A path that cannot be prepared, a polygon whose rings were not, and a selection shape that is
// neither a rectangle nor a point are refused with their reason, before anything is read.
TEST(CatSearch, RefusesSelectionsItCannotTest) {
    std::mt19937_64 rng(9);
    Catalogue c;
    makeCatalogue(c, rng, 50);
    CatStore *store = catOpen(c.path.c_str());
    ASSERT_NE(store, nullptr) << QV_Errstr;
    CatPolygon unprepared;
    unprepared.outer.kind = CAT_RING;
    unprepared.outer.lon = {0, 10, 10}, unprepared.outer.lat = {0, 0, 10};
    CatPolygon badHole = {ring("0 0, 20 0, 20 20, 0 20"), {CatShape()}};
    CatShape path;
    ASSERT_EQ(catShapeFromPath({{0, 5}, {0, 5}}, &path), 0);
    struct Case {
        std::vector<CatShape> shapes;
        std::vector<CatPolygon> polygons;
        std::vector<CatPath> paths;
        const char *reason;
    } cases[] = {
        {{}, {}, {{{0, 180}, {0, 0}}}, "the edge to point 2 joins antipodal points"},
        {{}, {}, {{{0}, {0}}}, "a path needs at least two points"},
        {{}, {unprepared}, {}, "a polygon's rings must be prepared rings"},
        {{}, {badHole}, {}, "a polygon's rings must be prepared rings"},
        {{path}, {}, {}, "a selection shape must be a rectangle or a point"},
        {{ring("0 0, 10 0, 10 10")}, {}, {}, "a selection shape must be a rectangle or a point"},
    };
    for (const Case &t : cases) {
        CatQuery q;
        q.shapes = t.shapes, q.polygons = t.polygons, q.paths = t.paths;
        CatResult r;
        EXPECT_EQ(catSearch(store, q, &r), -1) << t.reason;
        EXPECT_STREQ(QV_Errstr, t.reason);
    }
    catClose(store);
}

TEST(CatSearch, PagesFollowStartThenId) {
    std::mt19937_64 rng(7);
    Catalogue c;
    makeCatalogue(c, rng, 400);
    CatStore *store = catOpen(c.path.c_str());
    ASSERT_NE(store, nullptr) << QV_Errstr;
    CatQuery q;
    CatShape all;
    ASSERT_EQ(catRectFromRequest(-180, -90, 180, 90, &all), 0);
    q.shapes.push_back(all);
    std::vector<std::string> ids;
    for (long long offset = 0; offset < 450; offset += 37) {
        q.offset = offset;
        q.limit = 37;
        CatResult r;
        ASSERT_EQ(catSearch(store, q, &r), 0);
        EXPECT_EQ(r.total, 400);
        EXPECT_EQ((long long)r.granules.size(), std::max(0LL, std::min(37LL, 400 - offset)));
        for (const CatFetched &f : r.granules)
            ids.push_back(f.id);
    }
    std::vector<std::string> want;
    for (const CatGranule &g : c.granules)
        want.push_back(g.id);
    EXPECT_EQ(ids, want);
    catClose(store);
}

} // namespace
