// The gd-format reader. An input is a gd file. The memory and the stream reader must agree, and a
// picture they accept must survive writing in every variant that can hold it and reading back:
// same size, palette and pixels.
#include "gdformat.h"

#include "fuzz_check.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// b read back from a of the given variant (0 for the stream reader: nothing may differ). gd 1.x
// has no alpha, and stores a full palette's 256 colours as 0, so such a picture comes back with
// every entry free and no transparent index.
bool samePicture(gdImagePtr a, gdImagePtr b, int variant) {
    bool full = variant == GD_FORMAT_1 && a->colorsTotal == gdMaxColors;
    if (gdImageSX(a) != gdImageSX(b) || gdImageSY(a) != gdImageSY(b) ||
        gdImageTrueColor(a) != gdImageTrueColor(b) ||
        b->transparent != (full ? -1 : a->transparent))
        return false;
    if (!gdImageTrueColor(a)) {
        if (b->colorsTotal != (full ? 0 : a->colorsTotal))
            return false;
        for (int i = 0; i < gdMaxColors; ++i)
            if (a->red[i] != b->red[i] || a->green[i] != b->green[i] || a->blue[i] != b->blue[i] ||
                b->open[i] != (full ? 1 : a->open[i]) ||
                (variant != GD_FORMAT_1 && a->alpha[i] != b->alpha[i]))
                return false;
    }
    for (int y = 0; y < gdImageSY(a); ++y)
        for (int x = 0; x < gdImageSX(a); ++x)
            if (gdImageGetPixel(a, x, y) != gdImageGetPixel(b, x, y))
                return false;
    return true;
}

// Writes im in variant and reads it back; null when the writer refuses the picture.
gdImagePtr roundTrip(gdImagePtr im, int variant) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = open_memstream(&buf, &len);
    FUZZ_CHECK(out != nullptr);
    int rc = gdFormatWriteFile(im, variant, out);
    fclose(out);
    gdImagePtr back = rc == 0 ? gdFormatReadMem((const unsigned char *)buf, len) : nullptr;
    if (rc == 0)
        FUZZ_CHECK(back != nullptr);
    free(buf);
    return back;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    gdImagePtr im = gdFormatReadMem(data, size);

    FILE *in = fmemopen((void *)data, size, "r");
    FUZZ_CHECK(in != nullptr);
    gdImagePtr fromFile = gdFormatReadFile(in);
    fclose(in);
    FUZZ_CHECK((im == nullptr) == (fromFile == nullptr));
    if (!im)
        return 0;
    FUZZ_CHECK(samePicture(im, fromFile, 0));
    gdImageDestroy(fromFile);

    for (int variant : {GD_FORMAT_1, GD_FORMAT_2}) {
        gdImagePtr back = roundTrip(im, variant);
        if (back) {
            FUZZ_CHECK(samePicture(im, back, variant));
            gdImageDestroy(back);
        } else {
            // Only gd 1.x refuses a picture the reader accepted: truecolor, or a width that
            // would read back as a gd 2.x signature.
            FUZZ_CHECK(variant == GD_FORMAT_1 && (gdImageTrueColor(im) || gdImageSX(im) >= 0xFFFE));
        }
    }
    gdImageDestroy(im);
    return 0;
}
