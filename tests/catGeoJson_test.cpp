// GeoJSON geometry read as GeoJSON means it (edges straight in longitude and latitude) into
// selections and footprints, and footprints written back: checked against what the straight edges
// bound in the plane, point by point away from the boundaries, and by reading written footprints
// back.
#include "catGeoJson.h"
#include "catSimulate.h"

#include "QV.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

using nlohmann::json;

namespace {

const double kDeg = 3.141592653589793 / 180;

Sqt_Point unit(double lon, double lat) {
    return {cos(lat * kDeg) * cos(lon * kDeg), cos(lat * kDeg) * sin(lon * kDeg), sin(lat * kDeg)};
}

double angle(const Sqt_Point &a, const Sqt_Point &b) {
    Sqt_Point c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    return atan2(sqrt(c.x * c.x + c.y * c.y + c.z * c.z), a.x * b.x + a.y * b.y + a.z * b.z) / kDeg;
}

// The angle (degrees) from p to the great-circle arc a -> b: to the circle where p's foot on it
// lies within the arc, else to the nearer end.
double arcDistance(const Sqt_Point &p, const Sqt_Point &a, const Sqt_Point &b) {
    auto cross = [](const Sqt_Point &u, const Sqt_Point &v) {
        return Sqt_Point{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    };
    auto dot = [](const Sqt_Point &u, const Sqt_Point &v) {
        return u.x * v.x + u.y * v.y + u.z * v.z;
    };
    Sqt_Point n = cross(a, b);
    double len = sqrt(dot(n, n));
    n = {n.x / len, n.y / len, n.z / len};
    double d = dot(p, n);
    Sqt_Point foot = {p.x - d * n.x, p.y - d * n.y, p.z - d * n.z};
    if (dot(cross(a, foot), n) >= 0 && dot(cross(foot, b), n) >= 0)
        return asin(std::min(1.0, fabs(d))) / kDeg;
    return std::min(angle(p, a), angle(p, b));
}

// The angle (degrees) from p to the straight piece a -> b in longitude and latitude: sampled, then
// narrowed down around the nearest sample.
double straightDistance(const Sqt_Point &p, const double *a, const double *b) {
    auto at = [&](double t) {
        return angle(p, unit(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])));
    };
    int best = 0;
    for (int k = 1; k <= 1000; ++k)
        if (at(k / 1000.0) < at(best / 1000.0))
            best = k;
    double lo = std::max(0.0, (best - 1) / 1000.0), hi = std::min(1.0, (best + 1) / 1000.0);
    for (int k = 0; k < 60; ++k) {
        double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        (at(m1) < at(m2) ? hi : lo) = at(m1) < at(m2) ? m2 : m1;
    }
    return at((lo + hi) / 2);
}

// A GeoJSON polygon's rings as the plane has them: [[lon, lat], ...] closed.
typedef std::vector<std::vector<std::array<double, 2>>> Rings;

Rings ringsOf(const json &polygon) {
    Rings out;
    for (const json &r : polygon) {
        out.emplace_back();
        for (const json &p : r)
            out.back().push_back({p[0].get<double>(), p[1].get<double>()});
    }
    return out;
}

// Every polygon of a Polygon or MultiPolygon geometry.
std::vector<Rings> polygonsOf(const json &g) {
    std::vector<Rings> out;
    if (g["type"] == "Polygon")
        out.push_back(ringsOf(g["coordinates"]));
    else
        for (const json &p : g["coordinates"])
            out.push_back(ringsOf(p));
    return out;
}

// 1 when (lon, lat) lies inside the rings by the even-odd rule in the plane.
int planeInside(const Rings &rings, double lon, double lat) {
    int in = 0;
    for (const auto &r : rings)
        for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
            const auto &a = r[i], &b = r[j];
            if ((a[1] > lat) != (b[1] > lat) &&
                lon < a[0] + (lat - a[1]) * (b[0] - a[0]) / (b[1] - a[1]))
                in ^= 1;
        }
    return in;
}

// The angle (degrees) from (lon, lat) to the nearest straight edge of the rings.
double planeBoundaryDistance(const std::vector<Rings> &polygons, double lon, double lat) {
    Sqt_Point p = unit(lon, lat);
    double best = 180;
    for (const Rings &rings : polygons)
        for (const auto &r : rings)
            for (size_t i = 0; i + 1 < r.size(); ++i)
                best = std::min(best, straightDistance(p, r[i].data(), r[i + 1].data()));
    return best;
}

// 1 when the selection's polygons hold (lon, lat): inside an outer ring, outside its holes.
int selected(const CatQuery &q, double lon, double lat) {
    for (const CatPolygon &p : q.polygons) {
        if (!catContainsPoint(p.outer, lon, lat))
            continue;
        int inHole = 0;
        for (const CatShape &h : p.holes)
            inHole |= catContainsPoint(h, lon, lat);
        if (!inHole)
            return 1;
    }
    return 0;
}

TEST(CatGeoJson, BadGeometriesAreRefusedByWhereTheFaultLies) {
    struct Case {
        const char *geometry, *reason;
    } cases[] = {
        {R"([1, 2])", "geometry: not an object"},
        {R"({"coordinates": [1, 2]})", "type: missing or not a text"},
        {R"({"type": "Pointy", "coordinates": [1, 2]})",
         "type: \"Pointy\" is not a GeoJSON geometry type"},
        {R"({"type": "Point"})", "coordinates: missing or not an array"},
        {R"({"type": "Point", "coordinates": [1]})",
         "coordinates: a position is [lon, lat] or [lon, lat, height]"},
        {R"({"type": "Point", "coordinates": [1, 2, 3, 4]})",
         "coordinates: a position is [lon, lat] or [lon, lat, height]"},
        {R"({"type": "Point", "coordinates": [1, 2, "high"]})",
         "coordinates[2]: a position holds numbers only"},
        {R"({"type": "Point", "coordinates": [180.5, 2]})",
         "coordinates: longitude 180.5 lies outside -180..180"},
        {R"({"type": "MultiPoint", "coordinates": [[0, 0], [3, -90.25]]})",
         "coordinates[1]: latitude -90.25 lies outside -90..90"},
        {R"({"type": "LineString", "coordinates": [[0, 0]]})",
         "coordinates: a line needs at least two positions"},
        {R"({"type": "LineString", "coordinates": [[0, 0], [0, 0]]})",
         "coordinates: a line needs two distinct positions"},
        {R"({"type": "MultiLineString", "coordinates": [[[0, 0], [1, 1]], [[0, 0], [1, null]]]})",
         "coordinates[1][1][1]: a position holds numbers only"},
        {R"({"type": "Polygon", "coordinates": []})",
         "coordinates: a polygon needs at least its outer ring"},
        {R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [0, 0]]]})",
         "coordinates[0]: a ring needs at least four positions"},
        {R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 1]]]})",
         "coordinates[0]: the ring is not closed (its last position must repeat the first)"},
        {R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [2, 0], [0, 0]]]})",
         "coordinates[0]: the ring bounds no area"},
        {R"({"type": "Polygon", "coordinates": [[[0, 0], [9, 0], [9, 9], [0, 0]],
                                                [[1, 1], [2, 1], [2, 200], [1, 1]]]})",
         "coordinates[1][2]: latitude 200 lies outside -90..90"},
        {R"({"type": "MultiPolygon", "coordinates": [[[[0, 0], [1, 0], [1, 1], [0, 0]]],
                                                     [[[5, 5], [6, 5], [6, 6], [5, 6]]]]})",
         "coordinates[1][0]: the ring is not closed (its last position must repeat the first)"},
        {R"({"type": "Polygon", "coordinates": [[[0, 0], [10, 10], [10, 0], [0, 4], [0, 0]]]})",
         "coordinates[0][0]: the edge from it crosses the edge from coordinates[0][2]"},
        {R"({"type": "MultiPolygon", "coordinates": [[[[0, 0], [1, 0], [1, 1], [0, 0]]],
                                                     [[[0, 0], [9, 0], [9, 9], [0, 9], [0, 0]],
                                                      [[1, 1], [12, 2], [2, 2], [1, 1]]]]})",
         "coordinates[1][0][1]: the edge from it crosses the edge from coordinates[1][1][0]"},
        {R"({"type": "GeometryCollection"})", "geometries: missing or not an array"},
        {R"({"type": "GeometryCollection", "geometries": [{"type": "Point", "coordinates": [0, 0]},
                                                          {"type": "LineString",
                                                           "coordinates": [[0, 0], [1]]}]})",
         "geometries[1].coordinates[1]: a position is [lon, lat] or [lon, lat, height]"},
    };
    for (const Case &c : cases) {
        CatQuery q;
        q.shapes.emplace_back();
        EXPECT_EQ(catGeoJsonSelection(json::parse(c.geometry), &q), -1) << c.geometry;
        EXPECT_STREQ(QV_Errstr, c.reason) << c.geometry;
        // Nothing of a refused geometry is kept.
        EXPECT_EQ(q.shapes.size(), 1u) << c.geometry;
        EXPECT_TRUE(q.polygons.empty() && q.paths.empty()) << c.geometry;
    }
}

// Polygons read as the areas their straight edges bound in the plane, checked against that plane
// polygon at points of a fine grid farther from its boundary than the read tolerance: a box at
// 60 degrees north whose northern edge is a parallel (a great circle through its corners would
// reach beyond 62), bands, caps and regions larger than a hemisphere that one ring cannot carry,
// holes, either winding, heights, edges along 180 and the poles.
TEST(CatGeoJson, PolygonsSelectWhatTheirStraightEdgesBound) {
    const char *cases[] = {
        R"({"type": "Polygon", "coordinates": [[[-30, 50], [30, 50], [30, 70], [-30, 70],
                                                [-30, 50]]]})",
        // Clockwise, with heights.
        R"({"type": "Polygon", "coordinates": [[[-30, 50, 1], [-30, 70, 2], [30, 70, 3],
                                                [30, 50, 4], [-30, 50, 5]]]})",
        // A band all round the globe and a cap above 60 degrees north with its edge along the pole.
        R"({"type": "Polygon", "coordinates": [[[-180, -10], [180, -10], [180, 10], [-180, 10],
                                                [-180, -10]]]})",
        R"({"type": "Polygon", "coordinates": [[[-180, 60], [180, 60], [180, 90], [-180, 90],
                                                [-180, 60]]]})",
        // Larger than a hemisphere, with a hole; and sloping edges over most of the globe.
        R"({"type": "Polygon", "coordinates": [[[-170, -80], [170, -80], [170, 80], [-170, 80],
                                                [-170, -80]],
                                               [[-20, -10], [-20, 10], [20, 10], [20, -10],
                                                [-20, -10]]]})",
        R"({"type": "Polygon", "coordinates": [[[-175, -85], [0, 20], [175, -85], [100, 85],
                                                [-100, 85], [-175, -85]]]})",
        // Straight edges to a pole sweep the longitudes between their ends on the way.
        R"({"type": "Polygon", "coordinates": [[[0, -75], [60, -90], [120, -90], [0, -75]]]})",
        // Parts meeting along 180, as RFC 7946 writers split a polygon across it.
        R"({"type": "MultiPolygon", "coordinates": [
               [[[170, -20], [180, -25], [180, 30], [170, 20], [170, -20]]],
               [[[-180, -25], [-165, -20], [-160, 35], [-180, 30], [-180, -25]]]]})",
    };
    for (const char *text : cases) {
        json g = json::parse(text);
        CatQuery q;
        ASSERT_EQ(catGeoJsonSelection(g, &q), 0) << text << ": " << QV_Errstr;
        std::vector<Rings> polygons = polygonsOf(g);
        int checked = 0;
        for (double lat = -89.3; lat < 90; lat += 1.7)
            for (double lon = -179.1; lon < 180; lon += 2.3) {
                int want = 0;
                for (const Rings &p : polygons)
                    want |= planeInside(p, lon, lat);
                int got = selected(q, lon, lat);
                if (got == want)
                    continue;
                // A disagreement is allowed only within the tolerance of a straight edge.
                EXPECT_LE(planeBoundaryDistance(polygons, lon, lat), CAT_GEOJSON_READ_TOLERANCE)
                    << text << " at " << lon << ", " << lat << ": selected " << got;
                ++checked;
            }
        EXPECT_LT(checked, 5) << text;
    }
    // The box's northern edge is the parallel: a great circle from corner to corner would take in
    // this point, some two degrees north of it.
    CatQuery q;
    ASSERT_EQ(catGeoJsonSelection(json::parse(cases[0]), &q), 0);
    EXPECT_FALSE(selected(q, 0, 72));
    EXPECT_FALSE(selected(q, 0, 70.05));
    EXPECT_TRUE(selected(q, 0, 69.95));
    EXPECT_TRUE(selected(q, -29.95, 69.95));
}

// The box at 60 degrees north against the catalogue's own box test, on a grid fine enough to pass
// near every edge: points farther from the box's boundary than the tolerance agree with it.
TEST(CatGeoJson, BoxShapedPolygonAt60NorthCoversItsLonLatBox) {
    CatQuery q;
    ASSERT_EQ(catGeoJsonSelection(json::parse(R"({"type": "Polygon", "coordinates":
        [[[0, 55], [60, 55], [60, 65], [0, 65], [0, 55]]]})"),
                                  &q),
              0);
    CatBox box = {0, 60, 55, 65};
    // Edges along parallels are split into great-circle pieces, meridians are not.
    ASSERT_FALSE(q.polygons.empty());
    size_t vertices = 0;
    for (const CatPolygon &p : q.polygons)
        vertices += p.outer.lon.size();
    EXPECT_GT(vertices, 10u);
    EXPECT_LT(vertices, 200u);
    for (double lat = 50.013; lat < 70; lat += 0.061)
        for (double lon = -5.007; lon < 65; lon += 0.23) {
            // Distance to the box's boundary: along a parallel it is the difference in latitude
            // (within its longitudes), to a meridian the arc to its plane.
            double toParallel =
                lon >= 0 && lon <= 60 ? std::min(fabs(lat - 55), fabs(lat - 65)) : 180;
            double toMeridian = 180;
            for (double m : {0.0, 60.0})
                if (lat >= 55 && lat <= 65)
                    toMeridian = std::min(
                        toMeridian, asin(fabs(cos(lat * kDeg) * sin((lon - m) * kDeg))) / kDeg);
            double corners = 180;
            for (double cl : {0.0, 60.0})
                for (double ct : {55.0, 65.0})
                    corners = std::min(corners, angle(unit(lon, lat), unit(cl, ct)));
            if (std::min({toParallel, toMeridian, corners}) <= CAT_GEOJSON_READ_TOLERANCE)
                continue;
            ASSERT_EQ(selected(q, lon, lat), catBoxContains(box, lon, lat)) << lon << ", " << lat;
        }
}

// Lines become paths of great-circle pieces that follow the straight line: along a parallel, and
// the long way round from 170 to -170 (straight in longitude, through 0).
TEST(CatGeoJson, LinesFollowTheirStraightEdges) {
    CatQuery q;
    ASSERT_EQ(catGeoJsonSelection(json::parse(R"({"type": "MultiLineString", "coordinates":
        [[[-30, 60], [30, 60]], [[170, 0], [-170, 10]]]})"),
                                  &q),
              0);
    ASSERT_EQ(q.paths.size(), 2u);
    const CatPath &parallel = q.paths[0];
    ASSERT_GT(parallel.lon.size(), 3u);
    EXPECT_EQ(parallel.lon.front(), -30);
    EXPECT_EQ(parallel.lon.back(), 30);
    for (size_t i = 0; i + 1 < parallel.lon.size(); ++i) {
        Sqt_Point a = unit(parallel.lon[i], parallel.lat[i]),
                  b = unit(parallel.lon[i + 1], parallel.lat[i + 1]);
        Sqt_Point m = {a.x + b.x, a.y + b.y, a.z + b.z};
        double lat = atan2(m.z, hypot(m.x, m.y)) / kDeg;
        EXPECT_NEAR(lat, 60, CAT_GEOJSON_READ_TOLERANCE);
        EXPECT_LT(parallel.lon[i], parallel.lon[i + 1]);
    }
    const CatPath &across = q.paths[1];
    int throughZero = 0;
    for (size_t i = 0; i + 1 < across.lon.size(); ++i) {
        EXPECT_LT(fabs(across.lon[i + 1] - across.lon[i]), 90);
        throughZero |= across.lon[i] >= 0 && across.lon[i + 1] <= 0;
    }
    EXPECT_TRUE(throughZero);
    EXPECT_EQ(across.lon.back(), -170);
}

TEST(CatGeoJson, PointsAndCollections) {
    CatQuery q;
    ASSERT_EQ(catGeoJsonSelection(json::parse(R"({"type": "GeometryCollection", "geometries": [
        {"type": "Point", "coordinates": [-180, 90, 12]},
        {"type": "MultiPoint", "coordinates": [[10, 20], [180, -90]]},
        {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]]]}]})"),
                                  &q),
              0);
    ASSERT_EQ(q.shapes.size(), 3u);
    EXPECT_EQ(q.shapes[1].kind, CAT_POINT);
    EXPECT_EQ(q.shapes[1].lon[0], 10);
    EXPECT_EQ(q.shapes[1].lat[0], 20);
    EXPECT_EQ(q.polygons.size(), 1u);
}

// The footprint a granule's metadata gives: rectangles as boxes exactly (also split at 180, and
// one of every longitude), other rings as great-circle rings, parts split at 180 joined again.
TEST(CatGeoJson, FootprintsReadAsOneRingOrBox) {
    struct Case {
        const char *geometry;
        int kind;
        CatBox box;
    } cases[] = {
        {R"({"type": "Polygon", "coordinates": [[[10, 20], [10, 30], [15, 30], [15, 20],
                                                [10, 20]]]})",
         CAT_BOX,
         {10, 5, 20, 30}},
        {R"({"type": "MultiPolygon", "coordinates": [[[[170, -5], [180, -5], [180, 5], [170, 5],
                                                       [170, -5]]],
                                                     [[[-180, -5], [-175, -5], [-175, 5],
                                                       [-180, 5], [-180, -5]]]]})",
         CAT_BOX,
         {170, 15, -5, 5}},
        {R"({"type": "Polygon", "coordinates": [[[-180, 60], [180, 60], [180, 90], [-180, 90],
                                                [-180, 60]]]})",
         CAT_BOX,
         {-180, 360, 60, 90}},
        {R"({"type": "Polygon", "coordinates": [[[-180, 70], [-60, 75], [60, 72], [180, 70],
                                                [180, 90], [-180, 90], [-180, 70]]]})",
         CAT_RING,
         {-180, 360, 70, 90}},
        {R"({"type": "MultiPolygon", "coordinates": [[[[175, 0], [180, 0], [180, 8], [175, 0]]],
                                                     [[[-180, 0], [-170, 4], [-180, 8],
                                                       [-180, 0]]]]})",
         CAT_RING,
         {175, 15, 0, 8}},
    };
    for (const Case &c : cases) {
        CatShape f;
        ASSERT_EQ(catGeoJsonFootprint(json::parse(c.geometry), &f), 0)
            << c.geometry << ": " << QV_Errstr;
        ASSERT_EQ(f.kind, c.kind) << c.geometry;
        CatBox b;
        catShapeBounds(f, &b);
        if (c.kind == CAT_BOX) {
            EXPECT_EQ(f.box.w, c.box.w) << c.geometry;
            EXPECT_EQ(f.box.width, c.box.width) << c.geometry;
            EXPECT_EQ(f.box.s, c.box.s) << c.geometry;
            EXPECT_EQ(f.box.n, c.box.n) << c.geometry;
            continue;
        }
        EXPECT_NEAR(b.w, c.box.w, 0.05) << c.geometry;
        EXPECT_NEAR(b.width, c.box.width, 0.05) << c.geometry;
        EXPECT_NEAR(b.s, c.box.s, 0.05) << c.geometry;
        EXPECT_NEAR(b.n, c.box.n, 0.05) << c.geometry;
    }
}

TEST(CatGeoJson, FootprintsThatAreNotOneRingAreRefused) {
    struct Case {
        const char *geometry, *reason;
    } cases[] = {
        {R"({"type": "MultiPoint", "coordinates": [[1, 2]]})",
         "type: a MultiPoint is not a footprint, which is a Polygon (or a MultiPolygon split at "
         "180)"},
        {R"({"type": "Point", "coordinates": [1, 92]})",
         "coordinates: latitude 92 lies outside -90..90"},
        {R"({"type": "LineString", "coordinates": [[1, 2], [3, 4]]})",
         "type: a LineString is not a footprint, which is a Polygon (or a MultiPolygon split at "
         "180)"},
        {R"({"type": "Polygon", "coordinates": [[[0, 0], [9, 0], [9, 9], [0, 0]],
                                                [[1, 1], [2, 1], [2, 2], [1, 1]]]})",
         "coordinates[1]: a footprint is one ring and cannot have holes"},
        {R"({"type": "MultiPolygon", "coordinates": []})",
         "coordinates: a MultiPolygon footprint needs at least one polygon"},
        {R"({"type": "MultiPolygon", "coordinates": [[[[0, 0], [1, 0], [1, 1], [0, 0]]],
                                                     [[[5, 5], [6, 5], [6, 6], [5, 5]]]]})",
         "coordinates: the parts do not join into one ring along 180"},
        {R"({"type": "MultiPolygon", "coordinates": [[[[170, 0], [180, 0], [180, 5], [170, 0]]],
                                                     [[[-180, 5], [-170, 5], [-180, 10],
                                                       [-180, 5]]]]})",
         "coordinates: the parts touch at a point, so they do not join into one ring"},
        {R"({"type": "Polygon", "coordinates": [[[-170, -80], [170, -80], [170, 80], [0, 85],
                                                [-170, 80], [-170, -80]]]})",
         "coordinates: the footprint covers half the globe or more, which one ring cannot carry"},
        {R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 1]]]})",
         "coordinates[0]: the ring is not closed (its last position must repeat the first)"},
    };
    for (const Case &c : cases) {
        CatShape f;
        EXPECT_EQ(catGeoJsonFootprint(json::parse(c.geometry), &f), -1) << c.geometry;
        EXPECT_STREQ(QV_Errstr, c.reason) << c.geometry;
    }
    // A band round the globe bounds two rings on the sphere, not one (a band of parallels is a
    // box, above).
    CatShape f;
    EXPECT_EQ(catGeoJsonFootprint(json::parse(R"({"type": "Polygon", "coordinates":
        [[[-180, 10], [180, 10], [180, 20], [0, 25], [-180, 20], [-180, 10]]]})"),
                                  &f),
              -1);
    EXPECT_EQ(std::string(QV_Errstr).rfind("coordinates: ", 0), 0u) << QV_Errstr;
}

// A footprint as written: a geometry and a bbox that parse, rings closed, counter-clockwise in
// the plane (holes clockwise), every position within -180..180 and -90..90, so that no part runs
// across 180, and inside the bbox.
void expectValidGeoJson(const std::string &geometry, const std::string &bbox,
                        const std::string &what) {
    json g = json::parse(geometry, nullptr, false), b = json::parse(bbox, nullptr, false);
    ASSERT_FALSE(g.is_discarded()) << what << ": " << geometry;
    ASSERT_TRUE(b.is_array() && b.size() == 4) << what << ": " << bbox;
    ASSERT_TRUE(g["type"] == "Polygon" || g["type"] == "MultiPolygon") << what;
    double w = b[0], s = b[1], e = b[2], n = b[3];
    for (const Rings &rings : polygonsOf(g))
        for (size_t k = 0; k < rings.size(); ++k) {
            const auto &r = rings[k];
            ASSERT_GE(r.size(), 4u) << what;
            EXPECT_EQ(r.front(), r.back()) << what;
            double area = 0;
            for (size_t i = 0; i + 1 < r.size(); ++i) {
                area += (r[i][0] - r[i + 1][0]) * (r[i][1] + r[i + 1][1]);
                EXPECT_NE(r[i], r[i + 1]) << what;
                double lon = r[i][0], lat = r[i][1];
                EXPECT_TRUE(lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90) << what;
                EXPECT_TRUE(lat >= s && lat <= n) << what << ": " << lat << " " << bbox;
                EXPECT_TRUE(w <= e ? lon >= w && lon <= e : lon >= w || lon <= e)
                    << what << ": " << lon << " " << bbox;
            }
            EXPECT_EQ(area > 0, k == 0) << what << ": ring " << k << " " << geometry;
        }
}

TEST(CatGeoJson, BoxFootprintsAreWrittenAsTheirLonLatPolygons) {
    struct Case {
        CatBox box;
        const char *geometry, *bbox;
    } cases[] = {
        {{10.5, 5, -20, 30.25},
         R"({"type":"Polygon","coordinates":[[[10.5,-20],[15.5,-20],[15.5,30.25],[10.5,30.25],)"
         R"([10.5,-20]]]})",
         "[10.5,-20,15.5,30.25]"},
        {{170, 20, -5, 5},
         R"({"type":"MultiPolygon","coordinates":[[[[170,-5],[180,-5],[180,5],[170,5],[170,-5]]],)"
         R"([[[-180,-5],[-170,-5],[-170,5],[-180,5],[-180,-5]]]]})",
         "[170,-5,-170,5]"},
        {{-180, 360, 60, 90},
         R"({"type":"Polygon","coordinates":[[[-180,60],[180,60],[180,90],[-180,90],[-180,60]]]})",
         "[-180,60,180,90]"},
        // A point read as a footprint, and lines along a meridian and a parallel across 180.
        {{-180, 0, 12.5, 12.5},
         R"({"type":"Point","coordinates":[-180,12.5]})",
         "[-180,12.5,-180,12.5]"},
        {{10, 0, -5, 5}, R"({"type":"LineString","coordinates":[[10,-5],[10,5]]})", "[10,-5,10,5]"},
        {{170, 20, 5, 5},
         R"({"type":"MultiLineString","coordinates":[[[170,5],[180,5]],[[-180,5],[-170,5]]]})",
         "[170,5,-170,5]"},
        // Numbers to 7 decimals, trailing zeros trimmed, no -0.
        {{-1e-9, 1.0 / 3, -0.00000004, 1e-3},
         R"({"type":"Polygon","coordinates":[[[0,0],[0.3333333,0],[0.3333333,0.001],[0,0.001],)"
         R"([0,0]]]})",
         "[0,0,0.3333333,0.001]"},
        {{-179.9999999, 0, -0.0000001, -0.0000001},
         R"({"type":"Point","coordinates":[-179.9999999,-0.0000001]})",
         "[-179.9999999,-0.0000001,-179.9999999,-0.0000001]"},
        {{120.05, 0, -10.00002, -10.00002},
         R"({"type":"Point","coordinates":[120.05,-10.00002]})",
         "[120.05,-10.00002,120.05,-10.00002]"},
        {{100, 20.05, 89.1234567, 89.1234567},
         R"({"type":"LineString","coordinates":[[100,89.1234567],[120.05,89.1234567]]})",
         "[100,89.1234567,120.05,89.1234567]"},
    };
    for (const Case &c : cases) {
        CatShape f;
        catShapeFromBox(c.box, &f);
        std::string geometry = "x", bbox = "y";
        catGeoJsonWrite(f, &geometry, &bbox);
        EXPECT_EQ(geometry, std::string("x") + c.geometry);
        EXPECT_EQ(bbox, std::string("y") + c.bbox);
        // And back, the same box (a line is no footprint).
        if ((c.box.width == 0) != (c.box.s == c.box.n))
            continue;
        CatShape back;
        ASSERT_EQ(catGeoJsonFootprint(json::parse(geometry.substr(1)), &back), 0) << QV_Errstr;
        ASSERT_EQ(back.kind, CAT_BOX);
        EXPECT_NEAR(back.box.w, c.box.w, 1e-7);
        EXPECT_NEAR(back.box.width, c.box.width, 1e-7);
    }
}

// Coordinates are written digit for digit as their nearest 1e-7 degrees: a spread of fractions
// (the edges of each digit's range among them) behind whole parts of one to three digits, on
// both sides of 0, against the decimal text of the same integers.
TEST(CatGeoJson, CoordinatesAreWrittenAsTheirSevenDecimals) {
    std::vector<long long> fractions = {0, 1, 9, 10, 99, 100, 999999, 1000000, 5000000, 9999999};
    for (long long k = 0; k < 10000000; k += 9973)
        fractions.push_back(k);
    auto text = [](long long units) {
        char buf[32];
        long long u = llabs(units), frac = u % 10000000;
        int n = snprintf(buf, sizeof buf, "%s%lld", units < 0 ? "-" : "", u / 10000000);
        if (frac) {
            n += snprintf(buf + n, sizeof buf - (size_t)n, ".%07lld", frac);
            while (buf[n - 1] == '0')
                buf[--n] = 0;
        }
        return std::string(buf);
    };
    for (long long whole : {0LL, 7LL, 42LL, 179LL})
        for (long long frac : fractions)
            for (int sign : {1, -1}) {
                long long lon = sign * (whole * 10000000 + frac), lat = -lon / 2;
                CatShape f;
                f.kind = CAT_POINT;
                f.lon = {(double)lon / 1e7};
                f.lat = {(double)lat / 1e7};
                std::string geometry, bbox;
                catGeoJsonWrite(f, &geometry, &bbox);
                ASSERT_EQ(geometry, R"({"type":"Point","coordinates":[)" + text(lon) + "," +
                                        text(lat) + "]}");
            }
}

// 1 when every corner of the ring is wider than degrees: a spike narrower than twice the write
// tolerance may be written with its two sides crossing, which reading refuses.
int widestCorners(const CatShape &f, double degrees) {
    size_t n = f.v.size();
    for (size_t i = 0; i < n; ++i) {
        const Sqt_Point &v = f.v[i], &a = f.v[(i + n - 1) % n], &b = f.v[(i + 1) % n];
        auto tangent = [&v](const Sqt_Point &p) {
            double d = p.x * v.x + p.y * v.y + p.z * v.z;
            return Sqt_Point{p.x - d * v.x, p.y - d * v.y, p.z - d * v.z};
        };
        if (angle(tangent(a), tangent(b)) < degrees)
            return 0;
    }
    return 1;
}

// A random ring: around a centre often near 180 degrees or a pole (and then often round it), of
// any size from a few kilometres to most of a hemisphere.
CatShape randomRing(std::mt19937_64 &rng) {
    std::uniform_real_distribution<double> u(0, 1);
    for (;;) {
        double lon = u(rng) < 0.4 ? 180 + 10 * (u(rng) - 0.5) : 360 * u(rng) - 180;
        double lat = u(rng) < 0.4 ? (u(rng) < 0.5 ? 1 : -1) * (90 - 25 * u(rng) * u(rng))
                                  : asin(2 * u(rng) - 1) / kDeg;
        double r = exp(log(0.05) + (log(75.0) - log(0.05)) * u(rng));
        int k = 3 + (int)(12 * u(rng));
        std::vector<double> az, lons, lats;
        for (int i = 0; i < k; ++i)
            az.push_back(360 * kDeg * u(rng));
        std::sort(az.begin(), az.end());
        for (double a : az) {
            double d = r * (0.4 + 0.6 * u(rng)) * kDeg, la = lat * kDeg;
            double sl = sin(la) * cos(d) + cos(la) * sin(d) * cos(a);
            lats.push_back(asin(std::clamp(sl, -1.0, 1.0)) / kDeg);
            lons.push_back(remainder(
                lon + atan2(sin(a) * sin(d) * cos(la), cos(d) - sin(la) * sl) / kDeg, 360.0));
        }
        CatShape s;
        if (catShapeFromRing(lons.data(), lats.data(), k, &s) == 0 && widestCorners(s, 15))
            return s;
    }
}

// The angle (degrees) from (lon, lat) to the ring's nearest edge.
double ringBoundaryDistance(const CatShape &f, double lon, double lat) {
    Sqt_Point p = unit(lon, lat);
    double best = 180;
    for (size_t i = 0, n = f.lon.size(); i < n; ++i)
        best = std::min(best, arcDistance(p, unit(f.lon[i], f.lat[i]),
                                          unit(f.lon[(i + 1) % n], f.lat[(i + 1) % n])));
    return best;
}

// Written footprints are valid GeoJSON, and read back they search the same area: sample points
// farther from the ring than both tolerances agree, near it and over the whole sphere.
TEST(CatGeoJson, WrittenRingsReadBackAsTheSameArea) {
    std::mt19937_64 rng(20270103);
    std::uniform_real_distribution<double> u(0, 1);
    int across = 0, caps = 0;
    for (int trial = 0; trial < 300; ++trial) {
        CatShape f = randomRing(rng);
        std::string geometry, bbox;
        catGeoJsonWrite(f, &geometry, &bbox);
        std::string what = "trial " + std::to_string(trial) + " " + geometry;
        expectValidGeoJson(geometry, bbox, what);
        json g = json::parse(geometry);
        across += g["type"] == "MultiPolygon";
        CatBox bounds;
        catShapeBounds(f, &bounds);
        caps += bounds.width >= 360;
        CatShape back;
        ASSERT_EQ(catGeoJsonFootprint(g, &back), 0) << what << ": " << QV_Errstr;
        CatBox near;
        catShapeBounds(f, &near);
        for (int k = 0; k < 300; ++k) {
            double lon, lat;
            if (k % 2) {
                lon = 360 * u(rng) - 180, lat = asin(2 * u(rng) - 1) / kDeg;
            } else {
                lat = near.s + (near.n - near.s) * u(rng);
                lon = remainder(near.w + near.width * u(rng), 360.0);
            }
            int want = catContainsPoint(f, lon, lat);
            if (catContainsPoint(back, lon, lat) == want)
                continue;
            EXPECT_LE(ringBoundaryDistance(f, lon, lat),
                      CAT_GEOJSON_WRITE_TOLERANCE + CAT_GEOJSON_READ_TOLERANCE + 1e-3)
                << what << " at " << lon << ", " << lat << " inside " << want;
        }
    }
    // The draw must have reached both kinds of awkward footprint.
    EXPECT_GT(across, 20);
    EXPECT_GT(caps, 20);
}

// Footprints that the random draw seldom gives, written and read back: a thin triangle across
// 180 and a track 1.4 km wide and 40 degrees long with its vertices at different places on its
// two sides (narrower than the write tolerance: each side is written nearer its edge than the
// other side is), rings near a pole whose edges' steps in longitude come near half a turn (the
// way round of each piece must still be the arc's), and one with a narrow corner near a pole,
// whose pieces within 0.1 degrees of arc cross in longitude there.
TEST(CatGeoJson, AwkwardFootprintsReadBackAsTheSameArea) {
    std::vector<std::vector<std::array<double, 2>>> rings = {
        {{-176.7584282200479, 35.806408399799771},
         {-178.78158104407188, 33.975926047520801},
         {175.69537205530975, 27.484792939129104}},
        {{-20, -20},
         {20, 20},
         {19.990817347, 20.00918188},
         {-5.415117298, -5.716536164},
         {-20.009181581, -19.990817647}},
        {{145.48559842640827, 87.92454294733686},
         {-122.62601082579528, 88.446028979740632},
         {-103.36816922200347, 87.810328754159755}},
        {{167.12048782954628, 86.984511452259014},
         {175.27569182253407, 87.013818021473199},
         {-179.62253056888724, 87.162525545177928},
         {175.73215129749346, 87.349371545750031},
         {179.41012762805889, 87.421392707377009},
         {177.73600059926906, 87.432783797135485}},
        {{175.40649026300574, 89.38503441015601},
         {176.23893098325206, 89.256058038398024},
         {176.98091314966416, 89.304805380409306},
         {-170.82863859992369, 89.383352808832356},
         {-169.42379297627357, 89.42177229120945},
         {-161.54840094809771, 89.327358019191948},
         {-151.97927934813467, 89.435429178627189}},
    };
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    for (size_t k = 0; k < rings.size(); ++k) {
        std::vector<double> lon, lat;
        for (const auto &p : rings[k])
            lon.push_back(p[0]), lat.push_back(p[1]);
        CatShape f;
        ASSERT_EQ(catShapeFromRing(lon.data(), lat.data(), (int)lon.size(), &f), 0) << QV_Errstr;
        // As the search has a footprint, with its area, and as a page of them shows it, without.
        for (int known = 1; known >= 0; --known) {
            CatShape shown = f, back;
            if (!known)
                shown.area = -1;
            std::string geometry, bbox;
            std::string what = "ring " + std::to_string(k) + (known ? "" : " without its area");
            catGeoJsonWrite(shown, &geometry, &bbox);
            expectValidGeoJson(geometry, bbox, what);
            if (catGeoJsonFootprint(json::parse(geometry), &back) < 0) {
                ADD_FAILURE() << what << ": " << QV_Errstr << " " << geometry;
                continue;
            }
            CatBox near;
            catShapeBounds(f, &near);
            for (int i = 0; i < 2000; ++i) {
                double y = near.s + (near.n - near.s) * u(rng);
                double x = remainder(near.w + near.width * u(rng), 360.0);
                int want = catContainsPoint(f, x, y);
                if (catContainsPoint(back, x, y) == want)
                    continue;
                EXPECT_LE(ringBoundaryDistance(f, x, y),
                          CAT_GEOJSON_WRITE_TOLERANCE + CAT_GEOJSON_READ_TOLERANCE + 1e-3)
                    << what << " at " << x << ", " << y << " inside " << want;
            }
        }
    }
}

// The simulated catalogue's footprints as a page has them (outlines, without their areas):
// swaths across 180 and over the poles, tracks 1.4 km wide and half an orbit long, tiles. Each is
// written as valid GeoJSON and reads back.
TEST(CatGeoJson, SimulatedFootprintsAreWrittenValidAndReadBack) {
    std::vector<CatGranule> day;
    int tracks = 0;
    for (int d = 0; d < 3; ++d) {
        catSimulateDay(d, &day);
        for (const CatGranule &g : day) {
            std::string blob = catEncodeFootprint(g.footprint);
            CatShape outline, back;
            double lon, lat;
            ASSERT_EQ(catDecodeOutline((const unsigned char *)blob.data(), blob.size(), &outline,
                                       &lon, &lat),
                      0);
            std::string geometry, bbox;
            catGeoJsonWrite(outline, &geometry, &bbox);
            expectValidGeoJson(geometry, bbox, g.id);
            EXPECT_EQ(catGeoJsonFootprint(json::parse(geometry), &back), 0)
                << g.id << ": " << QV_Errstr;
            tracks += g.collection == catSimProfiler;
        }
    }
    EXPECT_GT(tracks, 50);
}

// Written straight pieces stay within the write tolerance of the great-circle edges.
TEST(CatGeoJson, WrittenPiecesStayNearTheGreatCircles) {
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 40; ++trial) {
        CatShape f = randomRing(rng);
        std::string geometry, bbox;
        catGeoJsonWrite(f, &geometry, &bbox);
        for (const Rings &rings : polygonsOf(json::parse(geometry)))
            for (const auto &r : rings)
                for (size_t i = 0; i + 1 < r.size(); ++i) {
                    // Pieces along 180 or a pole are where the plane cuts the footprint.
                    if ((fabs(r[i][0]) == 180 && r[i][0] == r[i + 1][0]) ||
                        (fabs(r[i][1]) == 90 && r[i][1] == r[i + 1][1]))
                        continue;
                    for (double t : {0.3, 0.5, 0.7}) {
                        double lon = r[i][0] + t * (r[i + 1][0] - r[i][0]),
                               lat = r[i][1] + t * (r[i + 1][1] - r[i][1]);
                        EXPECT_LE(ringBoundaryDistance(f, lon, lat), CAT_GEOJSON_WRITE_TOLERANCE)
                            << trial << " " << geometry;
                    }
                }
    }
}

// Rings round a pole are closed along the pole's parallel; a ring whose smaller region holds both
// poles through its vertices is the lune of its meridians.
TEST(CatGeoJson, RingsRoundAndThroughThePoles) {
    double lon[] = {0, 90, 180, -90}, lat[] = {80, 80, 80, 80};
    CatShape cap;
    ASSERT_EQ(catShapeFromRing(lon, lat, 4, &cap), 0);
    std::string geometry, bbox;
    catGeoJsonWrite(cap, &geometry, &bbox);
    expectValidGeoJson(geometry, bbox, geometry);
    EXPECT_EQ(bbox, "[-180,80,180,90]");
    json g = json::parse(geometry);
    ASSERT_EQ(g["type"], "Polygon");
    const json &r = g["coordinates"][0];
    EXPECT_EQ(r[r.size() - 3], json::parse("[180,90]"));
    EXPECT_EQ(r[r.size() - 2], json::parse("[-180,90]"));
    CatShape back;
    ASSERT_EQ(catGeoJsonFootprint(g, &back), 0) << QV_Errstr;
    EXPECT_TRUE(catContainsPoint(back, 17, 89.9));
    EXPECT_FALSE(catContainsPoint(back, 45, 80.2));

    double lunLon[] = {0, 0, 90, 0}, lunLat[] = {-90, 0, 90, 0};
    // Through both poles along meridians 0 and 90: south pole, equator at 0, north pole, back
    // down meridian 90 to the equator, then the south pole again closes it.
    double lune[][2] = {{0, -90}, {0, 0}, {0, 90}, {90, 0}};
    for (int k = 0; k < 4; ++k)
        lunLon[k] = lune[k][0], lunLat[k] = lune[k][1];
    CatShape l;
    ASSERT_EQ(catShapeFromRing(lunLon, lunLat, 4, &l), 0) << QV_Errstr;
    geometry.clear(), bbox.clear();
    catGeoJsonWrite(l, &geometry, &bbox);
    expectValidGeoJson(geometry, bbox, geometry);
    ASSERT_EQ(catGeoJsonFootprint(json::parse(geometry), &back), 0) << QV_Errstr;
    EXPECT_EQ(back.kind, CAT_BOX) << geometry;
    EXPECT_EQ(back.box.w, 0);
    EXPECT_EQ(back.box.width, 90);
}

} // namespace
