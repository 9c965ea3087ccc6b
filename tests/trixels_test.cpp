// Trixel rendering on real views made by zelworld's initView: the area of the whole sphere, the
// subdivision order, the tint of the whole globe and flat map, regions drawn in both projections
// with their blended colours and inside rules, outlines, and the glyph of a tiny region.
#include "trixels.h"

#include "gdblend.h"
#include "gdmap.h"
#include "gif_check.h"
#include "sqtQProperties.h"
#include "sqtQShapes.h"
#include "sqtQ_trees.h"
#include "worldview.h"

#include <gdfontg.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace sqtq_test;

// Colours print as (r g b) in failures.
void PrintTo(const Rgb &c, std::ostream *o) {
    *o << "(" << c.r << " " << c.g << " " << c.b << ")";
}

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment(new MeshEnv);

const Rgb WHITE = {255, 255, 255};
const Rgb TINT = {0, 102, 204};
const Rgb ONCE = {127, 178, 229}; // TINT blended once over white
const Rgb TWICE = {63, 140, 216}; // and a second time

struct ViewGuard {
    View *v;
    ViewGuard(int proj, int w, int h, int clat, int clon) {
        Proj = proj;
        Width = w;
        Height = h;
        CLat = clat;
        CLon = clon;
        Zoom = 1;
        Trans = Politic = LakeRiver = GridInc = 0;
        v = initView();
        gdSetMode(1, 128);
        gdImageFilledRectangle(v->image, 0, 0, w - 1, h - 1, v->gc_init.color);
    }
    ~ViewGuard() {
        // A failing picture test leaves the picture it got for inspection.
        if (::testing::Test::HasFailure()) {
            int size = 0;
            void *gif = gdImageGifPtr(v->image, &size);
            std::string path =
                keepForInspection(::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                      std::string(".gif"),
                                  std::string((const char *)gif, size));
            gdFree(gif);
            std::cerr << "picture kept at " << path << "\n";
        }
        gdImageDestroy(v->image);
        free(v);
    }
    // The colour at the picture position of (lat, lon) in degrees.
    Rgb at(double lat, double lon) const {
        double x, y;
        Map(v->projection, v->radius, v->center_lat * DEG, v->center_lon * DEG, v->center_x,
            v->center_y, lat * DEG, lon * DEG, &x, &y);
        return pixelRgb(v->image, truncPixel(x), truncPixel(y));
    }
    // The most frequent colour other than white: inside a region most pixels lie inside one
    // triangle and are blended once; those on edges shared by two triangles twice.
    Rgb commonTint() const {
        std::map<std::tuple<int, int, int>, int> n;
        for (int y = 0; y < v->height; ++y)
            for (int x = 0; x < v->width; ++x) {
                Rgb c = pixelRgb(v->image, x, y);
                if (!(c == WHITE))
                    n[{c.r, c.g, c.b}]++;
            }
        std::tuple<int, int, int> best{-1, -1, -1};
        int most = 0;
        for (auto [c, k] : n)
            if (k > most)
                best = c, most = k;
        return {std::get<0>(best), std::get<1>(best), std::get<2>(best)};
    }
    bool tinted(double lat, double lon) const { return !(at(lat, lon) == WHITE); }
    int count(const Rgb &c) const {
        int n = 0;
        for (int y = 0; y < v->height; ++y)
            for (int x = 0; x < v->width; ++x)
                n += pixelRgb(v->image, x, y) == c;
        return n;
    }
};

TEST(Trixels, AreaOfTheWholeSphere) {
    ViewGuard g(1, 100, 100, 0, 0);
    Sphere sp;
    sqtComponents(sp);
    long count = 0;
    EXPECT_EQ(gdQArea(g.v, sp, 1, -1, 1, &count), TOTAL_AREA);
    EXPECT_EQ(count, 20);
    EXPECT_EQ(gdQArea(g.v, sp, 2, -1, 1, &count), 0);
    EXPECT_EQ(count, 0);

    // After an outline is marked and labelled, the labels' areas still add up to the sphere.
    const double lats[] = {0.1, 0.3, 0.5}, lons[] = {0.2, 0.7, 0.1};
    Sphere marked;
    sqtQpolyR(marked, 8, lats, lons, 3);
    sqtComponents(marked);
    int lab[16], cnt[16];
    int np = sqtQ3Labels(marked, lab, cnt, 16);
    long sum = 0, nodes = 0;
    for (int i = 0; i < np; ++i) {
        sum += gdQArea(g.v, marked, lab[i], -1, 1, &count);
        nodes += count;
        EXPECT_EQ(count, cnt[i]);
    }
    EXPECT_EQ(sum, TOTAL_AREA);
    EXPECT_EQ(nodes, (long)terminals(marked).size());
    // The foreground alone: each level-8 node covers 2^22 / 4^8 = 64 units.
    long fg = gdQArea(g.v, marked, -1, 42, 1, &count);
    EXPECT_EQ(fg, 64 * count);
    EXPECT_GT(count, 10);
}

std::vector<std::string> downNames;
void recordDown(Sqt_Trixel *t) {
    downNames.push_back(nameOf(*t));
}

TEST(Trixels, SubdivisionVisitsTheTrixelsOfALevelInDigitOrder) {
    Sqt_Trixel t;
    sqtInput("6:", &t);
    downNames.clear();
    EXPECT_EQ(trDown(&t, 2, recordDown), 0);
    ASSERT_EQ(downNames.size(), 16u);
    EXPECT_EQ(downNames[0], "6:11");
    EXPECT_EQ(downNames[1], "6:12");
    EXPECT_EQ(downNames[4], "6:21");
    EXPECT_EQ(downNames[15], "6:44");
    EXPECT_EQ(nameOf(t), "6:");

    // A trixel at or below the level is handed over itself, once; no name grows past 31 digits.
    sqtInput("6:4321", &t);
    downNames.clear();
    trDown(&t, 3, recordDown);
    EXPECT_EQ(downNames, std::vector<std::string>{"6:4321"});
    sqtInput("6:1234123412341234123412341234123", &t);
    downNames.clear();
    trDown(&t, 40, recordDown);
    EXPECT_EQ(downNames, std::vector<std::string>{"6:1234123412341234123412341234123"});
    trRenderOne(nullptr);
}

TEST(Trixels, WholeGlobeIsTintedOnce) {
    ViewGuard g(1, 200, 200, 20, 10);
    EXPECT_EQ(drawQglobal(g.v, TINT.r, TINT.g, TINT.b), 0);
    EXPECT_EQ(gdCurrent.writemode, 1);
    // Outside the disc nothing is drawn; inside, every pixel is tinted, nearly all once (the
    // edges that neighbouring triangles share are blended twice).
    int once = 0, inside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            double d = std::hypot(x - 100.0, y - 100.0);
            Rgb c = pixelRgb(g.v->image, x, y);
            if (d > 100.5) {
                EXPECT_EQ(c, WHITE) << x << "," << y;
            }
            if (d < 85) {
                inside++;
                once += c == ONCE;
                EXPECT_NE(c, WHITE) << x << "," << y;
            }
        }
    EXPECT_GT(once, inside / 2);
    // A trixel across the limb is left out entirely; one on the near side is drawn.
    // Centred on longitude 5, so that the limb at longitude 95 crosses trixels.
    ViewGuard limb(1, 200, 200, 0, 5);
    std::string across;
    for (double lat = -30; lat < 30 && across.empty(); lat += 1) {
        Sqt_Trixel t;
        sqtInput(trixelAt(lat, 95, 4).c_str(), &t);
        sq_xyz(&t);
        int far = 0;
        for (auto &c : t.corners) {
            double lon, la, x, y;
            xyz2llrad(c, &lon, &la);
            far += Map(1, 99, 0, 5 * DEG, 100, 100, la, lon, &x, &y) < 0;
        }
        if (far == 1 || far == 2)
            across = nameOf(t);
    }
    ASSERT_FALSE(across.empty());
    Sphere sp;
    mark(sp, across);
    limb.v->gc_cov.color = gdImageColorAllocate(limb.v->image, TINT.r, TINT.g, TINT.b);
    gdSetMode(2, 128);
    EXPECT_EQ(gdQRender(limb.v, sp, -1, 42, 1), 0);
    mark(sp, trixelAt(20, 10, 4));
    EXPECT_GT(gdQRender(limb.v, sp, -1, 42, 1), 10);
    gdSetMode(1, 128);
    // The pen is given back.
    EXPECT_EQ(g.v->gc_cov.color, 0);
}

TEST(Trixels, WholeFlatMapIsTintedWithoutSeamSlivers) {
    ViewGuard g(0, 360, 180, 0, 30);
    drawQglobal(g.v, TINT.r, TINT.g, TINT.b);
    // Rows between 50 degrees south and north: every pixel of the map tinted, most once. A
    // trixel across the map's edge meridian (150 degrees west) drawn as one triangle would lay a
    // sliver over the whole row: a long run of pixels blended twice.
    for (int y = 90 - 50; y <= 90 + 50; ++y) {
        int once = 0, run = 0, longest = 0;
        for (int x = 2; x < 358; ++x) {
            Rgb c = pixelRgb(g.v->image, x, y);
            EXPECT_FALSE(c == WHITE) << x << "," << y;
            once += c == ONCE;
            run = c == ONCE ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        EXPECT_GT(once, 356 / 4) << "row " << y;
        EXPECT_LT(longest, 150) << "row " << y;
    }
    EXPECT_EQ(g.commonTint(), ONCE);
}

TEST(Trixels, RegionInsideOnTheGlobe) {
    const double lats[] = {10 * DEG, 0, 30 * DEG, 0}, lons[] = {20 * DEG, 0, 50 * DEG, 0};
    {
        ViewGuard g(1, 300, 300, 20, 35);
        EXPECT_EQ(drawQmesh(g.v, lats, lons, 4, "box", TINT.r, TINT.g, TINT.b, 0, 0), 0);
        EXPECT_EQ(gdCurrent.writemode, 1);
        EXPECT_TRUE(g.tinted(20, 35));
        EXPECT_TRUE(g.tinted(14, 24));
        EXPECT_EQ(g.commonTint(), ONCE);
        for (auto [la, lo] : {std::pair{40, 35}, {0, 35}, {20, 60}, {20, 10}})
            EXPECT_EQ(g.at(la, lo), WHITE) << la << "," << lo;
        // The outline is drawn with the inside.
        EXPECT_NE(g.at(10, 35), WHITE);
        EXPECT_NE(g.at(20, 50), WHITE);
        // Drawing it again blends a second time.
        drawQmesh(g.v, lats, lons, 4, "box", TINT.r, TINT.g, TINT.b, 0, 0);
        EXPECT_EQ(g.commonTint(), TWICE);
        EXPECT_EQ(g.v->gc_cov.color, 0);
    }
    // Either pole's side is the rest of the sphere here: outside the box, and not inside it.
    for (int pole : {1, 2}) {
        ViewGuard g(1, 300, 300, 20, 35);
        EXPECT_EQ(drawQmesh(g.v, lats, lons, 4, "box", TINT.r, TINT.g, TINT.b, 0, pole), 0);
        EXPECT_EQ(g.at(20, 35), WHITE) << pole;
        EXPECT_TRUE(g.tinted(40, 35)) << pole;
        EXPECT_TRUE(g.tinted(0, 35)) << pole;
        EXPECT_EQ(g.commonTint(), ONCE);
    }
    // A cap around the north pole: with pole_inside 1 the cap is drawn.
    const double clat[] = {60 * DEG, 60 * DEG, 60 * DEG, 60 * DEG},
                 clon[] = {0, 90 * DEG, 180 * DEG, -90 * DEG};
    ViewGuard g(1, 300, 300, 60, 0);
    EXPECT_EQ(drawQmesh(g.v, clat, clon, 4, "cap", TINT.r, TINT.g, TINT.b, 1, 1), 0);
    EXPECT_TRUE(g.tinted(80, 0));
    EXPECT_TRUE(g.tinted(75, 120));
    EXPECT_TRUE(g.tinted(75, -60));
    EXPECT_FALSE(g.tinted(64, -60));
    EXPECT_EQ(g.at(40, 0), WHITE);
}

TEST(Trixels, PocketsInTheOutlineAreNotTheInside) {
    // A 40-vertex star: at depth 8 its outline encloses background pockets between its trixels,
    // which carry labels of their own or none; the inside is still the star.
    double lats[40], lons[40];
    for (int i = 0; i < 40; ++i) {
        double a = 2 * PI * i / 40, r = (i % 2 ? 8 : 12) * DEG;
        lats[i] = 30 * DEG + r * std::sin(a);
        lons[i] = 40 * DEG + r * std::cos(a) / std::cos(30 * DEG);
    }
    Sphere sp;
    sqtQpolyR(sp, 8, lats, lons, 40);
    sqtComponents(sp);
    int lab[8], cnt[8];
    ASSERT_GT(sqtQ3Labels(sp, lab, cnt, 8), 3);
    ASSERT_EQ(lab[0], 0);

    ViewGuard g(1, 300, 300, 30, 40);
    EXPECT_EQ(drawQmesh(g.v, lats, lons, 40, "star", TINT.r, TINT.g, TINT.b, 1, 0), 0);
    EXPECT_TRUE(g.tinted(30, 40));
    EXPECT_TRUE(g.tinted(35, 42));
    EXPECT_FALSE(g.tinted(50, 40));
    EXPECT_FALSE(g.tinted(10, 40));
    EXPECT_EQ(g.commonTint(), ONCE);
}

TEST(Trixels, RegionInsideOnTheFlatMap) {
    // A great-circle triangle, and a box across the map's edge meridian.
    const double lats[] = {-10 * DEG, -10 * DEG, 30 * DEG},
                 lons[] = {-40 * DEG, 10 * DEG, -15 * DEG};
    ViewGuard g(0, 720, 360, 0, 0);
    EXPECT_EQ(drawQmesh(g.v, lats, lons, 3, "tri", TINT.r, TINT.g, TINT.b, 1, 0), 0);
    EXPECT_TRUE(g.tinted(0, -15));
    EXPECT_TRUE(g.tinted(20, -15));
    EXPECT_EQ(g.commonTint(), ONCE);
    for (auto [la, lo] : {std::pair{40, -15}, {-20, -15}, {0, -50}, {0, 20}, {60, 100}})
        EXPECT_EQ(g.at(la, lo), WHITE) << la << "," << lo;

    const double blat[] = {-20 * DEG, 0, 20 * DEG}, blon[] = {160 * DEG, 0, -160 * DEG};
    EXPECT_EQ(drawQmesh(g.v, blat, blon, 3, "dateline", TINT.r, TINT.g, TINT.b, 0, 0), 0);
    EXPECT_TRUE(g.tinted(0, 170));
    EXPECT_TRUE(g.tinted(0, -170));
    EXPECT_EQ(g.at(0, 150), WHITE);
    EXPECT_EQ(g.at(0, -150), WHITE);
    EXPECT_EQ(g.at(40, 170), WHITE);
    // The map between the two regions is not crossed by slivers of the box.
    double x, y;
    Map(0, g.v->radius, 0, 0, 360, 180, -15 * DEG, 0, &x, &y);
    for (int px = 100; px < 620; ++px)
        EXPECT_EQ(pixelRgb(g.v->image, px, (int)y), WHITE) << px;
}

TEST(Trixels, OutlinesAreNotFilled) {
    ViewGuard filled(1, 200, 200, 0, 0), outlined(1, 200, 200, 0, 0);
    Sphere sp;
    sqtComponents(sp);
    for (ViewGuard *g : {&filled, &outlined}) {
        g->v->gc_cov.color = gdImageColorAllocate(g->v->image, TINT.r, TINT.g, TINT.b);
        gdSetMode(2, 128);
        gdQRender(g->v, sp, 1, 42, g == &filled);
        gdSetMode(1, 128);
    }
    int f = 200 * 200 - filled.count(WHITE), o = 200 * 200 - outlined.count(WHITE);
    EXPECT_GT(o, 1000);
    EXPECT_LT(o, f * 3 / 4);
    // With blending off the count is 0.
    EXPECT_EQ(gdQRender(outlined.v, sp, 1, 42, 0), 0);
}

TEST(Trixels, TinyRegionBecomesTheGlyph) {
    // A box of 0.6 degrees on a globe of radius 49 pixels: drawing its outline and inside takes
    // fewer than 22 blended writes. One of 2 degrees takes more and stays drawn.
    const double big[] = {10 * DEG, 0, 12 * DEG}, bigLon[] = {20 * DEG, 0, 22 * DEG};
    {
        ViewGuard g(1, 100, 100, 0, 0);
        EXPECT_EQ(drawQmesh(g.v, big, bigLon, 3, "BIG", TINT.r, TINT.g, TINT.b, 0, 0), 0);
        EXPECT_TRUE(g.tinted(11, 21));
        // A few dozen pixels of region, no glyph.
        int drawn = 100 * 100 - g.count(WHITE);
        EXPECT_GT(drawn, 4);
        EXPECT_LT(drawn, 40);
    }
    const double lats[] = {10 * DEG, 0, 10.6 * DEG}, lons[] = {20 * DEG, 0, 20.6 * DEG};
    ViewGuard g(1, 100, 100, 0, 0);
    gdImageLine(g.v->image, 0, 0, 99, 99, g.v->gc_cil.color); // something of the map
    EXPECT_EQ(drawQmesh(g.v, lats, lons, 3, "TINY", TINT.r, TINT.g, TINT.b, 0, 0), 1);
    EXPECT_EQ(gdCurrent.writemode, 1);
    // The map is gone: background and the text in the region's own colour, unblended.
    double x, y;
    Map(1, g.v->radius, 0, 0, 50, 50, 10.3 * DEG, 20.3 * DEG, &x, &y);
    int minx = 1000, maxx = -1, miny = 1000, maxy = -1, text = 0;
    for (int py = 0; py < 100; ++py)
        for (int px = 0; px < 100; ++px) {
            Rgb c = pixelRgb(g.v->image, px, py);
            if (c == WHITE)
                continue;
            EXPECT_EQ(c, TINT) << px << "," << py;
            text++;
            minx = std::min(minx, px), maxx = std::max(maxx, px);
            miny = std::min(miny, py), maxy = std::max(maxy, py);
        }
    EXPECT_GT(text, 40);
    // Four giant characters (9 x 15 pixels each) centred on the last projected corner, a corner
    // of one of the region's trixels.
    EXPECT_LE(maxx - minx + 1, 4 * 9);
    EXPECT_GE(maxx - minx + 1, 3 * 9);
    EXPECT_LE(maxy - miny + 1, 15);
    EXPECT_NEAR((minx + maxx) / 2.0, x, 3);
    EXPECT_NEAR((miny + maxy) / 2.0, y, 4);
    EXPECT_EQ(g.v->gc_cov.color, 0);
}

TEST(Trixels, NothingToDrawLeavesThePicture) {
    // On the far side of the globe: no pixel changes, not too small.
    const double lats[] = {10 * DEG, 0, 30 * DEG}, lons[] = {160 * DEG, 0, 190 * DEG};
    ViewGuard g(1, 200, 200, 0, 0);
    EXPECT_EQ(drawQmesh(g.v, lats, lons, 3, "far", TINT.r, TINT.g, TINT.b, 0, 0), 0);
    EXPECT_EQ(g.count(WHITE), 200 * 200);

    // No inside can be found: too few vertices for a box, no outline at depth 0, no vertices.
    testing::internal::CaptureStderr();
    EXPECT_EQ(drawQmesh(g.v, lats, lons, 2, "x", TINT.r, TINT.g, TINT.b, 0, 0), -1);
    EXPECT_EQ(drawQmesh(g.v, nullptr, lons, 3, "x", TINT.r, TINT.g, TINT.b, 1, 0), -1);
    int old = setQresolution(0);
    EXPECT_EQ(old, 8);
    EXPECT_EQ(drawQmesh(g.v, lats, lons, 3, "x", TINT.r, TINT.g, TINT.b, 0, 0), -1);
    setQresolution(old);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Sqt: drawQmesh: no region in 2 vertices, nothing drawn\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Sqt: drawQmesh: the outline leaves 1 part of the sphere, no inside, "
                       "nothing drawn\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(g.count(WHITE), 200 * 200);
    EXPECT_EQ(gdQGlyph(g.v, nullptr, 1, 42, 1), 0);
}

} // namespace
