// Areas and points: the dot's 21 pixels, far-side dots, area sides in pairs (closed and open), the
// longitude continuity rules, the clockwise test and the shared edge bits. Plain writing mode.
#include "areas.h"

#include <gd.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace {
constexpr double PI = 3.141592653589793;
constexpr double DEG = PI / 180;
constexpr int WHITE = 0, FRONT = 1, BACK = 2;

struct Picture {
    gdImagePtr im;
    MapGCStr front{2, FRONT}, back{1, BACK};
    Picture(int w, int h) : im(gdImageCreate(w, h)) {
        gdImageColorAllocate(im, 255, 255, 255);
        gdImageColorAllocate(im, 200, 0, 0);
        gdImageColorAllocate(im, 0, 0, 200);
    }
    ~Picture() { gdImageDestroy(im); }
    int at(int x, int y) const { return gdImageGetPixel(im, x, y); }
    std::set<std::pair<int, int>> drawn() const {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < gdImageSY(im); y++)
            for (int x = 0; x < gdImageSX(im); x++)
                if (at(x, y) != WHITE)
                    s.insert({x, y});
        return s;
    }
};

TEST(Areas, DotCoversFiveByFiveWithoutCorners) {
    Picture pic(200, 100);
    // Flat map centred on (0, 0): the centre lands on the picture position (100, 50).
    EXPECT_EQ(drawMapPoint(0, 0, 0, 0, 90, pic.im, &pic.front, &pic.back, 100, 50, 0, 0), 0);
    std::set<std::pair<int, int>> want;
    for (int y = 48; y <= 52; y++)
        for (int x = 98; x <= 102; x++)
            want.insert({x, y});
    for (auto c : {std::pair{98, 48}, {102, 48}, {98, 52}, {102, 52}})
        want.erase(c);
    ASSERT_EQ(want.size(), 21u);
    EXPECT_EQ(pic.drawn(), want) << "width 2 is not applied to dots";
    EXPECT_EQ(pic.at(100, 50), FRONT);

    // A second dot elsewhere: the pattern's first entry moves, the offsets stay.
    Picture two(200, 100);
    drawMapPoint(0, 0, 0, 0, 90, two.im, &two.front, &two.back, 150, 20, 0, 0);
    EXPECT_EQ(two.drawn().size(), 21u);
    EXPECT_EQ(two.at(150, 20), FRONT);
    EXPECT_EQ(two.at(148, 18), WHITE);
}

TEST(Areas, DotsOnTheGlobe) {
    Picture pic(200, 200);
    EXPECT_EQ(drawMapPoint(0, PI, 0, 0, 90, pic.im, &pic.front, &pic.back, 100, 100, 1, 0), -1);
    EXPECT_TRUE(pic.drawn().empty());
    EXPECT_EQ(drawMapPoint(0, PI, 0, 0, 90, pic.im, &pic.front, &pic.back, 100, 100, 1, 1), 0);
    EXPECT_EQ(pic.drawn().size(), 21u);
    EXPECT_EQ(pic.at(100, 100), BACK);
    EXPECT_EQ(drawMapPoint(0.5, 0, 0, 0, 90, pic.im, &pic.front, &pic.back, 100, 100, 1, 0), 0);
    EXPECT_EQ(pic.at(100, 100 - (int)(90 * sin(0.5) + 1e-9)), FRONT);
}

TEST(Areas, DrawPointsModes) {
    Picture pic(50, 50);
    gdPoint one[] = {{10, 10}};
    drawPoints(pic.im, &pic.front, one, 1, 0);
    drawPoints(pic.im, &pic.front, one, 1, 1);
    EXPECT_TRUE(pic.drawn().empty()) << "one point draws nothing";
    gdPoint pts[] = {{10, 10}, {3, 4}, {20, 30}};
    drawPoints(pic.im, &pic.front, pts, 3, 0);
    EXPECT_EQ(pic.drawn(), (std::set<std::pair<int, int>>{{10, 10}, {3, 4}, {20, 30}}));
    Picture rel(50, 50);
    drawPoints(rel.im, &rel.front, pts, 3, 1);
    EXPECT_EQ(rel.drawn(), (std::set<std::pair<int, int>>{{10, 10}, {13, 14}, {33, 44}}));
}

TEST(Areas, ClockwiseAndEdgeBits) {
    EXPECT_EQ(points_clockwise(0, 1, 0, 0, 1, 0), 1);
    EXPECT_EQ(points_clockwise(1, 0, 0, 0, 0, 1), 0);
    EXPECT_EQ(points_clockwise(0, -1, 0, 0, 0, 1), 0) << "straight on is not a turn";
    struct Case {
        int x1, y1, x2, y2, expect;
    } cases[] = {
        {-5, 3, -1, 8, 8}, {-5, 3, 5, 5, 0},    {3, 12, 8, 15, 1},  {3, -2, 8, -1, 2},
        {11, 3, 12, 9, 4}, {-5, 12, -1, 15, 9}, {-5, 12, 5, 15, 1}, {-5, -5, 15, 15, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(line_check(0, 10, 0, 10, c.x1, c.y1, c.x2, c.y2), c.expect)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

// A square 40 degrees either side of the origin, corners clockwise from the north-west, on a flat
// map at 4 pixels per degree: 800 x 400, centre (400, 200); the meridian sides at x 240 and 560.
// The other two sides are great circles, bowing to 47.6 degrees at longitude 0 (row 10 or 390).
TEST(Areas, SidesInPairs) {
    double lat[] = {40 * DEG, 40 * DEG, -40 * DEG, -40 * DEG, 40 * DEG};
    double lon[] = {-40 * DEG, 40 * DEG, 40 * DEG, -40 * DEG, -40 * DEG};
    MapGCStr pen{1, FRONT};
    int bow = (int)(4 * atan(tan(40 * DEG) / cos(40 * DEG)) / DEG);
    struct Case {
        int n_sides, join;
        bool west;
        const char *why;
    } cases[] = {
        {4, 1, true, "closed: 0-1, 2-1, 2-3, 0-3"},
        {3, 0, false, "open, 4 points: 0-1, 2-1, 2-3"},
        {4, 0, true, "open, 5 points: the fifth closes it"},
    };
    for (const Case &c : cases) {
        Picture pic(800, 400);
        drawArea(lat, lon, c.n_sides, 1, 0, pic.im, &pen, &pen, 0, 0, 720, 400, 200, 0, 0, c.join);
        auto near = [&](int x, int y) {
            return pic.at(x, y - 1) == FRONT || pic.at(x, y) == FRONT || pic.at(x, y + 1) == FRONT;
        };
        EXPECT_TRUE(near(400, 200 - bow)) << c.why << ": north side";
        EXPECT_EQ(pic.at(400, 40), WHITE) << c.why << ": a great circle, not the parallel";
        EXPECT_TRUE(near(400, 200 + bow)) << c.why << ": south side";
        EXPECT_EQ(pic.at(560, 200), FRONT) << c.why << ": east side";
        EXPECT_EQ(pic.at(240, 200) == FRONT, c.west) << c.why << ": west side";
    }
}

TEST(Areas, LongitudeContinuity) {
    MapGCStr pen{1, FRONT};
    // Across the date line: corners at 170 E and 170 W stay 20 degrees apart instead of spanning
    // the map, so nothing is drawn near longitude 0 (flat map, 1 pixel per degree, 400 x 200).
    {
        double lat[] = {10 * DEG, 10 * DEG, -10 * DEG, -10 * DEG};
        double lon[] = {170 * DEG, -170 * DEG, -170 * DEG, 170 * DEG};
        Picture pic(400, 200);
        drawArea(lat, lon, 4, 0, 0, pic.im, &pen, &pen, 0, 0, 180, 200, 100, 0, 0, 1);
        EXPECT_EQ(pic.at(200, 90), WHITE);
        EXPECT_EQ(pic.at(200, 110), WHITE);
        EXPECT_EQ(pic.at(375, 90), FRONT);
        EXPECT_EQ(pic.at(25, 110), FRONT);
    }
    // A counter-clockwise triple on the equator: the first corner moves a turn west, so its side
    // runs the other way round the world; with pole_inside set it stays.
    double lat[] = {0, 0, -10 * DEG};
    double lon[] = {60 * DEG, -60 * DEG, -60 * DEG};
    for (int pole = 0; pole <= 1; pole++) {
        Picture pic(400, 200);
        drawArea(lat, lon, 2, 0, pole, pic.im, &pen, &pen, 0, 0, 180, 200, 100, 0, 0, 0);
        EXPECT_EQ(pic.at(200, 100) == FRONT, pole == 1) << "pole " << pole;
        EXPECT_EQ(pic.at(320, 100) == FRONT, pole == 0) << "pole " << pole;
        EXPECT_EQ(pic.at(80, 100) == FRONT, pole == 0) << "pole " << pole;
    }
}
} // namespace
