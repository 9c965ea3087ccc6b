// The projections: table sine values and rounding, near/far status, flat map scale and wrap, the
// picture placement of Map, and the inverses against the forward projections.
#include "projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {
constexpr double PI = 3.141592653589793;
// This is 1e-8 short of a quarter turn, the offset the inverse applies to a polar centre. The
// comparisons in InverseOrtho allow only a few units in the last place, so PI / 2 would fail
// there.
constexpr double NEAR_POLE = 1.5707963167948966;

// Rebuilds entry i of the sine table, which has 50 entries per degree: entry 29 is 0.58 degrees
// and entry 18000 a full turn.
double tableEntry(int i) {
    return sin(i * 0.017453292519943295 / 50);
}

TEST(Projection, TableSineValues) {
    struct Case {
        double arg, expect;
        const char *why;
    } cases[] = {
        {0, 0, "zero"},
        {PI / 2, 1, "quarter turn"},
        {-PI / 2, -1, "negative: one turn added, index 13500"},
        {2 * PI, tableEntry(18000), "the table's last entry"},
        {4 * PI, tableEntry(18000), "top of the range, one turn taken off"},
        {0.01, 0.0101227367744598, "0.5730 degrees rounds to 0.58, entry 29"},
        {10 * PI + 0.5, tableEntry(1432), "far outside the range: reduced fully, 28.65 degrees"},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(isin(c.arg), c.expect, 1e-15) << c.why;
    // The inequality proves that the value comes from the table: rounding 0.573 up to 0.58 degrees
    // shifts the sine by about 1.2e-4.
    EXPECT_NE(isin(0.01), sin(0.01));
    EXPECT_DOUBLE_EQ(isin(0.01), tableEntry(29));
    EXPECT_EQ(icos(0), 1.0);
    // Neither NaN nor infinity can be reduced to a table index, so the result has to be NaN.
    EXPECT_TRUE(std::isnan(isin(NAN)));
    EXPECT_TRUE(std::isnan(isin(INFINITY)));
}

TEST(Projection, OrthoNearAndFarSide) {
    struct Case {
        double clat, clon, lat, lon;
        double x, y;
        int status;
        const char *why;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, "the centre"},
        {0, 0, 0, PI / 2, 100, 0, 0, "the limb is near"},
        {0, 0, 0.5, 0, 0, 100 * tableEntry(1432), 0, "north of the centre"},
        {PI / 2, 0, 0, 0, 0, -100, 0, "equator of a polar view lies on the circle"},
        {PI / 2, 0, 0, PI / 2, 100, 0, 0, "again, a quarter turn east"},
        {0, 0, 0, -PI / 2, -100, 0, 0, "the western limb"},
    };
    // The tolerance can be far below the table's step because the expected values are themselves
    // table entries.
    for (const Case &c : cases) {
        double x, y;
        EXPECT_EQ(ortho(100, c.clat, c.clon, c.lat, c.lon, &x, &y), c.status) << c.why;
        EXPECT_NEAR(x, c.x, 1e-12) << c.why;
        EXPECT_NEAR(y, c.y, 1e-12) << c.why;
    }
    // The point opposite the centre projects onto the centre, so only the status tells them apart.
    // Starting from 99 shows that x and y are written for far points too.
    double x = 99, y = 99;
    EXPECT_EQ(ortho(100, 0, 0, 0, PI, &x, &y), -1);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
    // A far point lands inside the disc at the mirror position of its near twin.
    double nx, ny;
    // The twins also round alike: 2.5 is entry 7162 and PI - 2.5 entry 1838, which add up to the
    // 9000 of a half turn.
    EXPECT_EQ(ortho(100, 0, 0, 0.3, 2.5, &x, &y), -1);
    EXPECT_EQ(ortho(100, 0, 0, 0.3, PI - 2.5, &nx, &ny), 0);
    EXPECT_NEAR(x, nx, 1e-12);
    EXPECT_NEAR(y, ny, 1e-12);
    // Southern hemisphere of a polar view, and a view centred across the date line.
    EXPECT_EQ(ortho(100, PI / 2, 0, -0.1, 1.0, &x, &y), -1);
    EXPECT_EQ(ortho(100, 0, PI, 0, -PI + 0.2, &x, &y), 0);
    EXPECT_NEAR(x, 100 * tableEntry(573), 1e-12);
}

// The orthographic projection's exact formulas, for a point whose own latitude and longitude lie
// on table points (whole degrees do), where the table's rounding of the point is none.
struct Projected {
    double x, y;
    int status;
};
Projected exactOrtho(double r, double clat, double clon, double lat, double lon) {
    double cosl = cos(lat) * cos(lon - clon);
    return {r * cos(lat) * sin(lon - clon), r * (cos(clat) * sin(lat) - sin(clat) * cosl),
            sin(clat) * sin(lat) + cos(clat) * cosl >= 0 ? 0 : -1};
}

// Any real centre is taken as it is, neither rounded to the table's 0.02 degrees nor to whole
// degrees: near the poles, across 180 degrees, and off the table and on it alike.
TEST(Projection, OrthoTakesAnyRealCentre) {
    const double D = PI / 180;
    struct Case {
        double clat, clon;   // degrees
        double points[4][2]; // degrees, on table points
    } cases[] = {
        {20.5, 10.25, {{20, 10}, {21, 11}, {-30, 100}, {60, -170}}},
        {20.51, -10.2537, {{0, 0}, {45, -60}, {-10, 80}, {89, 45}}},
        {89.99, 30.3, {{80, 0}, {85, -150}, {0, 120}, {-10, 30}}},
        {-89.95, -100.7, {{-80, 10}, {-89, 170}, {5, -100}, {-45, 80}}},
        {0.3, 179.99, {{0, -179}, {0, 179}, {10, -170}, {-5, 90}}},
        {-12.3456, -179.9999, {{-12, 180}, {-12, -179}, {30, 170}, {0, 0}}},
    };
    for (const Case &c : cases)
        for (const auto &p : c.points) {
            // The flat map, linear in both angles, its longitude difference wrapped into -180..180.
            double fx, fy, dlon = remainder(p[1] - c.clon, 360);
            EXPECT_EQ(mercate(300, c.clat * D, c.clon * D, p[0] * D, p[1] * D, &fx, &fy), 0);
            EXPECT_NEAR(fx, dlon * 300 / 180, 1e-9) << c.clat << "," << c.clon << ": " << p[1];
            EXPECT_NEAR(fy, (p[0] - c.clat) * 300 / 180, 1e-9) << c.clat << ": " << p[0];
            Projected want = exactOrtho(300, c.clat * D, c.clon * D, p[0] * D, p[1] * D);
            double x, y;
            int status = ortho(300, c.clat * D, c.clon * D, p[0] * D, p[1] * D, &x, &y);
            EXPECT_NEAR(x, want.x, 1e-9) << c.clat << "," << c.clon << ": " << p[0] << "," << p[1];
            EXPECT_NEAR(y, want.y, 1e-9) << c.clat << "," << c.clon << ": " << p[0] << "," << p[1];
            EXPECT_EQ(status, want.status)
                << c.clat << "," << c.clon << ": " << p[0] << "," << p[1];
        }
    // A centre longitude swept in steps of a thousandth of a degree, across table points and the
    // halves between them, turns the globe smoothly.
    for (int k = 0; k <= 60; k++) {
        double clon = (10 + k * 0.001) * D, x, y;
        ortho(5000, 0.7, clon, 30 * D, 11 * D, &x, &y);
        Projected want = exactOrtho(5000, 0.7, clon, 30 * D, 11 * D);
        EXPECT_NEAR(x, want.x, 1e-9) << "centre longitude 10 + " << k << "/1000";
        EXPECT_NEAR(y, want.y, 1e-9) << "centre longitude 10 + " << k << "/1000";
    }
}

TEST(Projection, FlatMapScaleAndPlacement) {
    double x, y;
    // The radius is the pixel length of pi in longitude, so a quarter turn of latitude is 179.5
    // pixels.
    EXPECT_EQ(mercate(359, 0, 0, 0, PI, &x, &y), 0);
    EXPECT_NEAR(x, 359, 1e-9) << "pi is not wrapped";
    mercate(359, 0, 0, 0, -PI, &x, &y);
    EXPECT_NEAR(x, -359, 1e-9);
    mercate(359, 0, 0, PI / 2, 0, &x, &y);
    EXPECT_NEAR(y, 179.5, 1e-9);
    // The raw difference of -6.0 becomes 0.283 after a turn is added, about 32.4 pixels east.
    mercate(359, 0, 3.0, 0, -3.0, &x, &y);
    EXPECT_NEAR(x, (2 * PI - 6.0) * 359 / PI, 1e-9) << "wrapped across the date line";

    EXPECT_EQ(Map(0, 359, 0, 0, 360, 180, 0, 0, &x, &y), 0);
    EXPECT_EQ(x, 360.0);
    EXPECT_EQ(y, 180.0);
    Map(0, 359, 0, 0, 360, 180, 0.1, 0.2, &x, &y);
    EXPECT_LT(y, 180.0) << "north is up";
    EXPECT_GT(x, 360.0) << "east is right";
    EXPECT_EQ(Map(1, 100, 0, 0, 200, 150, 0, PI, &x, &y), -1) << "Map passes the status on";
}

TEST(Projection, InverseOrtho) {
    double lat = 7, lon = 7;
    EXPECT_EQ(invortho(100, 0.2, 0.3, 0, 0, &lat, &lon), 0);
    EXPECT_EQ(lat, 0.2);
    EXPECT_EQ(lon, 0.3);
    lat = lon = 7;
    // 80 and 61 give a squared distance of 10121, just over the 10000 of the radius.
    EXPECT_EQ(invortho(100, 0.2, 0.3, 80, 61, &lat, &lon), -1);
    EXPECT_EQ(lat, 7) << "untouched outside the globe";
    EXPECT_EQ(lon, 7);
    // A polar centre is moved just off the pole before its sine and cosine are taken.
    ASSERT_EQ(invortho(100, PI / 2, 0, 0, -50, &lat, &lon), 0);
    // A point 50 pixels from the centre of a globe of radius 100 lies 30 degrees away, here at
    // latitude 60.
    double sinz = 0.5, cosz = sqrt(0.75);
    EXPECT_DOUBLE_EQ(lat, asin(cosz * sin(NEAR_POLE) - sinz * cos(NEAR_POLE)));
    EXPECT_NEAR(lon, 0, 1e-12);
    ASSERT_EQ(invortho(100, -PI / 2, 0, 0, 50, &lat, &lon), 0);
    EXPECT_DOUBLE_EQ(lat, -asin(cosz * sin(NEAR_POLE) - sinz * cos(NEAR_POLE)));
    // The pixel of the pole in this view rounds the latitude's sine to 1.0000000000000002.
    ASSERT_EQ(invortho(100, 1.1388631660152071, 0, 0, 41.862719932619811, &lat, &lon), 0);
    EXPECT_EQ(lat, PI / 2) << "the pole, not NaN";
}

// The inverse takes a centre near a pole as it is; only one on the pole is moved off it.
TEST(Projection, InverseOrthoNearThePoles) {
    const double D = PI / 180;
    for (double clat : {89.7, 89.5, -89.99, 89.9999}) {
        double x, y, lat, lon, plat = copysign(80, clat) * D;
        ASSERT_EQ(ortho(300, clat * D, 20.25 * D, plat, 50 * D, &x, &y), 0);
        ASSERT_EQ(invortho(300, clat * D, 20.25 * D, x, y, &lat, &lon), 0);
        EXPECT_NEAR(lat, plat, 1e-9) << clat;
        EXPECT_NEAR(lon, 50 * D, 1e-9) << clat;
    }
}

// Forward then inverse returns the position: exactly up to rounding on the flat map, within the
// table's 0.01 degree rounding on the globe.
TEST(Projection, InverseUndoesForward) {
    unsigned seed = 20240611;
    std::mt19937 rng(seed);
    // Latitudes stop short of the poles, where longitude loses its meaning.
    std::uniform_real_distribution<double> ulat(-1.5, 1.5), ulon(-PI, PI);
    int nearChecked = 0;
    for (int k = 0; k < 2000; k++) {
        double clat = ulat(rng), clon = ulon(rng), lat = ulat(rng), lon = ulon(rng);
        double x, y, rlat, rlon;
        Map(0, 300, clat, clon, 400, 200, lat, lon, &x, &y);
        int st = invMap(0, 300, clat, clon, 400, 200, x, y, &rlat, &rlon);
        // Latitudes may differ by up to 3.0, more than the quarter turn the map shows either side
        // of its centre, so such pairs are skipped.
        if (fabs(lat - clat) < PI / 2 - 1e-9 && st == 0) {
            EXPECT_NEAR(rlat, lat, 1e-9) << "seed " << seed;
            // The remainder drops whole turns, so -pi and pi count as the same longitude.
            EXPECT_NEAR(remainder(rlon - lon, 2 * PI), 0, 1e-9) << "seed " << seed;
        }
        // Far points share the disc with near ones and the inverse returns the near one, so only
        // near points can make the round trip.
        if (Map(1, 300, clat, clon, 400, 200, lat, lon, &x, &y) != 0)
            continue;
        if (invMap(1, 300, clat, clon, 400, 200, x, y, &rlat, &rlon) != 0)
            continue; // on the limb, rounded just outside
        ++nearChecked;
        EXPECT_NEAR(rlat, lat, 1e-3) << "seed " << seed;
        // The cosine turns the longitude error into a distance on the globe, since meridians
        // converge: at latitude 1.5 it counts for only 0.07 of its size.
        EXPECT_NEAR(remainder(rlon - lon, 2 * PI) * cos(lat), 0, 1e-3) << "seed " << seed;
    }
    // Guards against a pass in which nearly every globe sample was skipped.
    EXPECT_GT(nearChecked, 500);
}

TEST(Projection, InverseFlatMapLimits) {
    double lat, lon;
    EXPECT_EQ(invmercate(359, 0, 0, 0, 179.6, &lat, &lon), -1) << "beyond the north pole";
    // Unlike invortho, a failing call here has already changed the latitude, so callers must check
    // the status before using it.
    EXPECT_GT(lat, PI / 2) << "the latitude is written first";
    EXPECT_EQ(invmercate(359, 0, 0, 359.5, 0, &lat, &lon), -1) << "beyond the east edge";
    EXPECT_EQ(invmercate(359, 0, 3.0, 100, 0, &lat, &lon), 0);
    // 3.0 + 0.875 is 3.875, past pi, so a turn comes off and leaves -2.408.
    EXPECT_NEAR(lon, 3.0 + 100 * PI / 359 - 2 * PI, 1e-12) << "wrapped into -pi .. pi";
}

TEST(Projection, TruncPixel) {
    struct Case {
        double v;
        int expect;
    } cases[] = {
        {2.7, 2},        {-2.7, -2},          {0.999, 0},        {-0.999, 0},
        {1e12, 1 << 29}, {-1e12, -(1 << 29)}, {NAN, -(1 << 29)},
    };
    // Truncation goes toward zero, so -2.7 gives -2 and not -3. Huge values stop at 2^29 either
    // way, which leaves room to add a picture centre without overflowing an int, and NaN takes the
    // lower limit.
    for (const Case &c : cases)
        EXPECT_EQ(truncPixel(c.v), c.expect) << c.v;
}
} // namespace
