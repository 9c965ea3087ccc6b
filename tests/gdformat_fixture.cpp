// gd-format fixture bytes.
#include "gdformat_fixture.h"

#include "gdformat.h"

#include <cstdio>
#include <cstdlib>

// Writes exactly 256 entries whatever the palette's length: 1024 bytes with alpha, 768 without.
// Entries beyond the 256th are dropped.
static void putPalette(GdBytes &b, const std::vector<PaletteEntry> &palette, bool alpha) {
    for (size_t i = 0; i < 256; ++i) {
        PaletteEntry e = i < palette.size() ? palette[i] : PaletteEntry{0, 0, 0, 0};
        b.byte(e.r).byte(e.g).byte(e.b);
        if (alpha)
            b.byte(e.a);
    }
}

std::string gd2PaletteBytes(unsigned w, unsigned h, unsigned colorsTotal, int32_t transparent,
                            const std::vector<PaletteEntry> &palette,
                            const std::vector<unsigned char> &pixels, unsigned truecolorFlag) {
    GdBytes b;
    // The header takes 2 + 2 + 2 + 1 + 2 + 4 = 13 bytes, so after the palette the pixels start at
    // offset 1037. Their number is not checked against w x h, which lets a test pass too few.
    b.word(0xFFFF).word(w).word(h).byte(truecolorFlag).word(colorsTotal).int32(transparent);
    putPalette(b, palette, true);
    b.s.append(pixels.begin(), pixels.end());
    return b.s;
}

std::string gd2TruecolorBytes(unsigned w, unsigned h, int32_t transparent,
                              const std::vector<int32_t> &pixels, unsigned truecolorFlag) {
    GdBytes b;
    // 11 bytes of header and no palette, then 4 bytes a pixel: a 1 x 1 picture takes 15 bytes.
    b.word(0xFFFE).word(w).word(h).byte(truecolorFlag).int32(transparent);
    for (int32_t p : pixels)
        b.int32(p);
    return b.s;
}

std::string gd1Bytes(unsigned w, unsigned h, unsigned colorsTotal, unsigned transparent,
                     const std::vector<PaletteEntry> &palette,
                     const std::vector<unsigned char> &pixels) {
    GdBytes b;
    // 7 bytes of header, so the pixels start at offset 775. colorsTotal has a single byte here:
    // 256 would be stored as 0.
    b.word(w).word(h).byte(colorsTotal).word(transparent);
    putPalette(b, palette, false);
    b.s.append(pixels.begin(), pixels.end());
    return b.s;
}

std::string gdWritten(gdImagePtr im, int variant) {
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    int rc = gdFormatWriteFile(im, variant, f);
    // Closing the stream settles buf and size, so the copy must come after it. The buffer has to
    // be freed even when the writer refused.
    fclose(f);
    std::string bytes = rc == 0 ? std::string(buf, size) : std::string();
    free(buf);
    return bytes;
}
