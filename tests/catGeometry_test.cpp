// The exact tests of footprints against selections, worked out by hand: rings across 180
// degrees, around and over the poles, edges that bulge beyond their vertices' latitudes, the
// smaller region whatever the vertex order; boxes and bands across 180 degrees and at the poles.
#include "catGeometry.h"
#include "catRecord.h"
#include "catSimulate.h"

#include "QV.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

// Radians in one degree: angles are multiplied by it on the way into sin and cos and divided by it
// on the way out of atan and asin, so longitudes and latitudes stay in degrees everywhere else.
const double kDeg = 3.141592653589793 / 180;

// The exact tests in their plain trigonometric form, the reference the library's tests in
// heights and planes must agree with answer for answer, touching cases and rounding included:
// an edge's latitudes along its longitudes inside the box, and crossings counted from the ring's
// reference point.
namespace plain {

// Brings an angle into [0, 360). fmod keeps the sign of its argument, so -10 stays -10 and needs
// the added turn to become 350.
double wrapPos(double x) {
    double r = fmod(x, 360.0);
    if (r < 0)
        r += 360;
    // A tiny negative angle such as -1e-20 rounds to exactly 360 when the turn is added; it is
    // folded to 0 so that the result stays below 360.
    return r >= 360 ? 0 : r;
}

// Latitude at which the great circle with normal nm passes a longitude. A point p of the circle
// has dot(p, nm) = 0, and solving that for tan(lat) gives the quotient here. nm.z must not be 0: a
// circle through the poles has no single latitude per longitude, so edgeMeetsBox deals with those
// edges before it calls this.
double circleLatAt(const Sqt_Point &nm, double lon) {
    double l = lon * kDeg;
    return atan(-(nm.x * cos(l) + nm.y * sin(l)) / nm.z) / kDeg;
}

// Measures how far east of the box's west side the longitude lies, which makes boxes across 180
// degrees ordinary ones: with w 170 and width 20, longitude -175 gives 15 and is in. The second
// comparison accepts a longitude a hair west of the side, whose distance wraps to just under 360.
int lonInBox(double lon, const CatBox &b) {
    double d = wrapPos(lon - b.w);
    return d <= b.width + 1e-12 || d >= 360 - 1e-12;
}

// Tests a stretch of one meridian against a box, sides included. lat0 must not exceed lat1, so
// callers order the two latitudes first.
int meridianMeetsBox(double lon, double lat0, double lat1, const CatBox &b) {
    if (lat1 < b.s - 1e-12 || lat0 > b.n + 1e-12)
        return 0;
    // The pole is one point on every meridian. A stretch and a box that both reach the same pole
    // meet there even when the longitude lies outside the box, as the edge over the pole does with
    // a box from -100 to -80 that reaches latitude 90.
    return lonInBox(lon, b) || (lat1 >= 90 - 1e-12 && b.n >= 90 - 1e-12) ||
           (lat0 <= -90 + 1e-12 && b.s <= -90 + 1e-12);
}

// For two unit vectors the result is normal to the great circle through them and as long as the
// sine of the angle between them. Its z is positive when the shorter way from a to b runs east,
// which edgeMeetsBox uses to find an edge's western end.
Sqt_Point cross(const Sqt_Point &a, const Sqt_Point &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const Sqt_Point &a, const Sqt_Point &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The unit normal of edge i, worked out from its ends as a ring's own normals are.
Sqt_Point normal(const CatShape &r, size_t i) {
    Sqt_Point c = cross(r.v[i], r.v[(i + 1) % r.v.size()]);
    // Unit length makes dot(p, normal) the distance of p from the edge's plane, which is what the
    // 1e-12 tolerances are compared with. The two ends must be neither equal nor antipodal, or the
    // length is 0 and there is no plane; the parser refuses rings with such edges.
    double k = 1 / sqrt(dot(c, c));
    return {c.x * k, c.y * k, c.z * k};
}

// Decides whether edge i touches the box. An end in the box settles it at once; an edge along
// meridians becomes one or two stretches of latitude; otherwise the edge is cut to the longitudes
// it shares with the box and its range of latitudes there is compared with the box's.
int edgeMeetsBox(const CatShape &r, size_t i, const CatBox &b) {
    size_t j = (i + 1) % r.v.size();
    double la = r.lon[i], pa = r.lat[i], lb = r.lon[j], pb = r.lat[j];
    if (catBoxContains(b, la, pa) || catBoxContains(b, lb, pb))
        return 1;
    const Sqt_Point nm = normal(r, i);
    // A normal without a z part means the edge's plane holds the Earth's axis, so the edge runs
    // along meridians. circleLatAt would divide by zero here.
    if (fabs(nm.z) < 1e-12) {
        int aPole = fabs(pa) >= 90 - 1e-9, bPole = fabs(pb) >= 90 - 1e-9;
        // The edge stays on one meridian if an end is a pole or both ends have the same longitude.
        // The cosine of the difference is then 1, against -1 for ends on opposite meridians, and
        // this also copes with -180 beside 180.
        if (aPole || bPole || cos((la - lb) * kDeg) > 0) {
            // The longitude given for a pole says nothing about where the edge runs, so the other
            // end's longitude is taken.
            double lon = aPole ? lb : la;
            return meridianMeetsBox(lon, std::min(pa, pb), std::max(pa, pb), b);
        }
        // Ends on opposite meridians are joined over the nearer pole, which the sign of the
        // latitudes' sum tells: 80 and 80 go over the north pole, 20 degrees in all. The edge is
        // then tested as two stretches, one from each end up to that pole.
        double pole = pa + pb > 0 ? 90 : -90;
        return meridianMeetsBox(la, std::min(pa, pole), std::max(pa, pole), b) ||
               meridianMeetsBox(lb, std::min(pb, pole), std::max(pb, pole), b);
    }
    // Start is the western end whichever way the edge is listed, so offsets along it grow
    // eastwards and span stays below 180. The edge from longitude 170 to -170 starts at 170 with a
    // span of 20.
    double start = nm.z > 0 ? la : lb;
    double span = nm.z > 0 ? wrapPos(lb - la) : wrapPos(la - lb);
    // Stretches of the edge whose longitudes the box shares, as degrees east of start. Two are
    // enough: a box wide enough to come round the Earth can cover both ends of an edge and leave a
    // gap in the middle.
    double piece[2][2];
    int pieces = 0;
    if (b.width >= 360) {
        piece[pieces][0] = 0, piece[pieces][1] = span, ++pieces;
    } else {
        // Where the box's west side lies, in degrees east of start. If that is within the edge,
        // the shared stretch begins there and ends at the box's east side or the edge's end,
        // whichever comes first.
        double o = wrapPos(b.w - start);
        if (o <= span)
            piece[pieces][0] = o, piece[pieces][1] = std::min(o + b.width, span), ++pieces;
        // The same box seen one turn earlier, beginning west of start and reaching past it. With
        // start 170 and span 20, a box from 180 and 355 wide gives o = 10 and so the piece 10 to
        // 20 above, and here 10 - 360 + 355 = 5 and so the piece 0 to 5.
        if (o - 360 + b.width >= 0)
            piece[pieces][0] = 0, piece[pieces][1] = std::min(o - 360 + b.width, span), ++pieces;
    }
    // The circle's most northern direction is the Earth's axis less its part along the normal: (0,
    // 0, 1) - nm.z * nm. As nm is a unit vector, the z part 1 - nm.z * nm.z equals nm.x * nm.x +
    // nm.y * nm.y.
    double tx = -nm.x * nm.z, ty = -nm.y * nm.z, tz = nm.x * nm.x + nm.y * nm.y;
    double unit = 1 / sqrt(tx * tx + ty * ty + tz * tz);
    tx *= unit, ty *= unit, tz *= unit;
    double topLon = atan2(ty, tx) / kDeg, topLat = atan2(tz, hypot(tx, ty)) / kDeg;
    for (int k = 0; k < pieces; ++k) {
        // Between its northernmost and southernmost points a great circle's latitude only rises or
        // only falls, so the piece's two ends give its range unless one of those points lies
        // within the piece.
        double lat0 = circleLatAt(nm, start + piece[k][0]);
        double lat1 = circleLatAt(nm, start + piece[k][1]);
        double lo = std::min(lat0, lat1), hi = std::max(lat0, lat1);
        // Offsets of the circle's top and of its lowest point half a turn on. For the edge -40 60
        // to 40 60 and a box from -1 to 1 the piece is 39 to 41 and t is 40, so hi becomes 66.1.
        // On the equator the top is 0 times infinity, a NaN; the comparisons with it fail and the
        // ends' latitude 0 stands.
        double t = wrapPos(topLon - start), u = wrapPos(topLon + 180 - start);
        if (t >= piece[k][0] && t <= piece[k][1])
            hi = topLat;
        if (u >= piece[k][0] && u <= piece[k][1])
            lo = -topLat;
        // Both comparisons let equality through with a little slack, so a box that just rests on
        // the edge's top counts as meeting it.
        if (hi >= b.s - 1e-12 && lo <= b.n + 1e-12)
            return 1;
    }
    return 0;
}

// True only if the two arcs cross at a point inside both. All four triple products must have the
// same sign: the first pair puts c and d on opposite sides of arc ab's plane, the second puts a
// and b on opposite sides of cd's, and the sign they share rules out arcs that would meet only on
// the far side of the Earth.
int arcsCross(const Sqt_Point &a, const Sqt_Point &b, const Sqt_Point &c, const Sqt_Point &d) {
    Sqt_Point ab = cross(a, b);
    double acb = -dot(ab, c), bda = dot(ab, d);
    // A product of 0 means that c or d lies in the plane of ab. That is no crossing here, so a
    // path through a vertex could be counted wrongly; passesVertex is there to keep such paths
    // out.
    if (acb * bda <= 0)
        return 0;
    Sqt_Point cd = cross(c, d);
    double cbd = -dot(cd, b), dac = dot(cd, a);
    return acb * cbd > 0 && acb * dac > 0;
}

// Gives 1 when the arc crosses the ring's boundary an odd number of times, so that its two ends
// lie on different sides. The count means this only for an arc that passes through no vertex.
int crossingParity(const CatShape &r, const Sqt_Point &from, const Sqt_Point &to) {
    int odd = 0;
    for (size_t i = 0; i < r.v.size(); ++i)
        odd ^= arcsCross(from, to, r.v[i], r.v[(i + 1) % r.v.size()]);
    return odd;
}

// Whether p lies on the arc from a to b, within 1e-12 of its plane and between the ends. nm must
// be the unit normal in the sense a to b: going a to p and p to b must both turn the same way as
// nm. Near an end rounding can flip one of those signs, so ringContains compares p with the
// vertices first.
int nearArc(const Sqt_Point &a, const Sqt_Point &b, const Sqt_Point &nm, const Sqt_Point &p) {
    return fabs(dot(p, nm)) < 1e-12 && dot(cross(a, p), nm) >= 0 && dot(cross(p, b), nm) >= 0;
}

int passesVertex(const CatShape &r, const Sqt_Point &from, const Sqt_Point &to) {
    Sqt_Point nm = cross(from, to);
    double m = sqrt(dot(nm, nm));
    // Ends that coincide or are antipodal fix no great circle. Reporting a vertex on the way makes
    // the caller look for another route.
    if (m < 1e-9)
        return 1;
    nm = {nm.x * (1 / m), nm.y * (1 / m), nm.z * (1 / m)};
    for (const Sqt_Point &v : r.v)
        if (nearArc(from, to, nm, v))
            return 1;
    return 0;
}

// Boundary first, then parity: a point at a vertex or on an edge is in, and any other point is in
// when a path to it from r.ref crosses the ring an even number of times, r.ref being inside.
// Boundary points have to be settled first, because crossings cannot be counted reliably for a
// path that ends on an edge.
int ringContains(const CatShape &r, const Sqt_Point &p) {
    size_t n = r.v.size();
    for (const Sqt_Point &v : r.v) {
        Sqt_Point d = {p.x - v.x, p.y - v.y, p.z - v.z};
        // The squared distance is compared, so 1e-24 stands for a distance of 1e-12, the same
        // slack as nearArc uses.
        if (dot(d, d) < 1e-24)
            return 1;
    }
    for (size_t i = 0; i < n; ++i)
        if (nearArc(r.v[i], r.v[(i + 1) % n], normal(r, i), p))
            return 1;
    // The direct path serves for points within 120 degrees of the reference, where the arc is well
    // away from the antipodal case. A point equal to the reference skips passesVertex, which would
    // answer 1 for an arc of no length; its parity is 0 and it counts as inside.
    if (dot(p, r.ref) > -0.5 && (dot(p, r.ref) > 1 - 1e-15 || !passesVertex(r, r.ref, p)))
        return !crossingParity(r, r.ref, p);
    // Unit vectors spread over the sphere, stopping places for a path in two legs; 0.48, 0.6 and
    // 0.64 have squares that add up to 1.
    static const Sqt_Point ways[8] = {
        {0.48, 0.6, 0.64},   {-0.6, 0.64, 0.48},  {0.64, -0.48, 0.6}, {-0.48, -0.6, -0.64},
        {0.6, -0.64, -0.48}, {-0.64, 0.48, -0.6}, {0.8, 0.36, -0.48}, {-0.36, -0.8, 0.48}};
    for (const Sqt_Point &x : ways) {
        // A stopping place is passed over if it is more than about 143 degrees from either end,
        // where the leg's plane becomes ill defined, or if a leg runs through a vertex.
        if (dot(x, r.ref) < -0.8 || dot(x, p) < -0.8 || passesVertex(r, r.ref, x) ||
            passesVertex(r, x, p))
            continue;
        // The crossings of both legs add up, so their parities are combined with exclusive or; an
        // even total leaves p on the reference's side, inside.
        return !(crossingParity(r, r.ref, x) ^ crossingParity(r, x, p));
    }
    return 1;
}

int edgesMeetBox(const CatShape &f, const CatBox &b) {
    for (size_t i = 0; i < f.v.size(); ++i)
        if (edgeMeetsBox(f, i, b))
            return 1;
    return 0;
}

// If no edge touches the box, the box lies wholly inside or wholly outside the ring and its
// southwest corner answers for all of it. A ring wholly inside the box is found by edgesMeetBox,
// since its vertices are in the box.
int meetsBox(const CatShape &f, const CatBox &b) {
    if (f.kind == CAT_BOX)
        return catBoxesMeet(f.box, b);
    return edgesMeetBox(f, b) || ringContains(f, catUnit(b.w, b.s));
}

// For rings only. An edge that merely touches the box already makes the answer 0, so inside means
// clear of the boundary.
int boxInsideRing(const CatShape &f, const CatBox &b) {
    return !edgesMeetBox(f, b) && ringContains(f, catUnit(b.w, b.s));
}

int containsPoint(const CatShape &f, double lon, double lat) {
    if (f.kind == CAT_BOX)
        return catBoxContains(f.box, lon, lat);
    return ringContains(f, catUnit(lon, lat));
}

} // namespace plain

// Parses a footprint that the test expects to be good. EXPECT is used because gtest's ASSERT
// macros need a function returning void; a failure is reported with the parser's message and the
// test goes on with the shape as it stands.
CatShape footprint(const std::string &text) {
    CatShape s;
    EXPECT_EQ(catParseFootprint(text.c_str(), &s), 0) << text << ": " << QV_Errstr;
    return s;
}

// Builds a selection as a request would give it. The longitudes run east from lon1 to lon2, so
// their order matters; the latitudes may come in either order.
CatShape rect(double lon1, double lat1, double lon2, double lat2) {
    CatShape s;
    EXPECT_EQ(catRectFromRequest(lon1, lat1, lon2, lat2, &s), 0);
    return s;
}

// The same ring in the reverse order, and with its first vertex repeated at the end.
std::string reversed(const std::string &text) {
    // Each part keeps the space after its comma, so "0 0, 1 1" comes back as " 1 1,0 0". Only the
    // order is changed here; the repeated first vertex is appended by the test that uses this.
    std::vector<std::string> parts;
    size_t p = 0, q;
    while ((q = text.find(',', p)) != std::string::npos) {
        parts.push_back(text.substr(p, q - p));
        p = q + 1;
    }
    parts.push_back(text.substr(p));
    std::string out;
    for (size_t k = parts.size(); k-- > 0;)
        out += parts[k] + (k ? "," : "");
    return out;
}

// Each expected answer must hold for a ring however it is written down. The vertex order must not
// select the other side of the sphere, and edges are great circles, so rows with latitudes between
// a vertex's and the bulge's tell them apart from edges along parallels.
TEST(CatGeometry, RingsMeetRectanglesAsDrawnOnTheSphere) {
    struct Case {
        const char *ring;
        double lon1, lat1, lon2, lat2;
        int meets;
        const char *why;
    } cases[] = {
        {"170 -10, -170 -10, -170 10, 170 10", 175, -1, -175, 1, 1, "both across 180"},
        {"170 -10, -170 -10, -170 10, 170 10", 0, -1, 10, 1, 0, "the other side of the Earth"},
        {"170 -10, -170 -10, -170 10, 170 10", -175, 20, -160, 30, 0, "north of it"},
        {"170 -10, -170 -10, -170 10, 170 10", 100, -5, 171, 5, 1, "overlaps its west edge"},
        // The top edge bulges to 66.1 at longitude 0, the bottom one to 57.3.
        {"-40 60, 40 60, 40 50, -40 50", -1, 62, 1, 63, 1, "inside, above both top vertices"},
        {"-40 60, 40 60, 40 50, -40 50", -1, 65, 1, 65.5, 1, "under the bulge of the top edge"},
        {"-40 60, 40 60, 40 50, -40 50", -1, 66.5, 1, 67, 0, "above the bulge"},
        {"-40 60, 40 60, 40 50, -40 50", -1, 51, 1, 52, 0, "below the bottom edge's bulge"},
        {"-40 60, 40 60, 40 50, -40 50", -50, 40, 50, 45, 0, "south of all"},
        {"-40 60, 40 60, 40 50, -40 50", -50, 40, 50, 70, 1, "around it"},
        // Around the north pole; edges bulge towards it.
        {"0 80, 90 80, 180 80, -90 80", 10, 89, 20, 90, 1, "at the pole"},
        {"0 80, 90 80, 180 80, -90 80", 40, 81.5, 50, 82, 0, "under an edge bulging to 82.9"},
        {"0 80, 90 80, 180 80, -90 80", 40, 83, 50, 84, 1, "above that edge"},
        {"0 80, 90 80, 180 80, -90 80", 40, 60, 50, 70, 0, "south of it"},
        {"0 80, 90 80, 180 80, -90 80", -180, 60, 180, 70, 0, "a band south of it"},
        {"0 80, 90 80, 180 80, -90 80", -180, 60, 180, 80, 1, "a band reaching its corners"},
        // One edge runs over the pole along meridians 0 and 180.
        {"0 80, 180 80, 90 60", 80, 89, 100, 89.5, 1, "on its side of the pole"},
        {"0 80, 180 80, 90 60", -100, 89, -80, 89.5, 0, "across the pole"},
        {"0 80, 180 80, 90 60", -100, 89, -80, 90, 1, "touching the pole on its edge"},
        // Around the south pole, the smaller region whatever the order.
        {"0 -75, -120 -75, 120 -75", 30, -89, 31, -88, 1, "near the south pole"},
        {"0 -75, -120 -75, 120 -75", 30, 0, 31, 1, 0, "at the equator"},
        // A thin sliver across 180 and a rectangle across 180 that holds it.
        {"179.9 0, -179.9 0, -179.9 0.1", 179, -1, -179, 1, 1, "around a sliver"},
        // Equal longitudes make one meridian, not every longitude.
        {"10 20, 20 20, 20 30, 10 30", 0, 25, 0, 26, 0, "beside a single meridian"},
        {"-5 20, 5 20, 5 30, -5 30", 0, 25, 0, 26, 1, "across a single meridian"},
        // The edge that closes the ring, 40 60 to -40 60, bulges to 66.1: the bounds of the run
        // of edges that holds it must reach that far.
        {"-40 60, -40 50, 40 50, 40 60", -30, 66, 30, 67, 1, "under the closing edge's bulge"},
    };
    // Three spellings of each ring: as given, in reverse, and closed by repeating the first
    // vertex. All must give the same answer.
    for (const Case &c : cases)
        for (const std::string &text :
             {std::string(c.ring), reversed(c.ring),
              std::string(c.ring) + ", " +
                  std::string(c.ring).substr(0, std::string(c.ring).find(','))}) {
            CatShape f = footprint(text);
            CatShape r = rect(c.lon1, c.lat1, c.lon2, c.lat2);
            EXPECT_EQ(catMeetsSelection(f, r), c.meets)
                << c.why << ": " << text << " against " << c.lon1 << "," << c.lat1 << "," << c.lon2
                << "," << c.lat2;
        }
}

// Points go through catPointFromRequest and catMeetsSelection, the way a point selection does. The
// rows at latitude 90 and -90 hold that a pole belongs to a box reaching it whatever longitude is
// asked for: "box 0 80 10 90" has 150 90 in it but not 150 89.
TEST(CatGeometry, RingsAndBoxesContainPoints) {
    struct Case {
        const char *footprint;
        double lon, lat;
        int inside;
    } cases[] = {
        {"170 -10, -170 -10, -170 10, 170 10", 180, 0, 1},
        {"170 -10, -170 -10, -170 10, 170 10", -180, 5, 1},
        {"170 -10, -170 -10, -170 10, 170 10", 0, 0, 0},
        {"0 80, 90 80, 180 80, -90 80", 123, 90, 1},
        {"0 80, 90 80, 180 80, -90 80", 0, 70, 0},
        {"0 10, 120 10, -120 10", 0, 90, 1},
        {"0 10, 120 10, -120 10", 0, -90, 0},
        {"0 -75, -120 -75, 120 -75", 45, -90, 1},
        // On the meridian of a vertex and through the reference point's side of the ring.
        {"0 -75, 120 -75, -120 -75", 0, 0, 0},
        {"0 -75, 120 -75, -120 -75", 0, -60, 0},
        {"0 -75, 120 -75, -120 -75", 180, -85, 1},
        {"0 -75, 120 -75, -120 -75", 180, 10, 0},
        {"0 -75, 120 -75, -120 -75", 0, -75, 1},
        // On an edge and at a vertex: the boundary belongs to the footprint.
        {"0 0, 10 0, 10 10, 0 10", 5, 0, 1},
        {"0 0, 10 0, 10 10, 0 10", 0, 5, 1},
        {"0 0, 10 0, 10 10, 0 10", 10, 10, 1},
        {"0 0, 10 0, 10 10, 0 10", 5, -0.001, 0},
        // A hair beyond an edge's end is still on its vertex, whichever way the edges run; so is
        // a longitude the wrap into [-180, 180) would round.
        {"0 0, 10 0, 10 10, 0 10", 0, -1e-13, 1},
        {"0 0, 10 0, 10 10, 0 10", -1e-13, 0, 1},
        {"0 0, 10 0, 10 10, 0 10", 10 + 1e-13, 10, 1},
        {"0 0, 10 0, 10 10, 0 10", 0, -1e-9, 0},
        {"-10.82174946433489 5, 0 0, 0 10", -10.82174946433489, 5, 1},
        // The south pole as a vertex is one point whatever its longitude.
        {"30 -90, 20 -80, 40 -80", 30, -90, 1},
        {"30 -90, 20 -80, 40 -80", 77, -90, 1},
        {"30 -90, 20 -80, 40 -80", 0, -90, 1},
        {"30 -90, 20 -80, 40 -80", -150, -90, 1},
        {"30 90, 20 80, 40 80", -150, 90, 1},
        {"0 80, 180 80, 90 60", 90, 85, 1},
        {"0 80, 180 80, 90 60", -90, 85, 0},
        {"box 170 -10 -170 10", -175, 0, 1},
        {"box 170 -10 -170 10", 175, 10, 1},
        {"box 170 -10 -170 10", 0, 0, 0},
        {"box -180 80 180 90", 77, 89, 1},
        {"box 0 80 10 90", 150, 90, 1},
        {"box 0 80 10 90", 150, 89, 0},
        {"box 0 -90 10 -80", 100, -90, 1},
        {"box 0 -90 10 -80", 100, -89, 0},
    };
    for (const Case &c : cases) {
        CatShape f = footprint(c.footprint), p;
        ASSERT_EQ(catPointFromRequest(c.lon, c.lat, &p), 0);
        EXPECT_EQ(catMeetsSelection(f, p), c.inside)
            << c.footprint << " at " << c.lon << "," << c.lat;
    }
}

// A selection runs east from its first longitude to its second, so it can be wider than half a
// turn. From -171 to 160 is 331 degrees and shares the box's last degree, 189 to 190 counted
// eastwards; from -169 to 169 is 338 degrees and still misses the box.
TEST(CatGeometry, BoxesMeetBands) {
    struct Case {
        const char *box;
        double lon1, lat1, lon2, lat2;
        int meets;
    } cases[] = {
        {"box 170 -10 -170 10", 175, -1, 176, 1, 1},
        {"box 170 -10 -170 10", -175, -1, -174, 1, 1},
        {"box 170 -10 -170 10", 160, -1, 169, 1, 0},
        {"box 170 -10 -170 10", -171, -1, 160, 1, 1}, // the band runs east across 0 to 160
        {"box 170 -10 -170 10", -169, -1, 169, 1, 0}, // ... and this one stops short of 170
        {"box 170 -10 -170 10", 100, 10, 170, 20, 1}, // touching at a corner
        {"box 0 80 10 90", 100, 85, 110, 90, 1},      // sharing only the pole
        {"box 0 80 10 90", 100, 85, 110, 89, 0},
        {"box -180 -90 180 90", 3, 4, 5, 6, 1},
        {"box 0 0 10 10", 10, 10, 0, 0, 1},   // from 10 east round to 0: all but (0, 10)
        {"box 0 0 10 10", 11, 0, 359, 10, 0}, // 11 east to -1
        {"box 0 0 10 10", -180, -10, 180, -1, 0},
        {"box 0 0 10 10", -10, 0, 360, 1, 1}, // a span beyond a turn is every longitude
    };
    for (const Case &c : cases) {
        CatShape f = footprint(c.box), r;
        ASSERT_EQ(catRectFromRequest(c.lon1, c.lat1, c.lon2, c.lat2, &r), 0)
            << c.lon1 << "," << c.lon2;
        EXPECT_EQ(catMeetsSelection(f, r), c.meets)
            << c.box << " against " << c.lon1 << "," << c.lat1 << "," << c.lon2 << "," << c.lat2;
    }
}

TEST(CatGeometry, BoundsHoldTheEdgesWithTheirBulges) {
    // Highest latitude of an edge whose ends share a latitude: tan(top) = tan(lat) / cos(half the
    // difference in longitude). Ends at latitude 10 and 20 degrees apart give about 10.15; the
    // ends at 60 and 80 degrees apart below give about 66.1.
    const double top = atan(tan(10 * kDeg) / cos(10 * kDeg)) / kDeg;
    const double bulge = atan(tan(60 * kDeg) / cos(40 * kDeg)) / kDeg;
    struct Case {
        const char *ring;
        double w, width, s, n;
    } cases[] = {
        {"170 -10, -170 -10, -170 10, 170 10", 170, 20, -top, top},
        {"0 80, 90 80, 180 80, -90 80", -180, 360, 80, 90},
        {"-40 60, 40 60, 40 50, -40 50", -40, 80, 50, bulge},
        {"0 -75, 120 -75, -120 -75", -180, 360, -90, -75},
        {"0 80, 180 80, 90 60", -180, 360, 60, 90},
        {"-179 1, -177 1, 175 5, 170 0", 170, 13, 0, 5.0},
    };
    // Rings round a pole or with an edge over it must come back with every longitude, w -180 and
    // width 360, and reach that pole. The ring in the last row spans 170 to -177, 13 degrees
    // across 180.
    for (const Case &c : cases) {
        CatShape f = footprint(c.ring);
        CatBox b;
        catShapeBounds(f, &b);
        EXPECT_NEAR(b.w, c.w, 1e-9) << c.ring;
        EXPECT_NEAR(b.width, c.width, 1e-9) << c.ring;
        EXPECT_NEAR(b.s, c.s, 1e-9) << c.ring;
        EXPECT_NEAR(b.n, c.n, 1e-6) << c.ring;
        // Every point along every edge lies in the box.
        for (size_t i = 0; i < f.v.size(); ++i) {
            const Sqt_Point &a = f.v[i], &e = f.v[(i + 1) % f.v.size()];
            for (int k = 0; k <= 100; ++k) {
                // Points of the straight chord between the two vertices. They lie inside the
                // sphere, but atan2 uses only their direction, which is that of a point on the
                // great circle edge, so they need no scaling to unit length.
                double t = k / 100.0;
                double x = a.x * (1 - t) + e.x * t, y = a.y * (1 - t) + e.y * t,
                       z = a.z * (1 - t) + e.z * t;
                double lon = atan2(y, x) / kDeg, lat = atan2(z, hypot(x, y)) / kDeg;
                CatShape p, box;
                catShapeFromBox(b, &box);
                // Rounding can put a latitude a hair beyond 90, which a request is refused for,
                // hence the clamp.
                ASSERT_EQ(catPointFromRequest(lon, std::clamp(lat, -90.0, 90.0), &p), 0);
                EXPECT_TRUE(catMeetsSelection(box, p) || lat > b.n - 1e-7 || lat < b.s + 1e-7)
                    << c.ring << " edge " << i << " at " << lon << "," << lat;
            }
        }
    }
}

// Pins the exact wording of each refusal. Vertices are numbered from 1 and an edge goes by the
// vertex it starts from: in 0 0, 10 10, 10 0, 0 10 the edge from vertex 1 to 2 crosses the one
// from 3 to 4. Two vertices at the same pole are one point although their longitudes differ.
TEST(CatGeometry, BadFootprintsAreRefusedWithTheirReason) {
    struct Case {
        const char *text, *reason;
    } cases[] = {
        {"0 0, 1 1", "a ring needs at least three distinct vertices"},
        {"0 0, 1 1, 0 0", "a ring needs at least three distinct vertices"},
        {"0 0, 1 1, 1 1, 1 1", "a ring needs at least three distinct vertices"},
        {"0 0, 181 1, 2 2", "vertex 2 lies outside -180..180, -90..90"},
        {"0 0, 1 91, 2 2", "vertex 2 lies outside -180..180, -90..90"},
        {"0 0, 180 0, 90 45", "the edge from vertex 1 joins antipodal points"},
        {"0 0, 10 10, 10 0, 0 10", "the edges from vertices 1 and 3 cross"},
        {"-31 46, -32 45, -31 44, -32 44, -32 45", "vertices 2 and 5 are the same point"},
        {"0 -90, 10 -80, 20 -90, 15 -70", "vertices 1 and 3 are the same point"},
        {"0 0, 1 x", "vertex 2 is not two numbers \"lon lat\""},
        {"0 0; 1 1; 2 2", "vertex 1 is not followed by a comma"},
        {"0 0, 1 1, nan 2", "vertex 3 is not two numbers \"lon lat\""},
        {"box 1 2 3", "a box needs four numbers W S E N"},
        {"box 1 2 3 4 5", "a box needs four numbers W S E N"},
        {"box 0 10 10 0", "box latitudes must lie between -90 and 90, south before north"},
        {"box 0 0 190 10", "box longitudes must lie between -180 and 180"},
        {"", "vertex 1 is not two numbers \"lon lat\""},
    };
    for (const Case &c : cases) {
        CatShape s;
        EXPECT_EQ(catParseFootprint(c.text, &s), -1) << c.text;
        EXPECT_STREQ(QV_Errstr, c.reason) << c.text;
    }
}

// Coordinates are compared for exact equality, not nearness: encoding and decoding must not change
// a bit, or a point given on a vertex could fall off it after storage.
TEST(CatGeometry, StoredFootprintsComeBackAsTheyWere) {
    for (const char *text : {"170 -10, -170 -10, -170 10, 170 10", "0 -75, -120 -75, 120 -75",
                             "box 170 -10 -170 10", "box -180 -90 180 90", "box 5 5 5 6"}) {
        CatShape a = footprint(text), b;
        std::string blob = catEncodeFootprint(a);
        ASSERT_EQ(catDecodeFootprint((const unsigned char *)blob.data(), blob.size(), &b), 0);
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.lon, a.lon);
        EXPECT_EQ(b.lat, a.lat);
        EXPECT_EQ(b.box.w, a.box.w);
        EXPECT_EQ(b.box.width, a.box.width);
        EXPECT_EQ(b.box.s, a.box.s);
        EXPECT_EQ(b.box.n, a.box.n);
        // Every cut of the stored form is refused, never read past.
        for (size_t n = 0; n < blob.size(); ++n)
            EXPECT_EQ(catDecodeFootprint((const unsigned char *)blob.data(), n, &b), -1) << n;
    }
}

// Holds the limits a request must keep and how it is normalized: latitudes beyond a pole and
// longitudes far beyond a turn are refused, while one such as 349.178 is accepted and brought to
// its value below 180.
TEST(CatGeometry, RequestRectanglesAndPointsInRange) {
    CatShape s;
    EXPECT_EQ(catRectFromRequest(0, 91, 10, 10, &s), -1);
    EXPECT_EQ(catRectFromRequest(-361, 0, 10, 10, &s), -1);
    EXPECT_EQ(catPointFromRequest(0, -90.5, &s), -1);
    EXPECT_EQ(catPointFromRequest(400, 0, &s), -1);
    // A longitude in range is kept to the last bit, so a point given on a vertex stays on it.
    ASSERT_EQ(catPointFromRequest(-10.82174946433489, 5, &s), 0);
    EXPECT_EQ(s.lon[0], -10.82174946433489);
    ASSERT_EQ(catPointFromRequest(349.17825053566511, 5, &s), 0);
    EXPECT_NEAR(s.lon[0], -10.82174946433489, 1e-12);
    ASSERT_EQ(catRectFromRequest(170, 10, -170, -10, &s), 0);
    EXPECT_EQ(s.box.w, 170);
    EXPECT_EQ(s.box.width, 20);
    EXPECT_EQ(s.box.s, -10);
    EXPECT_EQ(s.box.n, 10);
    // From -180 to 180 is a whole turn, although both name the same meridian, whereas two equal
    // longitudes, as in the next request, leave a width of 0.
    ASSERT_EQ(catRectFromRequest(-180, 0, 180, 1, &s), 0);
    EXPECT_EQ(s.box.width, 360);
    ASSERT_EQ(catRectFromRequest(0, 25, 0, 26, &s), 0);
    EXPECT_EQ(s.box.width, 0);
}

// Boxes are given by west side, width, south and north rather than by corners, so that a side can
// lie exactly on a computed latitude. Touching must count as meeting, and the shifts of 1e-6 are
// far larger than the 1e-12 slack, so the answer beside a touching case is definite.
TEST(CatGeometry, TouchingCasesMeetAsThePlainTestHasThem) {
    const double bulge = atan(tan(60 * kDeg) / cos(40 * kDeg)) / kDeg; // top edge's top at lon 0
    // Where the great circle from 0 0 to 20 20 crosses meridian 10.
    const double at10 = atan(tan(20 * kDeg) * sin(10 * kDeg) / sin(20 * kDeg)) / kDeg;
    struct Case {
        const char *ring;
        double w, width, s, n;
        int meets;
        const char *why;
    } cases[] = {
        {"-40 60, 40 60, 40 50, -40 50", -1, 2, bulge, 80, 1, "a box resting on an edge's top"},
        {"-40 60, 40 60, 40 50, -40 50", -1, 2, bulge + 1e-6, 80, 0, "just above the top"},
        {"-40 60, 40 60, 40 50, -40 50", -1, 2, bulge - 1e-6, 80, 1, "just below the top"},
        {"-40 60, 40 60, 40 50, -40 50", -180, 360, bulge + 1e-6, 90, 0, "a cap above it"},
        {"-40 60, 40 60, 40 50, -40 50", -180, 360, bulge, 90, 1, "a cap touching its top"},
        // The same in the south: the bottom edge bulges down to -bulge.
        {"-40 -60, 40 -60, 40 -50, -40 -50", -1, 2, -80, -bulge, 1,
         "a box hanging from an edge's bottom"},
        {"-40 -60, 40 -60, 40 -50, -40 -50", -1, 2, -80, -bulge - 1e-6, 0, "just below it"},
        {"-40 -60, 40 -60, 40 -50, -40 -50", -1, 2, -80, -bulge + 1e-6, 1, "just above it"},
        {"-40 -60, 40 -60, 40 -50, -40 -50", -180, 360, -90, -bulge - 1e-6, 0, "a cap below it"},
        {"-40 -60, 40 -60, 40 -50, -40 -50", -180, 360, -90, -bulge, 1,
         "a cap touching its bottom"},
        {"0 0, 10 0, 10 10, 0 10", 10, 10, 0, 10, 1, "sharing an edge along a meridian"},
        {"0 0, 10 0, 10 10, 0 10", 10.000001, 10, 0, 10, 0, "just east of that edge"},
        {"0 0, 10 0, 10 10, 0 10", 10, 0, -5, -1e-9, 0, "a line of no width below a vertex"},
        {"0 0, 10 0, 10 10, 0 10", 10, 0, 10, 10, 1, "a box of no size on a vertex"},
        {"0 0, 20 20, 20 0", 5, 5, at10, 30, 1, "a corner on the edge"},
        {"0 0, 20 20, 20 0", 5, 5, at10 + 1e-6, 30, 0, "a corner just above the edge"},
        {"0 0, 20 20, 20 0", 10, 5, at10 - 10, at10 - 1e-6, 1,
         "inside, a corner just under the edge"},
        {"10 0, 10.000001 20, 20 10", 9, 0.999999, 0, 20, 0, "west of an edge near a meridian"},
        {"10 0, 10.000001 20, 20 10", 9, 1.0000005, 5, 15, 1, "reaching that edge"},
        {"0 80, 90 80, 180 80, -90 80", 17, 3, 90, 90, 1, "the pole inside"},
        {"0 80, 180 80, 90 60", -100, 20, 90, 90, 1, "the pole on an edge over it"},
        {"0 80, 180 80, 90 60", -100, 20, 89.9, 89.99, 0, "beside the pole, across the edge"},
        {"170 -10, -170 -10, -170 10, 170 10", -170, 0, -10, 10, 1, "its east edge, across 180"},
        {"170 -10, -170 -10, -170 10, 170 10", 150, 19.999999, -5, 5, 0, "short of its west edge"},
        {"170 -10, -170 -10, -170 10, 170 10", -160, 330, -5, 5, 1, "most of the way round"},
        {"170 -10, -170 -10, -170 10, 170 10", -169, 338, -5, 5, 0, "round all but it"},
    };
    // Each row asks the plain form, the selection test and catMeetsBox. The reference is thereby
    // checked against answers worked out by hand before the random tests rely on it.
    for (const Case &c : cases) {
        CatShape f = footprint(c.ring), sel;
        CatBox b = {c.w, c.width, c.s, c.n};
        catShapeFromBox(b, &sel);
        EXPECT_EQ(plain::meetsBox(f, b), c.meets) << c.why;
        EXPECT_EQ(catMeetsSelection(f, sel), c.meets) << c.why;
        EXPECT_EQ(catMeetsBox(f, b), c.meets) << c.why;
    }
}

// A box is inside only if the ring's boundary does not touch it: the one resting on the south edge
// at latitude 0 is not inside, nor is the cap from 75 up, which contains the ring's own corners at
// 80.
TEST(CatGeometry, BoxesInsideRings) {
    struct Case {
        const char *ring;
        double w, width, s, n;
        int inside;
    } cases[] = {
        {"0 0, 10 0, 10 10, 0 10", 2, 3, 2, 5, 1},
        {"0 0, 10 0, 10 10, 0 10", 2, 8, 2, 5, 0},             // out through the east edge
        {"0 0, 10 0, 10 10, 0 10", 2, 3, 0, 5, 0},             // resting on the south edge
        {"0 0, 10 0, 10 10, 0 10", 20, 3, 2, 5, 0},            // beside it
        {"0 80, 90 80, 180 80, -90 80", -180, 360, 85, 90, 1}, // the cap over the pole
        {"0 80, 90 80, 180 80, -90 80", -180, 360, 75, 90, 0},
        {"170 -10, -170 -10, -170 10, 170 10", 175, 10, -5, 5, 1}, // both across 180
    };
    for (const Case &c : cases) {
        CatShape f = footprint(c.ring);
        CatBox b = {c.w, c.width, c.s, c.n};
        EXPECT_EQ(catBoxInsideRing(f, b), c.inside) << c.ring << " " << c.w << " " << c.s;
        EXPECT_EQ(plain::boxInsideRing(f, b), c.inside) << c.ring << " " << c.w << " " << c.s;
    }
}

TEST(CatGeometry, PreparedRingsTakeTheirVectorsAsGiven) {
    CatShape f = footprint("170 -10, -170 -10, -170 10, 170 10"), g;
    // The normal set here belongs to no edge of the ring. It must be dropped by
    // catShapeFromPreparedRing, or the tests would later use it in place of the real ones.
    g.lon = f.lon, g.lat = f.lat, g.v = f.v, g.nrm = {{1, 0, 0}};
    ASSERT_EQ(catShapeFromPreparedRing(f.ref, &g), 0);
    EXPECT_EQ(g.kind, CAT_RING);
    EXPECT_TRUE(g.nrm.empty()); // worked out as the tests need them
    for (size_t i = 0; i < f.v.size(); ++i)
        EXPECT_EQ(g.v[i].x, f.v[i].x);
    // The same answers as the ring that keeps its normals.
    for (double w : {-180.0, 165.0, 171.0, -175.0}) {
        // These boxes lie across latitude -10, near the ring's south edge, so the comparison
        // depends on the edges' normals.
        CatBox b = {w, 8, -12, -8};
        EXPECT_EQ(catMeetsBox(g, b), catMeetsBox(f, b)) << w;
        EXPECT_EQ(catContainsPoint(g, w, -9), catContainsPoint(f, w, -9)) << w;
    }
    // The lists must agree in length and the reference be a unit vector.
    CatShape h = g;
    h.v.pop_back();
    EXPECT_EQ(catShapeFromPreparedRing(f.ref, &h), -1);
    h = g;
    EXPECT_EQ(catShapeFromPreparedRing({0, 0, 2}, &h), -1);
}

// A random ring as the store gives it back: around a centre often near 180 degrees or a pole,
// sometimes with its coordinates rounded to whole or half degrees (edges along meridians and
// parallels, vertices on the meridians and parallels of whole-degree boxes) or a vertex at a pole.
// With shape set, also the form the index keeps of it, with its area and its runs' bounds.
CatShape randomRing(std::mt19937_64 &rng, std::vector<double> *shape = nullptr) {
    std::uniform_real_distribution<double> u(0, 1);
    // Draws again until the ring is accepted, since random or rounded vertices can coincide or
    // make edges cross, which catShapeFromRing refuses.
    for (;;) {
        // Three rings in ten are centred between 174 and 186 degrees. Centres beyond 180 need no
        // care here, as each vertex's longitude is wrapped further down.
        double lon = u(rng) < 0.3 ? 180 - 12 * u(rng) + 6 : -180 + 360 * u(rng);
        // Three in ten are centred within 20 degrees of a pole. The others take the arcsine of a
        // uniform number, which spreads centres evenly over the sphere's area rather than crowding
        // them towards the poles.
        double lat = u(rng) < 0.3 ? (u(rng) < 0.5 ? 1 : -1) * (70 + 20 * u(rng))
                                  : asin(2 * u(rng) - 1) / kDeg;
        // The radius is uniform in its logarithm from 0.05 to 60 degrees, so half of the rings are
        // smaller than about 1.7 degrees and small ones are tested as much as large ones.
        double r = exp(log(0.05) + (log(60.0) - log(0.05)) * u(rng));
        double snap = u(rng) < 0.3 ? (u(rng) < 0.5 ? 1 : 0.5) : 0;
        int k = 3 + (int)(10 * u(rng));
        std::vector<double> az;
        for (int i = 0; i < k; ++i)
            az.push_back(360 * kDeg * u(rng));
        // With the directions sorted the vertices go round the centre in turn; in random order the
        // edges would often cross and the ring be refused.
        std::sort(az.begin(), az.end());
        std::vector<double> lons, lats;
        for (double a : az) {
            // Moves from the centre by the distance d, between 0.3 and 1 times the radius, in the
            // direction a, by the spherical formulas for a point at a given distance and bearing.
            // The clamp two lines on keeps a sine rounded past 1 from giving NaN.
            double d = r * (0.3 + 0.7 * u(rng)) * kDeg, la = lat * kDeg;
            double sl = sin(la) * cos(d) + cos(la) * sin(d) * cos(a);
            double y = asin(std::clamp(sl, -1.0, 1.0)) / kDeg;
            double x = remainder(
                lon + atan2(sin(a) * sin(d) * cos(la), cos(d) - sin(la) * sl) / kDeg, 360.0);
            if (snap > 0)
                x = std::clamp(round(x / snap) * snap, -180.0, 180.0), y = round(y / snap) * snap;
            lons.push_back(x);
            lats.push_back(y);
        }
        if (u(rng) < 0.05)
            lats[0] = lat > 0 ? 90 : -90;
        CatShape s, back;
        if (catShapeFromRing(lons.data(), lats.data(), k, &s) < 0)
            continue;
        // Encoding and decoding the ring gives the tests the shape a stored footprint has, not the
        // one fresh from its coordinates.
        std::string blob = catEncodeFootprint(s);
        if (catDecodeFootprint((const unsigned char *)blob.data(), blob.size(), &back) < 0)
            continue;
        if (shape) {
            // The bytes are copied into a vector of doubles, which gives them the alignment of
            // doubles. The length is rounded up to whole doubles with zeros behind, so 20 bytes
            // would take 3 doubles; the reader is given that padded length.
            std::string stored = catEncodeShape(s);
            shape->assign((stored.size() + 7) / 8, 0);
            memcpy(shape->data(), stored.data(), stored.size());
        }
        return back;
    }
}

// A random box near the ring: its edges at random, at whole degrees or on the ring's own
// vertices' longitudes and latitudes (touching cases), sometimes of no width or height, more than
// half a turn wide, every longitude, or reaching a pole.
CatBox randomBoxNear(std::mt19937_64 &rng, const CatShape &f) {
    std::uniform_real_distribution<double> u(0, 1);
    size_t n = f.lon.size();
    // The remainder by n guards the index should the product round up to n.
    auto vertexLon = [&]() { return f.lon[(size_t)(u(rng) * n) % n]; };
    auto vertexLat = [&]() { return f.lat[(size_t)(u(rng) * n) % n]; };
    double lon0 = vertexLon(), lat0 = vertexLat();
    // The west side falls within 20 degrees of a vertex's longitude. Multiplying two random
    // numbers favours narrow boxes while still allowing up to 30 degrees.
    double w = lon0 + (u(rng) - 0.5) * 40, width = 30 * u(rng) * u(rng);
    double s = lat0 + (u(rng) - 0.5) * 40, h = 20 * u(rng) * u(rng);
    // One draw chooses how the sides are placed: whole degrees for a fifth of the boxes, the west
    // side on a vertex's meridian for another fifth, and the east side on one for a tenth. The
    // later draws are independent and override what was chosen before.
    double pick = u(rng);
    if (pick < 0.2)
        w = round(w), width = round(width), s = round(s), h = round(h);
    else if (pick < 0.4)
        w = vertexLon();
    else if (pick < 0.5)
        width = plain::wrapPos(vertexLon() - w);
    if (u(rng) < 0.2)
        s = vertexLat();
    // Puts the north side on a vertex's latitude. That vertex may lie south of s, and then the
    // height is 0 rather than negative.
    if (u(rng) < 0.1)
        h = std::max(0.0, vertexLat() - s);
    if (u(rng) < 0.05)
        width = 0;
    if (u(rng) < 0.05)
        h = 0;
    if (u(rng) < 0.05)
        width = 180 + 180 * u(rng);
    if (u(rng) < 0.05)
        width = 360;
    s = std::clamp(s, -90.0, 90.0);
    double north = std::clamp(s + h, -90.0, 90.0);
    if (u(rng) < 0.05)
        north = 90;
    // The south side is moved only after the north side is worked out, so the box stretches down
    // to the pole instead of shifting there, and south stays at or below north.
    if (u(rng) < 0.05)
        s = -90;
    // remainder gives -180 to 180 with both ends possible; 180 is turned into -180 to leave one
    // way to write that meridian.
    w = remainder(w, 360.0);
    if (w >= 180)
        w -= 360;
    return {w, std::min(width, 360.0), s, north};
}

TEST(CatGeometry, RingsMeetBoxesAsThePlainTestHasIt) {
    // A fixed seed makes a failure repeatable: the ring number in the message leads to the same
    // ring on the next run with the same library.
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> u(0, 1);
    int meets = 0, inside = 0, contained = 0, total = 0;
    for (int k = 0; k < 6000; ++k) {
        // The ring as the search reads it too: where the index keeps it, with its runs and area.
        std::vector<double> shape;
        CatShape f = randomRing(rng, &shape), unused;
        CatRing stored;
        ASSERT_EQ(
            catReadShape((const unsigned char *)shape.data(), 8 * shape.size(), &stored, &unused),
            CAT_RING);
        for (int t = 0; t < 8; ++t) {
            CatBox b = randomBoxNear(rng, f);
            CatShape sel;
            catShapeFromBox(b, &sel);
            // The plain answers serve as the reference for every form below: the decoded ring as a
            // selection test and as a box test, and the ring read from the index's form.
            int want = plain::meetsBox(f, b), within = plain::boxInsideRing(f, b);
            ASSERT_EQ(catMeetsSelection(f, sel), want)
                << "ring " << k << " box " << b.w << " " << b.width << " " << b.s << " " << b.n;
            ASSERT_EQ(catMeetsBox(f, b), want) << "ring " << k;
            ASSERT_EQ(catBoxInsideRing(f, b), within) << "ring " << k;
            ASSERT_EQ(catRingMeetsSelection(stored, sel), want) << "stored ring " << k;
            // catRingMeetsSelectionCornerOut is asked only when the box's southwest corner is
            // outside the ring, which its callers must have established; boxes with that corner
            // inside are left to the general test.
            if (!plain::ringContains(f, catUnit(b.w, b.s))) {
                ASSERT_EQ(catRingMeetsSelectionCornerOut(stored, sel), want) << "stored ring " << k;
            }
            meets += want, inside += within, ++total;
        }
        // Points anywhere near, at its vertices, on its edges' middles and at the poles.
        for (int t = 0; t < 6; ++t) {
            // Turn 0 takes the vertex itself, turn 1 the middle of the edge after it, turn 2 a
            // pole at the vertex's longitude, and the others a point within 15 degrees each way.
            size_t i = (size_t)(u(rng) * f.v.size()) % f.v.size();
            double lon = f.lon[i], lat = f.lat[i];
            if (t == 1) {
                const Sqt_Point &a = f.v[i], &c = f.v[(i + 1) % f.v.size()];
                // The sum of two unit vectors points to the middle of the shorter arc between
                // them, which puts the point on the edge up to rounding.
                double x = a.x + c.x, y = a.y + c.y, z = a.z + c.z;
                lon = atan2(y, x) / kDeg, lat = atan2(z, hypot(x, y)) / kDeg;
            } else if (t == 2)
                lat = u(rng) < 0.5 ? 90 : -90;
            else if (t > 2)
                lon = remainder(lon + (u(rng) - 0.5) * 30, 360.0),
                lat = std::clamp(lat + (u(rng) - 0.5) * 30, -90.0, 90.0);
            CatShape p;
            ASSERT_EQ(catPointFromRequest(lon, lat, &p), 0);
            // The reference is given the coordinates kept in p, not lon and lat, so both sides
            // judge the same point even if the request was normalized. catContainsPoint below
            // takes the raw ones, and so does its reference.
            int want = plain::containsPoint(f, p.lon[0], p.lat[0]);
            ASSERT_EQ(catMeetsSelection(f, p), want) << "ring " << k << " at " << lon << "," << lat;
            ASSERT_EQ(catRingMeetsSelection(stored, p), want) << "stored ring " << k;
            ASSERT_EQ(catContainsPoint(f, lon, lat), plain::containsPoint(f, lon, lat))
                << "ring " << k;
            contained += want;
        }
    }
    // Both answers come up often enough for the comparison to mean something.
    EXPECT_GT(meets, total / 10);
    EXPECT_GT(total - meets, total / 10);
    EXPECT_GT(inside, 100);
    EXPECT_GT(contained, 1000);
}

// Repeats the comparison on the footprints the simulator makes for two days half a year apart,
// whose shapes the random rings may not resemble. Footprints that are boxes are passed over,
// because randomBoxNear picks its sides from a ring's vertices.
TEST(CatGeometry, SimulatedFootprintsMeetBoxesAsThePlainTestHasIt) {
    std::mt19937_64 rng(1224);
    std::vector<CatGranule> day;
    int meets = 0, total = 0;
    for (int d : {0, 180}) {
        catSimulateDay(d, &day);
        for (const CatGranule &g : day) {
            if (g.footprint.kind != CAT_RING)
                continue;
            // Goes through the stored form first, so the comparison is made on what a reader would
            // decode.
            std::string blob = catEncodeFootprint(g.footprint);
            CatShape f;
            ASSERT_EQ(catDecodeFootprint((const unsigned char *)blob.data(), blob.size(), &f), 0);
            for (int t = 0; t < 10; ++t) {
                CatBox b = randomBoxNear(rng, f);
                CatShape sel;
                catShapeFromBox(b, &sel);
                int want = plain::meetsBox(f, b);
                ASSERT_EQ(catMeetsSelection(f, sel), want)
                    << g.id << " against " << b.w << " " << b.width << " " << b.s << " " << b.n;
                meets += want, ++total;
            }
        }
    }
    // Each answer must make up more than a tenth of the cases, or the agreement would say little.
    EXPECT_GT(meets, total / 10);
    EXPECT_GT(total - meets, total / 10);
}

// The ring as the index gives it back for the search: no normals, area or runs.
CatShape withoutNormals(const CatShape &f) {
    CatShape g;
    g.lon = f.lon, g.lat = f.lat, g.v = f.v;
    EXPECT_EQ(catShapeFromPreparedRing(f.ref, &g), 0);
    return g;
}

// Seventeen significant digits are enough to bring a double back unchanged from text, so a box
// written with this rests exactly on the computed latitude.
std::string degrees(double x) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// A square with three holes: two sharing their edge along meridian 10, one sharing the outer
// ring's vertex at 0 0. Footprints wholly in a hole miss it; touching a hole's ring, a shared
// edge or the outer ring meets it.
TEST(CatGeometry, PolygonsWithHolesMeetWhatTouchesTheirRings) {
    CatPolygon p;
    p.outer = footprint("0 0, 20 0, 20 20, 0 20");
    for (const char *hole : {"4 4, 10 4, 10 16, 4 16", "10 4, 16 4, 16 16, 10 16", "0 0, 2 1, 1 2"})
        p.holes.push_back(footprint(hole));
    // Where the first hole's south edge, a great circle from 4 4 to 10 4, runs at meridian 7.
    const double south7 = atan(tan(4 * kDeg) / cos(3 * kDeg)) / kDeg;
    struct Case {
        std::string footprint;
        int meets;
        const char *why;
    } cases[] = {
        {"6 6, 8 6, 8 8, 6 8", 0, "a ring wholly in a hole"},
        {"box 6 6 8 8", 0, "a box wholly in a hole"},
        {"4.000001 6, 8 6, 8 8", 0, "a ring just inside a hole's edge"},
        {"4 6, 8 6, 8 8", 1, "a ring's vertex on a hole's edge"},
        {"box 4 6 8 8", 1, "a box's side along a hole's edge"},
        {"6 6, 10 6, 8 8", 1, "a vertex on the edge two holes share"},
        {"box 8 6 12 8", 1, "a box over the edge two holes share"},
        {"box 5 4 9 8", 1, "a box's south side below the hole's bulging edge"},
        {"box 5 " + degrees(south7 + 1e-6) + " 9 8", 0, "just above that edge's bulge"},
        {"box 5 " + degrees(south7) + " 9 8", 1, "resting on it"},
        {"0.5 0.4, 1.2 0.8, 0.7 1.1", 0, "in the hole at the outer ring's corner"},
        {"0 0, -5 -1, -1 -5", 1, "outside, on the corner the hole shares"},
        {"1 10, 3 10, 2 12", 1, "inside, apart from the holes"},
        {"30 30, 32 30, 31 32", 0, "beside the polygon"},
        {"-5 -5, 25 -5, 25 25, -5 25", 1, "round the whole polygon"},
        {"box -5 -5 25 25", 1, "a box round it"},
    };
    // Rings are asked a second time without normals, the form the search works with; the two must
    // agree. Box footprints have only the first form.
    for (const Case &c : cases) {
        CatShape f = footprint(c.footprint);
        EXPECT_EQ(catMeetsPolygon(f, p), c.meets) << c.why;
        if (f.kind == CAT_RING) {
            CatShape stored = withoutNormals(f);
            EXPECT_EQ(catRingMeetsPolygon(catRingOf(stored), p), c.meets) << c.why;
        }
    }
    // A box inside the polygon is one apart from its holes as well as inside its outer ring.
    struct Relation {
        // West side, width, south and north. {1, 2, 5, 15} ends at meridian 3, clear of the holes,
        // while {1, 3, 5, 15} ends at 4, on the first hole's west edge, and touching is enough to
        // make it partial.
        CatBox b;
        int rel;
        const char *why;
    } relations[] = {
        {{1, 2, 5, 15}, CAT_INSIDE, "inside, apart from the holes"},
        {{1, 3, 5, 15}, CAT_PARTIAL, "reaching the first hole"},
        {{1, 2, 0.5, 15}, CAT_PARTIAL, "reaching the corner's hole"},
        {{6, 2, 6, 8}, CAT_DISJOINT, "in the first hole"},
        {{-5, 10, 5, 15}, CAT_PARTIAL, "across the outer ring"},
        {{30, 5, 5, 15}, CAT_DISJOINT, "beside it"},
    };
    for (const Relation &r : relations)
        EXPECT_EQ(catBoxPolygonRelation(r.b, p), r.rel) << r.why;
}

// Polygons over a pole and across 180 degrees, with a hole round the pole.
TEST(CatGeometry, PolygonsOverAPoleAndAcross180) {
    // The cap's hole holds the pole, so a box round the pole from 88 up misses the polygon, while
    // one from 80 to 90 meets it south of the hole. The ring at 75 meets it too, because it goes
    // round the hole through the solid part.
    CatPolygon cap, band;
    cap.outer = footprint("0 70, 90 70, 180 70, -90 70");
    cap.holes.push_back(footprint("45 85, 135 85, -135 85, -45 85"));
    band.outer = footprint("170 -10, -170 -10, -170 10, 170 10");
    band.holes.push_back(footprint("175 -5, -175 -5, -175 5, 175 5"));
    struct Case {
        const CatPolygon *polygon;
        const char *footprint;
        int meets;
    } cases[] = {
        {&cap, "box -180 88 180 90", 0},     {&cap, "box 10 80 20 90", 1},
        {&cap, "box 10 87 20 88", 0},        {&cap, "10 88, 100 88, -170 88", 0},
        {&cap, "10 75, 100 75, -170 75", 1}, {&band, "box 178 -1 -178 1", 0},
        {&band, "box 178 -1 -178 6", 1},     {&band, "179 -1, -179 -1, -179 1, 179 1", 0},
        {&band, "box 160 -1 171 1", 1},      {&band, "box -20 -1 20 1", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(catMeetsPolygon(footprint(c.footprint), *c.polygon), c.meets) << c.footprint;
}

// Takes the points as one flat list, longitude and latitude in turn, so {10, 2, 10, 8} runs from
// 10 2 to 10 8; a last number without a partner is ignored.
CatShape path(std::vector<double> lonLat) {
    CatPath p;
    for (size_t k = 0; k + 1 < lonLat.size(); k += 2)
        p.lon.push_back(lonLat[k]), p.lat.push_back(lonLat[k + 1]);
    CatShape s;
    EXPECT_EQ(catShapeFromPath(p, &s), 0) << QV_Errstr;
    return s;
}

// Paths along a footprint's edge, ending on its vertex, crossing it with no point inside, over a
// pole and across 180 degrees.
TEST(CatGeometry, PathsMeetFootprintsTheyReach) {
    struct Case {
        const char *footprint;
        std::vector<double> path;
        int meets;
        const char *why;
    } cases[] = {
        {"0 0, 10 0, 10 10, 0 10", {10, 2, 10, 8}, 1, "along an edge"},
        {"0 0, 10 0, 10 10, 0 10", {10.000001, 2, 10.000001, 8}, 0, "beside that edge"},
        {"0 0, 10 0, 10 10, 0 10", {20, 20, 10, 10}, 1, "ending on a vertex"},
        {"0 0, 10 0, 10 10, 0 10", {20, 20, 10.00001, 10.00001}, 0, "ending short of it"},
        {"0 0, 10 0, 10 10, 0 10", {30, 30, 10, 10, 20, 20}, 1, "turning on a vertex"},
        {"0 0, 10 0, 10 10, 0 10", {-5, 5, 15, 5}, 1, "across, no point inside"},
        {"0 0, 10 0, 10 10, 0 10", {2, 2, 3, 3}, 1, "wholly inside"},
        {"0 0, 10 0, 10 10, 0 10", {20, 2, 30, 2, 40, 5}, 0, "beside it"},
        {"box 0 0 10 10", {2, 0, 8, 0}, 1, "along a box's side on the equator"},
        {"box 0 0 10 10", {2, -1e-9, 8, -1e-9}, 0, "just south of it"},
        {"box 0 0 10 10", {-5, 5, 5, 5}, 1, "into a box through its west side"},
        {"box 0 0 10 10", {10, 10, 20, 20}, 1, "from a box's corner"},
        {"box 0 0 10 10", {-10, 10.5, 20, 10.5}, 0, "north of it, bulging further"},
        {"box 0 0 10 10", {5, 5, 5, 5}, 1, "one point, inside"},
        {"box 90 85 100 90", {0, 80, 180, 80}, 1, "over the pole the box reaches"},
        {"box 90 85 100 89.9", {0, 80, 180, 80}, 0, "over the pole, beside the box"},
        {"80 85, 110 85, -170 89", {0, 80, 180, 80}, 1, "over the pole, into the ring"},
        {"box 179 -1 -179 1", {170, 0, -170, 0}, 1, "across 180"},
        {"box 0 -1 10 1", {170, 0, -170, 0}, 0, "the short way, not through 0"},
        {"179 -1, -179 -1, -179 1, 179 1", {170, 0.5, -170, 0.5}, 1, "across a ring across 180"},
    };
    // Each path is tested against the footprint as parsed and, for rings, again without its
    // normals.
    for (const Case &c : cases) {
        CatShape f = footprint(c.footprint), p = path(c.path);
        EXPECT_EQ(catMeetsPath(f, p), c.meets) << c.why;
        if (f.kind == CAT_RING) {
            CatShape stored = withoutNormals(f);
            EXPECT_EQ(catRingMeetsPath(catRingOf(stored), p), c.meets) << c.why;
        }
    }
}

// An edge of a path is named by the point it leads to, where a ring's goes by the vertex it starts
// from: 10 10 to -170 -10 is the edge to point 3. Lists of unequal length get the same refusal as
// a path that is too short.
TEST(CatGeometry, BadPathsAreRefusedWithTheirReason) {
    struct Case {
        std::vector<double> lon, lat;
        const char *reason;
    } cases[] = {
        {{5}, {5}, "a path needs at least two points"},
        {{5, 6}, {5}, "a path needs at least two points"},
        {{5, 181}, {5, 5}, "point 2 lies outside -180..180, -90..90"},
        {{0, 10, -170}, {0, 10, -10}, "the edge to point 3 joins antipodal points"},
    };
    for (const Case &c : cases) {
        CatShape s;
        EXPECT_EQ(catShapeFromPath({c.lon, c.lat}, &s), -1);
        EXPECT_STREQ(QV_Errstr, c.reason);
    }
}

} // namespace
