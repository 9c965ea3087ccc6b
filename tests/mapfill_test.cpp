// The filled world map on a tile file of the test's own making: an island across 180 degrees with
// a lake in it, and a southern ring around the pole, each cut at the tiles as the tile files cut
// their coastlines; and a land with a lake across a tile edge, an island in the lake, a river and
// a river's closed outline, the lake and its island marked as lake shores in layer 1. Every
// pixel's class is checked against where the pixel lies, away from the coasts and the map's edge,
// on both projections, zoomed out (rows from the map's boundary) and zoomed in (rows from the
// picture's edge), with lakes and without.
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

// The land of the lakes, its lake and the lake's island, degrees: south, north, west, east.
struct Rect {
    double s, n, w, e;
};
const Rect LAND = {31, 49, 1, 59}, LAKE = {34, 46, 8, 32}, LAKE_ISLAND = {37, 43, 12, 18};

bool inRect(double lat, double lon, const Rect &r, double margin) {
    return lat > r.s + margin && lat < r.n - margin && lon > r.w + margin && lon < r.e - margin;
}

// The class the fill must give at (lat, lon), degrees, or -1 within margin degrees of a coast or
// a lake shore. The rivers are no shores: the fill must not see them at all.
int expectedClass(double lat, double lon, double margin, bool lakes) {
    bool nearCoast = (inBox(lat, lon, 10, -margin) && !inBox(lat, lon, 10, margin)) ||
                     (inBox(lat, lon, 5, -margin) && !inBox(lat, lon, 5, margin)) ||
                     std::fabs(lat - southRing(lon)) < margin;
    for (const Rect &r : {LAND, LAKE, LAKE_ISLAND})
        nearCoast = nearCoast || (inRect(lat, lon, r, -margin) && !inRect(lat, lon, r, margin));
    if (nearCoast)
        return -1;
    bool inLake = lakes && inRect(lat, lon, LAKE, 0) && !inRect(lat, lon, LAKE_ISLAND, 0);
    bool land = (inBox(lat, lon, 10, 0) && !inBox(lat, lon, 5, 0)) || lat < southRing(lon) ||
                (inRect(lat, lon, LAND, 0) && !inLake);
    return land ? FILL_LAND : FILL_SEA;
}

// The polyline through the corners, degrees, with a point at least every degree between them, so
// that its edges, straight on the picture, follow the parallels and meridians the class is
// computed from; all of level 1 (the last one's becomes 0).
std::vector<WdbPoint> through(const std::vector<std::pair<double, double>> &corners) {
    std::vector<WdbPoint> pts = {{corners[0].first, corners[0].second, 1}};
    for (size_t k = 1; k < corners.size(); ++k) {
        auto [lat0, lon0] = corners[k - 1];
        auto [lat1, lon1] = corners[k];
        int steps = (int)std::ceil(std::max(std::fabs(lat1 - lat0), std::fabs(lon1 - lon0)));
        for (int i = 1; i <= steps; ++i)
            pts.push_back({lat0 + (lat1 - lat0) * i / steps, lon0 + (lon1 - lon0) * i / steps, 1});
    }
    return pts;
}

// A polyline of layer 1 marked as lake shore, as the tile-making tool writes one.
void lakeShore(WdbtileWriter *file, int ilat, int ilon, const std::vector<WdbPoint> &pts) {
    for (size_t k = 0; k < pts.size(); ++k) {
        WdbPoint p = pts[k];
        p.level = k + 1 == pts.size() ? 0 : p.level;
        uint16_t rec[3];
        WdbtileWriter::encode(1, p, rec);
        file->record(ilat, ilon, rec[0] | 0x0100, (int16_t)rec[1], (int16_t)rec[2]);
    }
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
        // The land across two tile edges (20 and 40 degrees east), in tile band 30..50; its lake
        // across the edge at 20 degrees, the island whole in one tile.
        file.polyline(6, 9, 0, through({{49, 20}, {49, 1}, {31, 1}, {31, 20}}));
        file.polyline(6, 10, 0, through({{31, 20}, {31, 40}}));
        file.polyline(6, 11, 0, through({{31, 40}, {31, 59}, {49, 59}, {49, 40}}));
        file.polyline(6, 10, 0, through({{49, 40}, {49, 20}}));
        lakeShore(&file, 6, 9, through({{46, 20}, {46, 8}, {34, 8}, {34, 20}}));
        lakeShore(&file, 6, 10, through({{34, 20}, {34, 32}, {46, 32}, {46, 20}}));
        lakeShore(&file, 6, 9, through({{37, 12}, {37, 18}, {43, 18}, {43, 12}, {37, 12}}));
        // A river across the land, and the closed outline of a wide river, both in layer 1
        // without the mark: land beneath them.
        file.polyline(6, 10, 1, through({{47, 34}, {40, 37}, {33, 39}}));
        file.polyline(6, 11, 1, through({{36, 44}, {36, 52}, {44, 52}, {44, 44}, {36, 44}}));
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
        {1, 300, 300, 40, 30, 1, "globe on the land of the lakes"},
        {0, 200, 150, 40, 26, 16, "flat, zoomed in, the picture's edge across the lake's island"},
        {1, 200, 200, 40, 22, 6, "globe, zoomed in, the picture's edge across the lake"},
    };
    for (const Case &c : cases)
        for (int lakes : {0, 1}) {
            gdImagePtr im = gdImageCreate(c.w, c.h);
            View v{};
            v.image = im;
            ASSERT_EQ(initFilledGC(&v), 0);
            int r = c.projection ? (c.h < c.w ? c.h : c.w) / 2 - 1
                                 : (2 * c.h < c.w ? c.h - 1 : c.w / 2 - 1);
            double radius = r * c.zoom, cx = c.w / 2, cy = c.h / 2;
            ASSERT_EQ(fillWorldMap(im, 2, lakes, c.projection, c.clat * DEG, c.clon * DEG, radius,
                                   c.w / 2, c.h / 2),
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
                            c.projection ? std::sqrt(1 - std::pow(std::hypot(dx, dy) / radius, 2))
                                         : 1;
                        want = expectedClass(lat / DEG, lon / DEG, margin / std::max(squeeze, 0.05),
                                             lakes);
                        if (want < 0)
                            continue;
                    }
                    ++checked;
                    int got = gdImageGetPixel(im, x, y);
                    if (got != want && ++bad <= 5)
                        ADD_FAILURE() << c.what << (lakes ? ", lakes" : "") << ": pixel " << x
                                      << "," << y << " is " << got << ", want " << want;
                }
            EXPECT_GT(checked, c.w * c.h / 2) << c.what;
            gdImageDestroy(im);
        }
}

// The meridian count that classes a position, and the palette's order.
TEST_F(MapFill, ClassOfAPositionAndThePalette) {
    ASSERT_EQ(loadTileStore(), 0);
    // The class without lakes, then with them.
    struct Point {
        double lat, lon;
        int cls, withLakes;
    } points[] = {
        {20, 172, FILL_LAND, FILL_LAND},
        {20, -172, FILL_LAND, FILL_LAND},
        {20, 180, FILL_SEA, FILL_SEA},
        {20, -180, FILL_SEA, FILL_SEA},
        {12, 180, FILL_LAND, FILL_LAND},
        {40, 180, FILL_SEA, FILL_SEA},
        {0, 0, FILL_SEA, FILL_SEA},
        {-80, 5, FILL_LAND, FILL_LAND},
        {-90, 0, FILL_LAND, FILL_LAND},
        {-72, 0, FILL_SEA, FILL_SEA},
        {-74, 10, FILL_LAND, FILL_LAND},
        {-74, 0, FILL_SEA, FILL_SEA},
        {89, 90, FILL_SEA, FILL_SEA},
        {20, 160, FILL_SEA, FILL_SEA},
        {27, -176, FILL_LAND, FILL_LAND},
        {40, 25, FILL_LAND, FILL_SEA},  // the lake, east of the tile edge
        {40, 10, FILL_LAND, FILL_SEA},  // the lake, west of it
        {40, 20, FILL_LAND, FILL_SEA},  // the lake, on the edge
        {40, 15, FILL_LAND, FILL_LAND}, // the lake's island
        {40, 36, FILL_LAND, FILL_LAND}, // beside the river
        {40, 48, FILL_LAND, FILL_LAND}, // inside the river's closed outline
        {50, 25, FILL_SEA, FILL_SEA},   // north of the land
    };
    for (const Point &p : points) {
        EXPECT_EQ(fillClassAt(p.lat * DEG, p.lon * DEG, 2, 0), p.cls) << p.lat << ", " << p.lon;
        EXPECT_EQ(fillClassAt(p.lat * DEG, p.lon * DEG, 2, 1), p.withLakes)
            << p.lat << ", " << p.lon << " with lakes";
    }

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
