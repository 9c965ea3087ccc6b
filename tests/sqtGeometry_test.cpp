/*
 * Checks the conversions between longitude and latitude and direction vectors, in degrees and in
 * radians. Fixed cases pin down the axes, with longitude 0 on +x, longitude 90 on +y and latitude
 * 90 on +z. Random points then go to a vector and back, and the radian longitude must stay above
 * -pi and at most pi.
 */
#include "sqtGeometry.h"

#include <gtest/gtest.h>

#include <math.h>

#include <random>

namespace {

TEST(SqtGeometry, DegreesToVectors) {
    struct Case {
        double lon, lat, x, y, z;
    } cases[] = {
        {0, 90, 0, 0, 1},
        {90, 0, 0, 1, 0},
        {180, 0, -1, 0, 0},
        {0, 0, 1, 0, 0},
        {-90, 0, 0, -1, 0},
        {123, -90, 0, 0, -1},
        {45, 0, M_SQRT1_2, M_SQRT1_2, 0},
    };
    for (const Case &c : cases) {
        double v[3], r[3];
        ll2xyz(c.lon, c.lat, v);
        ll2xyzRad(c.lon * M_PI / 180, c.lat * M_PI / 180, r);
        for (int i = 0; i < 3; ++i) {
            // The expected vector is read as three adjacent doubles starting at x, so x, y and z
            // must stay together in this order.
            EXPECT_NEAR(v[i], (&c.x)[i], 1e-15) << c.lon << " " << c.lat;
            EXPECT_NEAR(r[i], (&c.x)[i], 1e-15) << c.lon << " " << c.lat;
        }
    }
}

TEST(SqtGeometry, VectorsToDegreesAndRadians) {
    struct Case {
        double x, y, z, lon, lat;
    } cases[] = {
        {-1, 0, 0, 180, 0}, {0, -1, 0, -90, 0},
        {1, 0, 0, 0, 0},    {2, 0, 0, 0, 0}, // only the direction counts
        {0, 3, 0, 90, 0},   {1, 1, 0, 45, 0},
        {-1, 1, 0, 135, 0}, {-1, -1, 0, -135, 0},
        {1, -1, 0, -45, 0}, {0, 0, 1, 0, 90}, // the polar axis has longitude 0
        {0, 0, -5, 0, -90},
    };
    for (const Case &c : cases) {
        double v[3] = {c.x, c.y, c.z}, lon, lat, lonr, latr;
        xyz2ll(v, &lon, &lat);
        xyz2llrad(v, &lonr, &latr);
        EXPECT_NEAR(lon, c.lon, 1e-12) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(lat, c.lat, 1e-12) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(lonr, c.lon * M_PI / 180, 1e-14) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(latr, c.lat * M_PI / 180, 1e-14) << c.x << " " << c.y << " " << c.z;
    }
    // Just past the antimeridian on the negative side.
    double v[3] = {-1, -0.001, 0}, lon, lat;
    // The angle is about -180 + 0.057 = -179.943 degrees; the equivalent 180.057 would leave the
    // range.
    xyz2ll(v, &lon, &lat);
    EXPECT_GT(lon, -180);
    EXPECT_LT(lon, -179.9);
}

TEST(SqtGeometry, RoundTripsAndRanges) {
    std::mt19937 rng(4711);
    // -180 and 180 name one direction and a pole has no longitude of its own, so the ranges stay
    // clear of -180 and of both poles. Otherwise a correct result could differ from the input.
    std::uniform_real_distribution<double> lonD(-179.999, 180), latD(-89.999, 89.999);
    for (int i = 0; i < 10000; ++i) {
        double lon = lonD(rng), lat = latD(rng), v[3], lon2, lat2, lonr, latr;
        ll2xyz(lon, lat, v);
        xyz2ll(v, &lon2, &lat2);
        ASSERT_NEAR(lon2, lon, 1e-6) << "seed 4711, " << lon << " " << lat;
        ASSERT_NEAR(lat2, lat, 1e-9) << "seed 4711, " << lon << " " << lat;
        xyz2llrad(v, &lonr, &latr);
        ASSERT_GT(lonr, -M_PI);
        ASSERT_LE(lonr, M_PI);
    }
    // Near the poles the longitude stays a number.
    double nearPole[3] = {1e-300, 0, 1}, tiny[3] = {-1e-20, 0, 1}, lon, lat;
    // 1e-300 squared underflows to 0 and 1e-40 is lost beside 1, so a horizontal length worked out
    // from the normalised z would be 0, and dividing by it would give no usable longitude.
    for (double *v : {nearPole, tiny}) {
        xyz2ll(v, &lon, &lat);
        EXPECT_FALSE(isnan(lon));
        EXPECT_NEAR(lat, 90, 1e-9);
    }
}

} // namespace
