// Reader and writer of the gd picture format. All numbers are big-endian; pixels follow the
// header row by row without padding. The reader checks that the data holds every pixel before it
// allocates the picture, since gd 1.x has no signature and any file parses as some claimed size.
#include "gdformat.h"

#include <limits.h>
#include <stdint.h>
#include <sys/stat.h>

#include <vector>

enum {
    GD2_PALETTE_SIGNATURE = 0xFFFF,
    GD2_TRUECOLOR_SIGNATURE = 0xFFFE,
    GD2_PALETTE_HEADER = GD_FORMAT_HEADER_MAX,
    GD2_TRUECOLOR_HEADER = 11,
    GD1_HEADER = 7 + 256 * 3,
    GD1_NO_TRANSPARENT = 257,
};

static unsigned readWord(const unsigned char *p) {
    return (unsigned)p[0] << 8 | p[1];
}

static int readInt(const unsigned char *p) {
    return (int)((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]);
}

// The layout of one file, taken from its header before any pixel is touched.
struct GdHeader {
    bool truecolor;
    bool gd2;
    unsigned width, height;
    int colorsTotal;
    int transparent;
    size_t headerSize;
};

// Fills h from the header; false when the header is refused or cut short.
static bool parseHeader(const unsigned char *data, size_t size, GdHeader *h) {
    if (size < 2)
        return false;
    unsigned signature = readWord(data);
    if (signature == GD2_PALETTE_SIGNATURE || signature == GD2_TRUECOLOR_SIGNATURE) {
        h->gd2 = true;
        h->truecolor = signature == GD2_TRUECOLOR_SIGNATURE;
        h->headerSize = h->truecolor ? GD2_TRUECOLOR_HEADER : GD2_PALETTE_HEADER;
        if (size < h->headerSize)
            return false;
        h->width = readWord(data + 2);
        h->height = readWord(data + 4);
        if (data[6] != (h->truecolor ? 1 : 0))
            return false;
        if (h->truecolor) {
            h->colorsTotal = 0;
            h->transparent = readInt(data + 7);
        } else {
            h->colorsTotal = (int)readWord(data + 7);
            if (h->colorsTotal > gdMaxColors)
                return false;
            h->transparent = readInt(data + 9);
        }
    } else {
        h->gd2 = false;
        h->truecolor = false;
        h->headerSize = GD1_HEADER;
        if (size < h->headerSize)
            return false;
        h->width = signature;
        h->height = readWord(data + 2);
        h->colorsTotal = data[4];
        h->transparent = (int)readWord(data + 5);
    }
    if (h->width == 0 || h->height == 0)
        return false;
    return (uint64_t)h->width * h->height <= (uint64_t)INT_MAX;
}

int gdFormatHeaderSize(const unsigned char *data, size_t size, int *width, int *height,
                       int *truecolor) {
    GdHeader h;
    if (!parseHeader(data, size, &h))
        return -1;
    *width = (int)h.width;
    *height = (int)h.height;
    *truecolor = h.truecolor;
    return 0;
}

gdImagePtr gdFormatReadMem(const unsigned char *data, size_t size) {
    GdHeader h;
    if (!parseHeader(data, size, &h))
        return nullptr;
    uint64_t pixels = (uint64_t)h.width * h.height;
    uint64_t need = h.headerSize + pixels * (h.truecolor ? 4 : 1);
    if ((uint64_t)size < need)
        return nullptr;

    int w = (int)h.width, ht = (int)h.height;
    const unsigned char *p = data + h.headerSize;
    if (h.truecolor) {
        gdImagePtr im = gdImageCreateTrueColor(w, ht);
        if (!im)
            return nullptr;
        for (int y = 0; y < ht; ++y)
            for (int x = 0; x < w; ++x, p += 4)
                im->tpixels[y][x] = readInt(p);
        im->transparent = h.transparent;
        return im;
    }

    gdImagePtr im = gdImageCreate(w, ht);
    if (!im)
        return nullptr;
    // The palette is loaded by hand: every one of the 256 entries as stored, those below
    // colorsTotal in use and the rest free, exactly as the file describes them.
    const unsigned char *c = data + (h.gd2 ? 13 : 7);
    for (int i = 0; i < gdMaxColors; ++i) {
        im->red[i] = c[0];
        im->green[i] = c[1];
        im->blue[i] = c[2];
        im->alpha[i] = h.gd2 ? c[3] : gdAlphaOpaque;
        im->open[i] = i < h.colorsTotal ? 0 : 1;
        c += h.gd2 ? 4 : 3;
    }
    im->colorsTotal = h.colorsTotal;
    // Set directly: gdImageColorTransparent on a picture without a transparent entry writes
    // outside its alpha table.
    im->transparent = (h.transparent < 0 || h.transparent >= h.colorsTotal) ? -1 : h.transparent;
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x)
            im->pixels[y][x] = *p++;
    return im;
}

gdImagePtr gdFormatReadFile(FILE *in) {
    // The header tells how many bytes the pixels need; a regular file shorter than that is
    // refused before anything is allocated for it.
    unsigned char head[GD_FORMAT_HEADER_MAX];
    long start = ftell(in);
    size_t got = fread(head, 1, sizeof head, in);
    GdHeader h;
    if (ferror(in) || !parseHeader(head, got, &h))
        return nullptr;
    uint64_t need = h.headerSize + (uint64_t)h.width * h.height * (h.truecolor ? 4 : 1);
    struct stat st;
    if (start >= 0 && fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) &&
        (uint64_t)(st.st_size - start) < need)
        return nullptr;

    std::vector<unsigned char> data(head, head + got);
    unsigned char buf[65536];
    size_t n;
    while (data.size() < need && (n = fread(buf, 1, sizeof buf, in)) > 0)
        data.insert(data.end(), buf, buf + n);
    if (ferror(in))
        return nullptr;
    return gdFormatReadMem(data.data(), data.size());
}

static void putWord(std::vector<unsigned char> &out, unsigned v) {
    out.push_back((unsigned char)(v >> 8));
    out.push_back((unsigned char)v);
}

static void putInt(std::vector<unsigned char> &out, int v) {
    uint32_t u = (uint32_t)v;
    out.push_back((unsigned char)(u >> 24));
    out.push_back((unsigned char)(u >> 16));
    out.push_back((unsigned char)(u >> 8));
    out.push_back((unsigned char)u);
}

int gdFormatWriteFile(gdImagePtr im, int variant, FILE *out) {
    int w = gdImageSX(im), h = gdImageSY(im);
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || (int64_t)w * h > INT_MAX)
        return -1;
    bool truecolor = gdImageTrueColor(im);
    std::vector<unsigned char> bytes;
    if (variant == GD_FORMAT_2) {
        putWord(bytes, truecolor ? GD2_TRUECOLOR_SIGNATURE : GD2_PALETTE_SIGNATURE);
        putWord(bytes, (unsigned)w);
        putWord(bytes, (unsigned)h);
        bytes.push_back(truecolor ? 1 : 0);
        if (!truecolor)
            putWord(bytes, (unsigned)im->colorsTotal);
        putInt(bytes, im->transparent);
    } else if (variant == GD_FORMAT_1 && !truecolor) {
        // Widths 65534 and 65535 would read back as the gd 2.x signatures.
        if (w >= GD2_TRUECOLOR_SIGNATURE)
            return -1;
        putWord(bytes, (unsigned)w);
        putWord(bytes, (unsigned)h);
        bytes.push_back((unsigned char)im->colorsTotal);
        putWord(bytes,
                im->transparent < 0 ? (unsigned)GD1_NO_TRANSPARENT : (unsigned)im->transparent);
    } else {
        return -1;
    }
    if (!truecolor) {
        for (int i = 0; i < gdMaxColors; ++i) {
            bytes.push_back((unsigned char)im->red[i]);
            bytes.push_back((unsigned char)im->green[i]);
            bytes.push_back((unsigned char)im->blue[i]);
            if (variant == GD_FORMAT_2)
                bytes.push_back((unsigned char)im->alpha[i]);
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (truecolor)
                putInt(bytes, im->tpixels[y][x]);
            else
                bytes.push_back(im->pixels[y][x]);
        }
    if (fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
        return -1;
    return fflush(out) == 0 ? 0 : -1;
}
