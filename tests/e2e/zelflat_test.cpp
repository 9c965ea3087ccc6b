// zelflat end to end: the canvas with its margins, ticks, labels, grid, great circles and frame
// against a model painted from the expected positions; marks with the 180 degree split; the
// choice and confinement of the base picture; the failure pages.
#include "base_picture.h"
#include "cgi_runner.h"
#include "gif_check.h"
#include "picture_model.h"

#include "../gdformat_fixture.h"
#include "gdformat.h"

#include <gdfonts.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// With a 360 x 180 base picture one degree is one pixel: the answer is 412 x 214, the map area
// spans columns 26..386 and rows 17..197, longitude 0 is column 206 and latitude 0 row 107.
constexpr int W = 412, H = 214, L = 26, T = 17, R = 386, B = 197;
int lonX(int lon) {
    return 206 + lon;
}
int latY(int lat) {
    return 107 - lat;
}

// Paints pixels in order with the dotted pattern (grey, skip, grey, ...) from phase on; returns
// the phase after the last pixel, as the pattern continues into the next line.
int dotted(PictureModel &m, const std::vector<std::pair<int, int>> &pixels, int phase = 0) {
    for (auto [x, y] : pixels) {
        if (phase % 2 == 0)
            m.set(x, y, kGrey);
        ++phase;
    }
    return phase;
}
std::vector<std::pair<int, int>> column(int x, int y1, int y2) {
    std::vector<std::pair<int, int>> p;
    for (int y = y1; y <= y2; ++y)
        p.push_back({x, y});
    return p;
}
std::vector<std::pair<int, int>> row(int y, int x1, int x2) {
    std::vector<std::pair<int, int>> p;
    for (int x = x1; x <= x2; ++x)
        p.push_back({x, y});
    return p;
}

// The label's glyph pixels in black with its top-left corner at (x, y), as the small built-in
// font draws it.
void label(PictureModel &m, int x, int y, const std::string &text) {
    gdFontPtr f = gdFontGetSmall();
    GdImage scratch(gdImageCreate(f->w * int(text.size()), f->h));
    gdImageColorAllocate(scratch.get(), 255, 255, 255);
    int ink = gdImageColorAllocate(scratch.get(), 0, 0, 0);
    gdImageString(scratch.get(), f, 0, 0, (unsigned char *)text.c_str(), ink);
    for (int j = 0; j < gdImageSY(scratch.get()); ++j)
        for (int i = 0; i < gdImageSX(scratch.get()); ++i)
            if (gdImageGetPixel(scratch.get(), i, j) == ink)
                m.set(x + i, y + j, kBlack);
}

// The expected answer for base without marks.
PictureModel axesModel(gdImagePtr base, bool grid, bool greatCircles) {
    PictureModel m(W, H);
    m.paste(PictureModel::of(base), L, T);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (y <= T || x <= L || y >= B || x >= R)
                m.set(x, y, ModelPixel{{0, 0, 0}, true});
    for (int lon = -180; lon <= 180; lon += 20) {
        int x = lonX(lon);
        bool major = (lon + 180) % 60 == 0;
        if (grid && major)
            dotted(m, column(x, T, B)); // libgd draws a column from its top
        int tick = major ? 5 : 2;
        m.vline(x, B, B + tick, kBlack);
        m.vline(x, T - tick, T, kBlack);
        if (major) {
            // Centred on the column: "0" of longitude 0 starts at (203, 0) and (203, 203).
            std::string t = std::to_string(lon);
            int lx = x - int(t.size()) * 3;
            label(m, lx, 0, t);
            label(m, lx, 203, t);
        }
    }
    for (int lat = -90; lat <= 90; lat += 10) {
        int y = latY(lat);
        bool major = (lat + 90) % 30 == 0;
        if (grid && major)
            dotted(m, row(y, L, R));
        int tick = major ? 5 : 2;
        m.hline(y, R, R + tick, kBlack);
        m.hline(y, L - tick, L, kBlack);
        if (major) {
            std::string t = std::to_string(lat);
            int half = int(t.size()) * 3;
            label(m, R - half + 15, y - 7, t);
            label(m, L - half - 15, y - 7, t);
        }
    }
    if (greatCircles) {
        int phase = dotted(m, row(latY(0), L, R));
        dotted(m, column(lonX(0), T, B), phase);
    }
    m.rect(L, T, R, B, kBlack);
    return m;
}

class Zelflat : public ::testing::Test {
  protected:
    void SetUp() override {
        root.writeStandardSetup();
        base = makeBasePicture(360, 180);
        root.writeFile("docs/pics/world", gifBytes(base.get()));
    }
    CgiAnswer get(const std::string &query) { return runCgi(ZELFLAT_BIN, root, getRequest(query)); }
    std::string failure(const std::string &reason, const std::string &low) {
        return failurePage(reason, "(0) " + low, root.at("cgi-bin"), root.at("docs"),
                           root.at("lib"), root.at("tmp"));
    }
    void expectFailure(const std::string &query, const std::string &reason,
                       const std::string &low = "") {
        SCOPED_TRACE(query.substr(0, 120));
        CgiAnswer a = get(query);
        EXPECT_EQ(a.status, 255);
        EXPECT_EQ(a.out, failure(reason, low.empty() ? reason : low));
    }
    void expectPicture(const CgiAnswer &a, const PictureModel &want, const std::string &name) {
        ASSERT_EQ(a.status, 0) << a.out;
        EXPECT_EQ(a.header, "Content-type: image/gif\n\n");
        GifInfo info = parseGif(a.body);
        ASSERT_TRUE(info.valid);
        EXPECT_TRUE(info.interlaced);
        EXPECT_EQ(comparePicture(want, a.body, name), "");
    }
    // "tmp/zelroot-.../<rel>": a full path under the root without its leading "/".
    std::string full(const std::string &rel) const { return root.at(rel).substr(1); }

    TempRoot root;
    GdImage base;
};

TEST_F(Zelflat, CanvasAxesGridAndGreatCircles) {
    struct Case {
        const char *grid;
        bool lines, circles;
    };
    const Case cases[] = {{"", false, false},
                          {"&grid=full", true, false},
                          {"&grid=gc", false, true},
                          {"&grid=Full", false, false},
                          {"&grid=none", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grid);
        CgiAnswer a = get(std::string("map=world") + c.grid);
        expectPicture(a, axesModel(base.get(), c.lines, c.circles),
                      std::string("flat-axes") + c.grid);
        GifInfo info = parseGif(a.body);
        EXPECT_EQ(info.width, W);
        EXPECT_EQ(info.height, H);
        // The base picture's three colours, black, red, light grey, yellow, the clear grey.
        ASSERT_GE(info.palette.size(), 8u);
        EXPECT_EQ(info.transparent, 7);
        EXPECT_EQ(info.palette[5], kGrey);
        EXPECT_EQ(info.palette[7], kGrey);
    }
}

TEST_F(Zelflat, MarksLieOnTopOfTheAxes) {
    struct Case {
        std::string query;
        std::vector<MarkShape> marks;
    };
    const Case cases[] = {
        {"spoint=0,0", {{'p', 206, 107}}},
        {"gmark=10,10", {{'g', 216, 97}}},
        {"srect=-10,-10,10,10", {{'r', 196, 97, 216, 117}}},
        // Across the 180 degree meridian: one piece to the right edge, one from the left edge.
        {"srect=170,10,-170,-10", {{'r', 376, 97, 386, 117}, {'r', 26, 97, 36, 117}}},
        {"srect=10,10,-10,-10", {{'r', 216, 97, 386, 117}, {'r', 26, 97, 196, 117}}},
        {"spoint=200,100&gmark=-180,-90", {{'p', 386, 17}, {'g', 26, 197}}},
        {"gmark=0,0&SPOINT=0,0&grid=full", {{'g', 206, 107}, {'p', 206, 107}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        bool grid = c.query.find("grid=full") != std::string::npos;
        PictureModel want = axesModel(base.get(), grid, false);
        paintMarks(want, c.marks, T, B, L, R);
        expectPicture(get("map=world&" + c.query), want, "flat-marks-" + std::to_string(n++));
    }
}

TEST_F(Zelflat, TheBasePictureAndItsConfinement) {
    GdImage other = makeBasePicture(360, 180, {{200, 30, 30}, {30, 30, 200}});
    root.writeFile("docs/maps/other.gif", gifBytes(other.get()));
    root.writeFile("tmp/session/other.gif", gifBytes(other.get()));
    // mapfull takes precedence over map, inside the documents or the temporary directory.
    for (const char *rel : {"docs/maps/other.gif", "tmp/session/other.gif"}) {
        SCOPED_TRACE(rel);
        expectPicture(get("map=world&mapfull=" + full(rel)), axesModel(other.get(), false, false),
                      "flat-mapfull");
    }
    expectPicture(get("map=world&mapfull="), axesModel(base.get(), false, false), "flat-map");

    // zelflat never reads the gd format.
    root.writeFile("docs/pics/gdonly.gd", gdWritten(other.get(), GD_FORMAT_2));
    const std::string pics = root.at("docs") + "/pics/";
    expectFailure("map=gdonly", "can't open " + pics + "gdonly");

    // Links in the documents directory are the installation's own and are followed; in the
    // temporary directory, which others can write, the picture must stay inside it.
    root.writeFile("other/outside.gif", gifBytes(other.get()));
    fs::create_symlink(root.at("other/outside.gif"), root.at("docs/maps/linked.gif"));
    fs::create_directory_symlink(root.at("other"), root.at("docs/elsewhere"));
    fs::create_symlink(root.at("tmp/session/other.gif"), root.at("tmp/inside.gif"));
    for (const char *rel : {"docs/maps/linked.gif", "docs/elsewhere/outside.gif", "tmp/inside.gif"})
        expectPicture(get("mapfull=" + full(rel)), axesModel(other.get(), false, false),
                      "flat-linked");
    fs::create_symlink(root.at("other/outside.gif"), root.at("tmp/session/escape.gif"));
    fs::create_symlink(root.at("docs/maps/other.gif"), root.at("tmp/session/todocs.gif"));
    fs::create_directory_symlink(root.at("other"), root.at("tmp/elsewhere"));
    const std::string refused[] = {
        "docs/maps/../maps/other.gif", "docs/../other/outside.gif", "other/outside.gif",
        "lib/conf/SETUP.dat",          "tmp/session/escape.gif",    "tmp/session/todocs.gif",
        "tmp/elsewhere/outside.gif",   "docs/maps/none.gif",        "docs/maps",
    };
    for (const std::string &rel : refused)
        expectFailure("mapfull=" + full(rel), "can't open " + root.at(rel));
    expectFailure("mapfull=" + root.at("docs/maps/other.gif"),
                  "can't open /" + root.at("docs/maps/other.gif"));
    // A plain name only, for map.
    root.writeFile("docs/secret.gif", gifBytes(other.get()));
    expectFailure("map=../secret.gif", "can't open " + pics + "../secret.gif");
    expectFailure("map=a/b", "can't open " + pics + "a/b");
    const std::string longPath = full("docs/" + std::string(250, 'p'));
    expectFailure("mapfull=" + longPath, "picture path too long: /" + longPath);
    root.writeFile("docs/pics/broken", std::string("GIF89a\x02\0\x02\0 broken", 17));
    expectFailure("map=broken", "can't read picture " + pics + "broken");
}

TEST_F(Zelflat, PicturesTooLargeAreRefusedBeforeDecoding) {
    const std::string pics = root.at("docs") + "/pics/";
    struct Case {
        std::string setup, bytes, reason;
    };
    const Case cases[] = {
        {"", gifClaiming(30000, 30000),
         "picture too large: " + pics +
             "world of 30000 x 30000 pixels counts 902581768, over the limit of 25000000"},
        // The margins would make the answer wider than a GIF can say.
        {"", gifClaiming(65484, 1),
         "picture too large: " + pics +
             "world makes an answer of 65536 x 35 pixels, a side of a "
             "GIF is at most 65535"},
        {"", gifClaiming(1, 65502),
         "picture too large: " + pics +
             "world makes an answer of 53 x 65536 pixels, a side of a "
             "GIF is at most 65535"},
        // The answer is what costs: the picture inside its margins.
        {"MaxPixels 88167\n", gifBytes(base.get()),
         "picture too large: " + pics +
             "world of 360 x 180 pixels counts 88168, over the limit of 88167"},
    };
    for (const Case &c : cases) {
        root.writeStandardSetup(c.setup);
        root.writeFile("docs/pics/world", c.bytes);
        expectFailure("map=world", c.reason);
    }
    root.writeStandardSetup("MaxPixels 88168\n");
    root.writeFile("docs/pics/world", gifBytes(base.get()));
    expectPicture(get("map=world"), axesModel(base.get(), false, false), "flat-at-limit");
    // The widest and the tallest base pictures whose answers GIF can hold.
    root.writeStandardSetup("MaxPixels 7000000\n");
    for (auto [w, h] : {std::pair{65483, 2}, std::pair{2, 65501}}) {
        GdImage edge(gdImageCreate(w, h));
        gdImageColorAllocate(edge.get(), 10, 20, 30);
        root.writeFile("docs/pics/world", gifBytes(edge.get()));
        CgiAnswer a = get("map=world");
        ASSERT_EQ(a.status, 0) << a.out.substr(0, 300);
        GifInfo info = parseGif(a.body);
        EXPECT_EQ(info.width, w + 52);
        EXPECT_EQ(info.height, h + 34);
    }
}

TEST_F(Zelflat, FailurePagesOfTheDirectives) {
    const std::string gf = "general failure", content = "couldn't draw map content";
    expectFailure("", "missing `map' directive");
    expectFailure("map=&mapfull=&grid=full", "missing `map' directive");
    expectFailure("map=world&spoint=10+20", gf, content);
    expectFailure("map=world&gmark=1,2&srect=1,2,3", gf, content);
    expectFailure("map=world&gmark=x,1", gf, content);
    expectFailure("map=world&spoint=nan,1", gf, content);
}

TEST_F(Zelflat, GlobeSettingsAreIgnoredAndNoLogIsWritten) {
    CgiAnswer plain = get("map=world");
    CgiAnswer a = get("map=world&projection=ortho&radius=abc&width=x&sess_dir=" + root.at("tmp"));
    EXPECT_EQ(a.out, plain.out);
    for (auto &e : fs::recursive_directory_iterator(root.path()))
        EXPECT_NE(e.path().filename(), "zelglobe.syslog");
}

TEST_F(Zelflat, ManyMarksArriveByPostButNotByGet) {
    std::string body = "map=world&gmark=-100,50&gmark=100,-50";
    for (int k = 2; k < 100; ++k)
        body += "&gmark=0,0";
    CgiAnswer a = get(body);
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(a.out, failure("couldn't get CGI tags", "too many CGI entries"));
    PictureModel want = axesModel(base.get(), false, false);
    paintMarks(want, {{'g', 106, 57}, {'g', 306, 157}, {'g', 206, 107}}, T, B, L, R);
    expectPicture(runCgi(ZELFLAT_BIN, root, postRequest(body)), want, "flat-post");
}

} // namespace
