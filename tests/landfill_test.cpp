// Filling shoreline rings into an equirectangular picture: nesting by level whatever the order
// of the rings, rings across 180 degrees on both edges, a ring round the south pole closed along
// it, and vertices in the columns and rows where zelflat places marks.
#include "landfill.h"

#include <gtest/gtest.h>

namespace {

enum { WATER = 0, LAND = 1 };

struct Picture {
    gdImagePtr im;
    // One pixel per degree: column 0 is 180 W, row 0 is 90 N.
    Picture() : im(gdImageCreate(360, 180)) {
        gdImageColorAllocate(im, 0, 0, 255);
        gdImageColorAllocate(im, 0, 255, 0);
    }
    ~Picture() { gdImageDestroy(im); }
    int at(double lat, double lon) const {
        return gdImageGetPixel(im, (int)(lon + 180), (int)(90 - lat));
    }
};

// A box ring in degrees, corners listed round it.
ShoreRing box(int level, int south, int west, int north, int east) {
    return {0,
            level,
            0,
            {{south * 60, west * 60},
             {north * 60, west * 60},
             {north * 60, east * 60},
             {south * 60, east * 60}}};
}

TEST(LandFill, NestedPolygonsByLevelInAnyOrder) {
    // Listed innermost first: a pond on an island in a lake on a continent.
    std::vector<ShoreRing> rings = {box(4, 14, 14, 16, 16), box(3, 12, 12, 18, 18),
                                    box(2, 5, 5, 25, 25), box(1, 0, 0, 30, 30)};
    Picture p;
    fillShores(p.im, rings, LAND, WATER);
    struct Case {
        const char *what;
        double lat, lon;
        int want;
    } cases[] = {
        {"sea", -20.5, -20.5, WATER}, {"continent", 2.5, 2.5, LAND}, {"lake", 8.5, 8.5, WATER},
        {"island", 12.5, 12.5, LAND}, {"pond", 15.5, 15.5, WATER},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p.at(c.lat, c.lon), c.want) << c.what;
}

TEST(LandFill, RingAcross180FillsBothEdges) {
    // 170 E to 170 W, its longitudes continuous past 180.
    std::vector<ShoreRing> rings = {box(1, 10, 170, 20, 190)};
    Picture p;
    fillShores(p.im, rings, LAND, WATER);
    EXPECT_EQ(p.at(15.5, 175.5), LAND);
    EXPECT_EQ(p.at(15.5, -175.5), LAND);
    EXPECT_EQ(p.at(15.5, 165.5), WATER);
    EXPECT_EQ(p.at(15.5, -165.5), WATER);
}

TEST(LandFill, RingRoundThePoleIsClosedAlongIt) {
    // Westward round the south pole along 70 S, ending a turn from its start.
    ShoreRing ring{0, 1, -1, {}};
    for (int lon = 20; lon > 20 - 360; lon -= 10)
        ring.pts.push_back({-70 * 60, lon * 60});
    Picture p;
    fillShores(p.im, {ring}, LAND, WATER);
    for (double lon : {-179.5, -90.5, 0.5, 19.5, 20.5, 179.5}) {
        EXPECT_EQ(p.at(-89.5, lon), LAND) << lon;
        EXPECT_EQ(p.at(-70.5, lon), LAND) << lon;
        EXPECT_EQ(p.at(-68.5, lon), WATER) << lon;
    }
}

TEST(LandFill, VerticesLandWhereZelflatPlacesMarks) {
    // zelflat puts longitude -0.3 into column 179 and latitude 10.3 into row 79 of a 360 x 180
    // map: a one-pixel island with a corner there fills that pixel, not the one toward the
    // centre. An island of a tenth of a pixel in the next pixel is left out.
    std::vector<ShoreRing> rings = {
        {0, 1, 0, {{618, -18}, {618, -78}, {678, -78}, {678, -18}}},
        {0, 1, 0, {{600, 30}, {620, 30}, {620, 48}, {600, 48}}},
    };
    Picture p;
    fillShores(p.im, rings, LAND, WATER);
    EXPECT_EQ(gdImageGetPixel(p.im, 179, 79), LAND);
    EXPECT_EQ(gdImageGetPixel(p.im, 180, 79), WATER);
    EXPECT_EQ(gdImageGetPixel(p.im, 179, 80), WATER);
    EXPECT_EQ(gdImageGetPixel(p.im, 180, 80), WATER) << "the small island";
}

} // namespace
