// The base pictures of zelflat and zelglobe, drawn from the tile store and the shoreline polygons:
// water and land filled, a light graticule on the globe and polar pictures, then coastlines, lakes
// and rivers, and borders, every point placed as the overlay program that reads the picture
// places its marks (baseplace.h).
#pragma once

#include "baseplace.h"
#include "shorerings.h"

#include <gd.h>

#include <string>
#include <vector>

// The colours of a base picture, allocated in this order, so each is also its palette index.
enum BaseColour {
    COL_BACKGROUND, // outside the globe's disc
    COL_WATER,
    COL_LAND,
    COL_GRID,     // graticule every 30 degrees
    COL_COAST,    // coastlines (tile layer 0) and the globe's outline
    COL_LAKES,    // lake shores and rivers (layer 1)
    COL_NATIONAL, // national borders (layer 2)
    COL_INTERNAL, // internal borders (layer 3)
    COL_COUNT
};

// Red, green and blue of each BaseColour. None is a colour the overlay programs draw marks in.
extern const int BASE_RGB[COL_COUNT][3];

// One picture that mkbasepics makes: its file name under the pictures directory, the program
// that reads it, and its geometry.
struct BasePicture {
    const char *name;
    const char *program; // "zelflat" or "zelglobe"
    BaseGeometry geometry;
};

// The pictures: "world" (flat, 720 x 360), "globe" (orthographic, 500 x 500, radius 249, centred
// on 20 N 10 E), "north" and "south" (polar stereographic, 500 x 500, the equator at radius 400).
extern const BasePicture BASE_PICTURES[4];

// The equirectangular land mask the projected pictures are coloured from: w x h, palette index
// COL_WATER for water and COL_LAND for land (the same indexes as a base picture). The caller
// destroys it.
gdImagePtr makeLandMask(const std::vector<ShoreRing> &rings, int w, int h);

// Draws the base picture of geometry g: for the flat picture the rings are filled directly, for
// the others every pixel takes the colour of the mask at the position it shows. Then the lines of
// the loaded tile store, each layer up to its own detail level. REQUIRES: the tile store is
// loaded (loadTileStore) and mask is a makeLandMask picture. The caller destroys the picture.
gdImagePtr drawBasePicture(const BaseGeometry &g, const std::vector<ShoreRing> &rings,
                           gdImagePtr mask);

// Loads the tile store from dir/WDBTILE, replacing whatever it held. The store finds its file
// through a setup file beside the working directory, so a scratch setup naming dir is made for the
// load and removed after it. Returns 0, or -1 with a reason in *err (dir unusable, the file
// missing, unreadable or damaged). Should the store still fail fatally (memory), the process ends
// with its message.
int loadTilesFrom(const std::string &dir, std::string *err);

// Makes every picture of BASE_PICTURES into dir (which must exist): each as a GIF named as in the
// table, the globe also as gd format ("globe.gd", which zelglobe reads first), and pics.json with
// each picture's program, projection and geometry. Every file is written whole or not at all.
// REQUIRES: the tile store is loaded. Returns 0, or -1 with a reason in *err.
int writeBasePictures(const std::string &dir, const std::vector<ShoreRing> &rings,
                      std::string *err);

// The text of pics.json.
std::string picturesJson(void);
