// The gd picture format, read and written by our own code because Debian's libgd is built
// without it. Three variants share the format: gd 2.x palette (signature FF FF), gd 2.x truecolor
// (FF FE) and gd 1.x (no signature). The reader accepts and refuses exactly what libgd accepts and
// refuses, and never allocates a picture for pixels the data does not hold.
#pragma once

#include <gd.h>

#include <stddef.h>
#include <stdio.h>

// The variant a writer produces: gd 1.x (palette pictures only) or gd 2.x, whose palette or
// truecolor form follows the picture.
enum { GD_FORMAT_1 = 1, GD_FORMAT_2 = 2 };

// Decodes size bytes of gd-format data into a new picture, or returns null when the data is
// refused (too short for its pixels, a truecolor flag that disagrees with the signature, more than
// 256 colours, a zero side, more than INT_MAX pixels). The caller destroys the picture with
// gdImageDestroy.
gdImagePtr gdFormatReadMem(const unsigned char *data, size_t size);

// The longest header of the three variants: gdFormatHeaderSize needs at most this many bytes.
enum { GD_FORMAT_HEADER_MAX = 13 + 256 * 4 };

// The size the header of size bytes of gd-format data claims, and whether the picture is
// truecolor; 0, or -1 when the header is refused as gdFormatReadMem refuses it. Reads no pixel.
int gdFormatHeaderSize(const unsigned char *data, size_t size, int *width, int *height,
                       int *truecolor);

// Reads the rest of in and decodes it as gdFormatReadMem does; null on a read error or refusal.
// The stream stays open.
gdImagePtr gdFormatReadFile(FILE *in);

// Writes im to out in the given variant (GD_FORMAT_1 or GD_FORMAT_2); 0, or -1 when the picture
// cannot be stored in it (a side of 0 or above 65535, more than INT_MAX pixels, a gd 1.x width
// that reads as a signature, a truecolor picture as gd 1.x) or the write fails.
int gdFormatWriteFile(gdImagePtr im, int variant, FILE *out);
