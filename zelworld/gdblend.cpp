// Blended pixel writing: this module owns the image library's pixel writer. The build links a copy
// of libgd whose gd.o defines gdImageSetPixel weakly, so the definition here takes every pixel
// its primitives write; in plain mode they go on to the library's own writer, kept under the name
// libgd_gdImageSetPixel, in blending mode they become the average of the new colour and the one
// beneath. State: the write mode record, whether the hook has been proven live, and the
// mixtures found for the picture being blended.
#include "gdblend.h"

#include "QV.h"

#include <string.h>

// The image library's own writer, renamed in the build's copy of libgd.
extern "C" void libgd_gdImageSetPixel(gdImagePtr im, int x, int y, int color);

gdWriteStruct gdCurrent = {1, 0, 0};

// Set once the first switch to blending has shown that libgd's drawing reaches this writer.
static bool hookProven = false;

// Mixtures already found for the picture being blended: mixCache[under][color] is the palette
// index the pair blends to (plus gdMaxColors when it was only the nearest colour of a full
// palette), or -1 when not yet known. Finding a mixture scans the palette once or twice, and a map
// blends the same few pairs hundreds of thousands of times. Reset when blending is switched on
// and when another picture is blended.
static gdImagePtr mixImage = nullptr;
static short mixCache[gdMaxColors][gdMaxColors];

static void proveHook(void);
static int findMixture(gdImagePtr im, int under, int color, int r, int g, int b);

void gdSetMode(int mode, int ratio) {
    if (mode == 2 && !hookProven)
        proveHook();
    mixImage = nullptr;
    gdCurrent.writemode = mode;
    gdCurrent.ratio = ratio;
}

long gdClear(void) {
    long n = gdCurrent.count;
    gdCurrent.count = 0;
    return n;
}

int gdImageBlendPixel(gdImagePtr im, int x, int y, int color, int ratio) {
    (void)ratio;
    // Styled, brushed, tiled and the other special codes are negative; blending has no rule for
    // them, so they draw nothing.
    if (color < 0)
        return 0;
    // The image library's bounds test: the picture's clip rectangle, the whole picture unless
    // gdImageSetClip narrowed it.
    if (x < im->cx1 || x > im->cx2 || y < im->cy1 || y > im->cy2)
        return 0;
    bool truecolor = gdImageTrueColor(im);
    // A palette picture holds gdMaxColors entries; a larger index names no colour to mix.
    if (!truecolor && color >= gdMaxColors)
        return 0;

    int under = truecolor ? im->tpixels[y][x] : im->pixels[y][x];
    int mixed = color;
    if (under != gdImageGetTransparent(im)) {
        int r1 = gdImageRed(im, under), g1 = gdImageGreen(im, under), b1 = gdImageBlue(im, under);
        int r2 = gdImageRed(im, color), g2 = gdImageGreen(im, color), b2 = gdImageBlue(im, color);
        if (r1 == r2 && g1 == g2 && b1 == b2)
            return 0;
        // Components are 0..255, so halving drops the remaining half as integer division does.
        int r = (r1 + r2) >> 1, g = (g1 + g2) >> 1, b = (b1 + b2) >> 1;
        mixed = truecolor ? gdTrueColor(r, g, b) : findMixture(im, under, color, r, g, b);
    }
    if (truecolor)
        im->tpixels[y][x] = mixed;
    else
        im->pixels[y][x] = (unsigned char)mixed;
    return 1;
}

// Every new mixture takes a palette entry until the palette is full; after that it maps to the
// nearest colour already there. A remembered index is used only while it still holds the mixture
// (or, for a nearest colour, while the palette is still full), so a palette changed behind the
// blender's back costs a new search, never a wrong colour.
static int findMixture(gdImagePtr im, int under, int color, int r, int g, int b) {
    if (im != mixImage) {
        memset(mixCache, -1, sizeof mixCache);
        mixImage = im;
    }
    short &known = mixCache[under][color];
    if (known >= 0) {
        int k = known % gdMaxColors;
        bool nearest = known >= gdMaxColors;
        if (k < im->colorsTotal &&
            (nearest ? im->colorsTotal == gdMaxColors
                     : im->red[k] == r && im->green[k] == g && im->blue[k] == b && !im->open[k]))
            return k;
    }
    int mixed = gdImageColorExact(im, r, g, b);
    bool nearest = false;
    if (mixed < 0)
        mixed = gdImageColorAllocate(im, r, g, b);
    if (mixed < 0) {
        mixed = gdImageColorClosest(im, r, g, b);
        nearest = true;
    }
    if (mixed < 0)
        return color;
    known = (short)(nearest ? mixed + gdMaxColors : mixed);
    return mixed;
}

extern "C" void gdImageSetPixel(gdImagePtr im, int x, int y, int color) {
    if (gdCurrent.writemode == 2) {
        if (gdImageBlendPixel(im, x, y, color, gdCurrent.ratio))
            gdCurrent.count++;
        return;
    }
    libgd_gdImageSetPixel(im, x, y, color);
}

// A libgd whose primitives call their writer directly rather than through the symbol (one built
// with its calls bound inside the library, or linked without the build's weakened copy) never
// reaches this writer: blending would then silently draw plain maps. One line of one pixel, drawn
// by libgd in blending mode on a scratch picture, must come out grey.
static void proveHook(void) {
    gdImagePtr im = gdImageCreate(1, 1);
    if (!im)
        QV_Die(0, "blending check: couldn't create a scratch picture");
    int white = gdImageColorAllocate(im, 255, 255, 255);
    int black = gdImageColorAllocate(im, 0, 0, 0);
    gdWriteStruct saved = gdCurrent;
    gdCurrent.writemode = 2;
    gdImageLine(im, 0, 0, 0, 0, black);
    gdCurrent = saved;
    int got = gdImagePalettePixel(im, 0, 0);
    gdImageDestroy(im);
    if (got == white || got == black)
        QV_Die(0, "blending unavailable: the image library draws without this program's "
                  "gdImageSetPixel");
    hookProven = true;
}
