// zelglobe end to end: the answer on its base picture, marks in both projections pixel by pixel,
// the gd-format picture preferred over the GIF, the failure pages, the debug log and its
// confinement, and the confinement of the base picture.
#include "base_picture.h"
#include "cgi_runner.h"
#include "../gdformat_fixture.h"
#include "gif_check.h"
#include "picture_model.h"

#include "gdformat.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The common start of most mark queries; tests append further pairs with "&". With width and
// height 200 and radius 100 the centre is at (100, 100), and the globe just fills the 200 x 200
// base picture of SetUp. These are five pairs in 58 characters, which the tests of the pair limit
// count on.
const char kOrtho[] = "map=world&projection=ortho&radius=100&width=200&height=200";
// The same settings in the stereographic projection. The tests add centerlat=90 or -90, so the
// centre is a pole and the equator lies 100 pixels from it.
const char kStereo[] = "map=world&projection=stereo&radius=100&width=200&height=200";

// Runs the real program against a temporary root. Tests place pictures with putGif and putGd, send
// a query with get, then compare the answer either with a model painted from expected positions
// (expectPicture) or with the full text of a failure page (failure). As googletest builds a new
// fixture object for each test, a test may delete, link or replace files under its root.
class Zelglobe : public ::testing::Test {
  protected:
    // The setup file comes first, then the picture that map=world names. base stays in memory as
    // the source of the expected pixels, so a test that changes the file on disk still has the
    // original to compare with.
    void SetUp() override {
        root.writeStandardSetup();
        base = makeBasePicture(200, 200);
        putGif("world", base.get());
    }

    // The name is used as it stands: a GIF has no ending in docs/pics, while the gd picture of the
    // same map has the ending ".gd". So "world" and "world.gd" can lie side by side.
    void putGif(const std::string &name, gdImagePtr im) {
        root.writeFile("docs/pics/" + name, gifBytes(im));
    }
    // The assertion leaves only this helper, not the calling test: on an empty encoding the
    // failure is recorded, no file is written and the test goes on.
    void putGd(const std::string &name, gdImagePtr im, int variant) {
        std::string bytes = gdWritten(im, variant);
        ASSERT_FALSE(bytes.empty());
        root.writeFile("docs/pics/" + name, bytes);
    }

    CgiAnswer get(const std::string &query) {
        return runCgi(ZELGLOBE_BIN, root, getRequest(query));
    }
    // The page shows reason to the reader and low, behind "(0) ", as the detail. It also depends
    // on the four directories of this root, so the expected text has to be built per test and
    // cannot be a constant.
    std::string failure(const std::string &reason, const std::string &low) {
        return failurePage(reason, "(0) " + low, root.at("cgi-bin"), root.at("docs"),
                           root.at("lib"), root.at("tmp"));
    }
    // The answer is a whole interlaced GIF behind its header, with the pixels of want.
    void expectPicture(const CgiAnswer &a, const PictureModel &want, const std::string &name) {
        // The status is checked before the body is parsed, and the answer is printed on failure,
        // since a failure page in place of a GIF then explains itself. A fatal failure here ends
        // only this helper.
        ASSERT_EQ(a.status, 0) << a.out;
        EXPECT_EQ(a.header, "Content-type: image/gif\n\n");
        GifInfo info = parseGif(a.body);
        ASSERT_TRUE(info.valid);
        EXPECT_TRUE(info.interlaced);
        EXPECT_EQ(comparePicture(want, a.body, name), "");
    }
    // Returns a new model at each call, so a test can paint its marks on the result without
    // touching the next case.
    PictureModel baseModel() const { return PictureModel::of(base.get()); }

    TempRoot root;
    GdImage base;
};

TEST_F(Zelglobe, MapOnlyAnswersTheBasePictureWithTheMarkColoursAdded) {
    CgiAnswer a = get("map=world");
    expectPicture(a, baseModel(), "globe-map-only");
    GifInfo info = parseGif(a.body);
    // The base picture's three colours, black, red, light grey, yellow, then the clear grey.
    const std::vector<Rgb> palette = {{0, 0, 128},   {0, 128, 0},     {250, 250, 240},
                                      {0, 0, 0},     {255, 102, 102}, {192, 192, 192},
                                      {255, 255, 0}, {192, 192, 192}};
    // A fatal check, as the loop below indexes the palette up to entry 7. The test is for "at
    // least" because a GIF colour table may have more entries than there are colours in use.
    ASSERT_GE(info.palette.size(), palette.size());
    for (size_t k = 0; k < palette.size(); ++k)
        EXPECT_EQ(info.palette[k], palette[k]) << "entry " << k;
    // Entries 5 and 7 are both 192,192,192. Only the second is transparent, so light grey drawn
    // with entry 5 stays visible; the index matters here, not the colour.
    EXPECT_EQ(info.transparent, 7);

    // Settings that change nothing visible give the same answer.
    for (const char *q : {"map=world&grid=full", "map=world&grid=gc", "MAP=world&Projection=Ortho",
                          "map=world&radius=50&centerlat=10&centerlon=20&width=500px&height=9"}) {
        SCOPED_TRACE(q);
        // Compares the whole output, header included. The queries show that directive names ignore
        // case, that the unknown-looking "Ortho" does no harm without marks, and that neither
        // 500px nor a height of 9 resizes the picture.
        EXPECT_EQ(get(q).out, a.out);
    }
}

TEST_F(Zelglobe, MarksInBothProjectionsArePixelExact) {
    struct Case {
        std::string query;
        std::vector<MarkShape> shapes; // in drawing order
    };
    const std::string o = kOrtho, s = kStereo;
    // Marks are given as longitude, latitude. The offset from the centre is cut to a whole number
    // before it is added: latitude 45 lies 70.71 up, so the row is 100 - 70 = 30. In stereo at the
    // pole, latitude 45 lies 41.42 out, giving 141 or 59. With width=500px the centre column
    // becomes 250, outside the 200 columns of the picture. A rectangle with one corner at the
    // opposite pole is left out whole, but later marks are still drawn.
    const Case cases[] = {
        {o + "&spoint=0,0", {{'p', 100, 100}}},
        {o + "&gmark=0,45", {{'g', 100, 30}}},
        // The second corner up and right of the first: offsets still as listed. Latitude 30
        // gives outy 49.999..., row 51.
        {o + "&srect=30,30,0,0", {{'r', 143, 51, 100, 100}}},
        {o + "&srect=0,0,30,30", {{'r', 100, 100, 143, 51}}},
        {o + "&gmark=180,0", {{'g', 100, 100}}}, // hidden side: drawn inside the disc
        {o + "&spoint=10,20&SPOINT=30,40", {{'p', 116, 66}, {'p', 138, 36}}},
        {o + "&gmark=0,0&spoint=0,0&gmark=90,0",
         {{'g', 100, 100}, {'p', 100, 100}, {'g', 200, 100}}},
        {o + "&centerlon=170&gmark=-170,0", {{'g', 134, 100}}},
        // The projection is compared after one more round of decoding: %256F gives "o".
        {"map=world&projection=%256Frtho&radius=100&width=200&height=200&gmark=0,0",
         {{'g', 100, 100}}},
        {"map=world&projection=ortho&radius=100&width=500px&height=200&gmark=0,0",
         {{'g', 250, 100}}},
        {s + "&centerlat=90&spoint=0,0", {{'p', 100, 200}}},
        {s + "&centerlat=90&gmark=90,0&gmark=180,45&gmark=0,90",
         {{'g', 200, 100}, {'g', 100, 59}, {'g', 100, 100}}},
        {s + "&centerlat=90&srect=0,45,90,45", {{'r', 100, 141, 141, 100}}},
        {s + "&centerlat=-90&centerlon=50&gmark=0,0", {{'g', 100, 0}}},
        // The pole opposite the centre has no position: marks there are left out.
        {s + "&centerlat=90&gmark=0,-90&spoint=10,-90&srect=0,-90,10,10", {}},
        {s + "&centerlat=-90&srect=0,0,0,90&gmark=0,0", {{'g', 100, 0}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        // Each case starts from the unmarked picture. The shapes are painted in query order, since
        // a later mark covers an earlier one where they overlap.
        PictureModel want = baseModel();
        paintMarks(want, c.shapes, 0, 200, 0, 200);
        expectPicture(get(c.query), want, "globe-marks-" + std::to_string(n++));
    }
}

TEST_F(Zelglobe, FailurePages) {
    const std::string docs = root.at("docs");
    const std::string longName(260, 'n');
    const std::string longDir = root.at("tmp") + "/" + std::string(240, 'd');
    // Five pairs of kOrtho and 96 marks make 101 pairs. At 58 + 96 * 10 = 1018 characters the
    // query is still within the length allowed, so it is the number of pairs that is refused.
    std::string tooMany = kOrtho;
    for (int k = 0; k < 96; ++k)
        tooMany += "&gmark=0,0";
    struct Case {
        std::string query, reason, low;
    };
    const std::string gf = "general failure", content = "couldn't draw map content";
    const std::string args = "couldn't get arguments";
    // An empty low means that the detail repeats the reason. Among the bad numbers the first one
    // is reported: with width=x and height=y the page names x. One bad mark fails the whole
    // request, even behind a good one, and the value of projection must be in lower case once
    // there is a mark to place.
    const Case cases[] = {
        {"", "missing `map' directive", "missing `map' directive"},
        {"map=&grid=full", "missing `map' directive", "missing `map' directive"},
        {"map=world&radius=abc", args, "Bad point coordinates: abc"},
        {"map=world&width=x&height=y", args, "Bad point coordinates: x"},
        {"map=world&height=99999999999", args, "Bad point coordinates: 99999999999"},
        {"map=world&centerlon=nan", args, "Bad point coordinates: nan"},
        {std::string(kOrtho) + "&spoint=10+20", gf, content},
        {std::string(kOrtho) + "&gmark=0,0&srect=1,2,3", gf, content},
        {std::string(kOrtho) + "&gmark=a,b", gf, content},
        {std::string(kOrtho) + "&spoint=inf,0", gf, content},
        // Without a projection a mark has no place at all.
        {"map=world&spoint=1,2", gf, content},
        {"map=world&projection=Ortho&gmark=1,2", gf, content},
        {"map=../etc/x", "can't open " + docs + "/pics/../etc/x", ""},
        {"map=a/b", "can't open " + docs + "/pics/a/b", ""},
        {"map=a..b", "can't open " + docs + "/pics/a..b", ""},
        {"map=missing", "can't open " + docs + "/pics/missing", ""},
        {"map=" + longName, "picture path too long: " + docs + "/pics/" + longName, ""},
        {"map=world&sess_dir=" + longDir, "log path too long: " + longDir, ""},
        {tooMany, "couldn't get CGI tags", "too many CGI entries"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.substr(0, 120));
        CgiAnswer a = get(c.query);
        EXPECT_EQ(a.status, 255);
        // Fills in the reason where low is empty, so the table need not write such messages twice.
        EXPECT_EQ(a.out, failure(c.reason, c.low.empty() ? c.reason : c.low));
    }
}

TEST_F(Zelglobe, ADotDotNameIsRefusedEvenWhenItWouldLeadToAPicture) {
    putGif("../secret", base.get()); // docs/secret, reachable as pics/../secret
    CgiAnswer a = get("map=../secret");
    EXPECT_EQ(a.status, 255);
    std::string reason = "can't open " + root.at("docs") + "/pics/../secret";
    EXPECT_EQ(a.out, failure(reason, reason));
}

TEST_F(Zelglobe, TheGdPictureIsPreferredInEachVariant) {
    // Colours unlike those of base, so the pixels of the answer tell which of the two files was
    // read.
    std::vector<Rgb> other = {{200, 30, 30}, {30, 30, 200}};
    GdImage pal = makeBasePicture(200, 200, other);
    GdImage tc(gdImageCreateTrueColor(200, 200));
    // Copying turns the palette colours into the same RGB values in the truecolor picture, so one
    // model taken from pal serves all three variants.
    gdImageCopy(tc.get(), pal.get(), 0, 0, 0, 0, 200, 200);
    struct Case {
        const char *what;
        gdImagePtr im;
        int variant;
    };
    const Case cases[] = {{"gd2 palette", pal.get(), GD_FORMAT_2},
                          {"gd1", pal.get(), GD_FORMAT_1},
                          {"gd2 truecolor", tc.get(), GD_FORMAT_2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces world.gd for each variant while the GIF "world" from SetUp stays beside it.
        // Without that GIF the loop would not show a preference.
        putGd("world.gd", c.im, c.variant);
        PictureModel want = PictureModel::of(pal.get());
        modelGMark(want, 100, 100);
        expectPicture(get(std::string(kOrtho) + "&gmark=0,0"), want, "globe-gd");
    }
    // The gd picture alone is enough.
    fs::remove(root.at("docs/pics/world"));
    expectPicture(get("map=world"), PictureModel::of(pal.get()), "globe-gd-only");
}

TEST_F(Zelglobe, APictureThatOpensButDoesNotDecodeFails) {
    const std::string pics = root.at("docs") + "/pics/";
    // A gd file that opens is used, never passed over for the GIF; this one is cut short inside
    // its header of a 2 x 2 picture.
    root.writeFile("docs/pics/world.gd",
                   std::string("\x00\x02\x00\x02", 4) + std::string(696, 'x'));
    // The readable GIF "world" is still there, so an answer with a picture would mean that the
    // program had fallen back to it.
    CgiAnswer a = get("map=world");
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(a.out, failure("can't read picture " + pics + "world.gd",
                             "can't read picture " + pics + "world.gd"));
    // The length is given because the bytes contain zeros; built from the literal alone, the
    // string would end at the first one. The same holds for the gd headers in this file.
    root.writeFile("docs/pics/broken", std::string("GIF89a\x02\0\x02\0 not really", 21));
    a = get("map=broken");
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(a.out, failure("can't read picture " + pics + "broken",
                             "can't read picture " + pics + "broken"));
}

TEST_F(Zelglobe, LinksInTheDocumentsDirectoryAreFollowed) {
    // Links there are the installation's own: a picture and a whole pics folder kept elsewhere.
    GdImage other = makeBasePicture(200, 200, {{9, 9, 9}, {90, 9, 9}});
    root.writeFile("other/pics/world", gifBytes(other.get()));
    root.writeFile("other/pics/world.gd", gdWritten(other.get(), GD_FORMAT_2));
    fs::create_symlink(root.at("other/pics/world"), root.at("docs/pics/linked"));
    expectPicture(get("map=linked"), PictureModel::of(other.get()), "globe-linked-gif");
    // The GIF "world" is still a plain file in docs/pics, so this also shows that a linked gd
    // picture takes precedence over it.
    fs::create_symlink(root.at("other/pics/world.gd"), root.at("docs/pics/world.gd"));
    expectPicture(get("map=world"), PictureModel::of(other.get()), "globe-linked-gd");
    // Removes the folder and the links in it but not their targets, which the next step needs
    // under other/pics.
    fs::remove_all(root.at("docs/pics"));
    fs::create_directory_symlink(root.at("other/pics"), root.at("docs/pics"));
    // With the gd picture gone, the map has to come from the GIF through the linked folder;
    // otherwise the gd file would be taken again.
    fs::remove(root.at("other/pics/world.gd"));
    expectPicture(get("map=world"), PictureModel::of(other.get()), "globe-linked-folder");
}

// The 1037-byte header of a gd 2.x palette picture of w x h pixels, without any pixel.
std::string gdHeaderClaiming(int w, int h) {
    // Sides are written high byte first: 30000 becomes 0x75 0x30. Each side has two bytes, so w
    // and h must lie within 0..65535.
    std::string head = {'\xFF', '\xFF', char(w >> 8), char(w & 0xFF), char(h >> 8), char(h & 0xFF)};
    head += std::string("\0\0\x02\xFF\xFF\xFF\xFF", 7); // palette, two colours, none transparent
    // 6 bytes above, 7 more and 256 * 4 of colour table make 1037. No pixel data follows, so the
    // file is small whatever size it claims.
    return head + std::string(256 * 4, '\0');
}

TEST_F(Zelglobe, PicturesTooLargeAreRefusedBeforeDecoding) {
    const std::string pics = root.at("docs") + "/pics/";
    struct Case {
        std::string setup, file, bytes, reason;
    };
    // Each limit is set one below the count: 200 x 200 = 40000 against 39999. Unlike zelflat there
    // are no margins, so the base picture's own pixels are counted.
    const Case cases[] = {
        {"", "world", gifClaiming(30000, 30000),
         "picture too large: " + pics +
             "world of 30000 x 30000 pixels counts 900000000, over the limit of 25000000"},
        {"MaxPixels 65534\n", "world", gifClaiming(1, 65535),
         "picture too large: " + pics +
             "world of 1 x 65535 pixels counts 65535, over the limit of 65534"},
        {"MaxPixels 39999\n", "world", gifBytes(base.get()),
         "picture too large: " + pics +
             "world of 200 x 200 pixels counts 40000, over the limit of 39999"},
        {"", "world.gd", gdHeaderClaiming(30000, 30000),
         "picture too large: " + pics +
             "world.gd of 30000 x 30000 pixels counts 900000000, over the limit of 25000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        root.writeStandardSetup(c.setup);
        root.writeFile("docs/pics/" + c.file, c.bytes);
        CgiAnswer a = get("map=world");
        EXPECT_EQ(a.status, 255);
        EXPECT_EQ(a.out, failure(c.reason, c.reason));
        // A world.gd left behind would be preferred over the GIF in whatever comes next. For the
        // cases that wrote none, removing a missing file is no error.
        fs::remove(root.at("docs/pics/world.gd"));
    }
    // At the limit the picture is drawn.
    root.writeStandardSetup("MaxPixels 40000\n");
    putGif("world", base.get());
    expectPicture(get("map=world"), baseModel(), "globe-at-limit");
}

TEST_F(Zelglobe, ManyMarksArriveByPostButNotByGet) {
    // 101 pairs in all, kept within the 1023 characters a query may have.
    std::string body = std::string(kOrtho) + "&gmark=90,0&gmark=-90,0&gmark=90,0";
    for (int k = 3; k < 96; ++k)
        body += "&gmark=0,0";
    CgiAnswer a = get(body);
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(a.out, failure("couldn't get CGI tags", "too many CGI entries"));

    // The repeated marks fall on the same pixels, so each of the three places is painted once.
    // Columns 0 and 200 are on the edge of the disc; at column 200, one past the last, only the
    // left part of the mark can show.
    PictureModel want = baseModel();
    modelGMark(want, 100, 100);
    modelGMark(want, 200, 100);
    modelGMark(want, 0, 100);
    expectPicture(runCgi(ZELGLOBE_BIN, root, postRequest(body)), want, "globe-post");
}

TEST_F(Zelglobe, AFullPaletteLeavesTheAnswerOpaque) {
    // All 256 entries are taken, and each differs in red. No mark colour can be added, so the
    // nearest existing entry stands in, and none is left for the clear grey.
    GdImage full(gdImageCreate(16, 16));
    for (int k = 0; k < 256; ++k)
        gdImageSetPixel(full.get(), k % 16, k / 16,
                        gdImageColorAllocate(full.get(), k, (k * 7) % 256, 255 - k));
    putGif("full", full.get());
    CgiAnswer a = get("map=full&projection=ortho&radius=4&width=16&height=16&gmark=0,0");
    ASSERT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(parseGif(a.body).transparent, -1);
    // Gives the colour the program must end up with when it asks for r, g, b and no entry is free.
    auto closest = [&](int r, int g, int b) {
        int c = gdImageColorClosest(full.get(), r, g, b);
        return Rgb{full->red[c], full->green[c], full->blue[c]};
    };
    PictureModel want = PictureModel::of(full.get());
    want.vline(7, 5, 11, closest(0, 0, 0));
    want.vline(9, 5, 11, closest(0, 0, 0));
    want.hline(7, 5, 11, closest(0, 0, 0));
    want.hline(9, 5, 11, closest(0, 0, 0));
    // Yellow comes after black because the lines cross: pixel (7, 8) is first black from column 7
    // and must end yellow from row 8. The mark is centred at (8, 8), half of 16, and reaches three
    // pixels each way.
    want.vline(8, 5, 11, closest(255, 255, 0));
    want.hline(8, 5, 11, closest(255, 255, 0));
    EXPECT_EQ(comparePicture(want, a.body, "globe-full-palette"), "");
}

TEST_F(Zelglobe, TheDebugLogTracesTheRequest) {
    const std::string sess = root.at("tmp") + "/sess";
    fs::create_directories(sess);
    const std::string file = sess + "/zelglobe.syslog";
    CgiAnswer a = get(std::string(kOrtho) + "&centerlat=30&sess_dir=" + sess + "+more&spoint=0,0");
    ASSERT_EQ(a.status, 0) << a.out;
    // The "+" in the query stands for a space, and only the part of sess_dir before it names the
    // folder. With the centre at latitude 30, latitude 0 falls 50 below it. The log prints
    // -50.000000, but the value is just short of that and is cut to -49, hence y = 149 and not
    // 150.
    EXPECT_EQ(readFile(file),
              "SyslogFile = " + file +
                  "\n"
                  "radius = 100.000000\n"
                  "stereo = 0\n"
                  "ortho = 1\n"
                  "centerlat = 30.000000\n"
                  "centerlon = 0.000000\n"
                  "In spoint\n"
                  "In spoint, lat1 = 0.000000, lon1 =0.000000\n"
                  "In QVM_LatLonToOrthoXY, lat = 0.000000, lon =0.000000\n"
                  "In ortho, center_lat = 0.523599, center_lon =0.000000\n"
                  "In ortho, inlat = 0.000000, inlon =0.000000\n"
                  "In ortho, delta = 0.000000, inlon =0.000000\n"
                  "In ortho, sin_center_lat = 0.500000, cos_center_lat =0.866025\n"
                  "In ortho, outx = 0.000000, outy =-50.000000\n"
                  "In ortho, cos_inlat = 1.000000, radius =100.000000\n"
                  "In QVM_LatLonToOrthoXY, outx = 0.000000, outy =-50.000000\n"
                  "In QVM_LatLonToOrthoXY, radius = 100.000000, center_lat =0.523599\n"
                  "In QVM_DrawSPoint, lat = 0.000000, lon =0.000000\n"
                  "In QVM_DrawSPoint, x = 100, y =149\n");

    // The log is emptied by the next request; the stereographic functions trace less.
    a = get(std::string(kStereo) + "&centerlat=90&sess_dir=" + root.at("tmp") +
            "&spoint=90,0&srect=0,0,90,0&gmark=0,-90");
    ASSERT_EQ(a.status, 0) << a.out;
    const std::string file2 = root.at("tmp") + "/zelglobe.syslog";
    // The marks are traced in query order. The rectangle shows a conversion for both corners; the
    // last mark is at the pole opposite the centre, so its conversion is logged but no position,
    // and the request still succeeds.
    EXPECT_EQ(readFile(file2), "SyslogFile = " + file2 +
                                   "\n"
                                   "radius = 100.000000\n"
                                   "stereo = 1\n"
                                   "ortho = 0\n"
                                   "centerlat = 90.000000\n"
                                   "centerlon = 0.000000\n"
                                   "In spoint\n"
                                   "In spoint, lat1 = 0.000000, lon1 =90.000000\n"
                                   "Got here!\n"
                                   "In QVM_stereoLatLontoXY, lat = 0.000000, lon =90.000000\n"
                                   "In QVM_DrawSPoint, lat = 0.000000, lon =90.000000\n"
                                   "In QVM_DrawSPoint, x = 200, y =100\n"
                                   "In srect\n"
                                   "In QVM_stereoLatLontoXY, lat = 0.000000, lon =0.000000\n"
                                   "In QVM_stereoLatLontoXY, lat = 0.000000, lon =90.000000\n"
                                   "In gmark\n"
                                   "In QVM_stereoLatLontoXY, lat = -90.000000, lon =0.000000\n");
}

// Every file named zelglobe.syslog under dir.
std::vector<std::string> logsUnder(const std::string &dir) {
    // Links to folders are not entered, so a log written through tmp/link is found once, under its
    // real place in other. An entry counts by its name alone, whatever its type, which includes a
    // link called zelglobe.syslog.
    std::vector<std::string> found;
    for (auto &e : fs::recursive_directory_iterator(dir))
        if (e.path().filename() == "zelglobe.syslog")
            found.push_back(e.path().string());
    return found;
}

TEST_F(Zelglobe, NoLogIsWrittenOutsideTheTemporaryDirectory) {
    for (const char *d : {"other", "tmpx", "tmp/sess"})
        fs::create_directories(root.at(d));
    fs::create_directory_symlink(root.at("other"), root.at("tmp/link"));
    // A log file that is a link is not followed either.
    root.writeFile("other/victim", "keep");
    fs::create_symlink(root.at("other/victim"), root.at("tmp/sess/zelglobe.syslog"));
    // The list covers an empty value, a folder outside, a sibling whose path merely begins with
    // that of tmp, two ways out through "..", a linked folder, a relative path, a missing folder,
    // and a folder inside tmp whose log file is itself a link.
    const std::string cases[] = {
        "",
        root.at("other"),
        root.at("tmpx"),
        root.at("tmp") + "/../other",
        root.at("tmp") + "/sess/../../other",
        root.at("tmp/link"),
        "tmp",
        root.at("tmp/none"),
        root.at("tmp/sess"),
    };
    // A refused log must not show in the answer, so each case is compared with the same request
    // without sess_dir.
    CgiAnswer plain = get("map=world");
    for (const std::string &d : cases) {
        SCOPED_TRACE(d);
        CgiAnswer a = get("map=world&sess_dir=" + d);
        EXPECT_EQ(a.out, plain.out);
        // The single entry is the link made above. A second one would be a log written somewhere,
        // and the content of victim shows whether the link was followed.
        EXPECT_EQ(logsUnder(root.path()),
                  std::vector<std::string>{root.at("tmp/sess/zelglobe.syslog")});
        EXPECT_EQ(readFile(root.at("other/victim")), "keep");
    }
}

TEST_F(Zelglobe, ALogThatIsAFifoIsNeitherWaitedOnNorWritten) {
    fs::create_directories(root.at("tmp/s1"));
    const std::string fifo = root.at("tmp/s1/zelglobe.syslog");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CgiAnswer plain = get("map=world");
    // Without a reader an open that waits would never return; a guard opens the FIFO after
    // ten seconds, so a program that waits still ends, and the test says that it waited and
    // shows what it wrote.
    std::atomic<bool> done{false}, waited{false};
    std::string written;
    std::thread guard([&] {
        // Polls every 100 ms, so a program that does not wait lets the guard end soon after done
        // is set, not after the full ten seconds.
        for (int k = 0; k < 100 && !done; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (done)
            return;
        waited = true;
        // Opening the reading end releases a writer blocked in open. Reading then goes on until
        // the writer closes its end, which collects all that it wrote.
        int fd = open(fifo.c_str(), O_RDONLY);
        char buf[256];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            written.append(buf, size_t(n));
        close(fd);
    });
    CgiAnswer a = get("map=world&sess_dir=" + root.at("tmp/s1"));
    done = true;
    // written is a plain string filled by the guard, so it may be read only after the join.
    guard.join();
    EXPECT_FALSE(waited) << "the program waited for a reader of the FIFO";
    EXPECT_EQ(a.out, plain.out);
    EXPECT_EQ(written, "");
    // With a reader waiting, the FIFO is still no log.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // With O_NONBLOCK the reading end opens at once even though nobody writes. Held open during
    // the request, it would let the program's own open succeed and keep any bytes sent.
    ASSERT_GE(reader, 0);
    a = get("map=world&sess_dir=" + root.at("tmp/s1"));
    EXPECT_EQ(a.out, plain.out);
    char c;
    // Zero means end of file: nothing was written and no writer is left. A byte in the FIFO would
    // give 1.
    EXPECT_EQ(read(reader, &c, 1), 0);
    close(reader);
}

TEST_F(Zelglobe, ALogFolderSwappedForALinkDuringTheRequestKeepsTheLogInside) {
    for (const char *d : {"other", "tmp/sess"})
        fs::create_directories(root.at(d));
    // While requests run, the folder is swapped again and again for a link to a folder outside
    // TmpDir; the log must never appear there.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string sess = root.at("tmp/sess"), kept = root.at("tmp/kept");
        const std::string other = root.at("other");
        while (!stop) {
            // One round moves the real folder aside, puts a link to other in its place, takes the
            // link away and moves the folder back. A request can thus meet the folder, the link or
            // nothing at that path. If the first rename fails, nothing has changed and the round
            // starts again.
            if (rename(sess.c_str(), kept.c_str()) != 0)
                continue;
            if (symlink(other.c_str(), sess.c_str()) == 0)
                unlink(sess.c_str());
            rename(kept.c_str(), sess.c_str());
        }
    });
    int logged = 0;
    for (int k = 0; k < 100; ++k) {
        CgiAnswer a = get("map=world&sess_dir=" + root.at("tmp/sess"));
        ASSERT_EQ(a.status, 0);
        // The folder may be under either name at this moment, so both are tried. A log once
        // written stays in the folder and counts again in later runs; logged is therefore not the
        // number of requests that wrote one, only a sign that some did.
        logged += fs::exists(root.at("tmp/sess/zelglobe.syslog")) ||
                  fs::exists(root.at("tmp/kept/zelglobe.syslog"));
        ASSERT_FALSE(fs::exists(root.at("other/zelglobe.syslog"))) << "run " << k;
    }
    // The swapper looks at stop only between rounds, so it finishes the round it is in and moves
    // the folder back before it ends.
    stop = true;
    swapper.join();
    EXPECT_GT(logged, 0); // the log was written while the folder was in place
}

} // namespace
