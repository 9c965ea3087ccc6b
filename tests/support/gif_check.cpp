// GIF structure walk (header, screen descriptor, colour tables, extensions, image descriptors,
// data sub-blocks, trailer) and libgd decoding for the tests.
#include "gif_check.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

// Looks at GIF bytes in two ways: parseGif walks the block structure without decoding pixels,
// while decodeGif and giflibRgb give the same bytes to two separate decoders. rgbOf flattens a
// libgd picture through pixelRgb into three bytes a pixel, the layout giflibRgb returns, so the
// two strings compare directly. parseGif fills its result as it goes and sets valid only at the
// trailer, so an early return still carries the fields read so far.
GifInfo parseGif(const std::string &s) {
    GifInfo g;
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    size_t n = s.size(), k = 0;
    auto u16 = [&](size_t at) { return p[at] | (p[at + 1] << 8); };
    if (n < 13 || (s.compare(0, 6, "GIF87a") != 0 && s.compare(0, 6, "GIF89a") != 0))
        return g;
    g.width = u16(6);
    g.height = u16(8);
    unsigned flags = p[10];
    k = 13;
    if (flags & 0x80) {
        // The low three flag bits give 2 to 256 entries: 7 gives 2 << 7 = 256, which take 768
        // bytes.
        size_t entries = size_t(2) << (flags & 7);
        if (k + 3 * entries > n)
            return g;
        for (size_t e = 0; e < entries; ++e)
            g.palette.push_back({p[k + 3 * e], p[k + 3 * e + 1], p[k + 3 * e + 2]});
        k += 3 * entries;
    }
    auto skipSubBlocks = [&]() {
        while (k < n) {
            size_t len = p[k++];
            if (len == 0)
                return true;
            // A cut block can carry k past n; the loop then ends and the walk fails without
            // reading out of range.
            k += len;
        }
        return false;
    };
    bool sawImage = false;
    while (k < n) {
        unsigned char b = p[k++];
        if (b == 0x3B) {
            // A stream that reaches its trailer without an image is still not valid.
            g.valid = sawImage;
            return g;
        }
        if (b == 0x21) {
            if (k >= n)
                return g;
            unsigned char label = p[k++];
            // Here k is at the length byte, k + 1 holds the flags and k + 4 the transparent index.
            // k itself does not move, because skipSubBlocks must start at the length byte.
            if (label == 0xF9 && k + 5 < n && p[k] == 4 && (p[k + 1] & 1))
                g.transparent = p[k + 4];
            if (!skipSubBlocks())
                return g;
        } else if (b == 0x2C) {
            if (k + 9 > n)
                return g;
            unsigned iflags = p[k + 8];
            if (!sawImage)
                g.interlaced = (iflags & 0x40) != 0;
            k += 9;
            if (iflags & 0x80)
                k += 3 * (size_t(2) << (iflags & 7));
            if (k >= n)
                return g;
            ++k; // LZW minimum code size
            if (!skipSubBlocks())
                return g;
            sawImage = true;
        } else {
            return g;
        }
    }
    return g;
}

GdImage decodeGif(const std::string &bytes) {
    return GdImage(gdImageCreateFromGifPtr(int(bytes.size()), const_cast<char *>(bytes.data())));
}

Rgb pixelRgb(gdImagePtr im, int x, int y) {
    int c = gdImageGetPixel(im, x, y);
    if (gdImageTrueColor(im))
        return {gdTrueColorGetRed(c), gdTrueColorGetGreen(c), gdTrueColorGetBlue(c)};
    return {gdImageRed(im, c), gdImageGreen(im, c), gdImageBlue(im, c)};
}

std::string rgbOf(gdImagePtr im) {
    std::string out;
    out.reserve((size_t)gdImageSX(im) * gdImageSY(im) * 3);
    for (int y = 0; y < gdImageSY(im); ++y)
        for (int x = 0; x < gdImageSX(im); ++x) {
            Rgb c = pixelRgb(im, x, y);
            out += (char)c.r;
            out += (char)c.g;
            out += (char)c.b;
        }
    return out;
}

std::string giflibRgb(const std::string &gif) {
    // mkdtemp replaces the X characters in place, so the template has to be a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "giflib-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        return "";
    std::filesystem::path dir = tmpl;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command reads it.
    std::ofstream(dir / "in.gif", std::ios::binary) << gif;
    std::string command = "gif2rgb -1 -o '" + (dir / "out.rgb").string() + "' '" +
                          (dir / "in.gif").string() + "' >/dev/null 2>&1";
    std::string rgb;
    if (system(command.c_str()) == 0) {
        std::ifstream in(dir / "out.rgb", std::ios::binary);
        rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(dir);
    return rgb;
}

std::string keepForInspection(const std::string &name, const std::string &bytes) {
    auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}
