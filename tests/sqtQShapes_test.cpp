// Shape queries: arcs against samples computed with the rotation formula, polygons and polylines
// as unions of their arcs, box boundaries against their sampled parallels and meridians, the
// inside of boxes and polygons found by labelling, and the point query.
#include "sqtQShapes.h"

#include "sqtError.h"
#include "sqtQ_trees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>

using namespace sqtq_test;

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new MeshEnv);

void unit(double lat, double lon, double *v) {
    ll2xyz(lon, lat, v);
}

double dot(const double *a, const double *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The trixels of the samples s turned towards e by 0, step, 2 step, ... within the arc, with the
// right-handed turn about s x e written out; *nearMultiple is set when the arc is so close to a
// whole number of steps that rounding decides whether the end is a sample.
std::set<std::string> arcOracle(double lat0, double lon0, double lat1, double lon1, int level,
                                bool *nearMultiple = nullptr) {
    double s[3], e[3];
    unit(lat0, lon0, s);
    unit(lat1, lon1, e);
    double a[3] = {s[1] * e[2] - s[2] * e[1], s[2] * e[0] - s[0] * e[2], s[0] * e[1] - s[1] * e[0]};
    double len = std::sqrt(dot(a, a));
    double end = std::acos(std::fmin(1.0, std::fmax(-1.0, dot(s, e))));
    double step = sqtQStep(level);
    std::set<std::string> out;
    if (nearMultiple) {
        double k = end / step;
        *nearMultiple = std::fabs(k - std::round(k)) < 1e-6;
    }
    if (len < 1e-9) {
        out.insert(trixelOf(s, level));
        return out;
    }
    for (double &c : a)
        c /= len;
    double axs[3] = {a[1] * s[2] - a[2] * s[1], a[2] * s[0] - a[0] * s[2],
                     a[0] * s[1] - a[1] * s[0]};
    for (int k = 0; k * step <= end; ++k) {
        double t = k * step, p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = s[i] * std::cos(t) + axs[i] * std::sin(t) + a[i] * dot(a, s) * (1 - std::cos(t));
        out.insert(trixelOf(p, level));
    }
    return out;
}

void insertAll(std::set<std::string> &to, const std::set<std::string> &from) {
    to.insert(from.begin(), from.end());
}

// Foreground trixels form one component through shared corners.
void expectOneOutline(SqtSqt sphere, const char *why) {
    sqtComponents(sphere);
    std::set<int> labels;
    for (SqtQnode *q : terminals(sphere))
        if (q->body.color == 42)
            labels.insert(q->body.complabel);
    EXPECT_EQ(labels.size(), 1u) << why;
}

TEST(SqtQShapes, ArcsMarkTheTrixelsOfTheirSamples) {
    std::mt19937 rng(424242);
    std::uniform_real_distribution<double> lat(-89, 89), lon(-180, 180);
    int checked = 0;
    for (int n = 0; n < 40; ++n) {
        int level = 3 + n % 6;
        double a0 = lat(rng), o0 = lon(rng), a1 = lat(rng), o1 = lon(rng);
        bool near;
        std::set<std::string> want = arcOracle(a0, o0, a1, o1, level, &near);
        if (near)
            continue;
        Sphere sp;
        sqtQGeovector(sp, level, a0, o0, a1, o1);
        SCOPED_TRACE("seed 424242 case " + std::to_string(n) + " level " + std::to_string(level));
        EXPECT_EQ(namesOfColor(sp, 42), want);
        // Every marked trixel lies on the great circle: its centre is within a trixel's size of
        // the arc's plane.
        double s[3], e[3];
        unit(a0, o0, s);
        unit(a1, o1, e);
        double nrm[3] = {s[1] * e[2] - s[2] * e[1], s[2] * e[0] - s[0] * e[2],
                         s[0] * e[1] - s[1] * e[0]};
        double nl = std::sqrt(dot(nrm, nrm));
        for (SqtQnode *q : terminals(sp)) {
            if (q->body.color != 42)
                continue;
            EXPECT_EQ(q->body.level, level);
            Sqt_Trixel t;
            sq_Q2tr(sp, q, &t);
            sq_xyz(&t);
            double c = dot(t.center, nrm) / (nl * std::sqrt(dot(t.center, t.center)));
            EXPECT_LT(std::fabs(std::asin(c)), 63.5 * DEG / (1 << level));
        }
        expectOneOutline(sp, "arc");
        checked++;
    }
    EXPECT_GT(checked, 30);
}

TEST(SqtQShapes, ArcEndsAndDegenerateArcs) {
    struct Case {
        int level;
        double lat0, lon0, lat1, lon1;
        std::vector<std::pair<double, double>> marked; // exactly these points' trixels
        const char *why;
    } cases[] = {
        {5, 10, 20, 10, 20.3, {{10, 20}}, "shorter than one step: the start only"},
        {5, 0, 10.8, 0, 13.3, {{0, 10.8}, {0, 11.8}, {0, 12.8}}, "2.5 steps: 0, 1, 2, not the end"},
        {5, 10, 20, 10, 20, {{10, 20}}, "coincident points"},
    };
    for (const Case &c : cases) {
        Sphere sp;
        sqtQGeovector(sp, c.level, c.lat0, c.lon0, c.lat1, c.lon1);
        std::set<std::string> want;
        for (auto [la, lo] : c.marked)
            want.insert(trixelAt(la, lo, c.level));
        EXPECT_EQ(namesOfColor(sp, 42), want) << c.why;
    }
    // The end point of the 2.5-step arc lies in a trixel of its own, which stays background.
    {
        ASSERT_NE(trixelAt(0, 13.3, 5), trixelAt(0, 12.8, 5));
        Sphere sp;
        sqtQGeovector(sp, 5, 0, 10.8, 0, 13.3);
        EXPECT_EQ(nodeAt(sp, 0, 13.3)->body.color, 0);
    }

    // Antipodes are joined along the half great circle through the north pole; from a pole,
    // along the meridian 0.
    struct Anti {
        double lat0, lon0, lat1, lon1;
        std::pair<double, double> on, off;
    } antis[] = {
        {0, 30, 0, -150, {90, 0}, {-90, 0}},
        {-20, 100, 20, -80, {89, 100}, {-89, 100}},
        {90, 0, -90, 0, {0, 0}, {0, 180}},
        {-90, 0, 90, 0, {0, 0}, {0, 180}},
    };
    for (const Anti &a : antis) {
        Sphere sp;
        sqtQGeovector(sp, 4, a.lat0, a.lon0, a.lat1, a.lon1);
        std::set<std::string> fg = namesOfColor(sp, 42);
        EXPECT_TRUE(fg.count(trixelAt(a.on.first, a.on.second, 4))) << a.lat0 << "," << a.lon0;
        EXPECT_FALSE(fg.count(trixelAt(a.off.first, a.off.second, 4))) << a.lat0 << "," << a.lon0;
        EXPECT_TRUE(fg.count(trixelAt(a.lat0, a.lon0, 4)));
        // Half a turn at 4 degrees a step: 46 samples, connected through corners.
        EXPECT_GE(fg.size(), 20u);
        expectOneOutline(sp, "antipodes");
    }

    // A finite angle however large is the point it names after its whole turns: 1e308 degrees
    // would overflow to infinity on its way into radians.
    {
        double lon = 1e308, lat = -1e308, lonTurned = std::fmod(lon, 360),
               latTurned = std::fmod(lat, 360);
        Sphere huge, turned;
        sqtQGeovector(huge, 5, lat, lon, 10, 20);
        sqtQGeovector(turned, 5, latTurned, lonTurned, 10, 20);
        EXPECT_GE(namesOfColor(turned, 42).size(), 2u);
        EXPECT_EQ(namesOfColor(huge, 42), namesOfColor(turned, 42));
        // The point query turns its angles the same way, so it finds each start where it was
        // marked, also a start three turns beyond the north pole.
        int color;
        char name[35];
        sqtQcomponent(huge, 5, lat, lon, &color, name);
        EXPECT_EQ(color, 42);
        Sphere pole;
        sqtQGeovector(pole, 4, 1170, 20, 30, 40);
        sqtQcomponent(pole, 4, 1170, 20, &color, name);
        EXPECT_EQ(color, 42);
    }

    // Coordinates that are not numbers mark nothing.
    Sphere sp;
    sqtQGeovector(sp, 5, NAN, 0, 10, 10);
    sqtQGeovectorR(sp, 5, 0, 0, INFINITY, 0);
    EXPECT_EQ(countNonterminals(sp), 0);
}

TEST(SqtQShapes, LevelsWithoutAStepAreRefused) {
    for (int level : {0, 11, -3, 31}) {
        Sphere sp;
        double lats[3] = {0, 0.2, 0.4}, lons[3] = {0, 0.3, 0};
        testing::internal::CaptureStderr();
        sqtQGeovector(sp, level, 0, 0, 10, 10);
        sqtQRangeR(sp, level, 0, 0, 0.1, 0.1);
        sqtQpolyR(sp, level, lats, lons, 3);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(countNonterminals(sp), 0) << level;
        EXPECT_NE(err.find("Sqt: sqtQ: level " + std::to_string(level) +
                           " has no step (levels 1 to 10), nothing marked\n"),
                  std::string::npos)
            << err;
    }
    EXPECT_EQ(sqtQStep(1), 10 * DEG);
    EXPECT_EQ(sqtQStep(10), 0.01 * DEG);
}

TEST(SqtQShapes, PolygonsAndPolylinesAreTheirArcs) {
    const double la[3] = {10, 12, 30}, lo[3] = {20, 40, 30};
    double lats[3], lons[3];
    for (int i = 0; i < 3; ++i)
        lats[i] = la[i] * DEG, lons[i] = lo[i] * DEG;
    std::set<std::string> a01 = arcOracle(la[0], lo[0], la[1], lo[1], 5);
    std::set<std::string> a12 = arcOracle(la[1], lo[1], la[2], lo[2], 5);
    std::set<std::string> a02 = arcOracle(la[0], lo[0], la[2], lo[2], 5);

    // The closed polygon: three arcs, the third from the first vertex to the last.
    std::set<std::string> closed = a01;
    insertAll(closed, a12);
    insertAll(closed, a02);
    {
        Sphere sp;
        sqtQpolyR(sp, 5, lats, lons, 3);
        EXPECT_EQ(namesOfColor(sp, 42), closed);
    }
    // The polyline from text: two arcs, left open; the closing arc's middle stays background.
    std::set<std::string> open = a01;
    insertAll(open, a12);
    {
        Sphere sp;
        sqtQpoly(sp, 5, "(10, 20, 12, 40, 30, 30)");
        EXPECT_EQ(namesOfColor(sp, 42), open);
        double s0[3], s2[3], mid[3], mlat, mlon;
        unit(la[0], lo[0], s0);
        unit(la[2], lo[2], s2);
        for (int i = 0; i < 3; ++i)
            mid[i] = s0[i] + s2[i];
        xyz2ll(mid, &mlon, &mlat);
        EXPECT_EQ(nodeAt(sp, mlat, mlon)->body.color, 0);
        EXPECT_TRUE(a02.count(trixelAt(mlat, mlon, 5)));
    }
    // Too few points mark nothing; one vertex of a polygon marks its own trixel.
    for (const char *text : {"(10, 20)", "", "no list", "(1, 2,)"}) {
        Sphere sp;
        sqtQpoly(sp, 5, text);
        EXPECT_EQ(countNonterminals(sp), 0) << text;
    }
    {
        Sphere sp;
        sqtQpoly(sp, 5, nullptr);
        sqtQpolyR(sp, 5, lats, lons, 0);
        sqtQpolyR(sp, 5, nullptr, lons, 3);
        EXPECT_EQ(countNonterminals(sp), 0);
        sqtQpolyR(sp, 5, lats, lons, 1);
        EXPECT_EQ(namesOfColor(sp, 42), std::set<std::string>{trixelAt(10, 20, 5)});
    }
    // Marking the same outline again creates no node.
    Sphere sp;
    sqtQpolyR(sp, 6, lats, lons, 3);
    size_t nodes = terminals(sp).size();
    sqtQpolyR(sp, 6, lats, lons, 3);
    EXPECT_EQ(terminals(sp).size(), nodes);
}

// Two commas in a row give the next number to a pair's longitude, so "(0,0,0,5,,10)" is a list of
// three pairs whose third latitude the text never sets: it reads as 0, not as whatever the heap
// held.
TEST(SqtQShapes, PolylinePairWithoutLatitudeReadsZero) {
    const char *text = "(0,0,0,5,,10)";
    int count = 0;
    ASSERT_EQ(sqtPath(text, nullptr, nullptr, &count), 0);
    ASSERT_EQ(count, 3);
    Sphere sp;
    // Blocks of the arrays' size, filled and released just before, which the allocator hands out
    // again for them (past the first two doubles, where it keeps its own links).
    void *blocks[4];
    for (void *&b : blocks) {
        b = malloc(3 * sizeof(double));
        static_cast<double *>(b)[2] = 60;
    }
    for (void *b : blocks)
        free(b);
    sqtQpoly(sp, 5, text);
    std::set<std::string> want = arcOracle(0, 0, 0, 5, 5);
    insertAll(want, arcOracle(0, 5, 0, 10, 5));
    EXPECT_EQ(namesOfColor(sp, 42), want);
}

// The trixels of the box boundary's samples, parallels then meridians, lon0 + k step.
std::set<std::string> boxOracle(double lat0, double lon0, double lat1, double lon1, int level) {
    double step = sqtQStep(level);
    if (lon1 <= lon0)
        lon1 += 2 * PI;
    std::set<std::string> out;
    double v[3];
    for (int k = 0; lon0 + k * step <= lon1 + 1e-12; ++k)
        for (double lat : {lat0, lat1}) {
            ll2xyzRad(lon0 + k * step, lat, v);
            out.insert(trixelOf(v, level));
        }
    for (int k = 0; lat0 + k * step <= lat1 + 1e-12; ++k)
        for (double lon : {lon0, lon1}) {
            ll2xyzRad(lon, lat0 + k * step, v);
            out.insert(trixelOf(v, level));
        }
    return out;
}

TEST(SqtQShapes, BoxBoundariesAreTheirParallelsAndMeridians) {
    struct Case {
        int level;
        double lat0, lon0, lat1, lon1; // degrees
        const char *why;
    } cases[] = {
        {5, 10.25, 20.25, 30.6, 50.6, "a plain box"},
        {4, -10.1, 170.1, 10.1, -170.1, "across the 180 degree meridian"},
        {4, 20.3, 0.3, 40.7, 0.3, "equal longitudes: two full parallels, one meridian"},
        {5, 30.25, 10.25, 20.25, 40.6, "lat1 below lat0: the parallels only"},
    };
    for (const Case &c : cases) {
        Sphere sp;
        sqtQRangeR(sp, c.level, c.lat0 * DEG, c.lon0 * DEG, c.lat1 * DEG, c.lon1 * DEG);
        EXPECT_EQ(namesOfColor(sp, 42),
                  boxOracle(c.lat0 * DEG, c.lon0 * DEG, c.lat1 * DEG, c.lon1 * DEG, c.level))
            << c.why;
    }
    // The full turn reaches the far side of the sphere, and with lat1 < lat0 no meridian point
    // between the parallels is marked.
    {
        Sphere sp;
        sqtQRangeR(sp, 4, 20.3 * DEG, 0.3 * DEG, 40.7 * DEG, 0.3 * DEG);
        EXPECT_EQ(nodeAt(sp, 20.3, -179)->body.color, 42);
        EXPECT_EQ(nodeAt(sp, 30, 0.3)->body.color, 42);
    }
    {
        Sphere sp;
        sqtQRangeR(sp, 5, 30.25 * DEG, 10.25 * DEG, 20.25 * DEG, 40.6 * DEG);
        EXPECT_EQ(nodeAt(sp, 25, 10.25)->body.color, 0);
    }
    // Hostile boxes stay bounded: latitudes beyond the poles, many turns, huge longitudes and
    // values that are not numbers.
    {
        Sphere sp;
        sqtQRangeR(sp, 3, -3, -1e6, 3, 1e6);
        sqtQRangeR(sp, 3, 0, 1e300, 0.5, 1e300);
        sqtQRangeR(sp, 3, 0, 0, NAN, 1);
        sqtQRangeR(sp, 3, 0, -INFINITY, 1, INFINITY);
        EXPECT_GT(countNonterminals(sp), 0);
    }
}

struct Region {
    const char *why;
    bool greatCircle;
    std::vector<std::pair<double, double>> vertices; // degrees; a box gives two corners
    std::vector<std::pair<double, double>> inside, outside;
};

TEST(SqtQShapes, InsideComponentHoldsTheInsidePointsOnly) {
    const Region regions[] = {
        {"box",
         false,
         {{10, 20}, {30, 50}},
         {{20, 35}, {13, 25}, {28, 48}},
         {{0, 0}, {40, 35}, {20, 60}, {-20, 35}, {89, 0}, {20, -145}}},
        {"box across 180 degrees",
         false,
         {{-10, 170}, {10, -170}},
         {{0, 180}, {5, -175}, {-5, 175}},
         {{0, 160}, {0, -160}, {20, 180}, {0, 0}}},
        {"polar cap",
         false,
         {{60, 0}, {90, 0}},
         {{75, 90}, {80, -100}, {85, 45}},
         {{0, 0}, {50, 0}}},
        {"triangle",
         true,
         {{0, 0}, {0, 40}, {40, 20}},
         {{12, 20}, {5, 5}},
         {{-10, 20}, {30, 40}, {0, -20}}},
        {"concave L",
         true,
         {{0, 0}, {0, 30}, {30, 30}, {30, 20}, {10, 20}, {10, 0}},
         {{5, 15}, {20, 25}, {5, 2}},
         {{20, 10}, {25, 5}, {40, 0}, {-5, 15}}},
        {"around the north pole",
         true,
         {{70, 0}, {70, 90}, {70, 180}, {70, -90}},
         {{89, 0}, {80, 45}, {90, 0}},
         {{0, 0}, {60, 45}, {-90, 0}}},
    };
    for (const Region &r : regions) {
        SCOPED_TRACE(r.why);
        Sphere sp;
        std::vector<double> lats, lons;
        for (auto [la, lo] : r.vertices)
            lats.push_back(la * DEG), lons.push_back(lo * DEG);
        if (r.greatCircle) {
            sqtQpolyR(sp, 6, lats.data(), lons.data(), (int)lats.size());
        } else {
            sqtQRangeR(sp, 6, lats[0], lons[0], lats[1], lons[1]);
        }
        sqtComponents(sp);
        char text[40];
        int color;
        int border = sqtQcomponent(sp, 6, r.vertices[0].first, r.vertices[0].second, &color, text);
        EXPECT_EQ(color, 42);
        int in = sqtQcomponent(sp, 6, r.inside[0].first, r.inside[0].second, &color, text);
        EXPECT_EQ(color, 0);
        EXPECT_NE(in, 0);
        EXPECT_NE(in, border);
        for (auto [la, lo] : r.inside) {
            EXPECT_EQ(sqtQcomponent(sp, 6, la, lo, &color, text), in) << la << "," << lo;
            EXPECT_EQ(color, 0);
        }
        for (auto [la, lo] : r.outside) {
            EXPECT_NE(sqtQcomponent(sp, 6, la, lo, &color, text), in) << la << "," << lo;
            EXPECT_EQ(color, 0);
        }
    }
}

TEST(SqtQShapes, PointQueryReadsWithoutCreatingNodes) {
    Sphere sp;
    sqtQGeovector(sp, 6, 10, 10, 12, 14);
    sqtComponents(sp);
    size_t terms = terminals(sp).size();
    int nonterms = countNonterminals(sp);

    char text[40];
    int color = -5;
    // Far from the outline: a coarse node, here a whole root.
    int label = sqtQcomponent(sp, 6, -60, -120, &color, text);
    SqtQnode *q = nodeAt(sp, -60, -120);
    EXPECT_EQ(q->body.level, 0);
    EXPECT_EQ(label, q->body.complabel);
    EXPECT_EQ(color, 0);
    EXPECT_EQ(std::string(text), trixelAt(-60, -120, 6));
    // On the outline.
    label = sqtQcomponent(sp, 6, 10, 10, &color, text);
    EXPECT_EQ(color, 42);
    EXPECT_EQ(label, nodeAt(sp, 10, 10)->body.complabel);
    EXPECT_EQ(std::string(text), trixelAt(10, 10, 6));
    EXPECT_EQ(terminals(sp).size(), terms);
    EXPECT_EQ(countNonterminals(sp), nonterms);

    EXPECT_EQ(sqtQcomponent(sp, 6, NAN, 0, &color, text), -1);
    EXPECT_EQ(color, -1);
    EXPECT_STREQ(text, "");
}

} // namespace
