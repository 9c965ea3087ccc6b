// Segment drawing: route counts and shapes, the long way round and antipodes, the flat map's edge
// crossing, the globe's near/far split, pen width 2, the pen table and the trace line. Pictures
// are drawn in plain writing mode, so every drawn pixel holds its pen's palette index.
#include "projection.h"
#include "segments.h"

#include <gd.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {
constexpr double PI = 3.141592653589793;
constexpr double DEG = PI / 180;
constexpr int WHITE = 0, FRONT = 1, BACK = 2;

struct Picture {
    gdImagePtr im;
    MapGCStr front{1, FRONT}, back{1, BACK};
    Picture(int w, int h) : im(gdImageCreate(w, h)) {
        gdImageColorAllocate(im, 255, 255, 255);
        gdImageColorAllocate(im, 200, 0, 0);
        gdImageColorAllocate(im, 0, 0, 200);
    }
    ~Picture() { gdImageDestroy(im); }
    int at(int x, int y) const { return gdImageGetPixel(im, x, y); }
    int count(int color) const {
        int n = 0;
        for (int y = 0; y < gdImageSY(im); y++)
            for (int x = 0; x < gdImageSX(im); x++)
                n += at(x, y) == color;
        return n;
    }
    bool sameAs(const Picture &o) const {
        for (int y = 0; y < gdImageSY(im); y++)
            for (int x = 0; x < gdImageSX(im); x++)
                if (at(x, y) != o.at(x, y))
                    return false;
        return true;
    }
};

double central(LatLon a, LatLon b) {
    return acos(
        std::min(1.0, sin(a.lat) * sin(b.lat) + cos(a.lat) * cos(b.lat) * cos(a.lon - b.lon)));
}

TEST(Segments, StraightRouteCounts) {
    struct Case {
        double lat1, lon1, lat2, lon2;
        int count;
        const char *why;
    } cases[] = {
        {0, 0, 0, 0.05, 2, "shorter than one step"},
        {0, 0, 0, 0, 2, "a point"},
        {0, 0, 0, 2 * PI, 73, "a full parallel: q = 5184, n = 72"},
        {0, 0, 0.1, 0.1, 3, "diagonal: q = 2.6, n = 2"},
        {-PI / 2, 0, PI / 2, 0, 37, "pole to pole"},
        {0, 0, 0, INFINITY, 2, "an infinite length is not divided"},
        {0, 0, NAN, 0, 2, "nor a NaN one"},
    };
    for (const Case &c : cases) {
        std::vector<LatLon> route(80);
        int n = -1;
        calcLine(c.lat1, c.lon1, c.lat2, c.lon2, 5 * DEG, route.data(), &n);
        ASSERT_EQ(n, c.count) << c.why;
        EXPECT_EQ(route[0].lat, c.lat1) << c.why;
        EXPECT_EQ(route[0].lon, c.lon1) << c.why;
        if (std::isfinite(c.lat2) && std::isfinite(c.lon2)) {
            EXPECT_NEAR(route[n - 1].lat, c.lat2, 1e-12) << c.why;
            EXPECT_NEAR(route[n - 1].lon, c.lon2, 1e-12) << c.why;
            for (int i = 1; i < n; i++) // equal steps
                EXPECT_NEAR(route[i].lon - route[i - 1].lon, (c.lon2 - c.lon1) / (n - 1), 1e-12);
        }
    }
}

TEST(Segments, GreatCircleRoutes) {
    std::vector<LatLon> r(80);
    int n = -1;
    ASSERT_EQ(calcGreatCir(0, 0, 0, PI / 2, 5 * DEG, r.data(), &n), 0);
    ASSERT_EQ(n, 19);
    for (int k = 0; k < n; k++) {
        EXPECT_NEAR(r[k].lat, 0, 1e-12);
        EXPECT_NEAR(r[k].lon, k * 5 * DEG, 1e-12);
    }

    // |dlon| = 340 degrees: the long way, westward through longitude 0.
    ASSERT_EQ(calcGreatCir(0, 170 * DEG, 0, -170 * DEG, 5 * DEG, r.data(), &n), 0);
    ASSERT_EQ(n, 69);
    for (int k = 0; k < n; k++) {
        EXPECT_NEAR(r[k].lat, 0, 1e-12);
        EXPECT_NEAR(remainder(r[k].lon - (170 - 5 * k) * DEG, 2 * PI), 0, 1e-12) << k;
    }

    // Off the equator the points still lie on the great circle, equally spaced, ending at the end.
    LatLon a{30 * DEG, 0}, b{30 * DEG, 90 * DEG};
    ASSERT_EQ(calcGreatCir(a.lat, a.lon, b.lat, b.lon, 5 * DEG, r.data(), &n), 0);
    double theta = central(a, b);
    ASSERT_EQ(n, (int)ceil(theta / (5 * DEG)) + 1);
    for (int k = 0; k < n; k++)
        EXPECT_NEAR(central(a, r[k]), k * theta / (n - 1), 1e-9) << k;
    EXPECT_NEAR(r[n - 1].lat, b.lat, 1e-12);
    EXPECT_NEAR(r[n - 1].lon, b.lon, 1e-12);
    EXPECT_GT(r[n / 2].lat, 30 * DEG) << "bends toward the pole";

    EXPECT_EQ(calcGreatCir(0, 0, 0, PI, 5 * DEG, r.data(), &n), -1) << "antipodes";
    EXPECT_EQ(n, 0);
    EXPECT_EQ(calcGreatCir(0.3, 0.2, 0.3, 0.2, 5 * DEG, r.data(), &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(calcGreatCir(0, 0, 0, 1, 0, r.data(), &n), 0) << "a zero step makes no route";
    EXPECT_EQ(n, 0);
}

TEST(Segments, SinglePointsAtARatio) {
    LatLon p;
    ASSERT_EQ(segmGreatCir(0, 0, 0, PI / 2, 0.5, &p), 0);
    EXPECT_NEAR(p.lat, 0, 1e-12);
    EXPECT_NEAR(p.lon, PI / 4, 1e-12);
    ASSERT_EQ(segmGreatCir(0.1, 0.2, 0.5, 1.0, 0.0005, &p), 0);
    EXPECT_EQ(p.lat, 0.1) << "a ratio below 0.001 is the start";
    EXPECT_EQ(p.lon, 0.2);
    ASSERT_EQ(segmGreatCir(0, 170 * DEG, 0, -170 * DEG, 0.5, &p), 0);
    EXPECT_NEAR(p.lon, 0, 1e-12) << "the long way";
    EXPECT_EQ(segmGreatCir(0, 0, 0, PI, 0.5, &p), -1);
    segmLine(0, 0, 1, 2, 0.25, &p);
    EXPECT_DOUBLE_EQ(p.lat, 0.25);
    EXPECT_DOUBLE_EQ(p.lon, 0.5);
    EXPECT_EQ(calcSegm(0, 0, 1, 2, 0.5, 0, &p), 0);
    EXPECT_DOUBLE_EQ(p.lon, 1.0);
    EXPECT_EQ(calcSegm(0, 0, 0, PI, 0.5, 1, &p), -1);
}

// Flat map at 1 pixel per degree: 400 x 200, centre (200, 100), edges at x 20 and 380.
TEST(Segments, FlatMapEdgeCrossing) {
    Picture pic(400, 200);
    LatLon route[] = {{0, 170 * DEG}, {0, -170 * DEG}};
    gdPoint xp[2];
    EXPECT_EQ(drawMercSegm(route, 2, 5 * DEG, xp, 0, 0, 180, pic.im, &pic.front, 200, 100), 0);
    for (int x = 370; x <= 380; x++)
        EXPECT_EQ(pic.at(x, 100), FRONT) << "run to the right edge, x " << x;
    for (int x = 20; x <= 30; x++)
        EXPECT_EQ(pic.at(x, 100), FRONT) << "run from the left edge, x " << x;
    EXPECT_EQ(pic.count(FRONT), 22) << "nothing across the middle";

    // The edge latitude is interpolated: 10N at 170E to 10S at 170W crosses at the equator.
    Picture tilt(400, 200);
    LatLon slanted[] = {{10 * DEG, 170 * DEG}, {-10 * DEG, -170 * DEG}};
    drawMercSegm(slanted, 2, 5 * DEG, xp, 0, 0, 180, tilt.im, &tilt.front, 200, 100);
    EXPECT_EQ(tilt.at(370, 90), FRONT);
    EXPECT_EQ(tilt.at(380, 100), FRONT);
    EXPECT_EQ(tilt.at(20, 100), FRONT);
    EXPECT_EQ(tilt.at(30, 110), FRONT);
    EXPECT_EQ(tilt.at(200, 100), WHITE);

    // Eastward across the date line with the centre at 180: no crossing, one run in the middle.
    Picture mid(400, 200);
    drawMercSegm(route, 2, 5 * DEG, xp, 0, PI, 180, mid.im, &mid.front, 200, 100);
    for (int x = 192; x <= 208; x++)
        EXPECT_EQ(mid.at(x, 100), FRONT) << x;
    EXPECT_EQ(mid.at(189, 100), WHITE);
    EXPECT_EQ(mid.at(211, 100), WHITE);

    // A route that crosses twice keeps each run inside the point buffer (sized npoints).
    Picture twice(400, 200);
    LatLon zig[] = {{0, 170 * DEG}, {0, -170 * DEG}, {0, 175 * DEG}};
    gdPoint xp3[3];
    drawMercSegm(zig, 3, 5 * DEG, xp3, 0, 0, 180, twice.im, &twice.front, 200, 100);
    EXPECT_EQ(twice.at(375, 100), FRONT);
    EXPECT_EQ(twice.at(25, 100), FRONT);
    EXPECT_EQ(twice.at(200, 100), WHITE);

    // One wrap only: 550 degrees is 190 after it, so the run goes on past the right edge from
    // 170 instead of crossing to the left edge.
    Picture past(400, 200);
    LatLon beyond[] = {{0, 170 * DEG}, {0, 550 * DEG}};
    drawMercSegm(beyond, 2, 5 * DEG, xp, 0, 0, 180, past.im, &past.front, 200, 100);
    for (int x = 370; x <= 390; x++)
        EXPECT_EQ(past.at(x, 100), FRONT) << "past the right edge, x " << x;
    EXPECT_EQ(past.count(FRONT), 21) << "nothing from the left edge";
    // 720 degrees is a whole turn past the right edge after the wrap, the farthest a point is
    // kept: it crosses once, and the run restarted at the right edge goes on past it.
    Picture edge(400, 200);
    LatLon turned[] = {{0, 170 * DEG}, {0, 720 * DEG}};
    drawMercSegm(turned, 2, 5 * DEG, xp, 0, 0, 180, edge.im, &edge.front, 200, 100);
    EXPECT_EQ(edge.at(390, 100), FRONT);

    // Longitudes several turns out are taken modulo a turn instead of crossing forever.
    Picture far(400, 200);
    LatLon wound[] = {{0, 170 * DEG + 8 * PI}, {0, -170 * DEG - 6 * PI}};
    drawMercSegm(wound, 2, 5 * DEG, xp, 0, 0, 180, far.im, &far.front, 200, 100);
    EXPECT_EQ(far.count(FRONT), 22);
}

// Globe of radius 100 centred on (0, 0) in a 301 x 301 picture: two near points on the western
// equator, two far points at 0.8 rad north, two near points on the eastern equator.
TEST(Segments, GlobeNearFarSplit) {
    LatLon route[] = {{0, -1.0}, {0, -0.5}, {0.8, 2.0}, {0.8, 2.5}, {0, 1.0}, {0, 0.5}};
    gdPoint px[6];
    for (int i = 0; i < 6; i++) {
        double x, y;
        int st = ortho(100, 0, 0, route[i].lat, route[i].lon, &x, &y);
        EXPECT_EQ(st, i == 2 || i == 3 ? -1 : 0);
        px[i] = {150 + truncPixel(x), 150 - truncPixel(y)};
    }
    for (int back = 0; back <= 1; back++) {
        Picture pic(301, 301);
        gdPoint xp[6];
        EXPECT_EQ(
            drawOrthoSegm(route, 6, xp, 0, 0, 100, pic.im, &pic.front, &pic.back, back, 150, 150),
            0);
        for (int x = px[0].x; x <= px[1].x; x++)
            EXPECT_EQ(pic.at(x, 150), FRONT) << x;
        for (int x = px[5].x; x <= px[4].x; x++)
            EXPECT_EQ(pic.at(x, 150), FRONT) << x;
        EXPECT_EQ(pic.count(FRONT), (px[1].x - px[0].x + 1) + (px[4].x - px[5].x + 1))
            << "no line across the limb";
        EXPECT_EQ(pic.count(BACK), back ? px[2].x - px[3].x + 1 : 0);
        if (back) {
            EXPECT_EQ(pic.at(px[2].x, px[2].y), BACK);
        }
    }

    // A lone near point before the far side joins the far piece and takes its pen.
    LatLon lone[] = {{0, -1.0}, {0.8, 2.0}, {0.8, 2.5}};
    Picture pic(301, 301);
    gdPoint xp[3];
    drawOrthoSegm(lone, 3, xp, 0, 0, 100, pic.im, &pic.front, &pic.back, 1, 150, 150);
    EXPECT_EQ(pic.at(px[0].x, px[0].y), BACK);
    EXPECT_EQ(pic.count(FRONT), 0);
}

TEST(Segments, DrawMapLineRoutes) {
    Picture pic(400, 200);
    // Antipodal ends: the start is nudged north and the route runs over the pole.
    EXPECT_EQ(drawMapLine(0, 0, 0, PI, 0, 0, 180, pic.im, &pic.front, &pic.back, 200, 100, 1, 0, 0),
              0);
    for (int y = 20; y <= 95; y += 15)
        EXPECT_EQ(pic.at(200, y), FRONT) << "up the meridian, y " << y;

    // Straight beyond 375 degrees does not fit one route: drawn in pieces, the whole equator.
    Picture eq(400, 200);
    EXPECT_EQ(drawMapLine(0, -400 * DEG, 0, 400 * DEG, 0, 0, 180, eq.im, &eq.front, &eq.back, 200,
                          100, 0, 0, 0),
              0);
    for (int x = 20; x <= 380; x++)
        ASSERT_EQ(eq.at(x, 100), FRONT) << x;

    Picture none(400, 200);
    EXPECT_EQ(
        drawMapLine(0, 0, 0, 1e300, 0, 0, 180, none.im, &none.front, &none.back, 200, 100, 0, 0, 0),
        0);
    EXPECT_EQ(
        drawMapLine(0, NAN, 0, 1, 0, 0, 180, none.im, &none.front, &none.back, 200, 100, 1, 0, 0),
        0);
    EXPECT_EQ(none.count(FRONT), 0) << "absurd and NaN segments draw nothing";

    // Unknown linetypes fail, except on a meridian, which is always straight.
    EXPECT_EQ(
        drawMapLine(0, 0, 0.5, 0.5, 0, 0, 180, none.im, &none.front, &none.back, 200, 100, 2, 0, 0),
        -1);
    EXPECT_EQ(none.count(FRONT), 0);
    EXPECT_EQ(drawMapLine(-0.5, 0.2, 0.5, 0.2005, 0, 0, 180, none.im, &none.front, &none.back, 200,
                          100, 2, 0, 0),
              0);
    EXPECT_EQ(none.at(211, 100), FRONT);

    // The globe with back 0 leaves out the far part of a route.
    Picture globe(301, 301);
    drawMapLine(0, 0, 0, 3.0, 0, 0, 100, globe.im, &globe.front, &globe.back, 150, 150, 0, 1, 0);
    EXPECT_EQ(globe.at(150, 150), FRONT);
    EXPECT_EQ(globe.count(BACK), 0);
    drawMapLine(0, 0, 0, 3.0, 0, 0, 100, globe.im, &globe.front, &globe.back, 150, 150, 0, 1, 1);
    EXPECT_GT(globe.count(BACK), 0);
}

TEST(Segments, PenWidthTwoDoublesLines) {
    struct Case {
        gdPoint p, q, p2, q2;
        const char *why;
    } cases[] = {
        {{10, 10}, {20, 10}, {10, 11}, {20, 11}, "flat: one lower"},
        {{10, 20}, {30, 10}, {10, 21}, {30, 11}, "wider than steep: lower"},
        {{10, 20}, {20, 10}, {11, 20}, {21, 10}, "as steep as wide: right"},
        {{5, 5}, {7, 30}, {6, 5}, {8, 30}, "steep: right"},
    };
    for (const Case &c : cases) {
        Picture got(40, 40), want(40, 40);
        MapGCStr wide{2, FRONT};
        gdPoint pts[] = {c.p, c.q};
        drawLines(got.im, &wide, pts, 2, 0);
        gdImageLine(want.im, c.p.x, c.p.y, c.q.x, c.q.y, FRONT);
        gdImageLine(want.im, c.p2.x, c.p2.y, c.q2.x, c.q2.y, FRONT);
        EXPECT_TRUE(got.sameAs(want)) << c.why;
    }
    // Relative mode: offsets from the previous point, width not applied; one point draws nothing.
    Picture got(40, 40), want(40, 40);
    MapGCStr wide{2, FRONT};
    gdPoint rel[] = {{10, 10}, {5, 0}, {0, 5}};
    drawLines(got.im, &wide, rel, 3, 1);
    drawLines(got.im, &wide, rel, 1, 0);
    gdImageLine(want.im, 10, 10, 15, 10, FRONT);
    gdImageLine(want.im, 15, 10, 15, 15, FRONT);
    EXPECT_TRUE(got.sameAs(want));
}

TEST(Segments, PenTableCopiesByValue) {
    MapGCStr f{2, 5}, b{1, 6};
    setMapGC(3, &f, &b);
    f.color = 99;
    EXPECT_EQ(getMapGC(6)->line_width, 2);
    EXPECT_EQ(getMapGC(6)->color, 5);
    EXPECT_EQ(getMapGC(7)->color, 6);
    setMapGC(5, &f, &b);
    setMapGC(-1, &f, &b);
    for (int e = 0; e < 10; e++)
        EXPECT_NE(getMapGC(e)->color, 99) << "out-of-range pairs are ignored";
}

TEST(Segments, TraceLines) {
    testing::internal::CaptureStderr();
    gyTrace(10, 20, 30, 40, 3, 0, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "off by default";
    DoGyTrace = 1;
    testing::internal::CaptureStderr();
    gyTrace(10, 20, 30, 40, 3, 0, 2);
    gyTrace(30, 40, 35, 45, 12, 1, 3);
    gyTrace(0, 0, 1, 1, 3, 0, 2);
    DoGyTrace = 0;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\tdL   10   20 ->   30   40 (origin, color  3)  2 \n"
              "\tdL   30   40 ->   35   45 (relati, color 12)  3 \n"
              "\tdL    0    0 ->    1    1 (origin, color  3)  2 *******\n");
}
} // namespace

namespace {
// Whatever the ends, drawMapLine stays inside its fixed route and pixel arrays (the sanitizer
// build reports any overrun) and returns 0 for the two linetypes.
TEST(Segments, NoSegmentOverrunsTheRouteArrays) {
    const double values[] = {0,   1e-9,   0.3,     -0.3,    PI / 2,   -PI / 2,  PI,
                             -PI, 2 * PI, -2 * PI, 10 * PI, -10 * PI, 100,      -100,
                             1e6, -1e6,   1e15,    NAN,     INFINITY, -INFINITY};
    const int nv = sizeof values / sizeof values[0];
    unsigned seed = 99;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, nv - 1), bit(0, 1);
    Picture pic(200, 100);
    for (int k = 0; k < 3000; k++) {
        double v[6];
        for (double &x : v)
            x = values[pick(rng)];
        int linetype = bit(rng), projection = bit(rng);
        double radius = bit(rng) ? 60 : 1e7;
        ASSERT_EQ(drawMapLine(v[0], v[1], v[2], v[3], v[4], v[5], radius, pic.im, &pic.front,
                              &pic.back, 100, 50, linetype, projection, 1),
                  0)
            << "seed " << seed << " case " << k;
    }
}
} // namespace
