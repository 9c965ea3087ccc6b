// A fixed picture drawn with every kind of libgd primitive the programs may use (lines of all
// slopes, thick and dashed lines, rectangles, polygons, arcs, ellipses, strings, fills, styled,
// brushed and tiled colours, copies, a clip rectangle), so that two builds can be compared pixel
// for pixel.
#pragma once

#include <gd.h>

#include <string>

// Draws the scene into a fresh 80 x 60 palette picture; the caller owns it.
gdImagePtr drawGdScene(void);

// The picture as bytes: width, height, the palette (count, then r, g, b of each entry) and every
// pixel's index row by row. Equal dumps mean equal pictures.
std::string dumpPicture(gdImagePtr im);
