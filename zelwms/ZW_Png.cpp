// zelwms's PNG encoder, over zlib. No state.
#include "ZW_Png.h"

#include <zlib.h>

#include <string.h>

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

    // The rows, each behind its filter byte 0 (none), in one piece: deflate is called once.
    std::string raw((size_t)(w + 1) * (size_t)h, '\0');
    for (int y = 0; y < h; ++y)
        memcpy(&raw[(size_t)y * (size_t)(w + 1) + 1], im->pixels[y], (size_t)w);
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return -1;
    std::string data(deflateBound(&z, (uLong)raw.size()), '\0');
    z.next_in = (Bytef *)raw.data();
    z.avail_in = (uInt)raw.size();
    z.next_out = (Bytef *)data.data();
    z.avail_out = (uInt)data.size();
    int rc = deflate(&z, Z_FINISH);
    size_t written = data.size() - z.avail_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        return -1;
    data.resize(written);

    bytes->assign("\x89PNG\r\n\x1a\n", 8);
    putChunk(bytes, "IHDR", header);
    putChunk(bytes, "PLTE", palette);
    if (!alpha.empty())
        putChunk(bytes, "tRNS", alpha);
    putChunk(bytes, "IDAT", data);
    putChunk(bytes, "IEND", "");
    return 0;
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
