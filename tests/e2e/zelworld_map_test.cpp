// Whole world maps from small tile files, drawn by the built zelworld as a web server runs it and
// checked pixel by pixel against the colours blending must give: each map colour averaged with
// what lies beneath, twice where two line pieces share a point or lines cross.
#include "cgi_runner.h"
#include "gif_check.h"
#include "wdbtile_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

// Found by argument lookup, so it lives beside Rgb.
std::ostream &operator<<(std::ostream &o, const Rgb &c) {
    return o << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

namespace {

const Rgb WHITE{255, 255, 255};

// The even average of a colour drawn onto the one beneath (integer halves dropped).
Rgb over(Rgb under, Rgb c) {
    return {(under.r + c.r) / 2, (under.g + c.g) / 2, (under.b + c.b) / 2};
}

const Rgb CIL{153, 0, 102}, CIL_BK{51, 0, 51}, GRID{51, 102, 0}, RIV{0, 0, 204}, BD{0, 102, 51};
const Rgb RIV_BK{0, 0, 102}, BD_BK{0, 51, 0};
const Rgb CIL1 = over(WHITE, CIL);        // (204, 127, 178)
const Rgb CIL2 = over(CIL1, CIL);         // (178, 63, 140): a point shared by two pieces
const Rgb GRID1 = over(WHITE, GRID);      // (153, 178, 127)
const Rgb GRID2 = over(GRID1, GRID);      // (102, 140, 63)
const Rgb RIV1 = over(WHITE, RIV);        // (127, 127, 229)
const Rgb BD1 = over(WHITE, BD);          // (127, 178, 153)
const Rgb CIL_ON_GRID = over(GRID1, CIL); // (153, 89, 114)

class ZelworldMap : public ::testing::Test {
  protected:
    TempRoot root;
    WdbtileWriter file;
    std::string body; // the last picture answer, kept for inspection on failure

    CgiAnswer run(const std::string &query) {
        root.writeStandardSetup("VornaDistribDir " + root.at("data") + "\n");
        EXPECT_TRUE(file.write(root.at("data/WDBTILE")));
        return runCgi(ZELWORLD_BIN, root, getRequest(query));
    }
    // The decoded picture of a successful answer.
    GdImage picture(const std::string &query, int w, int h) {
        CgiAnswer a = run(query);
        EXPECT_EQ(a.status, 0) << a.out;
        EXPECT_EQ(a.header, "Content-type: image/gif\n\n");
        body = a.body;
        GdImage im = decodeGif(a.body);
        EXPECT_NE(im, nullptr) << query;
        if (im) {
            EXPECT_EQ(gdImageSX(im.get()), w);
            EXPECT_EQ(gdImageSY(im.get()), h);
        }
        return im;
    }
    std::string kept(const std::string &name) const { return keepForInspection(name, body); }
    // Every pixel against the expected colours (white where none is given).
    void expectPixels(gdImagePtr im, const std::map<std::pair<int, int>, Rgb> &want,
                      const std::string &name) {
        int bad = 0;
        for (int y = 0; y < gdImageSY(im) && bad < 10; y++)
            for (int x = 0; x < gdImageSX(im) && bad < 10; x++) {
                auto it = want.find({x, y});
                Rgb w = it == want.end() ? WHITE : it->second;
                Rgb got = pixelRgb(im, x, y);
                if (!(got == w)) {
                    ++bad;
                    ADD_FAILURE() << name << ": pixel " << x << "," << y << " is " << got
                                  << ", want " << w << " " << kept(name + ".gif");
                }
            }
    }
    // Whether any pixel of the window around (x, y) has colour c.
    static bool near(gdImagePtr im, int x, int y, Rgb c, int d = 1) {
        for (int dy = -d; dy <= d; dy++)
            for (int dx = -d; dx <= d; dx++)
                if (pixelRgb(im, x + dx, y + dy) == c)
                    return true;
        return false;
    }
};

// A horizontal line at picture row y from x0 to x1 drawn as the pieces between the given vertex
// columns: once-blended, vertices shared by two pieces twice.
void addRow(std::map<std::pair<int, int>, Rgb> &m, int y, std::vector<int> xs, Rgb once,
            Rgb twice) {
    for (int x = xs.front(); x <= xs.back(); x++)
        m[{x, y}] = once;
    for (size_t k = 1; k + 1 < xs.size(); k++)
        m[{xs[k], y}] = twice;
}

// Plate 362 x 181 is 1 pixel per degree (radius 180), centre (181, 90): a point at lat, lon
// (half degrees, so truncation is plain) lies at (181 + trunc(lon), 90 - trunc(lat)).
TEST_F(ZelworldMap, FlatMapLayerSwitches) {
    file.polyline(0, {{22.5, 10.5, 1}, {22.5, 25.5, 1}, {22.5, 50.5, 0}});
    file.polyline(1, {{-22.5, 10.5, 1}, {-22.5, 50.5, 0}});
    file.polyline(2, {{40.5, 10.5, 1}, {40.5, 50.5, 0}});
    file.polyline(3, {{-40.5, 10.5, 1}, {-40.5, 50.5, 0}});
    struct Case {
        const char *switches;
        bool rivers, boundaries;
    } cases[] = {
        {"", false, false},
        {"&lakriv=yes", true, false},
        {"&polit=yes", false, true},
        {"&lakriv=yes&polit=yes", true, true},
        {"&lakriv=YES&polit=1", false, false},
    };
    for (const Case &c : cases) {
        GdImage im = picture(std::string("proj=plate&width=362&height=181&clat=0&clon=0&grid=0") +
                                 c.switches,
                             362, 181);
        ASSERT_NE(im, nullptr);
        std::map<std::pair<int, int>, Rgb> want;
        addRow(want, 68, {191, 206, 231}, CIL1, CIL2);
        if (c.rivers)
            addRow(want, 112, {191, 231}, RIV1, RIV1);
        if (c.boundaries) {
            addRow(want, 50, {191, 231}, BD1, BD1);
            addRow(want, 130, {191, 231}, BD1, BD1);
        }
        expectPixels(im.get(), want, std::string("flat") + c.switches);
        // Blending adds each new mixture to the palette as it is first made: tiles from the south,
        // so boundaries at 40 S, then rivers at 22 S, then the coastline and its shared point.
        std::vector<Rgb> mixtures;
        if (c.boundaries)
            mixtures.push_back(BD1);
        if (c.rivers)
            mixtures.push_back(RIV1);
        mixtures.push_back(CIL1);
        mixtures.push_back(CIL2);
        GifInfo info = parseGif(body);
        ASSERT_GE(info.palette.size(), 9 + mixtures.size());
        for (size_t k = 0; k < mixtures.size(); k++)
            EXPECT_EQ(info.palette[9 + k], mixtures[k]) << "palette entry " << 9 + k;
    }
}

TEST_F(ZelworldMap, FlatMapAcrossTheDateLine) {
    file.polyline(0, {{10.5, 170.5, 1}, {10.5, -170.5, 0}});
    GdImage im = picture("proj=plate&width=362&height=181&clat=0&clon=0&grid=0", 362, 181);
    ASSERT_NE(im, nullptr);
    std::map<std::pair<int, int>, Rgb> want;
    addRow(want, 80, {351, 361}, CIL1, CIL1); // to the east edge, x = 181 + 180
    addRow(want, 80, {1, 11}, CIL1, CIL1);    // from the west edge
    expectPixels(im.get(), want, "dateline");
    // Centred on the date line the same line runs through the middle.
    im = picture("proj=plate&width=362&height=181&clat=0&clon=180&grid=0", 362, 181);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(pixelRgb(im.get(), 181, 80), CIL1) << kept("dateline180.gif");
    EXPECT_EQ(pixelRgb(im.get(), 361, 80), WHITE);
}

TEST_F(ZelworldMap, GridColours) {
    // Grid 7 from a centre on the equator: the parallel at 12 N (row 78) and the meridian at
    // 11 E, drawn as 371 (column 192), cross away from both routes' 5-degree points, so the
    // crossing is the grid colour blended exactly twice.
    GdImage im = picture("proj=plate&width=362&height=181&clat=0&clon=0&grid=7", 362, 181);
    ASSERT_NE(im, nullptr);
    EXPECT_TRUE(near(im.get(), 192, 78, GRID2)) << kept("grid7.gif");
    EXPECT_TRUE(near(im.get(), 194, 78, GRID1)) << "along the parallel";
    EXPECT_TRUE(near(im.get(), 192, 76, GRID1)) << "along the meridian";
    EXPECT_EQ(pixelRgb(im.get(), 188, 82), WHITE) << "between the lines";
    EXPECT_EQ(pixelRgb(im.get(), 190, 0), WHITE) << "no parallel beyond 89";
    EXPECT_EQ(pixelRgb(im.get(), 190, 1), GRID1) << "the parallel at 89";

    // Lines then tiles: a coastline crossing a meridian is the coastline over the grid.
    file.polyline(0, {{22.5, 10.5, 1}, {22.5, 50.5, 0}});
    im = picture("proj=plate&width=362&height=181&clat=0&clon=0&grid=30", 362, 181);
    ASSERT_NE(im, nullptr);
    EXPECT_TRUE(near(im.get(), 211, 68, CIL_ON_GRID, 1)) << kept("grid30.gif");
    EXPECT_EQ(pixelRgb(im.get(), 201, 68), CIL1);
    EXPECT_TRUE(near(im.get(), 211, 75, GRID1)) << "the meridian below the coastline";
    EXPECT_EQ(pixelRgb(im.get(), 201, 75), WHITE);
}

// Globe 400 x 300 at zoom 1: radius 149 around (200, 150).
TEST_F(ZelworldMap, GlobeNearAndFarSide) {
    // Every layer has its own pair of pens: coastline, lakes and rivers, both boundary layers.
    struct Layer {
        int layer;
        Rgb front, back;
    } layers[] = {{0, CIL, CIL_BK}, {1, RIV, RIV_BK}, {2, BD, BD_BK}, {3, BD, BD_BK}};
    for (const Layer &l : layers) {
        SCOPED_TRACE(testing::Message() << "layer " << l.layer);
        file = WdbtileWriter();
        file.polyline(l.layer, {{0.5, 10.5, 1}, {0.5, 30.5, 0}}); // near: x 227 .. 275
        file.polyline(l.layer,
                      {{0.5, -178.5, 1}, {0.5, -160.5, 0}}); // far: mirrored to x 151 .. 196
        for (const char *trans : {"no", "yes"}) {
            GdImage im = picture(
                std::string("proj=ortho&width=400&height=300&clat=0&clon=0&grid=0&polit=yes&"
                            "lakriv=yes&trans=") +
                    trans,
                400, 300);
            ASSERT_NE(im, nullptr);
            bool far = std::string(trans) == "yes";
            for (int x = 228; x <= 274; x += 4)
                EXPECT_EQ(pixelRgb(im.get(), x, 149), over(WHITE, l.front)) << "near side at " << x;
            for (int x = 153; x <= 195; x += 3)
                EXPECT_EQ(pixelRgb(im.get(), x, 149), far ? over(WHITE, l.back) : WHITE)
                    << "far side at " << x << " trans=" << trans << " " << kept("globe.gif");
            // The outline: the grid colour once, or twice where two of its pieces meet.
            int outline = 0;
            for (int x = 345; x <= 352; x++) {
                Rgb c = pixelRgb(im.get(), x, 150);
                EXPECT_TRUE(c == WHITE || c == GRID1 || c == GRID2) << x;
                outline += !(c == WHITE);
            }
            EXPECT_GT(outline, 0);
            EXPECT_EQ(pixelRgb(im.get(), 200, 200), WHITE);
            EXPECT_EQ(pixelRgb(im.get(), 20, 20), WHITE) << "outside the globe";
        }
    }
}

TEST_F(ZelworldMap, GlobeGridFarSide) {
    // A globe tilted 40 degrees north: with trans the grid's far half shows in its back colour.
    const Rgb GRID_BK1 = over(WHITE, {102, 102, 102});
    GdImage plain = picture("proj=ortho&width=300&height=300&clat=40&clon=0&grid=30", 300, 300);
    GdImage trans =
        picture("proj=ortho&width=300&height=300&clat=40&clon=0&grid=30&trans=yes", 300, 300);
    ASSERT_TRUE(plain && trans);
    int backPlain = 0, backTrans = 0, frontDiff = 0;
    for (int y = 0; y < 300; y++)
        for (int x = 0; x < 300; x++) {
            Rgb p = pixelRgb(plain.get(), x, y), t = pixelRgb(trans.get(), x, y);
            backPlain += p == GRID_BK1;
            backTrans += t == GRID_BK1;
            frontDiff += p == GRID1 && !(t == GRID1) && !(t == GRID2) && t == WHITE;
        }
    EXPECT_EQ(backPlain, 0);
    EXPECT_GT(backTrans, 100) << kept("globe-grid-trans.gif");
    EXPECT_EQ(frontDiff, 0) << "the near side stays as it was";
}

TEST_F(ZelworldMap, ZoomScalesAndAddsDetail) {
    // Levels 1, 3, 0: at zoom 1 (detail level 2) the middle point is left out; zoom 3 (level 3,
    // 3 pixels per degree) keeps it.
    file.polyline(0, {{10.5, 10.5, 1}, {20.5, 20.5, 3}, {10.5, 30.5, 0}});
    GdImage im = picture("proj=plate&width=362&height=181&clat=0&clon=0&grid=0", 362, 181);
    ASSERT_NE(im, nullptr);
    std::map<std::pair<int, int>, Rgb> want;
    addRow(want, 80, {191, 211}, CIL1, CIL1);
    expectPixels(im.get(), want, "zoom1");

    im = picture("proj=plate&width=362&height=181&clat=0&clon=0&grid=0&zoom=3", 362, 181);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(pixelRgb(im.get(), 181 + 61, 90 - 61), CIL2)
        << "the shared middle point " << kept("zoom3.gif");
    EXPECT_EQ(pixelRgb(im.get(), 181 + 31, 90 - 31), CIL1) << "the first point";
    EXPECT_EQ(pixelRgb(im.get(), 181 + 61, 90 - 31), WHITE) << "no straight line beneath";

    // A zoomed globe loses its outline once the edge lies well outside the picture.
    file = WdbtileWriter();
    im = picture("proj=ortho&width=400&height=300&clat=0&clon=0&grid=0&zoom=3", 400, 300);
    ASSERT_NE(im, nullptr);
    expectPixels(im.get(), {}, "zoom3-globe");
}

// Plate 362 x 181 at zoom 4 is 4 pixels per degree, so a centre a quarter of a degree east moves
// the map exactly a pixel west, and half a degree north two pixels down; whole degrees could not
// move it at all. The same centre written as whole degrees with a zero fraction is the same map.
TEST_F(ZelworldMap, FractionalCentreShiftsTheFlatMap) {
    file.polyline(0, {{10.5, 1.5, 1}, {10.5, 10.5, 1}, {20.5, 10.5, 0}});
    const std::string q = "proj=plate&width=362&height=181&zoom=4&grid=0";
    GdImage whole = picture(q + "&clat=0&clon=0", 362, 181);
    std::string wholeBody = body;
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(pixelRgb(whole.get(), 181 + 6, 90 - 42), CIL1) << "lon 1.5, lat 10.5";
    picture(q + "&clat=0.000&clon=-0.0", 362, 181);
    EXPECT_TRUE(body == wholeBody) << "a zero fraction draws the whole-degree map";
    struct Case {
        const char *centre;
        int dx, dy; // where a pixel of the whole-degree map moves to
    } cases[] = {{"&clat=0&clon=0.25", -1, 0},
                 {"&clat=0.5&clon=0", 0, 2},
                 {"&clat=-0.25&clon=0.75", -3, -1},
                 {"&clat=0.5&clon=0.5", -2, 2}};
    for (const Case &c : cases) {
        GdImage im = picture(q + c.centre, 362, 181);
        ASSERT_NE(im, nullptr);
        int bad = 0, line = 0;
        for (int y = 3; y < 178; y++)
            for (int x = 3; x < 359; x++) {
                Rgb want = pixelRgb(whole.get(), x, y);
                line += !(want == WHITE);
                if (!(pixelRgb(im.get(), x + c.dx, y + c.dy) == want) && bad++ < 5)
                    ADD_FAILURE() << c.centre << ": pixel " << x << "," << y << " is not at "
                                  << x + c.dx << "," << y + c.dy << " " << kept("shifted.gif");
            }
        EXPECT_GT(line, 40) << c.centre;
    }
}

// A globe 400 x 300 at zoom 4 (radius 596) centred half a degree off a whole degree: a line from
// 0.5 to 2.5 degrees east along 0.5 north, centred on its middle, spans 596 sin 1 degree, 10 and
// a fraction pixels, either side of the middle column; centred on 1 or 2 degrees it would not.
TEST_F(ZelworldMap, FractionalCentreTurnsTheGlobe) {
    file.polyline(0, {{0.5, 0.5, 1}, {0.5, 2.5, 0}});
    GdImage im = picture("proj=ortho&width=400&height=300&zoom=4&grid=0&clat=0&clon=1.5", 400, 300);
    ASSERT_NE(im, nullptr);
    int row = 150 - 5; // 596 sin 0.5 degrees is 5.2 pixels north
    int first = -1, last = -1;
    for (int x = 0; x < 400; x++)
        if (!(pixelRgb(im.get(), x, row) == WHITE)) {
            first = first < 0 ? x : first;
            last = x;
        }
    EXPECT_EQ(first, 190) << kept("globe-fraction.gif");
    EXPECT_EQ(last, 210);
}

TEST_F(ZelworldMap, UnreadableTileFileGivesThePage) {
    file.polyline(0, {{0.5, 10.5, 1}, {0.5, 30.5, 0}});
    file.setOffset(4, 9, -6);
    CgiAnswer a = run("proj=plate&width=100&height=50&clat=0&clon=0");
    EXPECT_EQ(a.status, 255);
    // Nothing recorded a low-level error on the way: settings a setup may leave out (here the
    // picture limit) are read without recording one.
    EXPECT_EQ(a.out, failurePage("Error reading WDBTILE map datafile", "(0) ", root.at("cgi-bin"),
                                 root.at("docs"), root.at("lib"), root.at("tmp")));
}
} // namespace
