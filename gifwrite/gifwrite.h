// The GIF encoder of the three programs: a palette picture of the image library written as one
// GIF image, interlaced when the picture says so, with the header fields the image library's own
// encoder chooses. The module keeps no state between calls.
#pragma once

#include <gd.h>

#include <stddef.h>
#include <stdio.h>

// The GIF of im: "GIF87a", or "GIF89a" with a graphic control extension naming the transparent
// index when im has one; the palette's colorsTotal entries padded with black to a power of two
// (at least 2); the image in interlaced row order when gdImageInterlace set it. im must be a
// palette picture whose pixels are indexes below colorsTotal. Returns a buffer of *size bytes
// that the caller releases with free(), or null (size 0) for a truecolour picture, a side above
// 65535 (a GIF holds each in 16 bits) or when memory runs out.
unsigned char *gifEncode(gdImagePtr im, size_t *size);

// Writes gifEncode(im) to out. 0, or -1 when the picture cannot be encoded or the stream reports
// a write error.
int gifWrite(gdImagePtr im, FILE *out);
