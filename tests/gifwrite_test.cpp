// The GIF encoder against three decoders that share no code with it or with each other: libgd's
// reader, giflib (gif2rgb) and Pillow. Every sample picture must come back with exactly its
// pixels, and its header fields must be the ones the image library's own encoder writes.
#include "gifwrite.h"

#include "gif_check.h"
#include "gif_samples.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string encode(gdImagePtr im) {
    size_t size = 0;
    unsigned char *gif = gifEncode(im, &size);
    std::string s(reinterpret_cast<const char *>(gif), gif ? size : 0);
    free(gif);
    return s;
}

// Everything before the LZW data: header, screen, palette, extensions, image descriptor and the
// minimum code size.
std::string headOf(const std::string &gif) {
    const GifInfo g = parseGif(gif);
    // The descriptor follows the palette and the one graphic control extension, if any.
    size_t at = 13 + 3 * g.palette.size() + (g.transparent >= 0 ? 8 : 0);
    return gif.substr(0, at + 11);
}

std::string run(const std::string &command) {
    FILE *p = popen(command.c_str(), "r");
    std::string out;
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

class GifWrite : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "gifwrite-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        if (!HasFailure())
            std::filesystem::remove_all(dir);
    }
};

} // namespace

TEST_F(GifWrite, HeaderFieldsAreTheImageLibrarysOwn) {
    for (const GifSample &s : gifSamples()) {
        std::string ours = encode(s.im.get());
        int size = 0;
        void *theirs = gdImageGifPtr(s.im.get(), &size);
        std::string lib(static_cast<const char *>(theirs), (size_t)size);
        gdFree(theirs);
        EXPECT_EQ(headOf(ours), headOf(lib)) << s.name;
        GifInfo g = parseGif(ours);
        EXPECT_TRUE(g.valid) << s.name;
        EXPECT_EQ(g.width, gdImageSX(s.im.get())) << s.name;
        EXPECT_EQ(g.height, gdImageSY(s.im.get())) << s.name;
        EXPECT_EQ(g.interlaced, gdImageGetInterlaced(s.im.get()) != 0) << s.name;
        EXPECT_EQ(ours.compare(0, 6, s.im->transparent >= 0 ? "GIF89a" : "GIF87a"), 0) << s.name;
    }
}

TEST_F(GifWrite, ThreeDecodersSeeExactlyThePixels) {
    std::vector<GifSample> samples = gifSamples();
    std::string pillowArgs;
    for (const GifSample &s : samples) {
        std::string gif = encode(s.im.get()), path = (dir / (s.name + ".gif")).string();
        std::ofstream(path, std::ios::binary) << gif;
        pillowArgs += " '" + path + "'";

        // libgd's reader lays out the rows of an interlaced picture 2 to 4 rows high by the same
        // wrong passes as its writer (giflib and Pillow both read its own such pictures with rows
        // missing), so it cannot judge those.
        int w = gdImageSX(s.im.get()), h = gdImageSY(s.im.get());
        if (!(gdImageGetInterlaced(s.im.get()) && h >= 2 && h <= 4)) {
            GdImage back = decodeGif(gif);
            ASSERT_NE(back, nullptr) << s.name << " " << path;
            ASSERT_EQ(gdImageSX(back.get()), w) << s.name;
            ASSERT_EQ(gdImageSY(back.get()), h) << s.name;
            int bad = 0;
            for (int y = 0; y < h && bad < 5; ++y)
                for (int x = 0; x < w && bad < 5; ++x)
                    if (gdImagePalettePixel(back.get(), x, y) !=
                        gdImagePalettePixel(s.im.get(), x, y)) {
                        ++bad;
                        ADD_FAILURE()
                            << "libgd: " << s.name << " pixel " << x << "," << y << " " << path;
                    }
        }

        EXPECT_TRUE(giflibRgb(gif) == rgbOf(s.im.get())) << "giflib: " << s.name << " " << path;
    }

    std::string pillow = run(std::string("/usr/bin/python3 ") + ZEL_PILLOW_DECODE + pillowArgs);
    size_t at = 0;
    for (const GifSample &s : samples) {
        size_t eol = pillow.find('\n', at);
        ASSERT_NE(eol, std::string::npos) << "Pillow stopped before " << s.name;
        std::string line = pillow.substr(at, eol - at);
        int w = gdImageSX(s.im.get()), h = gdImageSY(s.im.get());
        ASSERT_EQ(line, std::to_string(w) + " " + std::to_string(h)) << "Pillow: " << s.name;
        at = eol + 1;
        EXPECT_TRUE(pillow.compare(at, (size_t)w * h * 3, rgbOf(s.im.get())) == 0)
            << "Pillow: " << s.name << " " << (dir / (s.name + ".gif")).string();
        at += (size_t)w * h * 3;
    }
}

TEST_F(GifWrite, PicturesAGifCannotHoldAreRefused) {
    struct Case {
        const char *what;
        GdImage im;
        bool refused;
    } cases[] = {
        {"truecolour", GdImage(gdImageCreateTrueColor(4, 4)), true},
        {"65536 wide", GdImage(gdImageCreate(65536, 1)), true},
        {"65536 high", GdImage(gdImageCreate(1, 65536)), true},
        {"65535 wide", GdImage(gdImageCreate(65535, 1)), false},
    };
    for (Case &c : cases) {
        ASSERT_NE(c.im, nullptr) << c.what;
        size_t size = 99;
        unsigned char *gif = gifEncode(c.im.get(), &size);
        EXPECT_EQ(gif == nullptr, c.refused) << c.what;
        EXPECT_EQ(size == 0, c.refused) << c.what;
        free(gif);
        FILE *f = tmpfile();
        EXPECT_EQ(gifWrite(c.im.get(), f), c.refused ? -1 : 0) << c.what;
        fclose(f);
    }
}
