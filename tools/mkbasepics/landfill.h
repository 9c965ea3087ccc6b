// Land and water filled from whole shoreline polygons into an equirectangular picture: longitude
// -180 at the left edge, latitude 90 at the top, equal steps, so pixel (x, y) holds the positions
// that zelflat would place into column x and row y of a map of the picture's size.
#pragma once

#include "shorerings.h"

#include <gd.h>

#include <vector>

// Fills the rings into im (palette or truecolour, drawn in plain writing mode) in order of level,
// so nested polygons come out right: land (levels 1 and 3) in the colour land, lakes and ponds
// (levels 2 and 4) in water. What no ring covers is left as it is. A ring that crosses 180
// degrees is filled on both sides of the picture; a ring around a pole is closed along it. Rings
// smaller than half a pixel are left out.
void fillShores(gdImagePtr im, const std::vector<ShoreRing> &rings, int land, int water);
