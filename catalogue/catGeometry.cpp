// Exact geometry of footprints and selections on the unit sphere. Ring edges are great-circle
// arcs; along such an arc the longitude changes monotonically (unless it runs over a pole) and
// the latitude has at most one extreme inside it, which is where an edge bulges beyond the
// latitudes of its vertices. Boxes are bands of meridians and parallels. A search tests
// thousands of footprints, so an edge is first compared with a box through the planes of the
// box's meridians and the heights (z) of its parallels, without trigonometry; the latitudes and
// longitudes decide only what that leaves within rounding of a touch. Polygons and paths are
// compared with footprints edge against edge, arcs meeting when they cross or an end of one lies
// on the other within the tolerance a point on a ring's edge has. No state.
#include "catGeometry.h"

#include "sqtGeometry.h"

#include "QV.h"

#include <math.h>

#include <algorithm>

static const double catPi = 3.141592653589793;
static const double catDeg = catPi / 180;
// Longitudes and latitudes this close (degrees) count as equal, so a point on a box's edge is on
// the box whatever the rounding of the arithmetic that led there.
static const double catLonLatEps = 1e-12;

// The vector arithmetic is inline here: the exact tests run it for every candidate of a search.
static inline Sqt_Point vAdd(const Sqt_Point &a, const Sqt_Point &b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
static inline Sqt_Point vScale(const Sqt_Point &a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
static inline double vDot(const Sqt_Point &a, const Sqt_Point &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
static inline Sqt_Point vCross(const Sqt_Point &a, const Sqt_Point &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
static inline double vNorm(const Sqt_Point &a) {
    return sqrt(vDot(a, a));
}
static inline Sqt_Point vUnit(const Sqt_Point &a) {
    return vScale(a, 1 / vNorm(a));
}

CatRing catRingOf(const CatShape &ring) {
    return {ring.lon, ring.lat, ring.v, ring.nrm, ring.runs, ring.area, ring.ref};
}

// The unit normal of edge i -> j of ring r: the one the ring keeps, or for a ring rebuilt from its
// stored form, which keeps none, the same worked out from the edge's ends.
static inline Sqt_Point edgeNormal(const CatRing &r, size_t i, size_t j) {
    return r.nrm.empty() ? vUnit(vCross(r.v[i], r.v[j])) : r.nrm[i];
}

// x reduced into [-180, 180); a longitude already there is kept as it is, since going round by
// x + 180 would round it.
static double wrapLon(double x) {
    if (x >= -180 && x < 180)
        return x;
    return catWrapPos(x + 180) - 180;
}

void catLonLat(const Sqt_Point &p, double *lon, double *lat) {
    *lon = atan2(p.y, p.x) / catDeg;
    *lat = atan2(p.z, hypot(p.x, p.y)) / catDeg;
}

Sqt_Point catUnit(double lon, double lat) {
    double v[3];
    ll2xyz(lon, lat, v);
    return {v[0], v[1], v[2]};
}

// The plane of meridian lon (degrees), its normal towards the east.
static Sqt_Point meridianPlane(double lon) {
    return {-sin(lon * catDeg), cos(lon * catDeg), 0};
}

static int lonInBox(double lon, const CatBox &b) {
    double d = catWrapPos(lon - b.w);
    return d <= b.width + catLonLatEps || d >= 360 - catLonLatEps;
}

int catBoxContains(const CatBox &b, double lon, double lat) {
    if (lat < b.s - catLonLatEps || lat > b.n + catLonLatEps)
        return 0;
    return lonInBox(lon, b) || lat >= 90 - catLonLatEps || lat <= -90 + catLonLatEps;
}

int catBoxFromCorners(double w, double s, double e, double n, CatBox *box) {
    if (!(w >= -180 && w <= 180 && e >= -180 && e <= 180))
        return QV_Err(0, "box longitudes must lie between -180 and 180");
    if (!(s >= -90 && n <= 90 && s <= n))
        return QV_Err(0, "box latitudes must lie between -90 and 90, south before north");
    double width = e - w;
    if (width < 0)
        width += 360;
    box->w = wrapLon(w);
    box->width = width;
    box->s = s;
    box->n = n;
    return 0;
}

void catShapeFromBox(const CatBox &box, CatShape *shape) {
    *shape = CatShape();
    shape->kind = CAT_BOX;
    shape->box = box;
    double e = box.w + box.width;
    shape->v = {catUnit(box.w, box.s), catUnit(box.w, box.n), catUnit(e, box.s), catUnit(e, box.n)};
    shape->nrm = {meridianPlane(box.w), meridianPlane(e)};
}

int catRectFromRequest(double lon1, double lat1, double lon2, double lat2, CatShape *shape) {
    if (!(fabs(lat1) <= 90 && fabs(lat2) <= 90))
        return QV_Err(0, "latitudes must lie between -90 and 90");
    if (!(fabs(lon1) <= 360 && fabs(lon2) <= 360))
        return QV_Err(0, "longitudes must lie between -360 and 360");
    double width = lon2 - lon1;
    if (width < 0)
        width += 360;
    CatBox b;
    if (width >= 360)
        b = {-180, 360, 0, 0};
    else
        b = {wrapLon(lon1), width, 0, 0};
    b.s = std::min(lat1, lat2);
    b.n = std::max(lat1, lat2);
    catShapeFromBox(b, shape);
    return 0;
}

int catPointFromRequest(double lon, double lat, CatShape *shape) {
    if (!(fabs(lat) <= 90))
        return QV_Err(0, "latitude must lie between -90 and 90");
    if (!(fabs(lon) <= 360))
        return QV_Err(0, "longitude must lie between -360 and 360");
    *shape = CatShape();
    shape->kind = CAT_POINT;
    shape->lon = {wrapLon(lon)};
    shape->lat = {lat};
    shape->v = {catUnit(shape->lon[0], lat)};
    return 0;
}

// The crossing test of the arcs a-b and c-d: 1 when they cross at a point inside both; touching
// and collinear arcs do not cross.
static int arcsCross(const Sqt_Point &a, const Sqt_Point &b, const Sqt_Point &c,
                     const Sqt_Point &d) {
    Sqt_Point ab = vCross(a, b);
    double acb = -vDot(ab, c), bda = vDot(ab, d);
    if (acb * bda <= 0)
        return 0;
    Sqt_Point cd = vCross(c, d);
    double cbd = -vDot(cd, b), dac = vDot(cd, a);
    return acb * cbd > 0 && acb * dac > 0;
}

// The angle from c to edge i of the ring.
static double edgeDistance(const CatRing &r, size_t i, const Sqt_Point &c) {
    const Sqt_Point &a = r.v[i], &b = r.v[(i + 1) % r.v.size()], &nm = r.nrm[i];
    double d = vDot(c, nm);
    Sqt_Point q = vAdd(c, vScale(nm, -d));
    if (vDot(vCross(a, q), nm) >= 0 && vDot(vCross(q, b), nm) >= 0)
        return asin(std::min(1.0, fabs(d)));
    return std::min(acos(std::clamp(vDot(c, a), -1.0, 1.0)),
                    acos(std::clamp(vDot(c, b), -1.0, 1.0)));
}

// 1 when p lies within 1e-12 radians of the arc a -> b whose unit normal is nm.
static int nearArc(const Sqt_Point &a, const Sqt_Point &b, const Sqt_Point &nm,
                   const Sqt_Point &p) {
    return fabs(vDot(p, nm)) < 1e-12 && vDot(vCross(a, p), nm) >= 0 && vDot(vCross(p, b), nm) >= 0;
}

// 1 when p lies within 1e-12 radians of the vertex a.
static inline int nearVertex(const Sqt_Point &a, const Sqt_Point &p) {
    Sqt_Point d = vAdd(p, vScale(a, -1));
    return vDot(d, d) < 1e-24;
}

// What a walk along the arc from -> to over the ring's edges finds.
enum { WALK_EVEN = 0, WALK_ODD = 1, WALK_UNCLEAR = -1, WALK_ON_EDGE = 2 };

// One pass over the ring's edges for the arc from -> to: the parity of its crossings with them,
// each decided as arcsCross decides it (the side of the arc's circle that each vertex lies on is
// worked out once for the two edges that meet there). With onEdge set, WALK_ON_EDGE when to lies
// within 1e-12 radians of an edge. With clear set, WALK_UNCLEAR instead of a parity when the arc
// is too short to have a direction or passes within 1e-12 radians of a vertex, where counting
// crossings cannot be trusted.
static int walk(const CatRing &r, const Sqt_Point &from, const Sqt_Point &to, int clear,
                int onEdge) {
    Sqt_Point ab = vCross(from, to);
    double m = vNorm(ab);
    int unclear = clear && m < 1e-9;
    if (unclear && !onEdge)
        return WALK_UNCLEAR;
    // A vertex further than near from the arc's circle is further than 1e-12 radians whatever
    // the rounding, and to cannot lie within 1e-12 radians of an edge whose ends both lie that
    // far on one side of the circle. Without that measure every edge is looked at again.
    double near = 2e-12 * m, touch = onEdge ? 1e-12 : -1;
    size_t n = r.v.size();
    const Sqt_Point *v = r.v.data();
    double side = vDot(ab, v[n - 1]);
    int odd = 0, suspect = (onEdge && !clear) || unclear;
    for (size_t i = n - 1, j = 0; j < n; i = j++) {
        suspect |= fabs(side) < near;
        double acb = -side, bda = vDot(ab, v[j]);
        side = bda;
        if (acb * bda <= 0)
            continue;
        suspect |= fabs(vDot(to, edgeNormal(r, i, j))) < touch;
        Sqt_Point cd = vCross(v[i], v[j]);
        double cbd = -vDot(cd, to), dac = vDot(cd, from);
        odd ^= acb * cbd > 0 && acb * dac > 0;
    }
    // Near an edge or a vertex: a second look, edge by edge, as nearArc measures.
    if (!clear || unclear)
        near = -1;
    for (size_t i = n - 1, j = 0; suspect && j < n; i = j++) {
        // A point on a vertex is on the ring even a hair beyond both edges' ends, where neither
        // edge claims it and the count of crossings has nothing to go by.
        if (onEdge && nearVertex(v[i], to))
            return WALK_ON_EDGE;
        Sqt_Point nm = edgeNormal(r, i, j);
        if (fabs(vDot(to, nm)) < touch && nearArc(v[i], v[j], nm, to))
            return WALK_ON_EDGE;
        if (fabs(vDot(ab, v[i])) < near && nearArc(from, to, vScale(ab, 1 / m), v[i])) {
            if (!onEdge)
                return WALK_UNCLEAR;
            unclear = 1, near = -1;
        }
    }
    return unclear ? WALK_UNCLEAR : odd;
}

// 1 when p lies inside the ring or on its edge: an even number of crossings on the way from the
// inner reference point. When that way passes a vertex or is near half a turn long, it goes
// through one of a few fixed points instead, the first whose two legs are both clear; the leg
// that ends at p also finds p on an edge.
static int ringContains(const CatRing &r, const Sqt_Point &p) {
    double toRef = vDot(p, r.ref);
    if (toRef > -0.5) {
        int found = walk(r, r.ref, p, toRef <= 1 - 1e-15, 1);
        if (found != WALK_UNCLEAR)
            return found == WALK_ON_EDGE || found == WALK_EVEN;
    }
    static const Sqt_Point ways[8] = {
        {0.48, 0.6, 0.64},   {-0.6, 0.64, 0.48},  {0.64, -0.48, 0.6}, {-0.48, -0.6, -0.64},
        {0.6, -0.64, -0.48}, {-0.64, 0.48, -0.6}, {0.8, 0.36, -0.48}, {-0.36, -0.8, 0.48}};
    for (const Sqt_Point &x : ways) {
        if (vDot(x, r.ref) < -0.8 || vDot(x, p) < -0.8)
            continue;
        int first = walk(r, r.ref, x, 1, 0);
        int second = first == WALK_UNCLEAR ? WALK_UNCLEAR : walk(r, x, p, 1, 1);
        if (second == WALK_ON_EDGE)
            return 1;
        if (second != WALK_UNCLEAR)
            return !(first ^ second);
    }
    // Every way passes a vertex: p is one.
    return 1;
}

// What the edges of part of a ring reach: the latitudes s to n with the edges' bulges, and the
// longitudes of each edge as (start, span) eastwards.
struct Bounds {
    double s = 90, n = -90;
    std::vector<std::pair<double, double>> spans;
};

// The bounds of the ring's edges first to last - 1 (edge i runs from vertex i to the next).
static void pathBounds(const CatRing &f, size_t first, size_t last, Bounds *out) {
    size_t n = f.v.size();
    double &s = out->s, &north = out->n;
    for (size_t i = first; i < last; ++i) {
        size_t j = (i + 1) % n;
        s = std::min({s, f.lat[i], f.lat[j]});
        north = std::max({north, f.lat[i], f.lat[j]});
        const Sqt_Point nm = edgeNormal(f, i, j);
        if (fabs(nm.z) < 1e-12) {
            // Along meridians: the longitudes of its ends (a pole's own does not count).
            if (fabs(f.lat[i]) < 90 - 1e-9)
                out->spans.push_back({f.lon[i], 0});
            if (fabs(f.lat[j]) < 90 - 1e-9)
                out->spans.push_back({f.lon[j], 0});
            if (fabs(f.lat[i]) < 90 - 1e-9 && fabs(f.lat[j]) < 90 - 1e-9 &&
                cos((f.lon[i] - f.lon[j]) * catDeg) < 0)
                (f.lat[i] + f.lat[j] > 0 ? north : s) = f.lat[i] + f.lat[j] > 0 ? 90 : -90;
            continue;
        }
        double start = nm.z > 0 ? f.lon[i] : f.lon[j];
        double span = nm.z > 0 ? catWrapPos(f.lon[j] - f.lon[i]) : catWrapPos(f.lon[i] - f.lon[j]);
        out->spans.push_back({start, span});
        Sqt_Point top = vUnit({-nm.x * nm.z, -nm.y * nm.z, nm.x * nm.x + nm.y * nm.y});
        double topLon, topLat;
        catLonLat(top, &topLon, &topLat);
        if (catWrapPos(topLon - start) <= span)
            north = std::max(north, topLat);
        if (catWrapPos(topLon + 180 - start) <= span)
            s = std::min(s, -topLat);
    }
}

// The box of bounds b: its latitudes, and for longitudes the circle less the widest gap in the
// union of the edges' spans, each taken in [0, 360) and cut in two where it passes 360.
static void lonBounds(const Bounds &b, CatBox *box) {
    box->s = b.s;
    box->n = b.n;
    std::vector<std::pair<double, double>> pieces;
    for (const auto &sp : b.spans) {
        double lo = catWrapPos(sp.first), hi = lo + sp.second;
        if (hi > 360) {
            pieces.push_back({lo, 360});
            pieces.push_back({0, hi - 360});
        } else
            pieces.push_back({lo, hi});
    }
    std::sort(pieces.begin(), pieces.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto &p : pieces) {
        if (!merged.empty() && p.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, p.second);
        else
            merged.push_back(p);
    }
    if (merged.empty()) {
        box->w = -180, box->width = 360;
        return;
    }
    double bestGap = merged.front().first + 360 - merged.back().second,
           gapEnd = merged.front().first;
    for (size_t k = 1; k < merged.size(); ++k)
        if (merged[k].first - merged[k - 1].second > bestGap)
            bestGap = merged[k].first - merged[k - 1].second, gapEnd = merged[k].first;
    if (bestGap <= 0) {
        box->w = -180, box->width = 360;
        return;
    }
    box->w = wrapLon(gapEnd);
    box->width = 360 - bestGap;
}

// The runs' bounds of the first edges edges of r, into runs: west and south rounded down, east
// and north up.
static void runBounds(const CatRing &r, size_t edges, std::vector<float> *runs) {
    runs->clear();
    for (size_t first = 0; first < edges; first += CAT_RUN_EDGES) {
        Bounds run;
        pathBounds(r, first, std::min(edges, first + CAT_RUN_EDGES), &run);
        CatBox box;
        lonBounds(run, &box);
        double edge[4] = {box.w, box.w + box.width, box.s, box.n};
        for (int k = 0; k < 4; ++k) {
            float f = (float)edge[k];
            if (k % 2 == 0 ? f > edge[k] : f < edge[k])
                f = nextafterf(f, k % 2 == 0 ? -INFINITY : INFINITY);
            runs->push_back(f);
        }
    }
}

int catShapeFromRing(const double *lon, const double *lat, int n, CatShape *shape) {
    *shape = CatShape();
    shape->kind = CAT_RING;
    for (int i = 0; i < n; ++i) {
        if (!(lon[i] >= -180 && lon[i] <= 180 && lat[i] >= -90 && lat[i] <= 90))
            return QV_Err(0, "vertex %d lies outside -180..180, -90..90", i + 1);
        Sqt_Point p = catUnit(lon[i], lat[i]);
        if (!shape->v.empty() && vNorm(vAdd(p, vScale(shape->v.back(), -1))) < 1e-12)
            continue;
        shape->v.push_back(p);
        shape->lon.push_back(lon[i]);
        shape->lat.push_back(lat[i]);
    }
    while (shape->v.size() > 1 &&
           vNorm(vAdd(shape->v.back(), vScale(shape->v.front(), -1))) < 1e-12) {
        shape->v.pop_back();
        shape->lon.pop_back();
        shape->lat.pop_back();
    }
    size_t m = shape->v.size();
    if (m < 3)
        return QV_Err(0, "a ring needs at least three distinct vertices");
    // A ring through one point twice bounds no single region: its inside and area would be
    // whatever the turning made of it.
    for (size_t i = 0; i < m; ++i)
        for (size_t j = i + 2; j < m; ++j)
            if (nearVertex(shape->v[i], shape->v[j]))
                return QV_Err(0, "vertices %zu and %zu are the same point", i + 1, j + 1);
    for (size_t i = 0; i < m; ++i) {
        Sqt_Point c = vCross(shape->v[i], shape->v[(i + 1) % m]);
        if (vNorm(c) < 1e-12)
            return QV_Err(0, "the edge from vertex %zu joins antipodal points", i + 1);
        shape->nrm.push_back(vUnit(c));
    }
    // The turning angles add up to a full turn less the area on the left: a negative sum means
    // the left side is the larger region, so the ring is turned round.
    double turn = 0;
    for (size_t i = 0; i < m; ++i) {
        const Sqt_Point &n0 = shape->nrm[(i + m - 1) % m], &n1 = shape->nrm[i];
        turn += atan2(vDot(vCross(n0, n1), shape->v[i]), vDot(n0, n1));
    }
    // What the turning leaves of a full turn is the area on the left, once the ring is turned so
    // that this is the smaller region.
    shape->area = 2 * catPi - fabs(turn);
    if (turn < 0) {
        std::reverse(shape->v.begin(), shape->v.end());
        std::reverse(shape->lon.begin(), shape->lon.end());
        std::reverse(shape->lat.begin(), shape->lat.end());
        shape->nrm.clear();
        for (size_t i = 0; i < m; ++i)
            shape->nrm.push_back(vUnit(vCross(shape->v[i], shape->v[(i + 1) % m])));
    }
    for (size_t i = 0; i < m; ++i)
        for (size_t j = i + 2; j < m; ++j) {
            if (i == 0 && j == m - 1)
                continue;
            if (arcsCross(shape->v[i], shape->v[i + 1], shape->v[j], shape->v[(j + 1) % m]))
                return QV_Err(0, "the edges from vertices %zu and %zu cross", i + 1, j + 1);
        }
    // The reference point lies just left of the longest edge, nearer to it than to any other
    // edge, so it is inside.
    size_t k = 0;
    double best = -2;
    for (size_t i = 0; i < m; ++i) {
        double len = -vDot(shape->v[i], shape->v[(i + 1) % m]);
        if (len > best)
            best = len, k = i;
    }
    // Off the edge's middle, so that no symmetry of the ring lines it up with a vertex.
    Sqt_Point mid = vUnit(vAdd(vScale(shape->v[k], 0.6180339887498949),
                               vScale(shape->v[(k + 1) % m], 0.3819660112501051)));
    double room = 1e-6;
    for (size_t i = 0; i < m; ++i)
        if (i != k)
            room = std::min(room, edgeDistance(catRingOf(*shape), i, mid) / 4);
    if (!(room > 1e-15))
        return QV_Err(0, "the ring touches itself");
    shape->ref = vUnit(vAdd(mid, vScale(shape->nrm[k], room)));
    runBounds(catRingOf(*shape), m, &shape->runs);
    return 0;
}

int catShapeFromPreparedRing(const Sqt_Point &ref, CatShape *shape) {
    shape->kind = CAT_RING;
    shape->box = {0, 0, 0, 0};
    size_t n = shape->lon.size();
    if (n < 3 || shape->lat.size() != n || shape->v.size() != n ||
        !(fabs(vDot(ref, ref) - 1) < 1e-9))
        return -1;
    shape->ref = ref;
    shape->nrm.clear();
    shape->area = -1;
    shape->runs.clear();
    return 0;
}

int catShapeFromPath(const CatPath &path, CatShape *shape) {
    *shape = CatShape();
    shape->kind = CAT_PATH;
    size_t n = path.lon.size();
    if (path.lat.size() != n || n < 2)
        return QV_Err(0, "a path needs at least two points");
    for (size_t i = 0; i < n; ++i) {
        double lon = path.lon[i], lat = path.lat[i];
        if (!(lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90))
            return QV_Err(0, "point %zu lies outside -180..180, -90..90", i + 1);
        Sqt_Point p = catUnit(lon, lat);
        if (!shape->v.empty() && nearVertex(shape->v.back(), p))
            continue;
        if (!shape->v.empty() && vNorm(vCross(shape->v.back(), p)) < 1e-12)
            return QV_Err(0, "the edge to point %zu joins antipodal points", i + 1);
        if (!shape->v.empty())
            shape->nrm.push_back(vUnit(vCross(shape->v.back(), p)));
        shape->v.push_back(p);
        shape->lon.push_back(lon);
        shape->lat.push_back(lat);
    }
    runBounds(catRingOf(*shape), shape->v.size() - 1, &shape->runs);
    return 0;
}

// Latitude (degrees) of the great circle of normal nm where it crosses meridian lon (degrees).
static double circleLatAt(const Sqt_Point &nm, double lon) {
    double l = lon * catDeg;
    return atan(-(nm.x * cos(l) + nm.y * sin(l)) / nm.z) / catDeg;
}

// 1 when the part of meridian lon from lat0 to lat1 (lat0 <= lat1) meets box b.
static int meridianMeetsBox(double lon, double lat0, double lat1, const CatBox &b) {
    if (lat1 < b.s - catLonLatEps || lat0 > b.n + catLonLatEps)
        return 0;
    return lonInBox(lon, b) || (lat1 >= 90 - catLonLatEps && b.n >= 90 - catLonLatEps) ||
           (lat0 <= -90 + catLonLatEps && b.s <= -90 + catLonLatEps);
}

// The longitudes of an edge that is not along a meridian, and the parts of them inside a box's:
// the edge runs eastwards from start over span degrees (less than half a turn), and each piece
// is a pair of offsets from start. A piece begins at 0 (the western vertex) or at the box's west
// meridian, and ends at span (the eastern vertex) or at its east meridian.
struct EdgeSpan {
    double start, span, piece[2][2];
    int pieces;
};

static void edgeSpan(const CatRing &r, size_t i, size_t j, const Sqt_Point &nm, const CatBox &b,
                     EdgeSpan *e) {
    double la = r.lon[i], lb = r.lon[j];
    e->start = nm.z > 0 ? la : lb;
    e->span = nm.z > 0 ? catWrapPos(lb - la) : catWrapPos(la - lb);
    e->pieces = 0;
    if (b.width >= 360) {
        e->piece[0][0] = 0, e->piece[0][1] = e->span, e->pieces = 1;
        return;
    }
    double o = catWrapPos(b.w - e->start);
    if (o <= e->span)
        e->piece[e->pieces][0] = o, e->piece[e->pieces][1] = std::min(o + b.width, e->span),
        ++e->pieces;
    if (o - 360 + b.width >= 0)
        e->piece[e->pieces][0] = 0, e->piece[e->pieces][1] = std::min(o - 360 + b.width, e->span),
        ++e->pieces;
}

// 1 when edge i -> j of ring r, whose ends lie outside box b, meets it: by the latitudes of the
// edge along each part of its longitudes inside the box's, its ends and where it bulges most.
static int edgeMeetsBoxByAngles(const CatRing &r, size_t i, size_t j, const CatBox &b) {
    double la = r.lon[i], pa = r.lat[i], lb = r.lon[j], pb = r.lat[j];
    Sqt_Point nm = edgeNormal(r, i, j);
    if (fabs(nm.z) < 1e-12) {
        // Along a meridian, or over a pole from one meridian to the opposite one.
        int aPole = fabs(pa) >= 90 - 1e-9, bPole = fabs(pb) >= 90 - 1e-9;
        if (aPole || bPole || cos((la - lb) * catDeg) > 0) {
            double lon = aPole ? lb : la;
            return meridianMeetsBox(lon, std::min(pa, pb), std::max(pa, pb), b);
        }
        double pole = pa + pb > 0 ? 90 : -90;
        return meridianMeetsBox(la, std::min(pa, pole), std::max(pa, pole), b) ||
               meridianMeetsBox(lb, std::min(pb, pole), std::max(pb, pole), b);
    }
    EdgeSpan e;
    edgeSpan(r, i, j, nm, b, &e);
    if (e.pieces == 0)
        return 0;
    // The northernmost point of the circle; the southernmost is its antipode.
    Sqt_Point top = vUnit({-nm.x * nm.z, -nm.y * nm.z, nm.x * nm.x + nm.y * nm.y});
    double topLon, topLat;
    catLonLat(top, &topLon, &topLat);
    for (int k = 0; k < e.pieces; ++k) {
        double lat0 = circleLatAt(nm, e.start + e.piece[k][0]);
        double lat1 = circleLatAt(nm, e.start + e.piece[k][1]);
        double lo = std::min(lat0, lat1), hi = std::max(lat0, lat1);
        double t = catWrapPos(topLon - e.start), u = catWrapPos(topLon + 180 - e.start);
        if (t >= e.piece[k][0] && t <= e.piece[k][1])
            hi = topLat;
        if (u >= e.piece[k][0] && u <= e.piece[k][1])
            lo = -topLat;
        if (hi >= b.s - catLonLatEps && lo <= b.n + catLonLatEps)
            return 1;
    }
    return 0;
}

// What the edge tests need of a box besides its angles: the heights (z) of its parallels, the
// planes of its meridians and its south-west corner. A box shape holds them among its corners
// and planes, so a search works them out once per rectangle.
struct BoxFrame {
    CatBox b;
    double zs, zn;
    Sqt_Point west, east, sw;
    double area; // steradians
};

static BoxFrame frameOf(const CatBox &b, double zs, double zn, const Sqt_Point &west,
                        const Sqt_Point &east, const Sqt_Point &sw) {
    return {b, zs, zn, west, east, sw, b.width * catDeg * (zn - zs)};
}

static BoxFrame frameOf(const CatShape &box) {
    return frameOf(box.box, box.v[0].z, box.v[1].z, box.nrm[0], box.nrm[1], box.v[0]);
}

static BoxFrame frameOf(const CatBox &b) {
    Sqt_Point sw = catUnit(b.w, b.s);
    return frameOf(b, sw.z, catUnit(b.w, b.n).z, meridianPlane(b.w), meridianPlane(b.w + b.width),
                   sw);
}

// The edge test in heights and planes, decided only where rounding cannot reach the answer. The
// test by angles reads an edge's latitudes off the circle of its normal, which passes its ends
// only within about 1e-15 / |(a x b).z| radians; edges below catSure there (very short, or along
// a meridian) are left to it, as is every answer within catClear of a touch (a height of 1e-8 is
// at least 1e-8 radians of latitude, far beyond the rounding of either test).
static const double catSure = 1e-5, catClear = 1e-8;
enum { EDGE_MISSES = 0, EDGE_MEETS = 1, EDGE_UNSURE = 2 };

// The height (z) and eastward slope of the circle of normal nm where it crosses the meridian of
// plane m, on the meridian's own half (up = 1 when the circle runs eastwards along nm, else -1).
static inline void crossingHeight(const Sqt_Point &nm, double up, const Sqt_Point &m, double *z,
                                  double *slope) {
    double h = -up * (nm.x * m.y - nm.y * m.x);
    *z = h / sqrt(h * h + nm.z * nm.z);
    *slope = -up * (nm.x * m.x + nm.y * m.y);
}

// How a stretch of the circle of normal nm lies to the box's parallels, from the heights z0, z1
// and eastward slopes g0, g1 at its west and east ends: rising at the west end and falling at
// the east one, it passes the circle's top between, and falling then rising its bottom.
static inline int stretchVerdict(double z0, double g0, double z1, double g1, const Sqt_Point &nm,
                                 const BoxFrame &f) {
    double lo = std::min(z0, z1), hi = std::max(z0, z1);
    if (g0 > 0 && g1 < 0)
        hi = sqrt(nm.x * nm.x + nm.y * nm.y);
    if (g0 < 0 && g1 > 0)
        lo = -sqrt(nm.x * nm.x + nm.y * nm.y);
    if (hi < f.zs - catClear || lo > f.zn + catClear)
        return EDGE_MISSES;
    if (hi >= f.zs + catClear && lo <= f.zn - catClear)
        return EDGE_MEETS;
    return EDGE_UNSURE;
}

static inline int edgeVerdict(const CatRing &r, size_t i, size_t j, const BoxFrame &f) {
    const Sqt_Point &a = r.v[i], &b = r.v[j];
    if (fabs(a.x * b.y - a.y * b.x) < catSure)
        return EDGE_UNSURE;
    // Both ends south of the box, or both north: no point of the edge lies further north (south)
    // than its ends' height over the cosine of half its length, |a + b| / 2, when that height is
    // above the equator (below), nor further than its ends when it is below (above).
    double high = std::max(a.z, b.z), low = std::min(a.z, b.z);
    double south = f.zs - catClear, north = f.zn + catClear;
    if (high < south || low > north) {
        Sqt_Point ab = vAdd(a, b);
        double chord = vDot(ab, ab);
        if (high < south && (high < 0 || 4 * high * high < south * south * chord))
            return EDGE_MISSES;
        if (low > north && (low > 0 || 4 * low * low < north * north * chord))
            return EDGE_MISSES;
    }
    const Sqt_Point nm = edgeNormal(r, i, j);
    double up = nm.z > 0 ? 1 : -1;
    const Sqt_Point &west = nm.z > 0 ? a : b, &east = nm.z > 0 ? b : a;
    double gWest = up * (nm.x * west.y - nm.y * west.x),
           gEast = up * (nm.x * east.y - nm.y * east.x);
    // The whole edge first: most edges that come this far pass north or south of the box.
    if (stretchVerdict(west.z, gWest, east.z, gEast, nm, f) == EDGE_MISSES)
        return EDGE_MISSES;
    EdgeSpan e;
    edgeSpan(r, i, j, nm, f.b, &e);
    for (int k = 0; k < e.pieces; ++k) {
        double z0 = west.z, g0 = gWest, z1 = east.z, g1 = gEast;
        if (e.piece[k][0] != 0)
            crossingHeight(nm, up, f.west, &z0, &g0);
        if (e.piece[k][1] != e.span)
            crossingHeight(nm, up, f.east, &z1, &g1);
        int verdict = stretchVerdict(z0, g0, z1, g1, nm, f);
        if (verdict != EDGE_MISSES)
            return verdict;
    }
    return EDGE_MISSES;
}

// A ring vertex or edge this far (as the sine of the angle) beyond one of a box's meridian planes
// is beyond it whatever the rounding of the longitudes the test by angles works with.
static const double catBeyond = 1e-9;

// Runs whose bounds lie this far (degrees) from a box are skipped: far beyond the rounding of the
// bounds and the tolerance of the edge tests.
static const double catRunMargin = 1e-5;

// 1 when the boxes lie more than m degrees apart, by latitude or by longitude; boxes that both
// reach a pole are not apart.
static int boxesApart(const CatBox &a, const CatBox &b, double m) {
    if (a.n < b.s - m || b.n < a.s - m)
        return 1;
    if (a.width + b.width >= 360 - 2 * m || (a.n > 90 - m && b.n > 90 - m) ||
        (a.s < -90 + m && b.s < -90 + m))
        return 0;
    double d = catWrapPos(b.w - a.w);
    return d > a.width + m && d + b.width < 360 - m;
}

// 1 when one of the first edges edges of r, or the vertex it ends at, meets the box: every edge and
// vertex of a ring (edges = its vertices), every edge of a path and each vertex but its first
// (edges = its vertices less one). Runs of edges whose bounds lie far from it are passed over,
// and the meridian planes settle most other edges at once: an edge whose ends both lie beyond the
// west plane runs within the half turn west of the box, and one whose ends lie beyond the east
// plane within the half turn east of it. Each vertex is looked at as the end of its edge, and one
// whose edge's run is passed over lies far from the box too.
static inline int edgesMeetBox(const CatRing &r, size_t edges, const BoxFrame &f) {
    const CatBox &b = f.b;
    size_t n = r.v.size();
    const Sqt_Point *v = r.v.data();
    const double *lat = r.lat.data();
    double south = b.s - catLonLatEps, north = b.n + catLonLatEps;
    // Each vertex's place: 1 beyond the west plane, 2 beyond the east one. A box of every
    // longitude has one plane for both, which no vertex lies beyond on both sides.
    const Sqt_Point &west = f.west, &east = f.east;
    auto place = [&](const Sqt_Point &p) {
        return (p.x * west.x + p.y * west.y < -catBeyond) |
               (p.x * east.x + p.y * east.y > catBeyond) << 1;
    };
    // A vertex, or both ends of an edge, beyond a plane of a box up to half a turn wide, or
    // beyond both planes of a wider one, lie outside its longitudes: bit k of beyond says so for
    // place k.
    int beyond = b.width <= 180 ? 0xe : 0x8;
    auto outside = [beyond](int where) { return (beyond >> where) & 1; };
    // A ring without its runs' bounds is one run.
    const float *runs = r.runs.size() == 4 * catRunCount(edges) ? r.runs.data() : nullptr;
    size_t step = runs ? (size_t)CAT_RUN_EDGES : edges;
    for (size_t first = 0; first < edges; first += step) {
        if (runs) {
            const float *run = runs + 4 * (first / CAT_RUN_EDGES);
            if (boxesApart({run[0], (double)run[1] - run[0], run[2], run[3]}, b, catRunMargin))
                continue;
        }
        size_t last = std::min(edges, first + step);
        int placeA = place(v[first]);
        for (size_t i = first; i < last; ++i) {
            size_t j = i + 1 == n ? 0 : i + 1;
            const Sqt_Point &a = v[i], &c = v[j];
            int placeC = place(c), both = placeA & placeC;
            placeA = placeC;
            if (!outside(placeC) && lat[j] >= south && lat[j] <= north &&
                catBoxContains(b, r.lon[j], lat[j]))
                return 1;
            // The test by angles takes the edge's direction from the sign of its normal's z,
            // which is sure when this is clear of rounding.
            if (outside(both) && fabs(a.x * c.y - a.y * c.x) >= 1e-13)
                continue;
            int verdict = edgeVerdict(r, i, j, f);
            if (verdict == EDGE_UNSURE ? edgeMeetsBoxByAngles(r, i, j, b) : verdict)
                return 1;
        }
    }
    return 0;
}

static int ringEdgesMeetBox(const CatRing &r, const BoxFrame &f) {
    return edgesMeetBox(r, r.v.size(), f);
}

// 1 when the box may lie wholly inside ring r: it is no larger than the ring, or the ring's area
// is not known.
static int mayHoldBox(const CatRing &r, const BoxFrame &f) {
    return r.area < 0 || r.area + 1e-9 >= f.area;
}

// 1 when ring r meets the box: an edge meets it, or else the box lies wholly inside.
static int ringMeetsBox(const CatRing &r, const BoxFrame &f) {
    return ringEdgesMeetBox(r, f) || (mayHoldBox(r, f) && ringContains(r, f.sw));
}

int catBoxesMeet(const CatBox &a, const CatBox &b) {
    if (a.n < b.s - catLonLatEps || b.n < a.s - catLonLatEps)
        return 0;
    if (a.width >= 360 || b.width >= 360)
        return 1;
    // Boxes that share only a pole meet there.
    if ((std::min(a.n, b.n) >= 90 - catLonLatEps) || (std::max(a.s, b.s) <= -90 + catLonLatEps))
        return 1;
    return catWrapPos(b.w - a.w) <= a.width + catLonLatEps ||
           catWrapPos(a.w - b.w) <= b.width + catLonLatEps ||
           catWrapPos(b.w - a.w) >= 360 - catLonLatEps;
}

int catBoxWithin(const CatBox &inner, const CatBox &outer) {
    if (inner.s < outer.s - catLonLatEps || inner.n > outer.n + catLonLatEps)
        return 0;
    if (outer.width >= 360)
        return 1;
    return inner.width <= outer.width && catWrapPos(inner.w - outer.w) + inner.width <= outer.width;
}

int catMeetsBox(const CatShape &f, const CatBox &b) {
    if (f.kind == CAT_BOX)
        return catBoxesMeet(f.box, b);
    return ringMeetsBox(catRingOf(f), frameOf(b));
}

int catBoxInsideRing(const CatShape &f, const CatBox &b) {
    BoxFrame frame = frameOf(b);
    CatRing r = catRingOf(f);
    return mayHoldBox(r, frame) && !ringEdgesMeetBox(r, frame) && ringContains(r, frame.sw);
}

int catContainsPoint(const CatShape &f, double lon, double lat) {
    if (f.kind == CAT_BOX)
        return catBoxContains(f.box, lon, lat);
    return ringContains(catRingOf(f), catUnit(lon, lat));
}

int catMeetsSelection(const CatShape &f, const CatShape &sel) {
    if (f.kind == CAT_BOX)
        return sel.kind == CAT_POINT ? catBoxContains(f.box, sel.lon[0], sel.lat[0])
                                     : catBoxesMeet(f.box, sel.box);
    return catRingMeetsSelection(catRingOf(f), sel);
}

int catRingMeetsSelection(const CatRing &r, const CatShape &sel) {
    return sel.kind == CAT_POINT ? ringContains(r, sel.v[0]) : ringMeetsBox(r, frameOf(sel));
}

int catRingMeetsSelectionCornerOut(const CatRing &r, const CatShape &sel) {
    return ringEdgesMeetBox(r, frameOf(sel));
}

int catMeetsSelectionCornerOut(const CatShape &f, const CatShape &sel) {
    return catRingMeetsSelectionCornerOut(catRingOf(f), sel);
}

// 1 when the arcs a -> b and c -> d, of unit normals nab and ncd, meet: they cross inside both,
// or an end of one lies within 1e-12 radians of the other, as a point on an edge is found on the
// ring. Along an arc shorter than half a turn the distance to another great circle is at its least
// at an end, so arcs whose ends all lie further than that on one side of the other's circle stay
// apart; arcs that come that close without a clear crossing (touching, or along one circle
// within rounding) have an end within reach of the other.
static inline int arcsMeet(const Sqt_Point &a, const Sqt_Point &b, const Sqt_Point &nab,
                           const Sqt_Point &c, const Sqt_Point &d, const Sqt_Point &ncd) {
    double sc = vDot(nab, c), sd = vDot(nab, d);
    if ((sc > 1e-12 && sd > 1e-12) || (sc < -1e-12 && sd < -1e-12))
        return 0;
    double sa = vDot(ncd, a), sb = vDot(ncd, b);
    if ((sa > 1e-12 && sb > 1e-12) || (sa < -1e-12 && sb < -1e-12))
        return 0;
    return arcsCross(a, b, c, d) || nearArc(a, b, nab, c) || nearArc(a, b, nab, d) ||
           nearArc(c, d, ncd, a) || nearArc(c, d, ncd, b);
}

// The runs' bounds of the first edges edges of r, or nothing when r does not keep them.
static inline const float *runsOf(const CatRing &r, size_t edges) {
    return r.runs.size() == 4 * catRunCount(edges) ? r.runs.data() : nullptr;
}

// 1 when one of the first ea edges of a meets one of the first eb edges of b (edges as
// edgesMeetBox counts them). The pairs of runs whose bounds lie apart are passed over; a line that
// keeps no runs is one run. An edge's normal is read from b as it keeps them (a selection does)
// and worked out for a once per edge and run of b (a footprint from the index keeps none).
static int edgesMeetEdges(const CatRing &a, size_t ea, const CatRing &b, size_t eb) {
    const float *runsA = runsOf(a, ea), *runsB = runsOf(b, eb);
    size_t stepA = runsA ? (size_t)CAT_RUN_EDGES : ea, stepB = runsB ? (size_t)CAT_RUN_EDGES : eb;
    size_t na = a.v.size(), nb = b.v.size();
    // The latitudes all of b's runs reach: a run of a beyond them is passed over at once.
    double southB = 90, northB = -90;
    for (size_t k = 0; runsA && runsB && k < catRunCount(eb); ++k)
        southB = std::min(southB, (double)runsB[4 * k + 2]),
        northB = std::max(northB, (double)runsB[4 * k + 3]);
    for (size_t firstA = 0; firstA < ea; firstA += stepA) {
        const float *runA = runsA ? runsA + 4 * (firstA / CAT_RUN_EDGES) : nullptr;
        if (runA && runsB && (runA[3] < southB - catRunMargin || runA[2] > northB + catRunMargin))
            continue;
        size_t lastA = std::min(ea, firstA + stepA);
        for (size_t firstB = 0; firstB < eb; firstB += stepB) {
            if (runA && runsB) {
                const float *runB = runsB + 4 * (firstB / CAT_RUN_EDGES);
                if (boxesApart({runA[0], (double)runA[1] - runA[0], runA[2], runA[3]},
                               {runB[0], (double)runB[1] - runB[0], runB[2], runB[3]},
                               catRunMargin))
                    continue;
            }
            size_t lastB = std::min(eb, firstB + stepB);
            for (size_t i = firstA; i < lastA; ++i) {
                size_t j = i + 1 == na ? 0 : i + 1;
                Sqt_Point nmA = edgeNormal(a, i, j);
                for (size_t k = firstB; k < lastB; ++k) {
                    size_t l = k + 1 == nb ? 0 : k + 1;
                    if (arcsMeet(a.v[i], a.v[j], nmA, b.v[k], b.v[l], edgeNormal(b, k, l)))
                        return 1;
                }
            }
        }
    }
    return 0;
}

// 1 when ring outer may hold ring inner: it is no smaller, or an area is not known.
static int mayHoldRing(const CatRing &outer, const CatRing &inner) {
    return outer.area < 0 || inner.area < 0 || outer.area + 1e-9 >= inner.area;
}

// 1 when the regions of rings a and b meet: their edges meet, or one holds a vertex of the other
// (which only a ring no smaller than the other can do without their edges meeting).
static int ringsMeet(const CatRing &a, const CatRing &b) {
    return edgesMeetEdges(a, a.v.size(), b, b.v.size()) ||
           (mayHoldRing(b, a) && ringContains(b, a.v[0])) ||
           (mayHoldRing(a, b) && ringContains(a, b.v[0]));
}

// 1 when ring a lies wholly inside ring h, clear of its edges: a vertex of a is inside h, no edges
// meet, and h's own vertex is not inside a (else a, with its edges inside h, would hold the
// whole sphere outside h).
static int ringWithinRing(const CatRing &a, const CatRing &h) {
    return mayHoldRing(h, a) && ringContains(h, a.v[0]) && !ringContains(a, h.v[0]) &&
           !edgesMeetEdges(a, a.v.size(), h, h.v.size());
}

// A footprint meets a polygon when it meets the region of the outer ring and lies within no hole.
// For a polygon whose holes lie inside its outer ring and do not overlap (they may touch it and
// one another), that is when a point of it lies inside or on the outer ring and inside no hole:
// were every such point inside a hole, the footprint would miss the outer ring, which no hole
// reaches past its boundary, and so lie inside it whole; its part there, all of it, could not be
// shared by holes that do not overlap, and so would lie inside one.
int catRingMeetsPolygon(const CatRing &r, const CatPolygon &p) {
    if (!ringsMeet(r, catRingOf(p.outer)))
        return 0;
    for (const CatShape &h : p.holes)
        if (ringWithinRing(r, catRingOf(h)))
            return 0;
    return 1;
}

// A box meets the outer ring when an edge of it does or else when it lies inside, and lies
// inside the polygon when it lies inside the outer ring and no hole's edge meets it; within a hole
// (inside it, clear of its edges) it misses the polygon.
int catBoxPolygonRelation(const CatBox &b, const CatPolygon &p) {
    BoxFrame f = frameOf(b);
    CatRing outer = catRingOf(p.outer);
    int rel = CAT_PARTIAL;
    if (!ringEdgesMeetBox(outer, f)) {
        if (!mayHoldBox(outer, f) || !ringContains(outer, f.sw))
            return CAT_DISJOINT;
        rel = CAT_INSIDE;
    }
    for (const CatShape &h : p.holes) {
        CatRing hole = catRingOf(h);
        if (ringEdgesMeetBox(hole, f))
            rel = CAT_PARTIAL;
        else if (mayHoldBox(hole, f) && ringContains(hole, f.sw))
            return CAT_DISJOINT;
    }
    return rel;
}

int catBoxMeetsPolygon(const CatBox &b, const CatPolygon &p) {
    return catBoxPolygonRelation(b, p) != CAT_DISJOINT;
}

int catMeetsPolygon(const CatShape &f, const CatPolygon &p) {
    return f.kind == CAT_BOX ? catBoxMeetsPolygon(f.box, p) : catRingMeetsPolygon(catRingOf(f), p);
}

// A path meets a footprint when its first point lies in it or one of its edges meets it: an edge
// that enters the footprint crosses its boundary or ends inside.
int catRingMeetsPath(const CatRing &r, const CatShape &path) {
    CatRing line = catRingOf(path);
    return ringContains(r, path.v[0]) || edgesMeetEdges(r, r.v.size(), line, path.v.size() - 1);
}

int catBoxMeetsPath(const CatBox &b, const CatShape &path) {
    return catBoxContains(b, path.lon[0], path.lat[0]) ||
           edgesMeetBox(catRingOf(path), path.v.size() - 1, frameOf(b));
}

int catMeetsPath(const CatShape &f, const CatShape &path) {
    return f.kind == CAT_BOX ? catBoxMeetsPath(f.box, path) : catRingMeetsPath(catRingOf(f), path);
}

// 1 when a point of the meridian of plane normal m (towards the east) between lat0 and lat1, whose
// ends are p0 and p1, lies within the cap.
static int meridianNearCap(const Sqt_Point &m, double lat0, double lat1, const Sqt_Point &p0,
                           const Sqt_Point &p1, const Sqt_Point &c, double cosr, double sinr) {
    double d = vDot(c, m);
    if (fabs(d) > sinr)
        return 0;
    Sqt_Point q = vAdd(c, vScale(m, -d));
    // The meridian's own half of its great circle lies towards (m.y, -m.x, 0).
    double h = q.x * m.y - q.y * m.x;
    if (h >= 0) {
        double lat = atan2(q.z, h) / catDeg;
        if (lat >= lat0 && lat <= lat1)
            return 1;
    }
    return vDot(c, p0) >= cosr || vDot(c, p1) >= cosr;
}

// 1 when a point of parallel lat over the box's longitudes, whose ends are p0 and p1, lies within
// the cap of angular radius r around c (at cLon, cLat). The distance to a parallel grows with the
// difference in longitude, so outside the box's longitudes the nearest point is one of its ends.
static int parallelNearCap(double lat, const CatBox &b, const Sqt_Point &p0, const Sqt_Point &p1,
                           double cLon, double cLat, const Sqt_Point &c, double cosr, double r) {
    if (lonInBox(cLon, b))
        return fabs(cLat - lat) * catDeg <= r;
    return vDot(c, p0) >= cosr || vDot(c, p1) >= cosr;
}

int catClassifyCap(const CatShape &shape, const Sqt_Point &c, double cosr, double sinr) {
    if (shape.kind == CAT_POINT)
        return vDot(c, shape.v[0]) >= cosr ? CAT_PARTIAL : CAT_DISJOINT;
    if (shape.kind == CAT_PATH && shape.v.size() == 1)
        return vDot(c, shape.v[0]) >= cosr ? CAT_PARTIAL : CAT_DISJOINT;
    if (shape.kind == CAT_RING || shape.kind == CAT_PATH) {
        // A path has no inside: a cap near none of its edges is apart from it.
        size_t edges = shape.kind == CAT_RING ? shape.v.size() : shape.v.size() - 1;
        for (size_t i = 0; i < edges; ++i) {
            size_t j = (i + 1) % shape.v.size();
            const Sqt_Point nm = edgeNormal(catRingOf(shape), i, j);
            double d = vDot(c, nm);
            if (fabs(d) > sinr)
                continue;
            const Sqt_Point &a = shape.v[i], &b = shape.v[j];
            Sqt_Point q = vAdd(c, vScale(nm, -d));
            if ((vDot(vCross(a, q), nm) >= 0 && vDot(vCross(q, b), nm) >= 0) ||
                vDot(c, a) >= cosr || vDot(c, b) >= cosr)
                return CAT_PARTIAL;
        }
        if (shape.kind == CAT_PATH)
            return CAT_DISJOINT;
        return ringContains(catRingOf(shape), c) ? CAT_INSIDE : CAT_DISJOINT;
    }
    // Corners v: west-south, west-north, east-south, east-north; nrm: the two meridians' planes.
    const CatBox &b = shape.box;
    const std::vector<Sqt_Point> &k = shape.v;
    double cLon, cLat, r = atan2(sinr, cosr);
    catLonLat(c, &cLon, &cLat);
    if (b.width < 360 && (meridianNearCap(shape.nrm[0], b.s, b.n, k[0], k[1], c, cosr, sinr) ||
                          meridianNearCap(shape.nrm[1], b.s, b.n, k[2], k[3], c, cosr, sinr)))
        return CAT_PARTIAL;
    if (b.s > -90 && parallelNearCap(b.s, b, k[0], k[2], cLon, cLat, c, cosr, r))
        return CAT_PARTIAL;
    if (b.n < 90 && parallelNearCap(b.n, b, k[1], k[3], cLon, cLat, c, cosr, r))
        return CAT_PARTIAL;
    return catBoxContains(b, cLon, cLat) ? CAT_INSIDE : CAT_DISJOINT;
}

int catClassifyCapPolygon(const CatPolygon &p, const Sqt_Point &c, double cosr, double sinr) {
    int rel = catClassifyCap(p.outer, c, cosr, sinr);
    for (size_t k = 0; k < p.holes.size() && rel == CAT_INSIDE; ++k)
        if (catClassifyCap(p.holes[k], c, cosr, sinr) != CAT_DISJOINT)
            rel = CAT_PARTIAL;
    return rel;
}

void catShapeBounds(const CatShape &f, CatBox *box) {
    if (f.kind == CAT_BOX) {
        *box = f.box;
        return;
    }
    if (f.v.size() == 1) {
        *box = {f.lon[0], 0, f.lat[0], f.lat[0]};
        return;
    }
    Bounds all;
    CatRing r = catRingOf(f);
    if (f.kind == CAT_PATH) {
        pathBounds(r, 0, f.v.size() - 1, &all);
        lonBounds(all, box);
        return;
    }
    pathBounds(r, 0, f.v.size(), &all);
    int northPole = ringContains(r, {0, 0, 1}), southPole = ringContains(r, {0, 0, -1});
    if (northPole)
        all.n = 90;
    if (southPole)
        all.s = -90;
    if (northPole || southPole) {
        *box = {-180, 360, all.s, all.n};
        return;
    }
    lonBounds(all, box);
}

void catShapeCenter(const CatShape &f, double *lon, double *lat) {
    if (f.kind == CAT_BOX) {
        *lon = wrapLon(f.box.w + f.box.width / 2);
        if (*lon == -180)
            *lon = 180;
        *lat = (f.box.s + f.box.n) / 2;
        return;
    }
    Sqt_Point sum = {0, 0, 0};
    for (const Sqt_Point &p : f.v)
        sum = vAdd(sum, p);
    Sqt_Point c = vNorm(sum) > 1e-9 ? vUnit(sum) : f.ref;
    if (f.kind == CAT_RING && !ringContains(catRingOf(f), c))
        c = f.ref;
    catLonLat(c, lon, lat);
}
