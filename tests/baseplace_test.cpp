// Placement on the base pictures: the overlay programs' own positions for known points (the
// globe's and the flat map's), and the inverse, pixel by pixel, for every picture mkbasepics
// makes.
#include "basepics.h"
#include "baseplace.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

// Fields are kind, width, height, radius, centre latitude and centre longitude. Radius 100 makes a
// globe offset the sine or cosine product in hundredths; the flat map has one pixel per degree.
const BaseGeometry kOrtho{BASE_ORTHO, 200, 200, 100, 0, 0};
const BaseGeometry kOrtho170{BASE_ORTHO, 200, 200, 100, 0, 170};
const BaseGeometry kNorth{BASE_NORTH, 200, 200, 100, 90, 0};
const BaseGeometry kSouth{BASE_SOUTH, 200, 200, 100, -90, 0};
const BaseGeometry kFlat{BASE_FLAT, 360, 180, 0, 0, 0};

TEST(BasePlace, KnownPositions) {
    struct Case {
        const char *what;
        const BaseGeometry &g;
        double lon, lat;
        int status, x, y;
    } cases[] = {
        {"globe centre", kOrtho, 0, 0, PLACE_NEAR, 100, 100},
        {"on the limb", kOrtho, 90, 0, PLACE_NEAR, 200, 100},
        {"outy 70.71 truncates", kOrtho, 0, 45, PLACE_NEAR, 100, 30},
        {"hidden side, mirrored", kOrtho, 180, 0, PLACE_FAR, 100, 100},
        {"west offsets truncate toward zero", kOrtho, -30.5, -20.5, PLACE_NEAR, 53, 135},
        {"longitude wraps once", kOrtho170, -170, 0, PLACE_NEAR, 134, 100},
        {"north: equator, lon 0 down", kNorth, 0, 0, PLACE_NEAR, 100, 200},
        {"north: lon 90 right", kNorth, 90, 0, PLACE_NEAR, 200, 100},
        {"north: pole", kNorth, 0, 90, PLACE_NEAR, 100, 100},
        {"north: 45 N on lon 180", kNorth, 180, 45, PLACE_NEAR, 100, 59},
        {"south: equator, lon 0 up", kSouth, 0, 0, PLACE_NEAR, 100, 0},
        {"flat: west edge", kFlat, -180, 0, PLACE_NEAR, 0, 90},
        {"flat: centre", kFlat, 0, 0, PLACE_NEAR, 180, 90},
        {"flat: east edge", kFlat, 180, -90, PLACE_NEAR, 360, 180},
        {"flat: clamped", kFlat, 200, 95, PLACE_NEAR, 360, 0},
        {"flat: just west of 0 is the column before", kFlat, -0.3, 10.3, PLACE_NEAR, 179, 79},
    };
    for (const Case &c : cases) {
        // No case expects -7, so an output left unwritten shows up.
        int x = -7, y = -7;
        // The cases list longitude first, but basePlace takes latitude first.
        EXPECT_EQ(basePlace(c.g, c.lat, c.lon, &x, &y), c.status) << c.what;
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

// The pole opposite a polar view's centre is infinitely far out, so it has no pixel; both outputs
// must keep their old values.
TEST(BasePlace, NoPositionLeavesThePixelAlone) {
    struct Case {
        const char *what;
        const BaseGeometry &g;
        double lon, lat;
    } cases[] = {
        {"south pole in the north view", kNorth, 0, -90},
        {"north pole in the south view", kSouth, 0, 90},
        {"not a number", kOrtho, NAN, 0},
        {"not a number, flat", kFlat, 0, NAN},
    };
    for (const Case &c : cases) {
        int x = -7, y = -7;
        EXPECT_EQ(basePlace(c.g, c.lat, c.lon, &x, &y), PLACE_NONE) << c.what;
        EXPECT_EQ(x, -7) << c.what;
        EXPECT_EQ(y, -7) << c.what;
    }
}

// Every pixel of every picture shows a position that basePlace puts back into that very pixel,
// except the globe's limb, where a pixel's middle may lie off the disc.
TEST(BasePlace, UnplaceLandsInTheSamePixel) {
    for (const BasePicture &pic : BASE_PICTURES) {
        const BaseGeometry &g = pic.geometry;
        long checked = 0, wrong = 0;
        for (int y = 0; y < g.height; y++)
            for (int x = 0; x < g.width; x++) {
                double lat, lon;
                int dx = x - g.width / 2, dy = g.height / 2 - y;
                // The ring within 2 pixels of the globe's edge is exempt, both from having a
                // position and from the round trip.
                bool limb = g.kind == BASE_ORTHO && hypot(dx, dy) > g.radius - 2;
                if (baseUnplace(g, x, y, &lat, &lon) != 0) {
                    EXPECT_TRUE(g.kind == BASE_ORTHO && hypot(dx, dy) > g.radius - 2)
                        << pic.name << " pixel " << x << "," << y << " has no position";
                    continue;
                }
                if (limb)
                    continue;
                int px, py;
                checked++;
                // The status is tested first because px and py are unset when there is no
                // position. All misses are counted, but only the first five are printed.
                if (basePlace(g, lat, lon, &px, &py) != PLACE_NEAR || px != x || py != y)
                    if (wrong++ < 5)
                        ADD_FAILURE() << pic.name << " pixel " << x << "," << y << " shows " << lat
                                      << "," << lon << ", placed at " << px << "," << py;
            }
        EXPECT_EQ(wrong, 0) << pic.name;
        // Guards against passing with almost nothing checked; the globe's disc alone covers over
        // three quarters of its square.
        EXPECT_GT(checked, g.width * g.height / 2) << pic.name;
    }
}

TEST(BasePlace, OffTheGlobeHasNoPosition) {
    const BaseGeometry &g = BASE_PICTURES[1].geometry;
    // The index relies on the table's order, so a reordered table stops here.
    ASSERT_EQ(g.kind, BASE_ORTHO);
    // Start values that differ from the globe's centre, 20 and 10, so the last two checks need a
    // real write.
    double lat = 1, lon = 1;
    EXPECT_EQ(baseUnplace(g, 0, 0, &lat, &lon), -1);
    EXPECT_EQ(baseUnplace(g, g.width / 2 + (int)g.radius + 2, g.height / 2, &lat, &lon), -1);
    EXPECT_EQ(baseUnplace(g, g.width / 2, g.height / 2, &lat, &lon), 0);
    EXPECT_DOUBLE_EQ(lat, g.centerlat);
    EXPECT_DOUBLE_EQ(lon, g.centerlon);
}

} // namespace
