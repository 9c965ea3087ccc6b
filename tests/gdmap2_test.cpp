// World map composition: the outcode, tile culling, the grid's lines for the listed centres and
// steps, and whole maps from small tile files: outline rule, layer switches, detail-level
// thinning, the far side and read errors. Drawn in plain writing mode, so each drawn pixel holds
// its pen's palette index: pen table entry e has palette index e + 1.
#include "gdmap2.h"
#include "projection.h"
#include "segments.h"
#include "wdbtile.h"

#include "cgi_runner.h"
#include "wdbtile_writer.h"

#include <gd.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// Radians in one degree: the tests state angles in degrees, the map functions take radians.
constexpr double DEG = 0.017453292519943295;
constexpr int WHITE = 0;
// The shift by one comes from draw, which allocates white first as index 0. Even entries are front
// pens and odd ones back pens: pen(8) and pen(9) draw the outline and the grid.
int pen(int entry) {
    return entry + 1;
}

// The code is a sum of bits: 1 left, 2 right, 4 above, 8 below. (11, -11) is right and above, so 2
// + 4 = 6. Points on the edge, such as (10, -10), count as inside.
TEST(GdMap2, Outcode) {
    struct Case {
        int x, y, expect;
    } cases[] = {
        {0, 0, 0},   {10, -10, 0}, {-10, 10, 0}, {11, -11, 6},
        {-11, 0, 1}, {0, 11, 8},   {11, 11, 10}, {-11, -11, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outside(c.x, c.y, -10, -10, 10, 10), c.expect) << c.x << "," << c.y;
}

// The centres 360, 180 and 200, 150 belong to pictures of 720 x 360 and 400 x 300. At a flat
// radius of 3590 a degree is about 20 pixels, so a tile can cover the picture with no corner in
// it; testing corners alone would lose such a tile. The first globe row expects 1 for a tile on
// the far side even with backface 0: being behind the globe does not cull it here.
TEST(GdMap2, TileCulling) {
    struct Case {
        int ilat, ilon, projection;
        double clon, radius;
        int backface, ctr_x, ctr_y, expect;
        const char *why;
    } cases[] = {
        {4, 9, 0, 0, 3590, 0, 360, 180, 1, "flat zoom 10: all corners outside, box covers"},
        {4, 8, 0, 0, 3590, 0, 360, 180, 1, "the same west of the centre"},
        {4, 12, 0, 0, 3590, 0, 360, 180, 0, "flat zoom 10: beyond the east edge"},
        {4, 4, 0, 0, 3590, 0, 360, 180, 0, "flat zoom 10: beyond the west edge"},
        {7, 9, 0, 0, 3590, 0, 360, 180, 0, "flat zoom 10: above the picture"},
        {4, 0, 0, 10 * DEG, 3590, 0, 360, 180, 1, "spread across the map by the wrap"},
        {4, 17, 0, 0, 359, 0, 360, 180, 1, "flat zoom 1: east edge of the world"},
        {4, 0, 1, 0, 149, 0, 200, 150, 1, "globe zoom 1: far tile, corners inside"},
        {4, 0, 1, 0, 149, 1, 200, 150, 1, "again drawing the far side: the box"},
        {4, 9, 1, 0, 1490, 0, 200, 150, 1, "globe zoom 10: centre tile, corners outside"},
        {4, 12, 1, 0, 1490, 0, 200, 150, 0, "globe zoom 10: off to the east"},
        {5, 0, 1, 0, 745, 1, 200, 150, 1, "globe zoom 5: far corner inside"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tileIsVisible(c.ilat, c.ilon, c.projection, 0, c.clon, c.radius, c.backface,
                                c.ctr_x, c.ctr_y),
                  c.expect)
            << c.why;
}

// Expected lines for one centre and step, all in whole degrees. meridians is a count; the
// parallels are listed in full because their order is checked too.
struct GridCase {
    int clat, clon, step;
    std::vector<int> parallels; // in drawing order
    int firstMeridian, meridians;
};

TEST(GdMap2, GridLines) {
    // Both ends are included and the sign of step gives the direction. step must not be 0, which
    // would never end; the case with step 0 therefore lists its parallels as {}.
    auto range = [](int from, int to, int step) {
        std::vector<int> v;
        for (int x = from; step > 0 ? x <= to : x >= to; x += step)
            v.push_back(x);
        return v;
    };
    // For a non-zero step the first meridian is clon + 90 cut toward zero to a multiple of step,
    // then wrapped: 180 + 90 = 270 gives 260, which is -100, while -180 + 90 = -90 gives -80. The
    // count is 360 / step rounded up, so step 7 has 52. Parallels start in the south for a
    // northern centre and in the north otherwise; with step 7 they are not symmetric about the
    // equator and are mirrored as a whole.
    GridCase cases[] = {
        {10, 0, 20, range(-80, 80, 20), 80, 18},
        {0, 0, 20, range(80, -80, -20), 80, 18},
        {-10, 0, 20, range(80, -80, -20), 80, 18},
        {10, 0, 30, range(-60, 60, 30), 90, 12},
        {10, 0, 90, {0}, 90, 4},
        {10, 0, 7, range(-89, 86, 7), 84, 52},
        {-10, 0, 7, range(89, -86, -7), 84, 52},
        {10, 180, 20, range(-80, 80, 20), -100, 18},
        {10, -180, 20, range(-80, 80, 20), -80, 18},
        {10, 180, 7, range(-89, 86, 7), -94, 52},
        {10, 0, 1, range(-89, 89, 1), 90, 360},
        {10, 0, 0, {}, 0, 0},
    };
    for (const GridCase &c : cases) {
        std::string why = "clat " + std::to_string(c.clat) + " clon " + std::to_string(c.clon) +
                          " step " + std::to_string(c.step);
        // Has to hold the densest case, step 1, with 179 parallels and 360 meridians: 539 lines.
        GridLine lines[GRID_MAX_LINES];
        int n = gridLines(c.clat * DEG, c.clon * DEG, c.step, lines);
        // An ASSERT, because the loops below read that many lines and the rest of the array is not
        // set.
        ASSERT_EQ(n, (int)c.parallels.size() + c.meridians) << why;
        for (size_t k = 0; k < c.parallels.size(); k++) {
            EXPECT_EQ(lines[k].lat1, c.parallels[k]) << why;
            EXPECT_EQ(lines[k].lat2, c.parallels[k]) << why;
            EXPECT_EQ(lines[k].lon1, c.firstMeridian) << why << ": parallels span the meridians";
            EXPECT_EQ(lines[k].lon2, c.firstMeridian + 360) << why;
        }
        for (int m = 0; m < c.meridians; m++) {
            // The meridians follow the parallels in the array.
            const GridLine &l = lines[c.parallels.size() + m];
            EXPECT_EQ(l.lon1, c.firstMeridian + m * c.step) << why;
            EXPECT_EQ(l.lon2, l.lon1) << why;
            // A meridian starts at the pole farther from the centre. On the equator it starts in
            // the south, although the parallels of that case start in the north.
            EXPECT_EQ(l.lat1, c.clat < 0 ? 90 : -90) << why;
            EXPECT_EQ(l.lat2, -l.lat1) << why;
        }
    }
    GridLine lines[GRID_MAX_LINES];
    // 9.2e15 degrees, where adding 1 no longer changes a double.
    EXPECT_EQ(gridLines(0, 1.6e14, 1, lines), GRID_MAX_LINES) << "a loop that cannot advance";
    // A negative step gives no lines, just as 0 does.
    EXPECT_EQ(gridLines(0, 0, -5, lines), 0);
    EXPECT_EQ(gridLines(0, 0, 1000, lines), 1) << "no parallel, one meridian";
}

// A map drawn from a tile file of the test's own making, with the store loaded from a fresh root.
class WorldMap : public testing::Test {
  protected:
    TempRoot root;
    WdbtileWriter file;
    // Owned by the fixture: each draw destroys the picture before it, and TearDown the last one.
    gdImagePtr im = nullptr;
    // The working directory belongs to the whole process, so it is saved here and TearDown goes
    // back to it for the tests that follow.
    std::string cwd;

    void SetUp() override {
        char buf[4096];
        cwd = getcwd(buf, sizeof buf) ? buf : ".";
        root.writeSetup("VornaDistribDir " + root.at("data") + "\n");
        ASSERT_EQ(chdir(root.at("cgi-bin").c_str()), 0);
        // Line kind k gets entry 2k as its front pen and 2k + 1 as its back pen. Kinds 0 to 3 are
        // the layers of the tile file, 4 is the outline and grid.
        for (int k = 0; k < 5; k++) {
            MapGCStr front{1, pen(2 * k)}, back{1, pen(2 * k + 1)};
            setMapGC(k, &front, &back);
        }
    }
    void TearDown() override {
        if (im)
            gdImageDestroy(im);
        // Otherwise the next test could draw from the tiles loaded by this one.
        resetTileStore();
        EXPECT_EQ(chdir(cwd.c_str()), 0);
    }
    // Writes the file, makes a white w x h picture with 10 pen colours and draws the map on it.
    int draw(int w, int h, int projection, double radius, std::vector<int> desired = {1, 1, 1, 1},
             int resolution = 2, int backface = 0, int grid = 0, double clat = 0, double clon = 0) {
        if (!file.write(root.at("data/WDBTILE")))
            ADD_FAILURE() << "cannot write the tile file";
        // A test may draw several times with a changed file, so the store is emptied to have the
        // new bytes read.
        resetTileStore();
        if (im)
            gdImageDestroy(im);
        im = gdImageCreate(w, h);
        // White must be allocated first to get index 0; the ten pens then take 1 to 10, as pen()
        // assumes.
        gdImageColorAllocate(im, 255, 255, 255);
        for (int e = 0; e < 10; e++)
            gdImageColorAllocate(im, 20 * e, 100, 200 - 20 * e);
        gdImageFilledRectangle(im, 0, 0, w - 1, h - 1, WHITE);
        return drawWorldMap(im, desired.data(), resolution, projection, backface, grid, clat * DEG,
                            clon * DEG, radius, w / 2, h / 2);
    }
    int at(int x, int y) const { return gdImageGetPixel(im, x, y); }
    int count(int color) const {
        int n = 0;
        for (int y = 0; y < gdImageSY(im); y++)
            for (int x = 0; x < gdImageSX(im); x++)
                n += at(x, y) == color;
        return n;
    }
    // Equal to the count of the expected pens, it proves that nothing else was drawn.
    int countNonWhite() const { return gdImageSX(im) * gdImageSY(im) - count(WHITE); }
};

TEST_F(WorldMap, GlobeOutline) {
    ASSERT_EQ(draw(400, 300, 1, 149), 0);
    // The four extremes of a circle of radius 149 around (200, 150): x 200 + 149 = 349 and 51, y 1
    // and 299.
    for (auto [x, y] : {std::pair{349, 150}, {51, 150}, {200, 1}, {200, 299}})
        EXPECT_EQ(at(x, y), pen(8)) << x << "," << y;
    EXPECT_EQ(countNonWhite(), count(pen(8))) << "only the outline";
    EXPECT_EQ(at(200, 150), WHITE);

    ASSERT_EQ(draw(400, 300, 1, 447), 0);
    EXPECT_EQ(countNonWhite(), 0) << "radius 447 >= 1.5 x 200: no outline";
    // The corners are 250 pixels from the centre, so a circle of radius 240 still passes through
    // the picture close to them.
    ASSERT_EQ(draw(400, 300, 1, 240), 0);
    EXPECT_GT(count(pen(8)), 0) << "radius 240 < 300: drawn, cut by the picture";
    ASSERT_EQ(draw(720, 360, 0, 359), 0);
    EXPECT_EQ(countNonWhite(), 0) << "a flat map has no outline";
}

// Flat map, 1 pixel per degree: 400 x 200, centre (200, 100), the world from x 20 to 380. A line
// at a whole degree lies on that pixel or, by truncation of a value a hair short, one closer to
// the centre.

TEST_F(WorldMap, FlatGrid) {
    ASSERT_EQ(draw(400, 200, 0, 180, {1, 1, 1, 1}, 2, 0, 30), 0);
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    // The second pixel tried is one step toward the centre: parallel 60 may lie on row 40 or 41,
    // parallel -60 on 160 or 159. Parallel 0 has only row 100.
    for (int lat : {-60, -30, 0, 30, 60})
        for (int x = 21; x <= 379; x += 7) {
            int y = 100 - lat;
            EXPECT_TRUE(at(x, y) == pen(8) || at(x, y + sign(lat)) == pen(8))
                << "parallel " << lat << " at x " << x;
        }
    for (int lon = -150; lon <= 180; lon += 30) // 180 lies on one edge, the other stays empty
        for (int y = 11; y <= 189; y += 9) {
            int x = 200 + lon;
            EXPECT_TRUE(at(x, y) == pen(8) || at(x - sign(lon), y) == pen(8))
                << "meridian " << lon << " at y " << y;
        }
    // 15 E, 15 S: the middle of a grid cell, so no line may pass here.
    EXPECT_EQ(at(215, 115), WHITE);
    EXPECT_EQ(at(200, 5), WHITE) << "meridians end at the poles";
    EXPECT_EQ(count(pen(9)), 0) << "no far side on a flat map";
}

TEST_F(WorldMap, GlobeGridFarSide) {
    ASSERT_EQ(draw(400, 300, 1, 149, {1, 1, 1, 1}, 2, 0, 30), 0);
    EXPECT_EQ(at(200, 150), pen(8)) << "the equator, on the near side";
    EXPECT_EQ(count(pen(9)), 0);
    // Without tilt the far half's grid lines fall exactly on those of the near half. A centre at
    // 40 N separates them, so the back pen shows.
    ASSERT_EQ(draw(400, 300, 1, 149, {1, 1, 1, 1}, 2, 1, 30, 40, 0), 0);
    EXPECT_GT(count(pen(9)), 0) << "the far side of a tilted globe in the back pen";
}

TEST_F(WorldMap, LayerSwitches) {
    // Half degrees keep clear of the rounding at whole ones: 0.5 N falls on row 100 and 2.5 N on
    // row 98. From 1.5 E to 15.5 E is x 201 to 215, so each layer adds 15 pixels and the layers
    // never share a row.
    for (int layer = 0; layer < 4; layer++)
        file.polyline(layer, {{2.0 * layer + 0.5, 1.5, 1}, {2.0 * layer + 0.5, 15.5, 0}});
    ASSERT_EQ(draw(400, 200, 0, 180, {1, 0, 0, 0}), 0);
    for (int x = 201; x <= 215; x++)
        EXPECT_EQ(at(x, 100), pen(0)) << x;
    EXPECT_EQ(countNonWhite(), 15) << "only the coastline";

    ASSERT_EQ(draw(400, 200, 0, 180), 0);
    for (int layer = 0; layer < 4; layer++)
        EXPECT_EQ(at(208, 100 - 2 * layer), pen(2 * layer)) << "layer " << layer << "'s front pen";
    EXPECT_EQ(countNonWhite(), 60);

    ASSERT_EQ(draw(400, 200, 0, 180, {0, 1, 0, 1}), 0);
    EXPECT_EQ(at(208, 98), pen(2));
    EXPECT_EQ(at(208, 94), pen(6));
    EXPECT_EQ(countNonWhite(), 30);
}

TEST_F(WorldMap, DetailLevels) {
    // Levels 3, 4, 0 on the row of 5 N; then 1, 0 on the row of 5 S.
    file.polyline(0, {{5.5, 2.5, 3}, {5.5, 8.5, 4}, {5.5, 14.5, 0}});
    file.polyline(0, {{-5.5, 2.5, 1}, {-5.5, 14.5, 0}});
    // Then two detail points on the equator that no level-0 point ends.
    int ilat = WdbtileWriter::tileLat(5), ilon = WdbtileWriter::tileLon(2);
    file.record(ilat, ilon, 0x11, 30, 150);
    file.record(ilat, ilon, 0x11, 30, 870);

    // Resolution 2 keeps points of level 2 and below. 5 N loses its levels 3 and 4 and is left
    // with one point, which makes no line; 5 S keeps both and covers x 202 to 214, 13 pixels.
    ASSERT_EQ(draw(400, 200, 0, 180, {1, 1, 1, 1}, 2), 0);
    EXPECT_EQ(at(208, 95), WHITE) << "5 N thinned to its end point: not drawn";
    EXPECT_EQ(at(208, 105), pen(0)) << "5 S drawn";
    EXPECT_EQ(countNonWhite(), 13) << "no line from 5 N's end point into 5 S, none on the equator";

    // Resolution 4 also keeps levels 3 and 4, so both rows are drawn, 2 x 13 pixels. The two
    // points on the equator still make no line.
    ASSERT_EQ(draw(400, 200, 0, 180, {1, 1, 1, 1}, 4), 0);
    EXPECT_EQ(at(205, 95), pen(0));
    EXPECT_EQ(countNonWhite(), 26);

    // A new writer drops the lines added so far; the next draw writes the file again.
    file = WdbtileWriter();
    file.polyline(0, {{5.5, 2.5, 5}, {5.5, 14.5, 0}});
    file.polyline(0, {{-5.5, 2.5, 6}, {-5.5, 14.5, 0}});
    // Levels 5 and 6 lie on either side of the default limit, so one row appears and the other
    // does not.
    ASSERT_EQ(draw(400, 200, 0, 180, {1, 1, 1, 1}, 0), 0);
    EXPECT_EQ(at(208, 95), pen(0)) << "resolution 0 means 5";
    EXPECT_EQ(at(208, 105), WHITE);
}

TEST_F(WorldMap, GlobeFarSideLines) {
    // On the equator behind the globe, 178 W to 162 W: mirrored to x 154 .. 195 on row 150.
    file.polyline(0, {{0, -178, 1}, {0, -162, 0}});
    // x is 200 + 149 sin(lon): 178 W gives about 195 and 162 W about 154. Only backface differs
    // between the two draws, so the same line is first left out and then drawn.
    ASSERT_EQ(draw(400, 300, 1, 149, {1, 1, 1, 1}, 2, 0), 0);
    EXPECT_EQ(count(pen(0)) + count(pen(1)), 0) << "far side left out";
    ASSERT_EQ(draw(400, 300, 1, 149, {1, 1, 1, 1}, 2, 1), 0);
    EXPECT_EQ(at(170, 150), pen(1)) << "drawn in the back pen";
    EXPECT_EQ(count(pen(0)), 0);
}

TEST_F(WorldMap, ReadErrorBeforeDrawing) {
    file.polyline(0, {{0, 1, 1}, {0, 15, 0}});
    // The file also holds a good line, yet neither it nor the outline may appear: the damaged list
    // has to be found before the first pixel is drawn.
    file.setOffset(8, 17, -6); // a list before the start of the file
    EXPECT_EQ(draw(400, 300, 1, 149), -3);
    EXPECT_EQ(countNonWhite(), 0) << "not even the outline";
}
} // namespace
