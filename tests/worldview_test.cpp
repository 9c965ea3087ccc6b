// zelworld's request values and view: what GetTags reads from accepted requests, the view's
// sizes, scale, detail level, layers and pens, and the background drawn in plain mode. Refused
// requests are checked end to end with their exact failure pages.
#include "worldview.h"

#include "QV.h"
#include "QV_Cgi.h"
#include "cgi_runner.h"
#include "child_process.h"
#include "gif_check.h"
#include "gdblend.h"
#include "wdbtile.h"
#include "wdbtile_writer.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>

namespace {

// GetTags leaves its results in globals such as Proj, CLat and Zoom, which outlive a test.
// Resetting on both sides keeps one test's request from reaching the next, and every test that
// calls initView runs tags() first to set those globals.
class WorldView : public ::testing::Test {
  protected:
    void SetUp() override {
        QV_Reset();
        QV_CgiReset();
    }
    void TearDown() override {
        QV_Reset();
        QV_CgiReset();
    }
    // Reads the GET query as zelworld's GetTags does.
    static void tags(const std::string &query) {
        // One test may read many queries in turn, so the reset comes before the new environment is
        // set.
        QV_CgiReset();
        setenv("REQUEST_METHOD", "GET", 1);
        setenv("QUERY_STRING", query.c_str(), 1);
        // A failed ASSERT here returns from tags() only; the calling test is marked failed but
        // runs on.
        ASSERT_EQ(GetTags(), 0) << query;
    }
};

// Releases the image before the struct that holds its pointer. unique_ptr skips the deleter for a
// null View, so a failed initView is not dereferenced here.
struct ViewFree {
    void operator()(View *v) const {
        gdImageDestroy(v->image);
        free(v);
    }
};
using ViewPtr = std::unique_ptr<View, ViewFree>;

// Leaves out zoom, grid and the yes/no switches, so tests that add nothing see the defaults: zoom
// 1.0, grid 20, switches 0.
const char *const base = "width=40&height=30&clat=0&clon=0";

} // namespace

TEST_F(WorldView, AcceptedParametersAndTheirDefaults) {
    struct Case {
        std::string query;
        int proj, clat, clon;
        double zoom;
        // A switch is 1 only for exactly "yes": "YES", "y" and "yes+", whose plus decodes to a
        // trailing space, all give 0. A missing grid gives 20, but a grid without digits gives 0.
        int trans, polit, lakriv, grid;
    } cases[] = {
        {std::string("proj=ortho&") + base, 1, 0, 0, 1.0, 0, 0, 0, 20},
        {std::string("proj=orthographic&") + base, 1, 0, 0, 1.0, 0, 0, 0, 20},
        {std::string("proj=plate_carree&") + base, 0, 0, 0, 1.0, 0, 0, 0, 20},
        {"PROJ=ortho&width=1&height=1&clat=90&clon=-180&zoom=20&trans=yes&polit=yes&lakriv=yes"
         "&grid=90",
         1, 90, -180, 20.0, 1, 1, 1, 90},
        {"proj=ortho&width=1&height=1&clat=-90&clon=180&zoom=1&grid=0", 1, -90, 180, 1.0, 0, 0, 0,
         0},
        // Values read as prefixes: text after the number is ignored, no digits read as 0.
        {"proj=ortho&width=40px&height=+30&clat=abc&clon=%2012&zoom=2.5e0x&grid=x", 1, 0, 12, 2.5,
         0, 0, 0, 0},
        {std::string("proj=ortho&") + base + "&trans=YES&polit=yes+&lakriv=y&zoom=1e1", 1, 0, 0,
         10.0, 0, 0, 0, 20},
    };
    for (const Case &c : cases) {
        tags(c.query);
        EXPECT_EQ(Proj, c.proj) << c.query;
        EXPECT_EQ(CLat, c.clat) << c.query;
        EXPECT_EQ(CLon, c.clon) << c.query;
        // Exact comparison is sound because every expected zoom, 2.5 included, has an exact binary
        // value.
        EXPECT_EQ(Zoom, c.zoom) << c.query;
        EXPECT_EQ(Trans, c.trans) << c.query;
        EXPECT_EQ(Politic, c.polit) << c.query;
        EXPECT_EQ(LakeRiver, c.lakriv) << c.query;
        EXPECT_EQ(GridInc, c.grid) << c.query;
    }
    // Width and Height are not in the table. The plus decodes to a space, which is skipped before
    // the 30.
    tags("proj=ortho&width=40px&height=+30&clat=0&clon=0");
    EXPECT_EQ(Width, 40);
    EXPECT_EQ(Height, 30);
}

// Centres are read as plain decimals, so every text the whole-degree reading took for a whole
// number means that number still, and digits after a point add their fraction.
TEST_F(WorldView, CentresTakeDecimalDegrees) {
    struct Case {
        const char *text;
        double degrees;
    } cases[] = {
        {"20", 20},     {"%2020", 20},      {"%2B20", 20},        {"20abc", 20},
        {"20.5", 20.5}, {"-10.25", -10.25}, {"12.3456", 12.3456}, {"20.5abc", 20.5},
        {"20.", 20},    {".5", 0.5},        {"-.75", -0.75},      {"%2B0.0001", 0.0001},
        {"1e1", 1},     {"2.5e1", 2.5},     {"0x10", 0},          {"abc", 0},
        {"inf", 0},     {"-", 0},           {"-%205", 0},         {"89.99999999", 89.99999999},
    };
    for (const Case &c : cases) {
        tags(std::string("proj=plate&width=40&height=30&clat=") + c.text + "&clon=" + c.text);
        EXPECT_EQ(CLat, c.degrees) << c.text;
        EXPECT_EQ(CLon, c.degrees) << c.text;
    }
    // A negative zero is the equator and the prime meridian, which the drawing compares exactly.
    tags("proj=plate&width=40&height=30&clat=-0&clon=-0.000");
    EXPECT_FALSE(std::signbit(CLat));
    EXPECT_FALSE(std::signbit(CLon));
}

TEST_F(WorldView, ViewScaleCentreAndDetailLevel) {
    struct Case {
        const char *proj;
        int w, h;
        const char *zoom;
        double radius;
        int cx, cy, resolution;
    } cases[] = {
        {"ortho", 400, 300, "1", 149.0, 200, 150, 2},
        {"ortho", 400, 300, "2", 298.0, 200, 150, 2},
        {"ortho", 300, 400, "2.9", 149.0 * 2.9, 150, 200, 2},
        {"ortho", 401, 401, "3", 199.0 * 3, 200, 200, 3},
        {"plate", 720, 360, "5", 359.0 * 5, 360, 180, 4},
        {"plate", 720, 300, "19", 299.0 * 19, 360, 150, 11},
        {"plate", 100, 200, "20", 49.0 * 20, 50, 100, 11},
    };
    for (const Case &c : cases) {
        tags(std::string("proj=") + c.proj + "&width=" + std::to_string(c.w) +
             "&height=" + std::to_string(c.h) + "&clat=10.25&clon=-20.5&zoom=" + c.zoom);
        ViewPtr v(initView());
        ASSERT_NE(v, nullptr);
        EXPECT_DOUBLE_EQ(v->radius, c.radius) << c.proj << " " << c.w << "x" << c.h;
        EXPECT_EQ(v->center_x, c.cx);
        EXPECT_EQ(v->center_y, c.cy);
        EXPECT_EQ(v->resolution, c.resolution) << "zoom " << c.zoom;
        EXPECT_EQ(v->width, c.w);
        EXPECT_EQ(v->height, c.h);
        EXPECT_EQ(v->center_lat, 10.25);
        EXPECT_EQ(v->center_lon, -20.5);
        EXPECT_EQ(v->projection, std::string(c.proj) == "ortho");
        EXPECT_EQ(gdImageSX(v->image), c.w);
        EXPECT_EQ(gdImageSY(v->image), c.h);
        EXPECT_EQ(v->cover, nullptr);
        EXPECT_EQ(v->next, nullptr);
        EXPECT_EQ(v->scratch, nullptr);
    }
}

TEST_F(WorldView, LayersFollowTheSwitches) {
    struct Case {
        const char *extra;
        // Layer 0 is on in every row. lakriv adds layer 1, while polit turns on layers 2 and 3
        // together; trans affects backface, not the layers.
        int layers[4];
        int backface, grid;
    } cases[] = {
        {"", {1, 0, 0, 0}, 0, 20},
        {"&lakriv=yes", {1, 1, 0, 0}, 0, 20},
        {"&polit=yes&trans=yes&grid=30", {1, 0, 1, 1}, 1, 30},
    };
    for (const Case &c : cases) {
        tags(std::string("proj=ortho&") + base + c.extra);
        ViewPtr v(initView());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(v->layers[k], c.layers[k]) << c.extra << " layer " << k;
        EXPECT_EQ(v->backface, c.backface);
        EXPECT_EQ(v->gridinc, c.grid);
    }
}

TEST_F(WorldView, NinePaletteColoursAndTheirPens) {
    tags(std::string("proj=ortho&") + base);
    ViewPtr v(initView());
    const int rgb[9][3] = {{255, 255, 255}, {153, 0, 102},   {51, 0, 51},
                           {51, 102, 0},    {102, 102, 102}, {0, 0, 204},
                           {0, 0, 102},     {0, 102, 51},    {0, 51, 0}};
    // Fatal, because the loop below reads palette entries 0 to 8.
    ASSERT_EQ(gdImageColorsTotal(v->image), 9);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(gdImageRed(v->image, k), rgb[k][0]) << k;
        EXPECT_EQ(gdImageGreen(v->image, k), rgb[k][1]) << k;
        EXPECT_EQ(gdImageBlue(v->image, k), rgb[k][2]) << k;
    }
    // Eleven pens share nine colours: ibd and nbd both use 7, and their _bk pens both use 8. A
    // pen's color is a palette index, so the order of allocation matters.
    struct Pen {
        const char *name;
        MapGCStr pen;
        int color;
    } pens[] = {
        {"init", v->gc_init, 0},     {"cil", v->gc_cil, 1},         {"cil_bk", v->gc_cil_bk, 2},
        {"grid", v->gc_grid, 3},     {"grid_bk", v->gc_grid_bk, 4}, {"riv", v->gc_riv, 5},
        {"riv_bk", v->gc_riv_bk, 6}, {"ibd", v->gc_ibd, 7},         {"nbd", v->gc_nbd, 7},
        {"ibd_bk", v->gc_ibd_bk, 8}, {"nbd_bk", v->gc_nbd_bk, 8}};
    for (const Pen &p : pens) {
        EXPECT_EQ(p.pen.color, p.color) << p.name;
        EXPECT_EQ(p.pen.line_width, 1) << p.name;
    }
}

TEST_F(WorldView, InitGCStopsAtTheFirstColourThatCannotBeAllocated) {
    // Zeroed, so a line_width still 0 at the end shows that initGC never reached that pen. The
    // View is on the stack, so ViewPtr, which calls free(), must not own it.
    View v{};
    v.image = gdImageCreate(4, 4);
    // Leaves three free palette slots. With gdMaxColors at 256, entries 0 to 252 are taken, init,
    // cil and cil_bk get 253, 254 and 255, and the grid colour fails.
    for (int k = 0; k < gdMaxColors - 3; ++k)
        gdImageColorAllocate(v.image, k, 1, 2);
    EXPECT_EQ(initGC(&v), -1);
    EXPECT_EQ(gdImageColorsTotal(v.image), gdMaxColors);
    EXPECT_EQ(v.gc_cil_bk.color, gdMaxColors - 1);
    EXPECT_EQ(v.gc_grid.line_width, 0) << "pens after the failure are left alone";
    gdImageDestroy(v.image);
}

TEST_F(WorldView, DrawViewFillsTheBackgroundWithoutBlending) {
    EXPECT_EQ(drawView(nullptr), -1);
    // drawView goes on to draw the map: an empty tile file and no grid leave a flat map blank.
    TempRoot root;
    root.writeSetup("VornaDistribDir " + root.at("data") + "\n");
    ASSERT_TRUE(WdbtileWriter().write(root.at("data/WDBTILE")));
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(root.at("cgi-bin"));
    tags(std::string("proj=plate&grid=0&") + base);
    ViewPtr v(initView());
    // A fresh gd palette image is already all 0, so this stray pixel is what proves that drawView
    // fills the background itself.
    gdImageSetPixel(v->image, 5, 5, 3);
    ASSERT_EQ(drawView(v.get()), 0);
    gdSetMode(1, 128);
    // Drops the tiles loaded from this temporary folder, so that a later test does not draw from
    // them.
    resetTileStore();
    std::filesystem::current_path(cwd);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(gdImageGetPixel(v->image, x, y), 0) << x << "," << y;
}

// A request for a picture only a few rows high gets the picture as drawn: the real program's
// answer, decoded by giflib, against the same view drawn here. Heights 2 to 4 are where libgd's
// own encoder wrote an interlaced row that the picture does not have and shifted the real ones.
TEST_F(WorldView, ShortPicturesArriveAsDrawn) {
    TempRoot root;
    root.writeStandardSetup("VornaDistribDir " + root.at("data") + "\n");
    WdbtileWriter w;
    w.polyline(4, 9, 0, {{-8, -12, 3}, {0, 0, 3}, {8, 12, 0}});
    ASSERT_TRUE(w.write(root.at("data/WDBTILE")));
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(root.at("cgi-bin"));
    // Flat maps: a globe this low has a radius of 0.
    for (int h = 1; h <= 6; ++h) {
        std::string q =
            "proj=plate&width=40&height=" + std::to_string(h) + "&clat=0&clon=0&zoom=8&grid=5";
        // The program and the in-process drawing below get the same query and the same root, so
        // their pictures can be compared byte for byte.
        CgiAnswer a = runCgi(ZELWORLD_BIN, root, getRequest(q));
        ASSERT_EQ(a.status, 0) << q << a.err;
        tags(q);
        ViewPtr v(initView());
        ASSERT_EQ(drawView(v.get()), 0);
        gdSetMode(1, 128);
        resetTileStore();
        // Three bytes per pixel make a row 120 bytes, so row 3 starts at byte 360.
        std::string want = rgbOf(v->image);
        // Every row holds some map, so a row out of place shows.
        for (int y = 0; y < h; ++y)
            EXPECT_FALSE(want.compare(y * 40 * 3, 40 * 3, std::string(40 * 3, '\xff')) == 0)
                << q << ": row " << y << " is white";
        // Comparing inside EXPECT_TRUE keeps raw picture bytes out of the failure message. The
        // streamed part is evaluated only on failure, so a picture is kept only then.
        EXPECT_TRUE(giflibRgb(a.body) == want)
            << q << " " << keepForInspection("short-" + std::to_string(h) + ".gif", a.body);
    }
    std::filesystem::current_path(cwd);
}
