// zelwms's PNG encoder: a palette picture of the image library as an 8-bit palette PNG, its
// transparent index (if any) in a tRNS chunk, the rows unfiltered and deflated as literals and
// repeats of the byte before with the fixed codes. Maps are mostly long runs of one colour: a
// world of 1024 x 512 is encoded in about 7 M instructions into 60 KB, where the image library's
// writer takes 45 M at its default level and 19 M at its fastest (26 to 34 KB), which made a PNG
// map cost up to three times zelworld's GIF of it. No state between calls.
#pragma once

#include <gd.h>

#include <string>

// The PNG of im into *bytes: IHDR (8-bit palette, not interlaced), PLTE with im's colorsTotal
// colours, tRNS when im has a transparent index, one IDAT, IEND. im must be a palette picture
// whose pixels are indexes below colorsTotal. 0, or -1 (nothing written) for a truecolour picture
// or when memory runs out.
int ZW_EncodePng(gdImagePtr im, std::string *bytes);
