// Base pictures for the overlay programs' tests: small palette pictures in a few colours that no
// mark uses, so every pixel a mark changes shows, and their GIF bytes.
#pragma once

#include "gif_check.h"

#include <string>
#include <vector>

// The default colours of makeBasePicture: navy, green and off-white.
std::vector<Rgb> defaultBaseColours();

// A w x h palette picture of stripes in the given colours (allocated in that order, so entry k
// is colours[k]): pixel (x, y) has colour ((x / 7) + (y / 5)) modulo the number of colours.
GdImage makeBasePicture(int w, int h, const std::vector<Rgb> &colours = defaultBaseColours());

// The picture as GIF bytes.
std::string gifBytes(gdImagePtr im);

// A GIF of a few dozen bytes whose header and only frame claim w x h pixels (w, h < 65536) while
// its data holds a single pixel: what a hostile file looks like to a decoder.
std::string gifClaiming(int w, int h);
