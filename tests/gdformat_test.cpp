// The gd-format reader against hand-built files of each variant, its refusals, and the writer
// against the same hand-built bytes.
#include "gdformat.h"

#include "gdformat_fixture.h"
#include "gif_check.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

namespace {

// The result owns the decoded picture and is empty when the reader refuses the bytes, so tests can
// use it as a condition.
GdImage readBytes(const std::string &s) {
    return GdImage(gdFormatReadMem(reinterpret_cast<const unsigned char *>(s.data()), s.size()));
}

// Only entry 2 has a non-zero alpha, so it shows whether a variant stores alpha: 127 comes back
// from gd 2.x, 0 from gd 1.x.
const std::vector<PaletteEntry> kPalette = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 127}};

TEST(GdFormat, ReadsPalettePictures) {
    struct Case {
        const char *what;
        std::string bytes;
        int colorsTotal, transparent;
        unsigned alpha2; // alpha of entry 2 as decoded
    };
    std::vector<unsigned char> px = {0, 1, 2, 5, 1, 0}; // index 5 lies beyond colorsTotal: kept
    // The expected transparent index is kept only when it lies below colorsTotal: 1 of 3 and 255
    // of 256 stay, while 3 of 3 and 0 of 0 become -1.
    const Case cases[] = {
        {"gd2", gd2PaletteBytes(3, 2, 3, 1, kPalette, px), 3, 1, 127},
        {"gd2 trailing bytes", gd2PaletteBytes(3, 2, 3, 1, kPalette, px) + "junk", 3, 1, 127},
        {"gd2 transparent beyond colorsTotal", gd2PaletteBytes(3, 2, 3, 3, kPalette, px), 3, -1,
         127},
        {"gd2 transparent none", gd2PaletteBytes(3, 2, 3, -1, kPalette, px), 3, -1, 127},
        {"gd2 no colours", gd2PaletteBytes(3, 2, 0, 0, kPalette, px), 0, -1, 127},
        {"gd2 256 colours", gd2PaletteBytes(3, 2, 256, 255, kPalette, px), 256, 255, 127},
        {"gd1", gd1Bytes(3, 2, 3, 2, kPalette, px), 3, 2, 0},
        {"gd1 transparent 257 is none", gd1Bytes(3, 2, 3, 257, kPalette, px), 3, -1, 0},
        {"gd1 colorsTotal 0", gd1Bytes(3, 2, 0, 0, kPalette, px), 0, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GdImage im = readBytes(c.bytes);
        ASSERT_TRUE(im);
        EXPECT_FALSE(gdImageTrueColor(im.get()));
        EXPECT_EQ(gdImageSX(im.get()), 3);
        EXPECT_EQ(gdImageSY(im.get()), 2);
        EXPECT_EQ(im->colorsTotal, c.colorsTotal);
        EXPECT_EQ(im->transparent, c.transparent);
        // These entries are compared even in the cases with colorsTotal 0: the reader loads the
        // stored palette whatever count the header gives.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(im->red[i], int(kPalette[size_t(i)].r));
            EXPECT_EQ(im->green[i], int(kPalette[size_t(i)].g));
            EXPECT_EQ(im->blue[i], int(kPalette[size_t(i)].b));
        }
        EXPECT_EQ(im->alpha[2], int(c.alpha2));
        // open is 0 for an entry in use and 1 for a free one, so the entries from colorsTotal on
        // must be marked free although their colours were loaded.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(im->open[i], i < c.colorsTotal ? 0 : 1) << "entry " << i;
        // Pixels are stored row by row: k = 4 is x 1, y 1 in this picture of width 3.
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(gdImageGetPixel(im.get(), k % 3, k / 3), px[size_t(k)]) << "pixel " << k;
        // The line thickness sits next to the alpha table; a stray write there shows.
        EXPECT_EQ(im->thick, 1);
    }
}

TEST(GdFormat, ReadsTruecolorPictures) {
    // The third value has its top bit set and is negative as an int32_t. It must come back with
    // all 32 bits, not with its alpha cut to gd's 7 bits.
    std::vector<int32_t> px = {0x00112233, 0x7F445566, int32_t(0xFF000001), 0x00000000};
    GdImage im = readBytes(gd2TruecolorBytes(2, 2, 0x00112233, px));
    ASSERT_TRUE(im);
    EXPECT_TRUE(gdImageTrueColor(im.get()));
    EXPECT_EQ(im->transparent, 0x00112233);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(gdImageGetPixel(im.get(), k % 2, k / 2), px[size_t(k)]) << "pixel " << k;
}

TEST(GdFormat, RefusesWhatLibgdRefuses) {
    std::vector<unsigned char> px6(6, 0);
    std::vector<unsigned char> px5(5, 0);
    // Whole files to cut from. Header and palette take 13 + 1024 = 1037 bytes in gd 2.x and 7 +
    // 768 = 775 in gd 1.x, so the cuts at 1036 and 774 each lose the last palette byte.
    std::string gd2 = gd2PaletteBytes(3, 2, 3, 0, kPalette, px6);
    std::string gd1 = gd1Bytes(3, 2, 3, 0, kPalette, px6);
    struct Case {
        const char *what;
        std::string bytes;
    };
    // Signature and truecolor flag have to agree, and a flag of 2 fits neither. 65535 x 65535 is
    // 4294836225 pixels, above INT_MAX, but 40000 x 40000 is 1600000000 and passes that limit, so
    // it can be refused only for the data that is not there.
    const Case cases[] = {
        {"empty", ""},
        {"one byte", "\xFF"},
        {"gd2 header cut", gd2.substr(0, 1036)},
        {"gd1 header cut", gd1.substr(0, 774)},
        {"gd2 last pixel missing", gd2PaletteBytes(3, 2, 3, 0, kPalette, px5)},
        {"gd1 last pixel missing", gd1Bytes(3, 2, 3, 0, kPalette, px5)},
        {"truecolor last pixel cut", gd2TruecolorBytes(1, 1, -1, {1}).substr(0, 14)},
        {"palette signature, truecolor flag", gd2PaletteBytes(3, 2, 3, 0, kPalette, px6, 1)},
        {"palette signature, flag 2", gd2PaletteBytes(3, 2, 3, 0, kPalette, px6, 2)},
        {"truecolor signature, palette flag", gd2TruecolorBytes(1, 1, -1, {1}, 0)},
        {"truecolor signature, flag 2", gd2TruecolorBytes(1, 1, -1, {1}, 2)},
        {"257 colours", gd2PaletteBytes(3, 2, 257, 0, kPalette, px6)},
        {"width 0", gd2PaletteBytes(0, 2, 3, 0, kPalette, px6)},
        {"height 0", gd1Bytes(3, 0, 3, 0, kPalette, px6)},
        {"more than INT_MAX pixels", gd2PaletteBytes(65535, 65535, 3, 0, kPalette, px6)},
        // No signature, so any short file claims some size: 40000 x 40000 in about 1 KB.
        {"large claim, small file", gd1Bytes(40000, 40000, 3, 0, kPalette, px6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(readBytes(c.bytes));
    }
}

TEST(GdFormat, ReadsFromAStream) {
    std::string bytes = gd1Bytes(3, 2, 3, 0, kPalette, {0, 1, 2, 2, 1, 0});
    FILE *f = tmpfile();
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    // Goes back to the first byte and flushes what was written; a stream also needs such a call
    // between writing and reading.
    rewind(f);
    GdImage im(gdFormatReadFile(f));
    ASSERT_TRUE(im);
    EXPECT_EQ(gdImageGetPixel(im.get(), 2, 0), 2);
    rewind(f);
    // ftruncate works on the descriptor beneath the stream. The bytes were flushed by the first
    // rewind, so this removes exactly the last pixel.
    ASSERT_EQ(ftruncate(fileno(f), long(bytes.size()) - 1), 0);
    EXPECT_FALSE(GdImage(gdFormatReadFile(f)));
    fclose(f);
}

TEST(GdFormat, WriterMatchesTheLayoutOfEachVariant) {
    GdImage pal(gdImageCreate(3, 2));
    // In a new palette picture the colours get the indexes 0, 1 and 2 in order of allocation,
    // which the pixel values below rely on.
    for (const PaletteEntry &e : kPalette)
        gdImageColorAllocateAlpha(pal.get(), int(e.r), int(e.g), int(e.b), int(e.a));
    std::vector<unsigned char> px = {0, 1, 2, 2, 1, 0};
    for (int k = 0; k < 6; ++k)
        gdImageSetPixel(pal.get(), k % 3, k / 3, px[size_t(k)]);
    // No transparent colour was set: gd 2.x stores that as -1, gd 1.x as 257, a value no palette
    // index can have.
    EXPECT_EQ(gdWritten(pal.get(), GD_FORMAT_2), gd2PaletteBytes(3, 2, 3, -1, kPalette, px));
    // Still holds entry 2's alpha of 127; it makes no difference, since gd1Bytes leaves alpha out.
    std::vector<PaletteEntry> opaque = kPalette;
    EXPECT_EQ(gdWritten(pal.get(), GD_FORMAT_1), gd1Bytes(3, 2, 3, 257, opaque, px));
    pal->transparent = 1;
    EXPECT_EQ(gdWritten(pal.get(), GD_FORMAT_1), gd1Bytes(3, 2, 3, 1, opaque, px));

    GdImage tc(gdImageCreateTrueColor(2, 1));
    // Both colours have alpha 0, which is opaque in gd, so blending with the black background
    // stores them unchanged.
    gdImageSetPixel(tc.get(), 0, 0, 0x00102030);
    gdImageSetPixel(tc.get(), 1, 0, 0x00405060);
    EXPECT_EQ(gdWritten(tc.get(), GD_FORMAT_2),
              gd2TruecolorBytes(2, 1, -1, {0x00102030, 0x00405060}));
}

TEST(GdFormat, WriterRefusesWhatTheFormatCannotHold) {
    GdImage tc(gdImageCreateTrueColor(2, 1));
    // gd 1.x has one byte a pixel, a palette index, and so no room for truecolor values.
    EXPECT_EQ(gdWritten(tc.get(), GD_FORMAT_1), "");
    // A gd 1.x width of 65534 or 65535 would read back as a gd 2.x signature.
    GdImage wide(gdImageCreate(65534, 1));
    EXPECT_EQ(gdWritten(wide.get(), GD_FORMAT_1), "");
    // The same width is fine in gd 2.x, where the signature comes before the width and the two
    // cannot be confused.
    EXPECT_NE(gdWritten(wide.get(), GD_FORMAT_2), "");
    GdImage wider(gdImageCreate(65536, 1));
    // 65536 needs 17 bits; in the 16-bit width field it would turn into 0.
    EXPECT_EQ(gdWritten(wider.get(), GD_FORMAT_2), "");
}

} // namespace
