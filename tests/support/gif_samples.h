// Palette pictures for checking the GIF encoder against independent decoders: every palette size
// class, tiny pictures (the short interlaced heights among them), long runs of one colour within
// and across rows, noise that fills the coder's table many times, and runs and noise mixed so
// that the table fills in the middle of a run. Seeded, so every decoder sees the same pictures.
#pragma once

#include "gif_check.h"

#include <string>
#include <vector>

struct GifSample {
    std::string name;
    GdImage im;
};

// The sample pictures, each with its interlace flag and transparent index already set.
std::vector<GifSample> gifSamples();

// The colours of im row by row, 4 bytes a pixel (red, green, blue, alpha): alpha 0 for the
// transparent index, else 255.
std::string rgbaOf(gdImagePtr im);
