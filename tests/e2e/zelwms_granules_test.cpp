// zelwms's granules layer end to end, run as a web server runs it over a small catalogue made by
// mkcatalogue: footprints drawn where each CRS's projection puts them (a box, a ring across 180
// degrees, a ring round the pole on the globe centred there), transparent elsewhere and on the
// globe's far side; TIME and COLLECTION narrowing; GetFeatureInfo in its three formats and its
// errors.
#include "cgi_runner.h"
#include "gif_check.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <math.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using json = nlohmann::json;

namespace {

// A box in the Atlantic, a ring across 180 degrees, a cap box over the north pole, a ring round
// the pole whose great-circle edges bulge towards it, a box that a globe centred on the north
// pole shows only from behind, a granule whose id needs escaping in HTML and one of a single
// place.
const char *kCsv = "id,collection,start,end,footprint\n"
                   "dateline,swath,2025-01-01T00:00:00Z,2025-01-01T00:05:00Z,"
                   "\"170 -10, -170 -10, -170 10, 170 10\"\n"
                   "arctic,tiles,2025-01-02T00:00:00Z,2025-01-02T23:59:59Z,box -180 80 180 90\n"
                   "atlantic,tiles,2025-01-03T00:00:00Z,2025-01-03T23:59:59Z,box -40 20 -30 30\n"
                   "polar,swath,2025-01-04T00:00:00Z,2025-01-04T00:05:00Z,"
                   "\"0 70, 120 70, -120 70\"\n"
                   "\"<odd & 'id'>\",tiles,2025-01-05T00:00:00Z,2025-01-05T00:00:00Z,"
                   "box 100 0 110 10\n"
                   "southern,south,2025-01-06T00:00:00Z,2025-01-06T00:00:00Z,box -40 -30 -30 -20\n"
                   "station,tiles,2025-01-07T00:00:00Z,2025-01-07T00:00:00Z,box 60 -45 60 -45\n";

const Rgb kOutline = {200, 0, 160};
const double kRadius = 6371008.8;

class ZelWmsGranules : public ::testing::Test {
  protected:
    TempRoot root;
    void SetUp() override {
        root.writeStandardSetup();
        root.writeFile("in.csv", kCsv);
        std::filesystem::create_directories(root.at("data"));
        std::string cmd = std::string(MKCATALOGUE_BIN) + " -o " + root.at("data/catalogue.sqlite") +
                          " --import " + root.at("in.csv");
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    CgiAnswer get(const std::string &query) { return runCgi(ZELWMS_BIN, root, getRequest(query)); }
    // The granules layer alone, transparent, as GIF, for the map part given.
    GdImage map(const std::string &part) {
        CgiAnswer a = get("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=granules&STYLES=&"
                          "FORMAT=image/gif&TRANSPARENT=TRUE&" +
                          part);
        EXPECT_EQ(a.status, 0) << a.out;
        EXPECT_NE(a.header.find("image/gif"), std::string::npos) << a.out;
        GdImage im = decodeGif(a.body);
        if (!im)
            ADD_FAILURE() << part << ": no picture\n" << a.out;
        else
            last = keepForInspection("zelwms_granules.gif", a.body);
        return im;
    }
    CgiAnswer info(const std::string &part) {
        return get("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetFeatureInfo&STYLES=&" + part);
    }
    std::string last; // where the last picture is kept
};

bool outline(gdImagePtr im, int x, int y) {
    return pixelRgb(im, x, y) == kOutline;
}
bool transparent(gdImagePtr im, int x, int y) {
    return gdImageGetPixel(im, x, y) == gdImageGetTransparent(im);
}
// The outline within a pixel of (x, y): for places on great-circle edges, which are followed in
// floating point and may fall either side of a pixel's edge.
bool outlineNear(gdImagePtr im, int x, int y) {
    bool found = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            found |= outline(im, x + dx, y + dy);
    return found;
}
int countOutline(gdImagePtr im) {
    int n = 0;
    for (int y = 0; y < gdImageSY(im); ++y)
        for (int x = 0; x < gdImageSX(im); ++x)
            n += outline(im, x, y);
    return n;
}

// The latitude of the great circle through (180 - d, lat) and (180 + d, lat) at distance a from
// 180 degrees of longitude: tan(phi) = tan(lat) cos(a) / cos(d).
double bulge(double lat, double d, double a) {
    return atan(tan(lat * M_PI / 180) * cos(a * M_PI / 180) / cos(d * M_PI / 180)) * 180 / M_PI;
}

// The whole world one pixel a degree: the box's sides on the pixels holding its edges, the ring
// across 180 on both sides of the picture (within a pixel), the cap's parallel, a cross for a
// single place; nothing elsewhere.
TEST_F(ZelWmsGranules, DrawsFootprintsOnTheFlatMapInBothAxisOrders) {
    GdImage lonFirst = map("CRS=CRS:84&BBOX=-180,-90,180,90&WIDTH=360&HEIGHT=180");
    GdImage latFirst = map("CRS=EPSG:4326&BBOX=-90,-180,90,180&WIDTH=360&HEIGHT=180");
    ASSERT_TRUE(lonFirst && latFirst);
    EXPECT_EQ(rgbOf(lonFirst.get()), rgbOf(latFirst.get()));
    gdImagePtr im = lonFirst.get();
    struct Place {
        int x, y;
        bool drawn;
        const char *what;
        bool ring = false;
    } places[] = {
        {140, 65, true, "atlantic's west side, lon -40"},
        {150, 65, true, "atlantic's east side, lon -30"},
        {145, 60, true, "atlantic's north side, lat 30"},
        {145, 70, true, "atlantic's south side, lat 20"},
        {145, 65, false, "inside atlantic"},
        {135, 65, false, "west of atlantic"},
        {10, 95, true, "dateline's side at lon -170", true},
        {350, 95, true, "dateline's side at lon 170", true},
        {5, (int)floor(90 - bulge(-10, 10, 5)), true, "dateline's south edge west of 180", true},
        {355, (int)floor(90 - bulge(10, 10, 5)), true, "dateline's north edge east of 180", true},
        {0, 90, false, "inside dateline"},
        {180, 100, false, "dateline's south edge does not cross the map"},
        {180, 79, false, "dateline's north edge does not cross the map"},
        {200, 10, true, "arctic's parallel, lat 80"},
        {200, 5, false, "inside arctic"},
        {240, 135, true, "station's mark, lon 60, lat -45"},
        {238, 135, true, "station's mark, west arm"},
        {240, 137, true, "station's mark, south arm"},
        {241, 136, false, "between the mark's arms"},
    };
    for (const Place &p : places)
        EXPECT_EQ((p.ring ? outlineNear : outline)(im, p.x, p.y), p.drawn)
            << p.what << " (" << p.x << ", " << p.y << ") " << last;
    for (const Place &p : places)
        if (!p.drawn) {
            EXPECT_TRUE(transparent(im, p.x, p.y)) << p.what << " " << last;
        }
}

// A window across 180 degrees, ten pixels a degree: the ring's meridian sides where the window
// puts longitudes 170 and 190.
TEST_F(ZelWmsGranules, DrawsAcross180InAWindowPastIt) {
    GdImage im = map("CRS=CRS:84&BBOX=159.95,-20,199.95,20&WIDTH=400&HEIGHT=400");
    ASSERT_TRUE(im);
    for (int y = 105; y < 295; y += 10) {
        EXPECT_TRUE(outline(im.get(), 100, y)) << y << " " << last;
        EXPECT_TRUE(outline(im.get(), 300, y)) << y << " " << last;
        EXPECT_TRUE(transparent(im.get(), 200, y)) << y << " " << last;
        EXPECT_TRUE(transparent(im.get(), 50, y)) << y << " " << last;
        EXPECT_TRUE(transparent(im.get(), 350, y)) << y << " " << last;
    }
    // The south edge dips below -10 at 180 degrees.
    EXPECT_TRUE(outlineNear(im.get(), 200, (int)floor((20 - bulge(-10, 10, 0)) * 10))) << last;
}

// The globe centred on the north pole, the picture holding the whole disc: the polar ring's
// corners and the middle of an edge where the orthographic formulas put them, the cap's circle,
// and nothing of the box that lies on the far side, behind the Atlantic.
TEST_F(ZelWmsGranules, DrawsRoundThePoleOnTheGlobeAndHidesItsFarSide) {
    const int size = 401;
    std::string box = "&BBOX=" + std::to_string(-kRadius) + "," + std::to_string(-kRadius) + "," +
                      std::to_string(kRadius) + "," + std::to_string(kRadius);
    std::string part =
        "CRS=AUTO2:42003,1,0,90" + box + "&WIDTH=401&HEIGHT=401&COLLECTION=swath,tiles";
    GdImage im = map(part);
    ASSERT_TRUE(im);
    // Centred on the pole with lon0 = 0: x = R cos(lat) sin(lon), y = -R cos(lat) cos(lon).
    auto at = [&](double lon, double lat, int *px, int *py) {
        double x = kRadius * cos(lat * M_PI / 180) * sin(lon * M_PI / 180);
        double y = -kRadius * cos(lat * M_PI / 180) * cos(lon * M_PI / 180);
        *px = (int)floor((x + kRadius) / (2 * kRadius) * size);
        *py = (int)floor((kRadius - y) / (2 * kRadius) * size);
    };
    // The edge from lon 0 to 120 at 70 is highest at lon 60: tan(lat) = tan(70) / cos(60).
    double top = atan(tan(70 * M_PI / 180) / cos(60 * M_PI / 180)) * 180 / M_PI;
    struct Place {
        double lon, lat;
        const char *what;
    } places[] = {{0, 70, "corner"},           {120, 70, "corner"},
                  {-120, 70, "corner"},        {60, top, "edge's middle"},
                  {-60, top, "edge's middle"}, {180, top, "edge's middle"},
                  {45, 80, "cap's circle"}};
    for (const Place &p : places) {
        int x, y;
        at(p.lon, p.lat, &x, &y);
        EXPECT_TRUE(outlineNear(im.get(), x, y))
            << p.what << " " << p.lon << " " << p.lat << " at " << x << ", " << y << " " << last;
    }
    EXPECT_TRUE(transparent(im.get(), 200, 200)) << "the pole, inside both" << last;

    // A small window on the Atlantic box's north-west corner: its sides leave from the middle.
    GdImage corner = map("CRS=AUTO2:42003,1,-40,30&BBOX=-200000,-200000,200000,200000&"
                         "WIDTH=200&HEIGHT=200");
    ASSERT_TRUE(corner);
    EXPECT_TRUE(outlineNear(corner.get(), 100, 100)) << last;
    EXPECT_TRUE(outlineNear(corner.get(), 100, 180)) << "west side, going south " << last;
    EXPECT_TRUE(outlineNear(corner.get(), 180, 100)) << "north side, going east " << last;
    EXPECT_TRUE(transparent(corner.get(), 50, 50)) << last;
    EXPECT_TRUE(transparent(corner.get(), 150, 150)) << last;

    GdImage behind = map("CRS=AUTO2:42003,1,0,90" + box + "&WIDTH=401&HEIGHT=401&COLLECTION=south");
    ASSERT_TRUE(behind);
    EXPECT_EQ(countOutline(behind.get()), 0) << last;
}

// More granules than a picture draws: the trixels holding them are shaded on every other pixel
// instead, so the map beneath shows through, and nothing is drawn where there are none.
TEST_F(ZelWmsGranules, ShadesWhereTheyLieWhenTooManyMatch) {
    std::string csv = "id,collection,start,end,footprint\n";
    for (int lon = 0; lon < 51; ++lon)
        for (int lat = 0; lat < 40; ++lat)
            csv += "g" + std::to_string(lon) + "_" + std::to_string(lat) +
                   ",many,2025-02-01,2025-02-01," + "box " + std::to_string(lon) + " " +
                   std::to_string(lat) + " " + std::to_string(lon + 1) + " " +
                   std::to_string(lat + 1) + "\n";
    root.writeFile("many.csv", csv);
    std::string cmd = std::string(MKCATALOGUE_BIN) + " -o " + root.at("data/catalogue.sqlite") +
                      " --import " + root.at("many.csv");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    GdImage im = map("CRS=CRS:84&BBOX=-180,-90,180,90&WIDTH=360&HEIGHT=180");
    ASSERT_TRUE(im);
    // Lon 25.5, lat 20.5 (pixel 205, 69) lies amid them.
    for (int x = 200; x < 210; ++x)
        EXPECT_EQ(outline(im.get(), x, 69), (x + 69) % 2 == 0) << x << " " << last;
    EXPECT_TRUE(transparent(im.get(), 80, 140)) << last;
    EXPECT_TRUE(transparent(im.get(), 81, 140)) << last;
    // No outline: a box's side would be a run of pixels.
    EXPECT_FALSE(outline(im.get(), 206, 69) && outline(im.get(), 207, 69)) << last;
}

// TIME, an instant or an interval, and COLLECTION choose the granules drawn; a TIME that does not
// read is reported.
TEST_F(ZelWmsGranules, TimeAndCollectionNarrowTheLayer) {
    struct Case {
        const char *filter;
        bool atlantic, arctic, dateline;
    } cases[] = {
        {"", true, true, true},
        {"&TIME=2025-01-03", true, false, false},
        {"&TIME=2025-01-02T12:00:00Z", false, true, false},
        {"&TIME=2025-01-01T00:04:59.5%2B00:00", false, false, true},
        {"&TIME=2025-01-01T00:00:00Z/2025-01-02T00:00:00Z", false, true, true},
        {"&TIME=2024-12-01/2024-12-31", false, false, false},
        {"&COLLECTION=swath", false, false, true},
        {"&COLLECTION=tiles,nothing", true, true, false},
        {"&COLLECTION=swath&TIME=2025-01-02/2025-01-03", false, false, false},
    };
    for (const Case &c : cases) {
        GdImage im =
            map(std::string("CRS=CRS:84&BBOX=-180,-90,180,90&WIDTH=360&HEIGHT=180") + c.filter);
        ASSERT_TRUE(im) << c.filter;
        EXPECT_EQ(outline(im.get(), 140, 65), c.atlantic) << c.filter << " " << last;
        EXPECT_EQ(outline(im.get(), 200, 10), c.arctic) << c.filter << " " << last;
        EXPECT_EQ(outline(im.get(), 10, 95), c.dateline) << c.filter << " " << last;
    }
    for (const char *time : {"2025-13-01", "2025-01-02/2025-01-01", "2025-01-01/2025-01-02/P1D",
                             "yesterday", "2025-01-01T00:00:00"}) {
        CgiAnswer a = get("SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=granules&STYLES=&"
                          "FORMAT=image/png&CRS=CRS:84&BBOX=-180,-90,180,90&WIDTH=36&HEIGHT=18&"
                          "TIME=" +
                          std::string(time));
        EXPECT_NE(a.out.find("code=\"InvalidDimensionValue\""), std::string::npos) << time << "\n"
                                                                                   << a.out;
    }
}

const char *kWorld = "LAYERS=granules&CRS=CRS:84&BBOX=-180,-90,180,90&WIDTH=360&HEIGHT=180";

// A click answers the granules holding the pixel's centre, newest first, as many as asked, in
// each format.
TEST_F(ZelWmsGranules, FeatureInfoListsTheGranulesUnderTheClick) {
    // Pixel (145, 65) is lon -34.5, lat 24.5: the Atlantic box.
    CgiAnswer a = info(std::string(kWorld) +
                       "&QUERY_LAYERS=granules&I=145&J=65&INFO_FORMAT=application/geo%2Bjson");
    ASSERT_EQ(a.status, 0) << a.out;
    EXPECT_NE(a.header.find("application/geo+json"), std::string::npos) << a.header;
    json j = json::parse(a.body);
    EXPECT_EQ(j["type"], "FeatureCollection");
    ASSERT_EQ(j["features"].size(), 1u) << a.body;
    const json &f = j["features"][0];
    EXPECT_EQ(f["type"], "Feature");
    EXPECT_EQ(f["geometry"]["type"], "Polygon");
    EXPECT_EQ(f["properties"],
              json::parse(R"({"id":"atlantic","collection":"tiles","start":"2025-01-03T00:00:00Z",
                              "end":"2025-01-03T23:59:59Z"})"));

    CgiAnswer plain = info(std::string(kWorld) +
                           "&QUERY_LAYERS=granules&I=145&J=65&INFO_FORMAT=application/json");
    EXPECT_NE(plain.header.find("application/json"), std::string::npos) << plain.header;
    EXPECT_EQ(plain.body, a.body);

    // Lon 0.5, lat 85.5 lies in the cap and in the polar ring: the polar one is newer.
    struct Case {
        const char *extra;
        std::vector<std::string> ids;
        int matched;
    } cases[] = {
        {"", {"polar"}, 2},
        {"&FEATURE_COUNT=5", {"polar", "arctic"}, 2},
        {"&FEATURE_COUNT=5&COLLECTION=tiles", {"arctic"}, 1},
        {"&FEATURE_COUNT=5&TIME=2025-01-01/2025-01-02", {"arctic"}, 1},
    };
    for (const Case &c : cases) {
        CgiAnswer b = info(std::string(kWorld) + "&QUERY_LAYERS=granules&I=180&J=4" + c.extra);
        ASSERT_EQ(b.status, 0) << b.out;
        json k = json::parse(b.body);
        std::vector<std::string> ids;
        for (const json &feature : k["features"])
            ids.push_back(feature["properties"]["id"]);
        EXPECT_EQ(ids, c.ids) << c.extra;
        EXPECT_EQ(k["numberMatched"], c.matched) << c.extra;
    }

    // HTML with the properties escaped; a place with no granule says so.
    CgiAnswer html =
        info(std::string(kWorld) + "&QUERY_LAYERS=granules&I=285&J=85&INFO_FORMAT=text/html");
    EXPECT_NE(html.header.find("text/html"), std::string::npos) << html.header;
    EXPECT_NE(html.body.find("<td>&lt;odd &amp; &#39;id&#39;&gt;</td><td>tiles</td>"
                             "<td>2025-01-05T00:00:00Z</td>"),
              std::string::npos)
        << html.body;
    EXPECT_EQ(html.body.find("<odd"), std::string::npos) << html.body;
    CgiAnswer none =
        info(std::string(kWorld) + "&QUERY_LAYERS=granules&I=300&J=150&INFO_FORMAT=text/html");
    EXPECT_NE(none.body.find("No granule here."), std::string::npos) << none.body;
}

// A click on the globe picture off the disc holds nothing; one on it finds what lies there.
TEST_F(ZelWmsGranules, FeatureInfoOnTheGlobe) {
    std::string box = "&BBOX=" + std::to_string(-kRadius) + "," + std::to_string(-kRadius) + "," +
                      std::to_string(kRadius) + "," + std::to_string(kRadius);
    std::string part = "LAYERS=granules&CRS=AUTO2:42003,1,0,90" + box +
                       "&WIDTH=401&HEIGHT=401&QUERY_LAYERS=granules&FEATURE_COUNT=9";
    json corner = json::parse(info(part + "&I=0&J=0").body);
    EXPECT_TRUE(corner["features"].empty()) << corner;
    json pole = json::parse(info(part + "&I=200&J=200").body);
    ASSERT_EQ(pole["features"].size(), 2u) << pole;
}

// Each fault of a GetFeatureInfo is reported with the standard's code.
TEST_F(ZelWmsGranules, FeatureInfoErrorsCarryTheirCodes) {
    const std::string map = "CRS=CRS:84&BBOX=-180,-90,180,90&WIDTH=360&HEIGHT=180";
    struct Case {
        std::string part;
        const char *code;
    } cases[] = {
        {"LAYERS=coastlines,granules&QUERY_LAYERS=coastlines&I=1&J=1", "LayerNotQueryable"},
        {"LAYERS=granules&QUERY_LAYERS=rivers&I=1&J=1", "LayerNotDefined"},
        {"LAYERS=grid&QUERY_LAYERS=granules&I=1&J=1", "LayerNotDefined"},
        {"LAYERS=granules&QUERY_LAYERS=granules&I=360&J=1", "InvalidPoint"},
        {"LAYERS=granules&QUERY_LAYERS=granules&I=1&J=180", "InvalidPoint"},
        {"LAYERS=granules&QUERY_LAYERS=granules&I=-1&J=1", "InvalidPoint"},
        {"LAYERS=granules&QUERY_LAYERS=granules&I=1.5&J=1", "InvalidPoint"},
        {"LAYERS=granules&QUERY_LAYERS=granules&I=1&J=1&INFO_FORMAT=text/plain", "InvalidFormat"},
        {"LAYERS=granules&QUERY_LAYERS=granules&I=1&J=1&TIME=2025", "InvalidDimensionValue"},
    };
    for (const Case &c : cases) {
        CgiAnswer a = info(map + "&" + c.part);
        EXPECT_NE(a.header.find("text/xml"), std::string::npos) << c.part << "\n" << a.out;
        EXPECT_NE(a.body.find(std::string("code=\"") + c.code + "\""), std::string::npos)
            << c.part << "\n"
            << a.out;
    }
    for (const char *part : {"LAYERS=granules&I=1&J=1", "LAYERS=granules&QUERY_LAYERS=granules&J=1",
                             "LAYERS=granules&QUERY_LAYERS=granules&I=1&J=1&FEATURE_COUNT=0"}) {
        CgiAnswer a = info(map + "&" + part);
        EXPECT_NE(a.body.find("ServiceExceptionReport"), std::string::npos) << part << "\n"
                                                                            << a.out;
    }
}

} // namespace
