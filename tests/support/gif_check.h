// Decodes a GIF answer for pixel checks: the stream's own header fields (interlacing, palette
// size) read from the bytes, and the picture itself through libgd from memory or through giflib.
#pragma once

#include <gd.h>

#include <memory>
#include <string>
#include <vector>

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

struct GifInfo {
    bool valid = false; // a complete GIF stream: signature, descriptors, trailer
    int width = 0, height = 0;
    bool interlaced = false;  // of the first image
    std::vector<Rgb> palette; // the global colour table as stored (padded to a power of two)
    int transparent = -1;     // from a graphic control extension, -1 = none
};

// Reads the stream's structure; valid is false for anything that is not a whole GIF.
GifInfo parseGif(const std::string &bytes);

struct GdImageDeleter {
    void operator()(gdImagePtr im) const {
        if (im)
            gdImageDestroy(im);
    }
};
using GdImage = std::unique_ptr<gdImage, GdImageDeleter>;

// The picture decoded by libgd, or null.
GdImage decodeGif(const std::string &bytes);

// The colour of pixel (x, y) of a palette or truecolour picture.
Rgb pixelRgb(gdImagePtr im, int x, int y);

// The colours of a palette or truecolour picture, red, green, blue bytes row by row.
std::string rgbOf(gdImagePtr im);

// The GIF decoded by giflib (its gif2rgb tool) into red, green, blue bytes row by row; empty when
// giflib cannot read it.
std::string giflibRgb(const std::string &gif);

// Writes bytes to a file in the temporary folder and returns its path, so a failing picture test
// can show the picture it got.
std::string keepForInspection(const std::string &name, const std::string &bytes);
