// The map service's PNG encoder, read back by libgd's reader (libpng and zlib): pictures whose
// rows hold runs of every length around the repeat limits, the palette and the transparent index.
#include "ZW_Png.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct Deleter {
    void operator()(gdImagePtr im) const {
        if (im)
            gdImageDestroy(im);
    }
};
using Picture = std::unique_ptr<gdImage, Deleter>;

// The picture encoded and decoded again, or null when either fails.
Picture roundTrip(gdImagePtr im) {
    std::string png;
    if (ZW_EncodePng(im, &png) < 0)
        return nullptr;
    return Picture(gdImageCreateFromPngPtr((int)png.size(), (void *)png.data()));
}

// A picture of w x h, palette of n grey levels, pixels from fill(x, y).
template <class Fill> Picture picture(int w, int h, int n, Fill fill) {
    Picture im(gdImageCreate(w, h));
    for (int k = 0; k < n; ++k)
        gdImageColorAllocate(im.get(), k, 255 - k, (k * 7) & 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im->pixels[y][x] = (unsigned char)fill(x, y);
    return im;
}

void expectSame(gdImagePtr want, gdImagePtr got) {
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(gdImageSX(got), gdImageSX(want));
    ASSERT_EQ(gdImageSY(got), gdImageSY(want));
    for (int y = 0; y < gdImageSY(want); ++y)
        for (int x = 0; x < gdImageSX(want); ++x) {
            int a = gdImageGetPixel(want, x, y), b = gdImageGetPixel(got, x, y);
            ASSERT_EQ(gdImageRed(want, a), gdImageRed(got, b)) << x << "," << y;
            ASSERT_EQ(gdImageGreen(want, a), gdImageGreen(got, b)) << x << "," << y;
            ASSERT_EQ(gdImageBlue(want, a), gdImageBlue(got, b)) << x << "," << y;
        }
}

} // namespace

TEST(ZW_Png, RunsOfEveryLengthReadBack) {
    // Row y holds runs of length y + 1 (1 to 600): around 3 (the shortest repeat), 258 (the
    // longest) and 259 to 261 (a repeat and a short rest).
    Picture im = picture(1200, 600, 4, [](int x, int y) { return (x / (y + 1)) % 4; });
    Picture back = roundTrip(im.get());
    expectSame(im.get(), back.get());
}

TEST(ZW_Png, NoisePaletteAndTransparencyReadBack) {
    std::mt19937 rng(7);
    Picture im = picture(333, 77, 256, [&](int, int) { return (int)(rng() % 256); });
    gdImageColorTransparent(im.get(), 200);
    Picture back = roundTrip(im.get());
    expectSame(im.get(), back.get());
    ASSERT_GE(gdImageGetTransparent(back.get()), 0);
    EXPECT_EQ(gdImageGetPixel(back.get(), 0, 0) == gdImageGetTransparent(back.get()),
              gdImageGetPixel(im.get(), 0, 0) == 200);
    // One pixel, one colour: the smallest picture.
    Picture dot = picture(1, 1, 1, [](int, int) { return 0; });
    expectSame(dot.get(), roundTrip(dot.get()).get());
}

TEST(ZW_Png, TruecolourPicturesAreRefused) {
    Picture im(gdImageCreateTrueColor(4, 4));
    std::string png;
    EXPECT_EQ(ZW_EncodePng(im.get(), &png), -1);
}
