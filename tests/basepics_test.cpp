// Drawing and writing the base pictures over a small tile file: lines at their placed pixels in
// their layers' colours and detail levels, the globe's hidden side left out, the files
// mkbasepics writes and their geometry, and the tile folders that cannot be loaded.
#include "basepics.h"

#include "cgi_runner.h"
#include "gif_check.h"
#include "wdbtile_writer.h"

#include "gdformat.h"
#include "wdbtile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const BaseGeometry &geometry(const char *name) {
    for (const BasePicture &p : BASE_PICTURES)
        if (std::string(p.name) == name)
            return p.geometry;
    throw std::runtime_error(name);
}

// The colour at the pixel where (lat, lon) is placed on the picture of geometry g.
int colourAt(gdImagePtr im, const BaseGeometry &g, double lat, double lon) {
    int x, y;
    EXPECT_EQ(basePlace(g, lat, lon, &x, &y), PLACE_NEAR) << lat << "," << lon;
    return gdImageGetPixel(im, x, y);
}

class BasePics : public ::testing::Test {
  protected:
    // A coastline along 10 N from 0 to 10 E and one along 30 N whose middle point (35 N 5 E) is
    // of a level beyond what coastlines are drawn to; a national border crossing the first at
    // 5 E; a coastline on the globe's hidden side.
    void SetUp() override {
        WdbtileWriter w;
        w.polyline(0, {{10, 0, 1}, {10, 5, 2}, {10, 10, 0}});
        w.polyline(0, {{30, 0, 1}, {35, 5, 7}, {30, 10, 0}});
        w.polyline(2, {{5, 5, 1}, {15, 5, 0}});
        w.polyline(0, {{-50, -160, 1}, {-50, -150, 0}});
        ASSERT_TRUE(w.write(root.at("data/WDBTILE")));
        std::string err;
        ASSERT_EQ(loadTilesFrom(root.at("data"), &err), 0) << err;
    }
    void TearDown() override { resetTileStore(); }

    TempRoot root;
};

TEST_F(BasePics, LinesAtTheirPlacesInTheirColours) {
    const BaseGeometry &flat = geometry("world");
    gdImagePtr im = drawBasePicture(flat, {}, nullptr);
    ASSERT_NE(im, nullptr);
    for (double lon : {0.5, 2.0, 4.0, 7.5, 9.5})
        EXPECT_EQ(colourAt(im, flat, 10, lon), COL_COAST) << lon;
    EXPECT_EQ(colourAt(im, flat, 10, 5), COL_NATIONAL) << "borders lie over coastlines";
    EXPECT_EQ(colourAt(im, flat, 13, 5), COL_NATIONAL);
    EXPECT_EQ(colourAt(im, flat, 30, 5), COL_COAST) << "the level-7 point is left out";
    EXPECT_EQ(colourAt(im, flat, 35, 5), COL_WATER);
    EXPECT_EQ(colourAt(im, flat, -50, -155), COL_COAST);
    EXPECT_EQ(colourAt(im, flat, -40, 40), COL_WATER) << "no rings: all water";
    gdImageDestroy(im);
}

TEST_F(BasePics, GlobeShowsOnlyItsNearSide) {
    const BaseGeometry &globe = geometry("globe");
    gdImagePtr mask = makeLandMask({}, 360, 180);
    gdImagePtr im = drawBasePicture(globe, {}, mask);
    ASSERT_NE(im, nullptr);
    for (double lon : {0, 5, 10})
        EXPECT_EQ(colourAt(im, globe, 10, lon), COL_COAST) << lon;
    // The hidden coastline's mirror places inside the disc stay water.
    for (double lon : {-160, -155, -150}) {
        int x, y;
        ASSERT_EQ(basePlace(globe, -50, lon, &x, &y), PLACE_FAR);
        EXPECT_EQ(gdImageGetPixel(im, x, y), COL_WATER) << lon;
    }
    EXPECT_EQ(gdImageGetPixel(im, 0, 0), COL_BACKGROUND);
    EXPECT_EQ(colourAt(im, globe, -30, 30), COL_GRID) << "graticule every 30 degrees";
    gdImageDestroy(mask);
    gdImageDestroy(im);
}

TEST_F(BasePics, WritesEveryPictureWithItsGeometry) {
    std::string dir = root.at("docs/pics"), err;
    ASSERT_EQ(writeBasePictures(dir, {}, &err), 0) << err;
    std::vector<std::string> files;
    for (const auto &e : fs::directory_iterator(dir))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"globe", "globe.gd", "north", "pics.json", "south",
                                               "world"}));
    for (const BasePicture &p : BASE_PICTURES) {
        GifInfo info = parseGif(readFile(dir + "/" + p.name));
        EXPECT_TRUE(info.valid) << p.name;
        EXPECT_EQ(info.width, p.geometry.width) << p.name;
        EXPECT_EQ(info.height, p.geometry.height) << p.name;
    }
    // zelglobe reads globe.gd first: it must be the same picture.
    GdImage gif = decodeGif(readFile(dir + "/globe"));
    FILE *f = fopen((dir + "/globe.gd").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    GdImage gd(gdFormatReadFile(f));
    fclose(f);
    ASSERT_TRUE(gif && gd);
    ASSERT_EQ(gdImageSX(gd.get()), gdImageSX(gif.get()));
    ASSERT_EQ(gdImageSY(gd.get()), gdImageSY(gif.get()));
    long differ = 0;
    for (int y = 0; y < gdImageSY(gif.get()); y++)
        for (int x = 0; x < gdImageSX(gif.get()); x++)
            differ += !(pixelRgb(gd.get(), x, y) == pixelRgb(gif.get(), x, y));
    EXPECT_EQ(differ, 0);

    std::string json = readFile(dir + "/pics.json");
    EXPECT_EQ(json, picturesJson());
    EXPECT_NE(json.find("\"globe\": {\"file\": \"globe\", \"program\": \"zelglobe\", "
                        "\"projection\": \"ortho\", \"radius\": 249, \"centerlat\": 20, "
                        "\"centerlon\": 10, \"width\": 500, \"height\": 500}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"world\": {\"file\": \"world\", \"program\": \"zelflat\", \"width\": "
                        "720, \"height\": 360}"),
              std::string::npos)
        << json;

    // Made again, every file is the same to the byte.
    std::string before = readFile(dir + "/north");
    ASSERT_EQ(writeBasePictures(dir, {}, &err), 0) << err;
    EXPECT_EQ(readFile(dir + "/north"), before);
}

TEST_F(BasePics, TileFoldersThatCannotBeLoaded) {
    root.writeFile("bad/WDBTILE", "short");
    struct Case {
        std::string dir, reason;
    } cases[] = {
        {root.at("nowhere"), "No such file or directory"},
        {root.at("tmp"), "WDBTILE: No such file or directory"},
        {root.at("bad"), "WDBTILE: damaged tile file"},
        {root.at("with space"), "must be plain"},
    };
    fs::create_directories(root.at("with space"));
    // Scratch setups are made in TMPDIR; every one must be gone again.
    std::string scratch = root.at("scratch");
    fs::create_directories(scratch);
    const char *oldTmp = getenv("TMPDIR");
    std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", scratch.c_str(), 1);
    for (const Case &c : cases) {
        std::string err;
        EXPECT_EQ(loadTilesFrom(c.dir, &err), -1) << c.dir;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.dir << ": " << err;
    }
    std::string err;
    EXPECT_EQ(loadTilesFrom(root.at("data"), &err), 0) << err;
    if (oldTmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_TRUE(fs::is_empty(scratch));
}

} // namespace
