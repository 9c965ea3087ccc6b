// mkbasepics end to end on the GSHHG files installed on the machine: a WDBTILE made by mkwdbtile
// from the low resolution, the pictures made from it, then zelflat and zelglobe asked to put a
// granule mark on known coastal points of each picture. The mark's centre must be the pixel
// mkbasepics placed the point in, and a coastline pixel of the picture (or next to one). Land
// and water are checked at known places, and the tool's failures. Skipped without GSHHG.
#include "basepics.h"

#include "cgi_runner.h"
#include "child_process.h"
#include "gif_check.h"
#include "gshhg_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The resolution the tests build from: the low one, a second's work.
const char RES[] = "l";

// Looks the picture up by name in BASE_PICTURES and returns a reference into that table, so
// nothing is copied.
const BasePicture &picture(const std::string &name) {
    for (const BasePicture &p : BASE_PICTURES)
        if (name == p.name)
            return p;
    // A name missing from the table throws, which GoogleTest reports as a failure of the running
    // test.
    throw std::runtime_error(name);
}

// The colour must be a valid index into BASE_RGB. Comparing by red, green and blue keeps the tests
// independent of the order of the palette in a decoded GIF.
Rgb rgbOf(int colour) {
    return {BASE_RGB[colour][0], BASE_RGB[colour][1], BASE_RGB[colour][2]};
}

// Whether the colour is at (x, y) or one of its eight neighbours.
bool near(gdImagePtr im, int x, int y, int colour) {
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int px = x + dx, py = y + dy;
            // The bounds come first, so a point on the edge of the picture is compared with fewer
            // neighbours and no pixel outside is read.
            if (px >= 0 && py >= 0 && px < gdImageSX(im) && py < gdImageSY(im) &&
                pixelRgb(im, px, py) == rgbOf(colour))
                return true;
        }
    return false;
}

// The centre of the one granule mark in the answer: yellow, with yellow 3 pixels away in all four
// directions. False when there is not exactly one.
bool markCentre(gdImagePtr im, int *cx, int *cy) {
    // The search looks for a cross of five yellow pixels. Its centre is the pixel the tests
    // compare, so the result is exact and not an average over the mark.
    const Rgb yellow{255, 255, 0};
    int found = 0;
    // Starting at 3 and stopping 3 short of the far edge keeps the four probes inside the image:
    // at a width of 100, x runs from 3 to 96. A mark centred closer to an edge is not found.
    for (int y = 3; y + 3 < gdImageSY(im); y++)
        for (int x = 3; x + 3 < gdImageSX(im); x++)
            if (pixelRgb(im, x, y) == yellow && pixelRgb(im, x - 3, y) == yellow &&
                pixelRgb(im, x + 3, y) == yellow && pixelRgb(im, x, y - 3) == yellow &&
                pixelRgb(im, x, y + 3) == yellow) {
                *cx = x;
                *cy = y;
                // Counting goes on after a match, so a second centre makes the answer false. cx
                // and cy then hold the last one found, and are untouched if there was none; use
                // them only after true.
                found++;
            }
    return found == 1;
}

// The fixture shares one root folder and the results of the two tools among its tests.
// SetUpTestSuite fills them once, SetUp decides before each test whether they can be used, and the
// tests then read the pictures from docs/pics.
class MkBasePics : public ::testing::Test {
  protected:
    static std::unique_ptr<TempRoot> root;
    static ChildResult tiles, pictures;

    // The pictures are made once per test program: mkwdbtile, then mkbasepics.
    static void SetUpTestSuite() {
        // Leaves root null. That is harmless only because SetUp makes the same check and skips the
        // test before its body uses root.
        if (!haveGshhg(RES[0]))
            return;
        root = std::make_unique<TempRoot>();
        root->writeStandardSetup();
        tiles =
            runProgram(MKWDBTILE_BIN, {"-r", RES, "-d", GSHHG_DIR, "-o", root->at("data/WDBTILE")});
        // mkbasepics takes its tiles from the data folder mkwdbtile has just written to, so it
        // runs second and only after success.
        if (tiles.status == 0)
            pictures = runProgram(MKBASEPICS_BIN, {"-r", RES, "-d", GSHHG_DIR, "-t",
                                                   root->at("data"), "-o", root->at("docs/pics")});
    }
    static void TearDownTestSuite() { root.reset(); }

    // A skip or a fatal failure here keeps the test body from running. The tiles are checked
    // before the pictures, so when mkwdbtile fails its own error output is shown, and not the
    // empty result of a mkbasepics that never ran.
    void SetUp() override {
        if (!haveGshhg(RES[0]))
            GTEST_SKIP() << "GSHHG files not installed (" << GSHHG_DIR << "/binned_*_" << RES
                         << ".nc); ./zel test installs gmt-gshhg-low";
        ASSERT_EQ(tiles.status, 0) << tiles.err;
        ASSERT_EQ(pictures.status, 0) << pictures.err;
    }

    // Reads and decodes the file anew at each call; the returned GdImage is the caller's own.
    static GdImage base(const std::string &name) {
        return decodeGif(readFile(root->at("docs/pics/" + name)));
    }
};

std::unique_ptr<TempRoot> MkBasePics::root;
ChildResult MkBasePics::tiles, MkBasePics::pictures;

TEST_F(MkBasePics, MarksOnCoastalPointsLandOnTheCoastline) {
    struct Case {
        const char *what, *pic;
        double lon, lat;
        // The colour index of the line expected at the point: COL_LAKES for the shore of Lake
        // Michigan, COL_COAST for the sea.
        int line;
    } cases[] = {
        {"Cape of Good Hope", "world", 18.474, -34.357, COL_COAST},
        {"Gibraltar, Europa Point", "world", -5.345, 36.110, COL_COAST},
        {"Milwaukee on Lake Michigan", "world", -87.88, 43.04, COL_LAKES},
        {"Cape of Good Hope", "globe", 18.474, -34.357, COL_COAST},
        {"Gibraltar, Europa Point", "globe", -5.345, 36.110, COL_COAST},
        {"North Cape", "globe", 25.783, 71.170, COL_COAST},
        {"North Cape", "north", 25.783, 71.170, COL_COAST},
        {"Milwaukee on Lake Michigan", "north", -87.88, 43.04, COL_LAKES},
        {"Cape Dezhnev", "north", -169.65, 66.08, COL_COAST},
        {"Cape Horn", "south", -67.273, -55.980, COL_COAST},
        {"Cape of Good Hope", "south", 18.474, -34.357, COL_COAST},
    };
    for (const Case &c : cases) {
        const BasePicture &pic = picture(c.pic);
        const BaseGeometry &g = pic.geometry;
        char query[300];
        // Where the base picture starts within the program's answer. It stays 0, 0 for zelglobe;
        // zelflat's answer has the picture 26 pixels in and 17 down, so a mark at (126, 117) there
        // is picture pixel (100, 100).
        int offX = 0, offY = 0;
        const char *program;
        if (g.kind == BASE_FLAT) {
            snprintf(query, sizeof query, "map=%s&gmark=%.3f,%.3f", pic.name, c.lon, c.lat);
            program = ZELFLAT_BIN;
            offX = 26;
            offY = 17;
        } else {
            // zelglobe is given the picture's own projection, radius, centre and size, so that its
            // answer matches the picture pixel for pixel. The mark is written with three decimals,
            // as many as the table uses, so the program and basePlace get the same point.
            snprintf(query, sizeof query,
                     "map=%s&projection=%s&radius=%g&centerlat=%g&centerlon=%g&width=%d&"
                     "height=%d&gmark=%.3f,%.3f",
                     pic.name, g.kind == BASE_ORTHO ? "ortho" : "stereo", g.radius, g.centerlat,
                     g.centerlon, g.width, g.height, c.lon, c.lat);
            program = ZELGLOBE_BIN;
        }
        std::string where = std::string(c.what) + " on " + c.pic;
        CgiAnswer a = runCgi(program, *root, getRequest(query));
        ASSERT_EQ(a.status, 0) << where << "\n" << a.out;
        GdImage answer = decodeGif(a.body);
        ASSERT_TRUE(answer) << where;
        int mx = -1, my = -1;
        ASSERT_TRUE(markCentre(answer.get(), &mx, &my))
            << where << ": no single mark in " << keepForInspection("mark.gif", a.body);
        // The program put the mark into the very pixel the picture has the point in.
        int px = -1, py = -1;
        // basePlace takes latitude before longitude, the reverse of the table and of gmark. A
        // point that isn't PLACE_NEAR ends the test, as its pixel could not be compared.
        ASSERT_EQ(basePlace(g, c.lat, c.lon, &px, &py), PLACE_NEAR) << where;
        EXPECT_EQ(mx - offX, px) << where;
        EXPECT_EQ(my - offY, py) << where;
        GdImage b = base(c.pic);
        // The mark's pixel had to match exactly, but the drawn line may lie one pixel off, since
        // the coast comes from the low resolution.
        EXPECT_TRUE(near(b.get(), mx - offX, my - offY, c.line))
            << where << ": no line of colour " << c.line << " at " << mx - offX << "," << my - offY
            << " in " << root->at(std::string("docs/pics/") + c.pic);
    }
}

// Checks the fills at places well away from a shore. Lakes are expected in the colour of water,
// and the two Chukotka rows check that land is filled on both sides of 180 degrees.
TEST_F(MkBasePics, LandAndWaterWhereTheyAre) {
    struct Case {
        const char *what, *pic;
        double lon, lat;
        int fill;
    } cases[] = {
        {"Sahara", "world", 13, 23, COL_LAND},
        {"Atlantic", "world", -30, 0, COL_WATER},
        {"Caspian Sea (a lake)", "world", 50.5, 42, COL_WATER},
        {"Lake Victoria", "world", 33, -1, COL_WATER},
        {"Chukotka west of 180", "world", 170, 65, COL_LAND},
        {"Chukotka east of 180", "world", -175, 66.5, COL_LAND},
        {"Antarctica", "world", 30, -80, COL_LAND},
        {"Antarctica at the pole", "world", 0, -89.9, COL_LAND},
        {"Sahara", "globe", 13, 23, COL_LAND},
        {"Atlantic", "globe", -30, 0, COL_WATER},
        {"Caspian Sea (a lake)", "globe", 50.5, 42, COL_WATER},
        {"Lake Victoria", "globe", 33, -1, COL_WATER},
        {"Greenland", "north", -40, 75, COL_LAND},
        {"Arctic Ocean", "north", 0, 88, COL_WATER},
        {"Siberia", "north", 100, 65, COL_LAND},
        {"Hudson Bay", "north", -86, 60, COL_WATER},
        {"South Pole", "south", 0, -89, COL_LAND},
        {"Antarctica", "south", 30, -80, COL_LAND},
        {"Southern Ocean", "south", -120, -60, COL_WATER},
    };
    for (const Case &c : cases) {
        const BaseGeometry &g = picture(c.pic).geometry;
        GdImage b = base(c.pic);
        ASSERT_TRUE(b) << c.pic;
        int x = -1, y = -1;
        ASSERT_EQ(basePlace(g, c.lat, c.lon, &x, &y), PLACE_NEAR) << c.what;
        // The opposite fill must be absent from the same nine pixels, so a place on the border of
        // land and water fails even if its own pixel is right. Line colours among them are
        // allowed.
        int other = c.fill == COL_LAND ? COL_WATER : COL_LAND;
        EXPECT_TRUE(near(b.get(), x, y, c.fill) && !near(b.get(), x, y, other))
            << c.what << " on " << c.pic << " at " << x << "," << y;
    }
    // The corner pixel must have the background colour, which is neither land nor water.
    GdImage globe = base("globe");
    EXPECT_EQ(pixelRgb(globe.get(), 0, 0), rgbOf(COL_BACKGROUND));
}

// Runs mkbasepics with bad input or arguments and checks the exit status and part of the error
// text. Status 1 is for files that can't be read or written, 2 for a wrong command line.
TEST_F(MkBasePics, FailuresWriteNothing) {
    std::string out = root->at("tmp/out");
    fs::create_directories(out);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"-t", root->at("tmp"), "-o", out}, 1, "WDBTILE: No such file or directory"},
        {{"-d", root->at("tmp"), "-t", root->at("data"), "-o", out}, 1, "binned_GSHHS_i.nc"},
        {{"-t", root->at("data"), "-o", root->at("tmp/missing")}, 1, "tmp/missing/world"},
        {{"-r", "x"}, 2, "resolution must be one of c, l, i, h, f"},
        {{"extra"}, 2, "usage: mkbasepics"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        // Rows that expect status 1 get the working resolution and GSHHG folder put in front, so
        // that only the row's own fault remains. The row that starts with -d names a folder
        // without GSHHG files and gives no -r, so its message also shows that the resolution
        // defaults to i. Rows of status 2 run as written.
        if (c.status == 1 && args[0] != "-d")
            args.insert(args.begin(), {"-r", RES, "-d", GSHHG_DIR});
        ChildResult r = runProgram(MKBASEPICS_BIN, args);
        EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Looked at once, after the loop, as the rows that name this folder share it: a file left by
    // one of them fails the test here.
    EXPECT_TRUE(fs::is_empty(out));
}

} // namespace
