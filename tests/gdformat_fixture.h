// gd-format bytes for the overlay tests: built field by field (so a test can bend any field) and
// written by the overlay library's writer.
#pragma once

#include <gd.h>

#include <cstdint>
#include <string>
#include <vector>

// Appends big-endian numbers to a byte string.
struct GdBytes {
    std::string s;
    GdBytes &byte(unsigned v) {
        s.push_back(char(v & 0xFF));
        return *this;
    }
    GdBytes &word(unsigned v) { return byte(v >> 8).byte(v); }
    GdBytes &int32(int32_t v) {
        uint32_t u = uint32_t(v);
        return word(u >> 16).word(u & 0xFFFF);
    }
};

struct PaletteEntry {
    unsigned r, g, b, a;
};

// gd 2.x palette: every one of the 256 entries is written, those beyond palette as zeros.
std::string gd2PaletteBytes(unsigned w, unsigned h, unsigned colorsTotal, int32_t transparent,
                            const std::vector<PaletteEntry> &palette,
                            const std::vector<unsigned char> &pixels, unsigned truecolorFlag = 0);
// gd 2.x truecolor.
std::string gd2TruecolorBytes(unsigned w, unsigned h, int32_t transparent,
                              const std::vector<int32_t> &pixels, unsigned truecolorFlag = 1);
// gd 1.x: the alpha of the palette entries is not stored.
std::string gd1Bytes(unsigned w, unsigned h, unsigned colorsTotal, unsigned transparent,
                     const std::vector<PaletteEntry> &palette,
                     const std::vector<unsigned char> &pixels);

// im written by gdFormatWriteFile in the variant; "" when the writer refuses it.
std::string gdWritten(gdImagePtr im, int variant);
