// Palette handling of the output picture: QVM_Color's exact, new and closest entries, and the
// transparent entry, also when the palette is full.
#include "QVM_Canvas.h"

#include "gif_check.h"

#include <gtest/gtest.h>

namespace {

TEST(QVMColor, ExactThenNewThenClosest) {
    GdImage im(gdImageCreate(4, 4));
    int grey = gdImageColorAllocate(im.get(), 192, 192, 192);
    EXPECT_EQ(QVM_Color(im.get(), 192, 192, 192), grey);
    int red = QVM_Color(im.get(), 255, 102, 102);
    EXPECT_EQ(red, 1);
    EXPECT_EQ(im->colorsTotal, 2);
    for (int k = 2; k < 256; ++k)
        gdImageColorAllocate(im.get(), k, 0, 0);
    // Full: the nearest of the existing colours, nothing allocated.
    EXPECT_EQ(QVM_Color(im.get(), 250, 250, 0), gdImageColorClosest(im.get(), 250, 250, 0));
    EXPECT_EQ(im->colorsTotal, 256);
}

TEST(QVMColor, ClearIsASeparateTransparentEntry) {
    GdImage im(gdImageCreate(4, 4));
    gdImageColorAllocate(im.get(), 192, 192, 192);
    QVM_GetColors(im.get());
    EXPECT_EQ(QVM_ColorLtGrey, 0);
    EXPECT_EQ(QVM_ColorBlack, 1);
    EXPECT_EQ(QVM_ColorRed, 2);
    EXPECT_EQ(QVM_ColorGranule, 3);
    EXPECT_EQ(QVM_ColorClear, 4);
    EXPECT_EQ(im->transparent, 4);
    EXPECT_EQ(im->red[4], 192);
    EXPECT_EQ(im->blue[4], 192);
    EXPECT_EQ(im->thick, 1);
}

TEST(QVMColor, FullPaletteLeavesThePictureOpaque) {
    GdImage im(gdImageCreate(4, 4));
    for (int k = 0; k < 256; ++k)
        gdImageColorAllocate(im.get(), k, k, 255 - k);
    QVM_GetColors(im.get());
    EXPECT_EQ(im->transparent, -1);
    EXPECT_EQ(QVM_ColorClear, QVM_ColorLtGrey);
    EXPECT_EQ(QVM_ColorLtGrey, gdImageColorClosest(im.get(), 192, 192, 192));
    EXPECT_EQ(im->thick, 1);
}

} // namespace
