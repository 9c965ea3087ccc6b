// The gdconvert tool: GIF to each gd variant and back keeps every pixel; unreadable input and
// unwritable formats fail without leaving an output file.
#include "base_picture.h"
#include "gdformat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Runs the tool through the shell and returns its exit status, or -1 when it did not exit
// normally, such as after a signal. args is pasted in unquoted, so the shell splits it at spaces.
int convert(const std::string &args) {
    int st = std::system((std::string(GDCONVERT_BIN) + " " + args + " 2>/dev/null").c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Sizes are compared first, so the loops stay inside both pictures. A failed ASSERT leaves only
// this helper; the calling test goes on.
void expectSamePixels(gdImagePtr a, gdImagePtr b) {
    ASSERT_EQ(gdImageSX(a), gdImageSX(b));
    ASSERT_EQ(gdImageSY(a), gdImageSY(b));
    for (int y = 0; y < gdImageSY(a); ++y)
        for (int x = 0; x < gdImageSX(a); ++x)
            ASSERT_EQ(pixelRgb(a, x, y), pixelRgb(b, x, y)) << x << "," << y;
}

GdImage readGd(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return nullptr;
    GdImage im(gdFormatReadFile(f));
    fclose(f);
    return im;
}

TEST(GdConvert, RoundTripsThroughEachVariant) {
    fs::path dir = fs::temp_directory_path() / ("gdconvert-" + std::to_string(getpid()));
    fs::create_directories(dir);
    GdImage base = makeBasePicture(30, 20);
    // The unnamed stream is destroyed at the end of the statement, so the file is complete before
    // the tool opens it.
    std::ofstream(dir / "in.gif", std::ios::binary) << gifBytes(base.get());
    std::string in = (dir / "in.gif").string(), gd = (dir / "p.gd").string(),
                back = (dir / "back.gif").string();
    // A flag carries its own trailing space because it is joined directly to the input path; the
    // empty one leaves the choice of variant to the tool.
    for (const char *flag : {"", "-1 "}) {
        SCOPED_TRACE(flag);
        ASSERT_EQ(convert(std::string(flag) + in + " " + gd), 0);
        GdImage g = readGd(gd);
        ASSERT_TRUE(g);
        expectSamePixels(base.get(), g.get());
        ASSERT_EQ(convert(gd + " " + back), 0);
        std::ifstream f(back, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), {});
        GdImage gif = decodeGif(bytes);
        ASSERT_TRUE(gif);
        expectSamePixels(base.get(), gif.get());
    }
    // Not a picture at all, and a format the picture cannot take (gd 1.x of a truecolor gd).
    std::ofstream(dir / "junk", std::ios::binary) << "junk";
    EXPECT_EQ(convert((dir / "junk").string() + " " + (dir / "out.gd").string()), 1);
    GdImage tc(gdImageCreateTrueColor(4, 4));
    FILE *f = fopen((dir / "tc.gd").c_str(), "wb");
    ASSERT_EQ(gdFormatWriteFile(tc.get(), GD_FORMAT_2, f), 0);
    fclose(f);
    EXPECT_EQ(convert("-1 " + (dir / "tc.gd").string() + " " + (dir / "out.gd").string()), 1);
    // Both failing conversions name out.gd, so one check covers them.
    EXPECT_FALSE(fs::exists(dir / "out.gd"));
    // With the output path left out the status is 2, apart from the 1 of a failed conversion.
    EXPECT_EQ(convert(in), 2);
    fs::remove_all(dir);
}

} // namespace
