// Blended pixel writing: the mixing rule, the palette as it fills, the counter, and the hook that
// takes libgd's own drawing, in both modes.
#include "gdblend.h"

#include "gd_scene.h"

#include <gdfonts.h>
#include <gtest/gtest.h>

#include <stdio.h>

namespace {

// Deleter for the unique_ptr below, so a picture is freed even when a failed ASSERT returns from
// the test early.
struct GdFree {
    void operator()(gdImagePtr im) const { gdImageDestroy(im); }
};
using Picture = std::unique_ptr<gdImage, GdFree>;

// A white w x h palette picture, white being index 0.
Picture whitePicture(int w = 20, int h = 10) {
    Picture im(gdImageCreate(w, h));
    // gdImageCreate starts with pixels at index 0, and the first colour allocated gets index 0, so
    // the picture is white without any drawing.
    gdImageColorAllocate(im.get(), 255, 255, 255);
    return im;
}

struct RGB {
    int r, g, b;
    bool operator==(const RGB &o) const { return r == o.r && g == o.g && b == o.b; }
};
// Gives the colour rather than the index, because a mixture's index depends on what was allocated
// before it.
RGB at(gdImagePtr im, int x, int y) {
    int c = gdImageGetPixel(im, x, y);
    return {gdImageRed(im, c), gdImageGreen(im, c), gdImageBlue(im, c)};
}

// gdCurrent is global and outlives a test. Resetting it on both sides keeps a mode or count left
// by a test that stopped halfway out of the next one.
class GdBlend : public ::testing::Test {
  protected:
    void SetUp() override { gdCurrent = {1, 0, 0}; }
    void TearDown() override { gdCurrent = {1, 0, 0}; }
};

} // namespace

TEST_F(GdBlend, MixesToTheEvenAverageOfTheColourBeneath) {
    // The first row by hand: (255+153)/2 = 204, (255+0)/2 = 127, (255+102)/2 = 178. A second pass
    // starts from that result: (204+153)/2 = 178, 127/2 = 63, (178+102)/2 = 140.
    struct Case {
        RGB pen;
        int times;
        RGB want;
    } cases[] = {
        {{153, 0, 102}, 1, {204, 127, 178}},
        {{153, 0, 102}, 2, {178, 63, 140}},
        {{51, 102, 0}, 1, {153, 178, 127}},
        {{0, 0, 0}, 1, {127, 127, 127}}, // halves are dropped
    };
    for (const Case &c : cases) {
        Picture im = whitePicture();
        int pen = gdImageColorAllocate(im.get(), c.pen.r, c.pen.g, c.pen.b);
        for (int k = 0; k < c.times; ++k)
            EXPECT_EQ(gdImageBlendPixel(im.get(), 3, 4, pen, 128), 1);
        RGB got = at(im.get(), 3, 4);
        EXPECT_EQ(got, c.want) << "pen " << c.pen.r << "," << c.pen.g << "," << c.pen.b << " x"
                               << c.times << " gave " << got.r << "," << got.g << "," << got.b;
        EXPECT_EQ(at(im.get(), 4, 4), (RGB{255, 255, 255})) << "neighbour untouched";
    }
}

TEST_F(GdBlend, NewMixturesTakeTheNextPaletteEntryAndKnownOnesAreReused) {
    Picture im = whitePicture();
    // With white at 0 these take indices 1 to 8, so the next free entry is 9.
    for (int k = 1; k < 9; ++k)
        gdImageColorAllocate(im.get(), 10 * k, 0, 0);
    int pen = 1; // (10, 0, 0)
    ASSERT_EQ(gdImageColorsTotal(im.get()), 9);
    gdImageBlendPixel(im.get(), 0, 0, pen, 128);
    EXPECT_EQ(gdImageGetPixel(im.get(), 0, 0), 9);
    // White lies beneath this pixel too, so the mixture is again (132, 127, 127) and must be found
    // at 9 instead of taking entry 10.
    gdImageBlendPixel(im.get(), 1, 0, pen, 128);
    EXPECT_EQ(gdImageGetPixel(im.get(), 1, 0), 9);
    EXPECT_EQ(gdImageColorsTotal(im.get()), 10);
}

TEST_F(GdBlend, FullPaletteStoresTheNearestColour) {
    Picture im = whitePicture();
    // White plus 255 colours (k, k, 0) uses up all the palette entries, leaving no room for a
    // mixture.
    for (int k = 1; k < gdMaxColors; ++k)
        gdImageColorAllocate(im.get(), k, k, 0);
    ASSERT_EQ(gdImageColorsTotal(im.get()), gdMaxColors);
    int pen = gdImageColorExact(im.get(), 1, 1, 0);
    // (255+1)/2, (255+1)/2, (255+0)/2 = (128, 128, 127) is not in the palette; (128, 128, 0) is
    // nearer than white.
    EXPECT_EQ(gdImageBlendPixel(im.get(), 0, 0, pen, 128), 1);
    // In squared distance (128, 128, 0) is 127*127 = 16129 away, white 48642.
    EXPECT_EQ(gdImageGetPixel(im.get(), 0, 0), gdImageColorClosest(im.get(), 128, 128, 127));
    EXPECT_EQ(gdImageColorsTotal(im.get()), gdMaxColors);
}

TEST_F(GdBlend, WritesNothingWhereThereIsNothingToMix) {
    Picture im = whitePicture();
    int white = 0;
    int red = gdImageColorAllocate(im.get(), 200, 0, 0);
    // gdImageColorAllocate does not look for an equal colour, so this becomes a separate entry,
    // index 2.
    int otherWhite = gdImageColorAllocate(im.get(), 255, 255, 255); // same colour, other index
    struct Case {
        const char *what;
        int x, y, color;
    } cases[] = {
        {"same index", 2, 2, white},
        {"same colour under another index", 2, 2, otherWhite},
        {"left of the picture", -1, 2, red},
        {"below the picture", 2, 10, red},
        {"styled", 2, 2, gdStyled},
        {"brushed", 2, 2, gdBrushed},
        {"tiled", 2, 2, gdTiled},
        {"transparent code", 2, 2, gdTransparent},
        {"beyond the palette", 2, 2, 300},
    };
    // Mode 2 sends gdImageSetPixel through the blending too, so each case is tried by direct call
    // and through the hook.
    gdSetMode(2, 128);
    for (const Case &c : cases) {
        EXPECT_EQ(gdImageBlendPixel(im.get(), c.x, c.y, c.color, 128), 0) << c.what;
        gdImageSetPixel(im.get(), c.x, c.y, c.color);
        EXPECT_EQ(gdImageGetPixel(im.get(), 2, 2), white) << c.what;
    }
    // Refused writes must leave no trace: no count, and no palette entry beyond white, red and the
    // second white.
    EXPECT_EQ(gdClear(), 0);
    EXPECT_EQ(gdImageColorsTotal(im.get()), 3);
}

TEST_F(GdBlend, TransparentUnderColourTakesThePenUnchanged) {
    Picture im = whitePicture();
    int red = gdImageColorAllocate(im.get(), 200, 0, 0);
    // The whole picture is index 0, so the pixel beneath is now transparent. Mixing with its white
    // would give (227, 127, 127) instead of red.
    gdImageColorTransparent(im.get(), 0);
    EXPECT_EQ(gdImageBlendPixel(im.get(), 1, 1, red, 128), 1);
    EXPECT_EQ(gdImageGetPixel(im.get(), 1, 1), red);
}

TEST_F(GdBlend, CounterCountsBlendedWritesUntilCleared) {
    Picture im = whitePicture();
    int red = gdImageColorAllocate(im.get(), 200, 0, 0);
    gdSetMode(2, 128);
    gdImageSetPixel(im.get(), 0, 0, red);
    gdImageSetPixel(im.get(), 0, 0, red);  // mixes again, counted again
    gdImageSetPixel(im.get(), 50, 0, red); // outside: not counted
    gdImageLine(im.get(), 0, 5, 9, 5, red);
    gdSetMode(1, 128);
    gdImageSetPixel(im.get(), 1, 1, red); // plain writes are not counted
    gdSetMode(2, 128);
    EXPECT_EQ(gdCurrent.ratio, 128);
    // Two writes to the same pixel and ten along the line, x 0 to 9, make 12. The count survives
    // the switches of mode, and reading it sets it back to zero.
    EXPECT_EQ(gdClear(), 12);
    EXPECT_EQ(gdClear(), 0);
}

TEST_F(GdBlend, EveryPrimitiveBlends) {
    struct Case {
        const char *what;
        void (*draw)(gdImagePtr im, int c);
    } cases[] = {
        {"line", [](gdImagePtr im, int c) { gdImageLine(im, 1, 1, 38, 27, c); }},
        {"horizontal line", [](gdImagePtr im, int c) { gdImageLine(im, 1, 5, 38, 5, c); }},
        {"arc", [](gdImagePtr im, int c) { gdImageArc(im, 20, 15, 30, 24, 0, 360, c); }},
        {"polygon",
         [](gdImagePtr im, int c) {
             gdPoint p[4] = {{2, 2}, {35, 4}, {30, 26}, {5, 20}};
             gdImagePolygon(im, p, 4, c);
         }},
        {"filled polygon",
         [](gdImagePtr im, int c) {
             gdPoint p[4] = {{2, 2}, {35, 4}, {30, 26}, {5, 20}};
             gdImageFilledPolygon(im, p, 4, c);
         }},
        {"string",
         [](gdImagePtr im, int c) {
             gdImageString(im, gdFontGetSmall(), 2, 2, (unsigned char *)"Zel", c);
         }},
    };
    // The blended picture must cover exactly the pixels that plain drawing covers, with
    // mixtures instead of the pen (a pixel written often enough converges on the pen itself, as
    // the many short pieces of an arc do), and every one of those writes counted.
    for (const Case &c : cases) {
        Picture plain = whitePicture(40, 30);
        Picture blended = whitePicture(40, 30);
        int pen = gdImageColorAllocate(plain.get(), 51, 102, 0);
        // The same allocation order in both pictures makes pen the same index in each.
        gdImageColorAllocate(blended.get(), 51, 102, 0);
        gdCurrent = {1, 0, 0};
        c.draw(plain.get(), pen);
        gdSetMode(2, 128);
        c.draw(blended.get(), pen);
        gdSetMode(1, 128);
        long covered = 0, mixed = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                // Index 0 is the untouched white background, so any other index marks a drawn
                // pixel.
                bool drawn = gdImageGetPixel(plain.get(), x, y) != 0;
                int v = gdImageGetPixel(blended.get(), x, y);
                EXPECT_EQ(v != 0, drawn) << c.what << " at " << x << "," << y;
                covered += drawn;
                mixed += drawn && v != pen;
            }
        EXPECT_GT(covered, 5) << c.what;
        EXPECT_GT(mixed, 0) << c.what;
        // At least, not exactly: a primitive may write a pixel more than once, as where two
        // polygon edges share a corner, and each write counts.
        EXPECT_GE(gdClear(), covered) << c.what;
    }
}

TEST_F(GdBlend, PlainModeDrawsExactlyAsTheImageLibrary) {
    // The reference has to come from a separate process, since in this one the hook is linked in
    // and takes libgd's drawing.
    FILE *p = popen(GDBLEND_REFERENCE_BIN, "r");
    ASSERT_NE(p, nullptr);
    std::string reference;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        reference.append(buf, n);
    // The reference program exits with 1 when its dump is cut short, so that shows up here and not
    // as a drawing difference.
    ASSERT_EQ(pclose(p), 0);

    // Once before blending was ever on, once after it was switched back off.
    for (int round = 0; round < 2; ++round) {
        gdImagePtr im = drawGdScene();
        // Comparing inside EXPECT_TRUE keeps a failure from printing both dumps.
        EXPECT_TRUE(dumpPicture(im) == reference) << "round " << round;
        gdImageDestroy(im);
        // Turning blending on and off here is what makes the next round the one after blending.
        gdSetMode(2, 128);
        gdSetMode(1, 128);
    }
}
