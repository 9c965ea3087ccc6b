// zelworld run as a web server runs it: every refused request gives its exact failure page and
// status 255; accepted GET and POST requests give the header and an interlaced GIF of the asked
// size whose palette starts with the nine map colours on a white background.
#include "cgi_runner.h"
#include "gif_check.h"
#include "wdbtile_writer.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

namespace {

// A root with the standard setup, the tile file's directory and an empty tile file, so nothing
// but the background and the globe outline can be drawn.
class ZelworldRequest : public ::testing::Test {
  protected:
    // GoogleTest constructs a new fixture for each test, so the tests below can remove the setup
    // file or replace the tile file under this root without putting them back.
    TempRoot root;
    void SetUp() override {
        setup("");
        WdbtileWriter().write(root.at("data/WDBTILE"));
    }
    // Callable again inside a test to put other lines behind the same directory line; extra must
    // bring its own line ends, as in "MaxPixels 2000\n".
    void setup(const std::string &extra) {
        root.writeStandardSetup("VornaDistribDir " + root.at("data") + "\n" + extra);
    }
    // The expected page is compared whole, so the default low-level text keeps its trailing space:
    // it is what stands there when no low-level error was recorded. The four directories are those
    // of the standard setup; tests that drop or replace that setup call failurePage themselves.
    std::string page(const std::string &reason, const std::string &lowLevel = "(0) ") const {
        return failurePage(reason, lowLevel, root.at("cgi-bin"), root.at("docs"), root.at("lib"),
                           root.at("tmp"));
    }
    CgiAnswer get(const std::string &query) const {
        return runCgi(ZELWORLD_BIN, root, getRequest(query));
    }
};

// Order matters, since entry k is compared with palette entry k. After the white background come
// front and back pairs for coastline, grid, lakes and rivers, and boundaries.
const Rgb mapColours[9] = {{255, 255, 255}, {153, 0, 102},   {51, 0, 51},
                           {51, 102, 0},    {102, 102, 102}, {0, 0, 204},
                           {0, 0, 102},     {0, 102, 51},    {0, 51, 0}};

// Checks a picture answer: header, size, interlacing, the nine colours, and white wherever
// nothing can be drawn: everywhere on a flat map without grid or data (globeRadius < 0), else
// beyond the globe's outline of the given radius around the centre.
void expectPicture(const CgiAnswer &a, int w, int h, double globeRadius) {
    // The ASSERT lines below leave only this function on failure, not the calling test, so a
    // caller's loop goes on to its next case.
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.header, "Content-type: image/gif\n\n");
    GifInfo info = parseGif(a.body);
    ASSERT_TRUE(info.valid) << keepForInspection("zelworld-answer.gif", a.body);
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    EXPECT_TRUE(info.interlaced);
    // The size must hold before the loop indexes nine entries. More than nine is fine, because
    // blending appends mixtures behind the map colours.
    ASSERT_GE(info.palette.size(), 9u);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(info.palette[k], mapColours[k]) << "palette entry " << k;
    GdImage im = decodeGif(a.body);
    ASSERT_NE(im, nullptr);
    const Rgb white{255, 255, 255};
    // Squared, to spare a root for each pixel, with two pixels of slack for the outline: radius 24
    // gives 26 * 26 = 676. For a negative radius the value goes unused, as the loop tests the sign
    // first.
    double beyond = (globeRadius + 2) * (globeRadius + 2);
    long checked = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer halves give the centre pixel: a 41 x 30 picture has it at (20, 15).
            double dx = x - w / 2, dy = y - h / 2;
            if (globeRadius >= 0 && dx * dx + dy * dy <= beyond)
                continue;
            ++checked;
            // Stops at the first wrong pixel, so a badly drawn picture gives one failure instead
            // of thousands.
            ASSERT_EQ(pixelRgb(im.get(), x, y), white)
                << x << "," << y << " " << keepForInspection("zelworld-answer.gif", a.body);
        }
    // Guards against an empty check: had the globe covered the whole picture, every pixel would
    // have been skipped and the loop would have passed without looking at one.
    EXPECT_GT(checked, 0);
}

} // namespace

// Several queries lack later parameters too, so the cases also fix the order of the checks:
// projection, width, height, latitude, longitude. For example, "proj=ortho&width=0&height=30" has
// no centre, yet the page must complain about the width. A side over 65535 is likewise reported
// ahead of the pixel count, and a number too large for an int shows up as 2147483647.
TEST_F(ZelworldRequest, EveryRefusedParameterGivesItsPage) {
    // Acceptable as it stands, so whatever zoom or grid a case appends is the only reason for its
    // refusal.
    const std::string ok = "proj=ortho&width=40&height=30&clat=0&clon=0";
    struct Case {
        std::string query;
        std::string reason;
    } cases[] = {
        {"width=40&height=30&clat=0&clon=0", "Wrong projection type"},
        {"proj=Ortho&width=40&height=30&clat=0&clon=0", "Wrong projection type"},
        {"proj=orth&width=40&height=30&clat=0&clon=0", "Wrong projection type"},
        {"proj=plat&width=40", "Wrong projection type"},
        {"proj=ortho&height=30&clat=0&clon=0", "Gif width must be specified."},
        {"proj=ortho&width=&height=30&clat=0&clon=0", "Gif width must be specified."},
        {"proj=ortho&width=0&height=30", "Width must be an integer > 0"},
        {"proj=ortho&width=-5&height=30", "Width must be an integer > 0"},
        {"proj=ortho&width=abc&height=30", "Width must be an integer > 0"},
        {"proj=ortho&width=40&clat=0", "Gif height must be specified."},
        {"proj=ortho&width=40&height=0", "Height must be an integer > 0"},
        {"proj=ortho&width=40&height=-99999999999", "Height must be an integer > 0"},
        {"proj=ortho&width=40&height=30&clon=0", "Center latitude must be specified."},
        {"proj=ortho&width=40&height=30&clat=91&clon=0",
         "Center latitude must be an integer between -90 and +90"},
        {"proj=ortho&width=40&height=30&clat=-91&clon=0",
         "Center latitude must be an integer between -90 and +90"},
        {"proj=ortho&width=40&height=30&clat=99999999999&clon=0",
         "Center latitude must be an integer between -90 and +90"},
        {"proj=ortho&width=40&height=30&clat=90.0001&clon=0",
         "Center latitude must be an integer between -90 and +90"},
        {"proj=ortho&width=40&height=30&clat=-90.5&clon=0",
         "Center latitude must be an integer between -90 and +90"},
        {"proj=ortho&width=40&height=30&clat=0", "Center longitude must be specified."},
        {"proj=ortho&width=40&height=30&clat=0&clon=181",
         "Center longitude must be an integer between -180 and +180"},
        {"proj=ortho&width=40&height=30&clat=0&clon=-181",
         "Center longitude must be an integer between -180 and +180"},
        {"proj=ortho&width=40&height=30&clat=0&clon=180.25",
         "Center longitude must be an integer between -180 and +180"},
        {"proj=ortho&width=40&height=30&clat=0.5&clon=-180.0001",
         "Center longitude must be an integer between -180 and +180"},
        {ok + "&zoom=20.5", "Zoom must be between 1 and 20"},
        {ok + "&zoom=0.5", "Zoom must be between 1 and 20"},
        {ok + "&zoom=abc", "Zoom must be between 1 and 20"},
        {ok + "&zoom=nan", "Zoom must be between 1 and 20"},
        {ok + "&zoom=1e999", "Zoom must be between 1 and 20"},
        {ok + "&grid=91", "Grid increment must be between 0 and 90"},
        {ok + "&grid=-1", "Grid increment must be between 0 and 90"},
        {"proj=ortho&width=5001&height=5000&clat=0&clon=0",
         "Picture too large: 5001 x 5000 pixels are 25005000, over the limit of 25000000"},
        {"proj=plate&width=382&height=65535&clat=0&clon=0",
         "Picture too large: 382 x 65535 pixels are 25034370, over the limit of 25000000"},
        // GIF stores each side in 16 bits.
        {"proj=plate&width=65536&height=10&clat=0&clon=0",
         "Picture too large: 65536 x 10 pixels, a side of a GIF is at most 65535"},
        {"proj=plate&width=10&height=65536&clat=0&clon=0",
         "Picture too large: 10 x 65536 pixels, a side of a GIF is at most 65535"},
        {"proj=ortho&width=99999999999&height=99999999999&clat=0&clon=0",
         "Picture too large: 2147483647 x 2147483647 pixels, a side of a GIF is at most 65535"},
    };
    for (const Case &c : cases) {
        CgiAnswer a = get(c.query);
        EXPECT_EQ(a.status, 255) << c.query;
        EXPECT_EQ(a.out, page(c.reason)) << c.query;
    }
}

TEST_F(ZelworldRequest, UnreadableRequestsGiveTheirPage) {
    CgiRequest put = getRequest("proj=ortho");
    // Relies on getRequest putting the request method first in env; the page must quote the
    // replaced value.
    put.env[0].second = "PUT";
    CgiAnswer a = runCgi(ZELWORLD_BIN, root, put);
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(a.out, page("couldn't get CGI tags", "(0) unknown request method: 'PUT'"));

    // One proj and a hundred x entries make 101. Repeating the same name does not help, as each
    // occurrence counts.
    std::string many = "proj=ortho";
    for (int k = 0; k < 100; ++k)
        many += "&x=" + std::to_string(k);
    a = get(many);
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(a.out, page("couldn't get CGI tags", "(0) too many CGI entries"));
}

TEST_F(ZelworldRequest, EndlessPostBodiesGiveThePage) {
    // Streamed from /dev/zero: a body without end, as one word or as the largest length allows.
    for (const char *length : {"-1", "2147483647", "-2147483648"}) {
        // The third env entry of a POST request is its CONTENT_LENGTH, overwritten here because
        // the real body comes from stdinPath. The zero bytes contain no "&" or "=" to end a word,
        // so reading can stop only at the word limit.
        CgiRequest endless = postRequest("");
        endless.env[2].second = length;
        endless.stdinPath = "/dev/zero";
        CgiAnswer a = runCgi(ZELWORLD_BIN, root, endless);
        EXPECT_EQ(a.status, 255) << length;
        // This text is expected twice on the page, as the reason and again as the recorded
        // low-level error.
        const std::string reason = "QV_Cgi: a POST word longer than 1048576 bytes";
        EXPECT_EQ(a.out, page(reason, "(0) " + reason)) << length;
    }
    // One past the largest 32-bit int. The body itself is a good request, so the refusal must come
    // from the length alone.
    CgiRequest wrapped = postRequest("proj=ortho&width=40&height=30&clat=0&clon=0");
    wrapped.env[2].second = "2147483648";
    CgiAnswer a = runCgi(ZELWORLD_BIN, root, wrapped);
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(a.out, page("couldn't get CGI tags", "(0) CONTENT_LENGTH out of range: 2147483648"));
}

TEST_F(ZelworldRequest, MissingSetupFileGivesThePage) {
    std::filesystem::remove(root.at("lib/conf/SETUP.dat"));
    CgiAnswer a = get("proj=ortho&width=40&height=30&clat=0&clon=0");
    EXPECT_EQ(a.status, 255);
    // With no setup read there are no directories to show, so failurePage is called without them
    // and page() would not fit.
    EXPECT_EQ(a.out, failurePage("couldn't init library",
                                 "(0) couldn't open " + root.at("lib/conf/SETUP.dat")));
}

TEST_F(ZelworldRequest, SetupWithoutCgiDirShowsTheMissingKey) {
    // The setup's lookup of the absent name is the last error recorded before the refusal.
    root.writeSetup("TopDir " + root.path() + "\nTmpDir " + root.at("tmp") + "\nDocsDir " +
                    root.at("docs") + "\nLibDir " + root.at("lib") + "\nVornaDistribDir " +
                    root.at("data") + "\nVornaDataDir " + root.at("data") +
                    "\nMorePaths /usr/bin:/bin\n");
    // The bogus projection forces a page but records no low-level error of its own, as the "(0) "
    // pages for the same reason show; the earlier failed lookup therefore stays visible.
    CgiAnswer a = get("proj=bogus&width=40&height=30&clat=0&clon=0");
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(a.out, failurePage("Wrong projection type", "(0) key not in table", "",
                                 root.at("docs"), root.at("lib"), root.at("tmp")));
}

TEST_F(ZelworldRequest, TileFileThatIsNotARegularFileGivesThePage) {
    // A device would be read without end and a FIFO waited on; both are refused unread.
    const std::string tiles = root.at("data/WDBTILE");
    for (bool device : {true, false}) {
        // Needed on both turns, since neither a symlink nor a FIFO can be created over an existing
        // name. On the second turn it deletes the link, not the device it points to.
        std::filesystem::remove(tiles);
        if (device)
            std::filesystem::create_symlink("/dev/zero", tiles);
        else
            ASSERT_EQ(mkfifo(tiles.c_str(), 0600), 0);
        CgiAnswer a = get("proj=plate&width=40&height=20&clat=0&clon=0");
        EXPECT_EQ(a.status, 255) << device;
        EXPECT_EQ(a.out, page("map `" + tiles + "' is not a regular file")) << device;
    }
}

TEST_F(ZelworldRequest, PictureLimitComesFromTheSetup) {
    // The cases sit on both sides of the limit: 40 x 50 is exactly 2000 and passes, 41 x 49 is
    // 2009 and does not. A MaxPixels of 0 does not forbid every picture, and an unreadable one
    // leaves 25000000 in force, which 5000 x 5000 just meets.
    struct Case {
        std::string setupLine;
        int w, h;
        std::string reason; // empty: a picture
    } cases[] = {
        // The limit counts pixels, width x height, and nothing beside them.
        {"MaxPixels 2000\n", 40, 50, ""},
        {"MaxPixels 2000\n", 41, 49,
         "Picture too large: 41 x 49 pixels are 2009, over the limit of 2000"},
        {"MaxPixels 2000\n", 2000, 1, ""},
        {"MaxPixels 0\n", 41, 49, ""},
        // The default limit.
        {"MaxPixels abc\n", 5000, 5000, ""},
        {"MaxPixels abc\n", 5000, 5001,
         "Picture too large: 5000 x 5001 pixels are 25005000, over the limit of 25000000"},
        // The widest picture a GIF can hold, within its limit.
        {"MaxPixels 65535\n", 65535, 1, ""},
        {"MaxPixels 65534\n", 65535, 1,
         "Picture too large: 65535 x 1 pixels are 65535, over the limit of 65534"},
    };
    for (const Case &c : cases) {
        setup(c.setupLine);
        // The flat projection with grid=0 over the empty tile file leaves the picture blank, which
        // the radius of -1 passed to expectPicture demands.
        CgiAnswer a = get("proj=plate&grid=0&clat=0&clon=0&width=" + std::to_string(c.w) +
                          "&height=" + std::to_string(c.h));
        if (c.reason.empty()) {
            expectPicture(a, c.w, c.h, -1);
        } else {
            EXPECT_EQ(a.status, 255);
            EXPECT_EQ(a.out, page(c.reason)) << c.setupLine;
        }
    }
}

TEST_F(ZelworldRequest, GetAndPostGiveTheInterlacedPicture) {
    expectPicture(get("proj=plate&width=72&height=36&clat=0&clon=0&grid=0"), 72, 36, -1);
    // The radius is half the shorter side less one, times the zoom: 30 / 2 - 1 = 14, and 14 * 1.5
    // = 21. The corners still lie outside the globe, so some pixels remain to be checked. The POST
    // picture below has 50 / 2 - 1 = 24.
    expectPicture(get("proj=ortho&width=41&height=30&clat=10&clon=-20&zoom=1.5&grid=0"), 41, 30,
                  14 * 1.5);
    expectPicture(runCgi(ZELWORLD_BIN, root,
                         postRequest("proj=ortho&width=50&height=64&clat=-5&clon=170&grid=0")),
                  50, 64, 24);
}

TEST_F(ZelworldRequest, AnswerIsAStandardGif) {
    CgiAnswer a = get("proj=ortho&width=64&height=48&clat=0&clon=0");
    ASSERT_EQ(a.status, 0);
    // giftext reads the picture from a path, so the answer has to be on disk first.
    std::string path = keepForInspection("zelworld-giftext.gif", a.body);
    // Needs giftext on the PATH. Its error output is merged in so that a failure message shows why
    // it failed.
    FILE *p = popen(("giftext '" + path + "' 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        text += buf;
    // A wait status, not an exit code, so WIFEXITED has to be tested before WEXITSTATUS means
    // anything. A shell that cannot find giftext exits with 127 and fails the check too.
    int st = pclose(p);
    // Removed ahead of the checks, so no outcome leaves the file behind; the collected text is
    // enough to explain a failure.
    std::filesystem::remove(path);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << text;
    EXPECT_NE(text.find("Screen Size - Width = 64, Height = 48."), std::string::npos) << text;
    EXPECT_NE(text.find("Image is Interlaced."), std::string::npos) << text;
    EXPECT_NE(text.find("GIF file terminated normally."), std::string::npos) << text;
}
