// zelworld's filled style end to end on the GSHHG files installed on the machine: a WDBTILE made
// by mkwdbtile, maps drawn by the built zelworld as a web server runs it, and land, sea and space
// checked at places whose class is known, on both projections, zoomed out and in, lakes among
// them. Also the style parameter's values. Skipped without GSHHG.
#include "cgi_runner.h"
#include "child_process.h"
#include "gif_check.h"
#include "gshhg_files.h"
#include "mapfill.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The resolution the tests build from: the low one, a second's work.
const char RES[] = "l";

Rgb fillRgb(int colour) {
    return {FILL_RGB[colour][0], FILL_RGB[colour][1], FILL_RGB[colour][2]};
}

class ZelworldFilled : public ::testing::Test {
  protected:
    static std::unique_ptr<TempRoot> root;
    static ChildResult tiles;

    // The tile file is made once per test program.
    static void SetUpTestSuite() {
        if (!haveGshhg(RES[0]))
            return;
        root = std::make_unique<TempRoot>();
        root->writeStandardSetup("VornaDistribDir " + root->at("data") + "\n");
        tiles =
            runProgram(MKWDBTILE_BIN, {"-r", RES, "-d", GSHHG_DIR, "-o", root->at("data/WDBTILE")});
    }
    static void TearDownTestSuite() { root.reset(); }

    void SetUp() override {
        if (!haveGshhg(RES[0]))
            GTEST_SKIP() << "GSHHG files not installed; ./zel test installs gmt-gshhg-low";
        ASSERT_EQ(tiles.status, 0) << tiles.err;
    }

    static CgiAnswer get(const std::string &query) {
        return runCgi(ZELWORLD_BIN, *root, getRequest(query));
    }
    static GdImage picture(const std::string &query, std::string *body = nullptr) {
        CgiAnswer a = get(query);
        EXPECT_EQ(a.status, 0) << query << "\n" << a.out;
        if (body)
            *body = a.body;
        return decodeGif(a.body);
    }
};

std::unique_ptr<TempRoot> ZelworldFilled::root;
ChildResult ZelworldFilled::tiles;

struct Place {
    const char *name;
    int lat, lon;
    int cls;
};
const Place PLACES[] = {
    {"central Sahara", 23, 10, FILL_LAND},
    {"mid Pacific", 0, -150, FILL_SEA},
    {"central Australia", -25, 134, FILL_LAND},
    {"mid Atlantic", 30, -40, FILL_SEA},
    {"Siberia", 65, 100, FILL_LAND},
    {"Antarctica", -80, 0, FILL_LAND},
    {"Bering Sea", 58, -178, FILL_SEA},
};

// Each place in the middle of a globe and of a flat map centred on it, zoomed out and in.
TEST_F(ZelworldFilled, KnownPlacesAreLandOrSea) {
    for (const Place &p : PLACES)
        for (const char *proj : {"ortho", "plate"})
            for (int zoom : {1, 20}) {
                std::string q =
                    std::string("proj=") + proj +
                    "&width=300&height=200&grid=0&style=filled&clat=" + std::to_string(p.lat) +
                    "&clon=" + std::to_string(p.lon) + "&zoom=" + std::to_string(zoom);
                std::string body;
                GdImage im = picture(q, &body);
                ASSERT_NE(im, nullptr) << q;
                EXPECT_EQ(pixelRgb(im.get(), 150, 100), fillRgb(p.cls))
                    << p.name << ": " << q << " " << keepForInspection("filled.gif", body);
            }
}

// With lakes and rivers drawn, lakes are water and land stays land; without them, the lakes are
// land as in the coastlines alone. The pictures are large enough for a lake's middle to lie clear
// of its shore's lines at zoom 1 (the flat map's 2.5 pixels a degree).
TEST_F(ZelworldFilled, LakesAreWaterWhenLakesAreDrawn) {
    const struct {
        const char *name;
        int lat, lon;
        int withLakes, without;
    } places[] = {
        {"middle of the Caspian Sea", 42, 51, FILL_SEA, FILL_LAND},
        {"middle of Lake Victoria", -1, 33, FILL_SEA, FILL_LAND},
        {"central Sahara", 23, 10, FILL_LAND, FILL_LAND},
        {"mid Atlantic", 30, -40, FILL_SEA, FILL_SEA},
    };
    for (const auto &p : places)
        for (const char *proj : {"ortho", "plate"})
            for (int zoom : {1, 20})
                for (bool lakes : {true, false}) {
                    std::string q =
                        std::string("proj=") + proj +
                        "&width=900&height=600&grid=0&style=filled&clat=" + std::to_string(p.lat) +
                        "&clon=" + std::to_string(p.lon) + "&zoom=" + std::to_string(zoom) +
                        (lakes ? "&lakriv=yes" : "");
                    std::string body;
                    GdImage im = picture(q, &body);
                    ASSERT_NE(im, nullptr) << q;
                    EXPECT_EQ(pixelRgb(im.get(), 450, 300),
                              fillRgb(lakes ? p.withLakes : p.without))
                        << p.name << ": " << q << " " << keepForInspection("filled.gif", body);
                }
}

// A whole flat world at 1 pixel a degree, and a globe with its space around the disc.
TEST_F(ZelworldFilled, WholeWorldAndSpace) {
    GdImage im = picture("proj=plate&width=362&height=181&clat=0&clon=0&grid=0&style=filled");
    ASSERT_NE(im, nullptr);
    for (const Place &p : PLACES)
        EXPECT_EQ(pixelRgb(im.get(), 181 + p.lon, 90 - p.lat), fillRgb(p.cls)) << p.name;

    GdImage globe = picture("proj=ortho&width=300&height=200&clat=0&clon=0&style=filled");
    ASSERT_NE(globe, nullptr);
    for (auto [x, y] : {std::pair{0, 0}, {299, 0}, {0, 199}, {299, 199}, {30, 100}})
        EXPECT_EQ(pixelRgb(globe.get(), x, y), fillRgb(FILL_SPACE)) << x << "," << y;
    EXPECT_EQ(pixelRgb(globe.get(), 90, 95), fillRgb(FILL_SEA)) << "the Atlantic at 3 N, 37 W";

    GdImage south = picture("proj=plate&width=400&height=400&clat=-60&clon=0&style=filled");
    ASSERT_NE(south, nullptr);
    EXPECT_EQ(pixelRgb(south.get(), 200, 399), fillRgb(FILL_SPACE)) << "beyond the south pole";
}

// Without the parameter, empty or "lines", the map is the wireframe, byte for byte; anything else
// is refused with the failure page.
TEST_F(ZelworldFilled, StyleParameter) {
    const std::string q =
        "proj=ortho&width=120&height=90&clat=0&clon=-30&polit=yes&lakriv=yes&grid=0";
    CgiAnswer plain = get(q);
    ASSERT_EQ(plain.status, 0);
    for (const char *same : {"&style=", "&style=lines", "&STYLE=lines"}) {
        CgiAnswer a = get(q + same);
        EXPECT_EQ(a.status, 0) << same;
        EXPECT_TRUE(a.body == plain.body) << same;
    }
    GdImage im = decodeGif(plain.body);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(pixelRgb(im.get(), 0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(pixelRgb(im.get(), 60, 45), (Rgb{255, 255, 255})) << "no fill in the lines style";

    for (const char *bad : {"&style=Filled", "&style=fill", "&style=lines2", "&style=%20filled"}) {
        CgiAnswer a = get(q + bad);
        EXPECT_EQ(a.status, 255) << bad;
        EXPECT_NE(a.out.find("Style must be lines or filled"), std::string::npos) << a.out;
    }
}

} // namespace
