// The comparison scene: every primitive draws at least once, several over each other, and the
// special colour codes run through the pixel writer with their own rules.
#include "gd_scene.h"

#include <gdfonts.h>
#include <gdfontg.h>

// The order of the calls is part of the scene, as later marks cover earlier ones. The caller owns
// the returned picture and must destroy it.
gdImagePtr drawGdScene(void) {
    gdImagePtr im = gdImageCreate(80, 60);
    // The first colour allocated becomes entry 0, the background of a palette picture.
    int white = gdImageColorAllocate(im, 255, 255, 255);
    int red = gdImageColorAllocate(im, 200, 20, 20);
    int green = gdImageColorAllocate(im, 20, 160, 40);
    int blue = gdImageColorAllocate(im, 10, 30, 220);
    int grey = gdImageColorAllocate(im, 128, 128, 128);
    gdImageFilledRectangle(im, 0, 0, 79, 59, white);

    gdImageLine(im, 0, 0, 79, 59, red);
    gdImageLine(im, 79, 0, 0, 59, green);
    gdImageLine(im, 5, 40, 75, 41, blue);
    gdImageLine(im, 40, 2, 41, 58, blue);
    gdImageLine(im, -10, 30, 100, 30, grey); // clipped at both ends
    gdImageDashedLine(im, 2, 55, 78, 50, red);
    gdImageRectangle(im, 3, 3, 30, 20, green);
    gdImageFilledRectangle(im, 60, 5, 75, 15, blue);

    gdPoint tri[3] = {{10, 50}, {30, 25}, {45, 55}};
    gdImagePolygon(im, tri, 3, red);
    gdPoint quad[4] = {{50, 20}, {70, 25}, {65, 45}, {48, 40}};
    gdImageFilledPolygon(im, quad, 4, green);
    gdImageArc(im, 40, 30, 50, 40, 0, 360, blue);
    gdImageArc(im, 20, 15, 20, 20, 45, 200, red);
    gdImageFilledArc(im, 60, 50, 20, 14, 0, 270, grey, gdPie);
    gdImageFilledEllipse(im, 15, 45, 12, 8, blue);

    gdImageString(im, gdFontGetSmall(), 4, 22, (unsigned char *)"Zel", red);
    gdImageString(im, gdFontGetGiant(), 44, 2, (unsigned char *)"M", green);
    gdImageCharUp(im, gdFontGetSmall(), 70, 58, 'q', blue);

    // The pattern repeats every six pixels: two red, a gap, one blue, two gaps. A gdTransparent
    // entry leaves the pixel below unchanged.
    int style[6] = {red, red, gdTransparent, blue, gdTransparent, gdTransparent};
    gdImageSetStyle(im, style, 6);
    gdImageLine(im, 0, 10, 79, 12, gdStyled);

    gdImagePtr brush = gdImageCreate(3, 3);
    int bw = gdImageColorAllocate(brush, 255, 255, 255);
    int bb = gdImageColorAllocate(brush, 10, 30, 220);
    gdImageFilledRectangle(brush, 0, 0, 2, 2, bb);
    gdImageSetPixel(brush, 1, 1, bw);
    gdImageSetBrush(im, brush);
    gdImageLine(im, 5, 35, 35, 33, gdBrushed);

    // A checkerboard of red and grey, repeated from the picture's origin: (62, 30) falls on tile
    // pixel (0, 0) and is red, (63, 30) on (1, 0) and is grey.
    gdImagePtr tile = gdImageCreate(2, 2);
    int ta = gdImageColorAllocate(tile, 200, 20, 20);
    int tb = gdImageColorAllocate(tile, 128, 128, 128);
    gdImageSetPixel(tile, 0, 0, ta);
    gdImageSetPixel(tile, 1, 0, tb);
    gdImageSetPixel(tile, 0, 1, tb);
    gdImageSetPixel(tile, 1, 1, ta);
    gdImageSetTile(im, tile);
    gdImageFilledRectangle(im, 62, 30, 72, 38, gdTiled);

    gdImageSetThickness(im, 3);
    gdImageLine(im, 10, 5, 70, 25, grey);
    gdImageSetThickness(im, 1);

    // Clip limits are inclusive, so the full-size rectangle changes only 31 x 21 pixels. The clip
    // must be widened again, or the copy to (2, 2) below would be cut away.
    gdImageSetClip(im, 20, 20, 50, 40);
    gdImageFilledRectangle(im, 0, 0, 79, 59, grey);
    gdImageSetClip(im, 0, 0, 79, 59);

    gdImagePtr src = gdImageCreate(10, 6);
    // Green is entry 0 here but entry 2 in im, so the copy has to match colours by value, not by
    // index.
    gdImageColorAllocate(src, 20, 160, 40);
    int sr = gdImageColorAllocate(src, 200, 20, 20);
    gdImageLine(src, 0, 0, 9, 5, sr);
    gdImageCopy(im, src, 2, 2, 0, 0, 10, 6);
    gdImageFill(im, 78, 58, red);

    // gd keeps just pointers to the brush and the tile, so they can go only after the last drawing
    // that uses them; gdBrushed or gdTiled on the returned picture needs a new one set first.
    gdImageDestroy(src);
    gdImageDestroy(tile);
    gdImageDestroy(brush);
    return im;
}

// Writes size, palette and pixel indexes as raw ints, so pictures that look alike but order their
// palettes differently give different dumps. The scene above has five colours: 3 + 15 + 4800 =
// 4818 ints.
std::string dumpPicture(gdImagePtr im) {
    std::string out;
    auto put = [&out](int v) { out.append(reinterpret_cast<const char *>(&v), sizeof v); };
    put(gdImageSX(im));
    put(gdImageSY(im));
    put(gdImageColorsTotal(im));
    for (int k = 0; k < gdImageColorsTotal(im); ++k) {
        put(gdImageRed(im, k));
        put(gdImageGreen(im, k));
        put(gdImageBlue(im, k));
    }
    for (int y = 0; y < gdImageSY(im); ++y)
        for (int x = 0; x < gdImageSX(im); ++x)
            put(gdImageGetPixel(im, x, y));
    return out;
}
