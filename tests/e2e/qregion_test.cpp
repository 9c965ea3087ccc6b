// qregion end to end: regions drawn over a world map read from a fixture WDBTILE, in both
// projections, with the colours of region, map line and both blended; the glyph of a tiny
// region; usage errors, a region that cannot be drawn and a missing tile file leave no picture.
#include "child_process.h"
#include "cgi_runner.h"
#include "gif_check.h"
#include "wdbtile_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const Rgb WHITE = {255, 255, 255};
const Rgb TINT = {0, 102, 204};
const Rgb COAST = {204, 127, 178};         // the coastline colour blended on white
const Rgb TINT_ON_WHITE = {127, 178, 229}; // the region blended on white
const Rgb TINT_ON_COAST = {102, 114, 191}; // the region blended on the blended coastline

// A root with a coastline along latitude 20 from longitude 0 to 60 and a meridian line at
// longitude -30, nothing else.
struct MapRoot {
    TempRoot root;
    explicit MapRoot(bool withTiles = true) {
        root.writeStandardSetup("VornaDistribDir " + root.at("data") + "\n");
        if (!withTiles)
            return;
        WdbtileWriter w;
        for (double lon0 = 0; lon0 < 60; lon0 += 20) {
            std::vector<WdbPoint> line;
            for (double lon = lon0; lon <= lon0 + 20; lon += 1)
                line.push_back({20, lon, 1});
            w.polyline(0, line);
        }
        std::vector<WdbPoint> meridian;
        for (double lat = -10; lat <= 10; lat += 1)
            meridian.push_back({lat, -30, 1});
        w.polyline(0, meridian);
        root.writeFile("data/WDBTILE", w.bytes());
    }
};

struct ToolRun {
    ChildResult r;
    GdImage im;
    bool written = false;
};

ToolRun qregion(const MapRoot &m, std::vector<std::string> args) {
    std::string out = m.root.at("tmp/out.gif");
    args.insert(args.begin(), {"--root", m.root.path()});
    args.push_back(out);
    ToolRun run;
    run.r = runProgram(QREGION_BIN, args);
    std::ifstream f(out, std::ios::binary);
    if (f) {
        std::stringstream s;
        s << f.rdbuf();
        run.im = decodeGif(s.str());
    }
    run.written = access(out.c_str(), F_OK) == 0;
    unlink(out.c_str());
    return run;
}

int countColor(gdImagePtr im, const Rgb &c, int *minx = nullptr, int *maxx = nullptr) {
    int n = 0;
    for (int y = 0; y < gdImageSY(im); ++y)
        for (int x = 0; x < gdImageSX(im); ++x)
            if (pixelRgb(im, x, y) == c) {
                n++;
                if (minx && x < *minx)
                    *minx = x;
                if (maxx && x > *maxx)
                    *maxx = x;
            }
    return n;
}

TEST(Qregion, BoxOverTheMapBlendsWithItsLines) {
    MapRoot m;
    // Globe 400 x 400 centred on (20, 30): the box 10..30 by 20..40 holds part of the coastline.
    ToolRun run = qregion(
        m, {"--size", "400x400", "--center", "20,30", "--grid", "0", "--box", "10,20,30,40"});
    ASSERT_EQ(run.r.status, 0) << run.r.err;
    EXPECT_EQ(run.r.err, "qregion: region drawn\n");
    ASSERT_TRUE(run.im);
    EXPECT_EQ(gdImageSX(run.im.get()), 400);
    // The coastline inside the box is blended twice, outside once; the region's own pixels are
    // the region blended on white.
    int inMin = 1000, inMax = -1, outMin = 1000, outMax = -1;
    EXPECT_GT(countColor(run.im.get(), TINT_ON_COAST, &inMin, &inMax), 20);
    EXPECT_GT(countColor(run.im.get(), COAST, &outMin, &outMax), 40);
    EXPECT_GT(countColor(run.im.get(), TINT_ON_WHITE), 1000);
    // The box spans longitudes 20 to 40 around the centre 30: the doubly blended coast lies
    // between the plain parts on either side.
    EXPECT_LT(outMin, inMin);
    EXPECT_GT(outMax, inMax);
    // The centre of the picture lies inside the box, a corner of it outside the globe.
    EXPECT_NE(pixelRgb(run.im.get(), 200, 200), WHITE);
    EXPECT_EQ(pixelRgb(run.im.get(), 0, 0), WHITE);
}

TEST(Qregion, PolygonOnTheFlatMapAndGlobeTint) {
    MapRoot m;
    ToolRun run = qregion(m, {"--proj", "plate", "--size", "720x360", "--grid", "0", "--poly",
                              "10,-40,-10,-20,-10,-40", "--color", "0,102,204"});
    ASSERT_EQ(run.r.status, 0) << run.r.err;
    ASSERT_TRUE(run.im);
    // The meridian line at -30 runs through the triangle: both blends appear.
    EXPECT_GE(countColor(run.im.get(), TINT_ON_COAST), 3);
    EXPECT_GT(countColor(run.im.get(), TINT_ON_WHITE), 200);
    // Plate: x = 360 + lon * 359/180, y = 180 - lat * 359/180; a point inside the triangle.
    EXPECT_NE(pixelRgb(run.im.get(), 360 - 65, 180 + 4), WHITE);
    EXPECT_EQ(pixelRgb(run.im.get(), 360 + 200, 180), WHITE);

    // The whole globe tinted, no map.
    ToolRun tint = qregion(m, {"--nomap", "--size", "100x100", "--global", "0,102,204"});
    ASSERT_EQ(tint.r.status, 0) << tint.r.err;
    ASSERT_TRUE(tint.im);
    EXPECT_EQ(pixelRgb(tint.im.get(), 0, 0), WHITE);
    EXPECT_GT(countColor(tint.im.get(), TINT_ON_WHITE), 1500);
    EXPECT_NE(pixelRgb(tint.im.get(), 50, 50), WHITE);
}

TEST(Qregion, TinyRegionShowsItsGlyph) {
    MapRoot m;
    ToolRun run = qregion(
        m, {"--size", "100x100", "--grid", "0", "--box", "10,20,10.6,20.6", "--label", "TINY"});
    ASSERT_EQ(run.r.status, 0) << run.r.err;
    EXPECT_EQ(run.r.err, "qregion: region too small, glyph drawn\n");
    ASSERT_TRUE(run.im);
    int text = countColor(run.im.get(), TINT);
    EXPECT_GT(text, 40);
    EXPECT_EQ(text + countColor(run.im.get(), WHITE), 100 * 100);
}

const std::string kSize =
    "qregion: the size is WxH with sides up to 65535 and at most 25000000 pixels, not ";

TEST(Qregion, OptionsAtTheirBoundsAreAccepted) {
    MapRoot m;
    const std::vector<std::string> cases[] = {
        {"--nomap", "--size", "1x1", "--global", "0,0,0"},
        {"--nomap", "--size", "65535x1", "--global", "255,255,255"},
        {"--nomap", "--size", "1x65535", "--global", "1,2,3"},
        {"--nomap", "--size", "381x65535", "--global", "1,2,3"}, // 24968835 pixels
        {"--nomap", "--size", "40x30", "--center", "90,180", "--zoom", "20", "--grid", "90",
         "--depth", "10", "--pole", "0", "--box", "-10,170,10,-170"},
        {"--nomap", "--size", "40x30", "--center", "-90,-180", "--zoom", "1", "--grid", "0",
         "--depth", "1", "--pole", "0", "--color", "255,255,255", "--box", "-60,-90,60,90"},
    };
    for (const std::vector<std::string> &args : cases) {
        ToolRun run = qregion(m, args);
        EXPECT_EQ(run.r.status, 0) << args[2] << " " << run.r.err;
        EXPECT_TRUE(run.written) << args[2];
    }
}

TEST(Qregion, FailuresLeaveNoPicture) {
    MapRoot m;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err; // a line of standard error
    } cases[] = {
        {{"--box", "10,20,30"}, 2, "qregion: vertices are LAT,LON pairs of numbers, not 10,20,30"},
        {{"--poly", "10,20,95,0"},
         2,
         "qregion: latitudes lie in -90..90 and longitudes in -180..180: 10,20,95,0"},
        {{"--poly", "10,20,nan,0"},
         2,
         "qregion: vertices are LAT,LON pairs of numbers, not 10,20,nan,0"},
        {{"--depth", "11", "--box", "1,2,3,4"},
         2,
         "qregion: --depth needs a whole number from 1 to 10, not 11"},
        {{"--size", "100000x100000", "--box", "1,2,3,4"}, 2, kSize + "100000x100000"},
        {{"--size", "65536x1", "--box", "1,2,3,4"}, 2, kSize + "65536x1"},
        {{"--size", "1x65536", "--box", "1,2,3,4"}, 2, kSize + "1x65536"},
        {{"--size", "382x65535", "--box", "1,2,3,4"}, 2, kSize + "382x65535"}, // 25034370 pixels
        {{"--size", "0x10", "--box", "1,2,3,4"}, 2, kSize + "0x10"},
        {{"--size", "10x0", "--box", "1,2,3,4"}, 2, kSize + "10x0"},
        {{"--size", "10x10x", "--box", "1,2,3,4"}, 2, kSize + "10x10x"},
        {{"--center", "91,0", "--box", "1,2,3,4"},
         2,
         "qregion: the centre is LAT,LON in whole degrees, not 91,0"},
        {{"--center", "0,-181", "--box", "1,2,3,4"},
         2,
         "qregion: the centre is LAT,LON in whole degrees, not 0,-181"},
        {{"--center", "0.5,0", "--box", "1,2,3,4"},
         2,
         "qregion: the centre is LAT,LON in whole degrees, not 0.5,0"},
        {{"--zoom", "0.99", "--box", "1,2,3,4"}, 2, "qregion: the zoom lies in 1..20, not 0.99"},
        {{"--zoom", "20.01", "--box", "1,2,3,4"}, 2, "qregion: the zoom lies in 1..20, not 20.01"},
        {{"--grid", "-1", "--box", "1,2,3,4"},
         2,
         "qregion: --grid needs a whole number from 0 to 90, not -1"},
        {{"--grid", "91", "--box", "1,2,3,4"},
         2,
         "qregion: --grid needs a whole number from 0 to 90, not 91"},
        {{"--depth", "0", "--box", "1,2,3,4"},
         2,
         "qregion: --depth needs a whole number from 1 to 10, not 0"},
        {{"--pole", "3", "--box", "1,2,3,4"},
         2,
         "qregion: --pole needs a whole number from 0 to 2, not 3"},
        {{"--pole", "-1", "--box", "1,2,3,4"},
         2,
         "qregion: --pole needs a whole number from 0 to 2, not -1"},
        {{"--color", "256,0,0", "--box", "1,2,3,4"},
         2,
         "qregion: colour components are whole numbers from 0 to 255, not 256,0,0"},
        {{"--color", "0,-1,0", "--box", "1,2,3,4"},
         2,
         "qregion: colour components are whole numbers from 0 to 255, not 0,-1,0"},
        {{"--global", "0,0,0.5"},
         2,
         "qregion: colour components are whole numbers from 0 to 255, not 0,0,0.5"},
        {{"--box", "10,181,20,30"},
         2,
         "qregion: latitudes lie in -90..90 and longitudes in -180..180: 10,181,20,30"},
        {{"--box", "-90.5,0,20,30"},
         2,
         "qregion: latitudes lie in -90..90 and longitudes in -180..180: -90.5,0,20,30"},
        {{"--proj", "mercator", "--box", "1,2,3,4"},
         2,
         "qregion: the projection is ortho or plate, not mercator"},
        {{"--size", "50x50"}, 2, "qregion: nothing to draw: give --poly, --box or --global"},
        {{"--poly", "10,20"}, 1, "qregion: no region"},
    };
    for (const Case &c : cases) {
        ToolRun run = qregion(m, c.args);
        EXPECT_EQ(run.r.status, c.status) << c.err;
        EXPECT_NE(run.r.err.find(c.err + "\n"), std::string::npos) << run.r.err;
        EXPECT_FALSE(run.written) << c.err;
    }
    // Without a tile file the map fails and nothing is written.
    MapRoot bare(false);
    ToolRun run = qregion(bare, {"--box", "1,2,3,4"});
    EXPECT_EQ(run.r.status, 255);
    EXPECT_NE(run.r.err.find("WDBTILE"), std::string::npos) << run.r.err;
    EXPECT_FALSE(run.written);
}

} // namespace
