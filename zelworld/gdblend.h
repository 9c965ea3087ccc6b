// The blending write mode of the image library's pixel writer: one process-wide record decides
// whether gdImageSetPixel stores colours as the library does or averages them with the colour
// already in the picture.
#pragma once

#include <gd.h>

// The write mode: writemode 1 plain, 2 blending (any other value acts as plain); ratio is kept
// with the mode but the blend is always the even average; count is the number of pixels the
// blending path wrote since the last gdClear.
typedef struct gdWriteStruct {
    int writemode;
    int ratio;
    long count;
} gdWriteStruct;
typedef gdWriteStruct gdAttributes;

// The single write mode of the process; applies to every picture. Starts as {1, 0, 0}.
extern gdWriteStruct gdCurrent;

// Stores mode and ratio into gdCurrent, unchecked. The first switch to blending (mode 2) checks
// once that the image library's own drawing reaches this module's gdImageSetPixel, and dies
// through QV_Die when it does not, rather than let maps be drawn unblended.
void gdSetMode(int mode, int ratio);

// Returns the number of blended writes counted so far and sets the counter to 0.
long gdClear(void);

// Writes the even average of color and the colour at (x, y) into im, finding, adding or
// approximating the mixture in the palette. Returns 1 when a palette index was stored, 0 when
// nothing was written: a special (negative) colour code, a point outside the picture (or its clip
// rectangle), a colour equal to the one beneath, or a palette index outside the palette's range.
// ratio is not consulted.
int gdImageBlendPixel(gdImagePtr im, int x, int y, int color, int ratio);

// gdImageSetPixel itself is defined by this module with C linkage (declared by <gd.h>). The build's
// copy of libgd defines it weakly, so the library's own drawing calls land here: in blending mode
// it calls gdImageBlendPixel and counts, otherwise it forwards to the library's own writer.
