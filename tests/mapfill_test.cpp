// The filled world map on a tile file of the test's own making: an island across 180 degrees with
// a lake in it, and a southern ring around the pole, each cut at the tiles as the tile files cut
// their coastlines. Every pixel's class is checked against where the pixel lies, away from the
// coasts and the map's edge, on both projections, zoomed out (rows from the map's boundary) and
// zoomed in (rows from the picture's edge).
#include "mapfill.h"

#include "projection.h"
#include "wdbtile.h"

#include "cgi_runner.h"
#include "wdbtile_writer.h"

#include <gd.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

namespace {

const double DEG = 0.017453292519943295;

// The southern ring's latitude at lon, degrees: -75 on every tile edge, -73 between.
double southRing(double lon) {
    double t = std::fmod(lon + 180, 20);
    return -75 + 2 * (1 - std::fabs(t - 10) / 10);
}

// Degrees east of a from b the short way, in -180 .. 180.
double lonDiff(double a, double b) {
    return std::remainder(a - b, 360.0);
}

// The island: latitudes 10 to 30, longitudes 170 to -170; its lake 15 to 25, 175 to -175.
bool inBox(double lat, double lon, double half, double margin) {
    return lat > 20 - half + margin && lat < 20 + half - margin &&
           std::fabs(lonDiff(lon, 180)) < half - margin;
}

// The class the fill must give at (lat, lon), degrees, or -1 within margin degrees of a coast.
int expectedClass(double lat, double lon, double margin) {
    bool nearCoast = (inBox(lat, lon, 10, -margin) && !inBox(lat, lon, 10, margin)) ||
                     (inBox(lat, lon, 5, -margin) && !inBox(lat, lon, 5, margin)) ||
                     std::fabs(lat - southRing(lon)) < margin;
    if (nearCoast)
        return -1;
    bool land = (inBox(lat, lon, 10, 0) && !inBox(lat, lon, 5, 0)) || lat < southRing(lon);
    return land ? FILL_LAND : FILL_SEA;
}

class MapFill : public testing::Test {
  protected:
    TempRoot root;
    WdbtileWriter file;
    std::string cwd;

    void SetUp() override {
        char buf[4096];
        cwd = getcwd(buf, sizeof buf) ? buf : ".";
        root.writeSetup("VornaDistribDir " + root.at("data") + "\n");
        ASSERT_EQ(chdir(root.at("cgi-bin").c_str()), 0);
        // Both rings in two pieces, one on each side of 180 degrees, in tile band 10..30.
        for (double half : {10.0, 5.0}) {
            double s = 20 - half, n = 20 + half, w = 180 - half, e = -180 + half;
            file.polyline(5, 17, 0, {{n, 180, 1}, {n, w, 1}, {s, w, 1}, {s, 180, 0}});
            file.polyline(5, 0, 0, {{s, -180, 1}, {s, e, 1}, {n, e, 1}, {n, -180, 0}});
        }
        for (int k = 0; k < 18; k++) {
            double w = -180 + 20 * k;
            file.polyline(0, k, 0, {{-75, w, 1}, {-73, w + 10, 1}, {-75, w + 20, 0}});
        }
        ASSERT_TRUE(file.write(root.at("data/WDBTILE")));
        resetTileStore();
    }
    void TearDown() override {
        resetTileStore();
        EXPECT_EQ(chdir(cwd.c_str()), 0);
    }
};

TEST_F(MapFill, EveryPixelHasTheClassOfWhereItLies) {
    struct Case {
        int projection, w, h;
        double clat, clon, zoom;
        const char *what;
    } cases[] = {
        {0, 362, 181, 0, 0, 1, "flat, the island cut by the map's edge"},
        {0, 362, 181, 0, 180, 1, "flat, the island in the middle"},
        {0, 400, 400, -60, 0, 1, "flat, space beyond the south pole"},
        {0, 200, 150, 20, -178, 16, "flat, zoomed in, the picture's edge on the island"},
        {0, 300, 200, -70, 30, 6, "flat, zoomed in on the southern ring"},
        {1, 300, 300, 20, 180, 1, "globe on the island"},
        {1, 300, 300, -60, 0, 1, "globe south of the equator, the south pole on land"},
        {1, 300, 300, 60, 100, 1, "globe, the island across the limb"},
        {1, 200, 200, 20, 178, 6, "globe, zoomed in on the island"},
        {1, 300, 300, -89, 40, 3, "globe, zoomed in on the south pole"},
    };
    for (const Case &c : cases) {
        gdImagePtr im = gdImageCreate(c.w, c.h);
        View v{};
        v.image = im;
        ASSERT_EQ(initFilledGC(&v), 0);
        int r = c.projection ? (c.h < c.w ? c.h : c.w) / 2 - 1
                             : (2 * c.h < c.w ? c.h - 1 : c.w / 2 - 1);
        double radius = r * c.zoom, cx = c.w / 2, cy = c.h / 2;
        ASSERT_EQ(fillWorldMap(im, 2, 0, c.projection, c.clat * DEG, c.clon * DEG, radius, c.w / 2,
                               c.h / 2),
                  0);
        // Three pixels, in degrees at the centre of the map.
        double margin = 3 / (radius * M_PI / 180);
        int checked = 0, bad = 0;
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
                double dx = x - cx, dy = cy - y, lat, lon;
                int want;
                if (c.projection) {
                    double rho = std::hypot(dx, dy);
                    if (std::fabs(rho - radius) < 3)
                        continue;
                    want = rho > radius ? FILL_SPACE : -2;
                } else {
                    double plat = dy * 180 / radius + c.clat;
                    if (std::fabs(std::fabs(dx) - radius) < 3 ||
                        std::fabs(std::fabs(plat) - 90) < margin)
                        continue;
                    want = std::fabs(dx) > radius || std::fabs(plat) > 90 ? FILL_SPACE : -2;
                }
                if (want == -2) {
                    ASSERT_EQ(invMap(c.projection, radius, c.clat * DEG, c.clon * DEG, c.w / 2,
                                     c.h / 2, x, y, &lat, &lon),
                              0);
                    // Near the limb the globe squeezes the degrees: a wider margin there.
                    double squeeze =
                        c.projection ? std::sqrt(1 - std::pow(std::hypot(dx, dy) / radius, 2)) : 1;
                    want = expectedClass(lat / DEG, lon / DEG, margin / std::max(squeeze, 0.05));
                    if (want < 0)
                        continue;
                }
                ++checked;
                int got = gdImageGetPixel(im, x, y);
                if (got != want && ++bad <= 5)
                    ADD_FAILURE() << c.what << ": pixel " << x << "," << y << " is " << got
                                  << ", want " << want;
            }
        EXPECT_GT(checked, c.w * c.h / 2) << c.what;
        gdImageDestroy(im);
    }
}

// The meridian count that classes a position, and the palette's order.
TEST_F(MapFill, ClassOfAPositionAndThePalette) {
    ASSERT_EQ(loadTileStore(), 0);
    struct Point {
        double lat, lon;
        int cls;
    } points[] = {
        {20, 172, FILL_LAND}, {20, -172, FILL_LAND}, {20, 180, FILL_SEA},   {20, -180, FILL_SEA},
        {12, 180, FILL_LAND}, {40, 180, FILL_SEA},   {0, 0, FILL_SEA},      {-80, 5, FILL_LAND},
        {-90, 0, FILL_LAND},  {-72, 0, FILL_SEA},    {-74, 10, FILL_LAND},  {-74, 0, FILL_SEA},
        {89, 90, FILL_SEA},   {20, 160, FILL_SEA},   {27, -176, FILL_LAND},
    };
    for (const Point &p : points)
        EXPECT_EQ(fillClassAt(p.lat * DEG, p.lon * DEG, 2, 0), p.cls) << p.lat << ", " << p.lon;

    gdImagePtr im = gdImageCreate(10, 10);
    View v{};
    v.image = im;
    ASSERT_EQ(initFilledGC(&v), 0);
    ASSERT_EQ(gdImageColorsTotal(im), FILL_COLOURS);
    for (int k = 0; k < FILL_COLOURS; k++)
        EXPECT_EQ(gdImageRed(im, k) << 16 | gdImageGreen(im, k) << 8 | gdImageBlue(im, k),
                  FILL_RGB[k][0] << 16 | FILL_RGB[k][1] << 8 | FILL_RGB[k][2]);
    EXPECT_EQ(v.gc_init.color, FILL_SPACE);
    EXPECT_EQ(v.gc_cil.color, FILL_COAST);
    EXPECT_EQ(v.gc_grid.color, FILL_GRID);
    EXPECT_EQ(v.gc_ibd.color, FILL_NATIONAL);
    EXPECT_EQ(v.gc_nbd_bk.color, FILL_INTERNAL_BK);
    gdImageDestroy(im);
}

} // namespace
