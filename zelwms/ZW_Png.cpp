// zelwms's PNG encoder. The image data is one zlib stream of a single deflate block with the
// fixed codes, holding literals and repeats of the byte before (distance 1): a map's rows are
// mostly runs of one colour, which this writes at a few instructions a pixel. The code tables are
// computed once, on first use; nothing else is kept between calls.
#include "ZW_Png.h"

#include <zlib.h>

#include <stdint.h>
#include <string.h>

namespace {

// A code of the fixed literal/length alphabet, its bits reversed to go out first bit first.
struct Code {
    uint16_t bits;
    uint8_t length;
};

// A repeat's length as deflate codes it: the symbol's code and the extra bits after it.
struct Repeat {
    Code code;
    uint8_t extraLength;
    uint16_t extra;
};

struct Tables {
    Code literal[288];
    Repeat repeat[259]; // by length 3..258
};

// Bits gathered first bit first and written out a byte at a time.
struct BitWriter {
    std::string *out;
    uint64_t bits = 0;
    int count = 0;
    // length at most 16: a whole 32-bit word goes out at once, so the words of a run of repeats
    // cost one append for every two or three codes.
    void put(uint32_t value, int length) {
        bits |= (uint64_t)value << count;
        count += length;
        if (count >= 32) {
            const char word[4] = {(char)(bits & 0xff), (char)((bits >> 8) & 0xff),
                                  (char)((bits >> 16) & 0xff), (char)((bits >> 24) & 0xff)};
            out->append(word, 4);
            bits >>= 32;
            count -= 32;
        }
    }
    void finish() {
        for (; count > 0; count -= 8, bits >>= 8)
            *out += (char)(bits & 0xff);
        bits = 0;
        count = 0;
    }
};

} // namespace

static const Tables &tables(void);
static void deflateRuns(const std::string &raw, std::string *out);
static void putBig32(std::string *out, unsigned long v);
static void putChunk(std::string *out, const char *type, const std::string &data);

int ZW_EncodePng(gdImagePtr im, std::string *bytes) {
    if (gdImageTrueColor(im))
        return -1;
    const int w = gdImageSX(im), h = gdImageSY(im), colours = gdImageColorsTotal(im);
    std::string header;
    putBig32(&header, (unsigned long)w);
    putBig32(&header, (unsigned long)h);
    header += std::string("\x08\x03\x00\x00\x00", 5); // depth 8, palette, deflate, no filter, plain
    std::string palette, alpha;
    for (int k = 0; k < colours; ++k) {
        palette += (char)gdImageRed(im, k);
        palette += (char)gdImageGreen(im, k);
        palette += (char)gdImageBlue(im, k);
    }
    int transparent = gdImageGetTransparent(im);
    if (transparent >= 0 && transparent < colours) {
        alpha.assign((size_t)transparent + 1, '\xff');
        alpha[(size_t)transparent] = '\0';
    }
    // The rows, each behind its filter byte 0 (none).
    std::string raw((size_t)(w + 1) * (size_t)h, '\0');
    for (int y = 0; y < h; ++y)
        memcpy(&raw[(size_t)y * (size_t)(w + 1) + 1], im->pixels[y], (size_t)w);
    std::string data;
    deflateRuns(raw, &data);

    bytes->assign("\x89PNG\r\n\x1a\n", 8);
    putChunk(bytes, "IHDR", header);
    putChunk(bytes, "PLTE", palette);
    if (!alpha.empty())
        putChunk(bytes, "tRNS", alpha);
    putChunk(bytes, "IDAT", data);
    putChunk(bytes, "IEND", "");
    return 0;
}

// The fixed literal/length codes (RFC 1951, 3.2.6) and the repeat lengths' symbols (3.2.5).
static const Tables &tables(void) {
    static const Tables t = [] {
        Tables t{};
        for (int s = 0; s < 288; ++s) {
            int code, length;
            if (s < 144)
                code = 0x30 + s, length = 8;
            else if (s < 256)
                code = 0x190 + s - 144, length = 9;
            else if (s < 280)
                code = s - 256, length = 7;
            else
                code = 0xc0 + s - 280, length = 8;
            int reversed = 0;
            for (int k = 0; k < length; ++k)
                reversed |= ((code >> k) & 1) << (length - 1 - k);
            t.literal[s] = {(uint16_t)reversed, (uint8_t)length};
        }
        static const int base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (int length = 3; length <= 258; ++length) {
            int k = 28;
            while (base[k] > length)
                --k;
            t.repeat[length] = {t.literal[257 + k], (uint8_t)extra[k],
                                (uint16_t)(length - base[k])};
        }
        return t;
    }();
    return t;
}

// raw as a zlib stream (RFC 1950: header, one final fixed-code block, Adler-32) appended to out.
static void deflateRuns(const std::string &raw, std::string *out) {
    const Tables &t = tables();
    // Deflate with a 32 KiB window, no dictionary, the fastest compression (a multiple of 31).
    *out += "\x78\x01";
    out->reserve(out->size() + raw.size() / 4 + 64);
    BitWriter bw{out};
    bw.put(3, 3); // the final block, fixed codes
    const unsigned char *p = (const unsigned char *)raw.data();
    const size_t n = raw.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        bw.put(t.literal[c].bits, t.literal[c].length);
        size_t end = i + 1;
        while (end < n && p[end] == c)
            ++end;
        // The bytes after the literal that repeat it, as repeats of distance 1 (distance code 0,
        // five zero bits), at most 258 a repeat; fewer than three left go as literals.
        size_t left = end - i - 1;
        while (left >= 3) {
            size_t length = left > 258 ? 258 : left;
            const Repeat &r = t.repeat[length];
            bw.put(r.code.bits, r.code.length);
            bw.put(r.extra, r.extraLength);
            bw.put(0, 5);
            left -= length;
        }
        for (; left > 0; --left)
            bw.put(t.literal[c].bits, t.literal[c].length);
        i = end;
    }
    bw.put(t.literal[256].bits, t.literal[256].length);
    bw.finish();
    putBig32(out, adler32(adler32(0, nullptr, 0), (const Bytef *)raw.data(), (uInt)raw.size()));
}

static void putBig32(std::string *out, unsigned long v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        *out += (char)((v >> shift) & 0xff);
}

// Length, type, data and the CRC of type and data.
static void putChunk(std::string *out, const char *type, const std::string &data) {
    putBig32(out, data.size());
    size_t start = out->size();
    *out += type;
    *out += data;
    putBig32(out, crc32(0, (const Bytef *)out->data() + start, (uInt)(out->size() - start)));
}
