// The filled world map: land, sea and the space around the map painted from the coastlines (and
// the lake shores, when the map draws lakes) of the tile store, under the lines that the world map
// composition then blends on top, and the palette and pens of that style.
#pragma once

#include "projection.h"
#include "view.h"

#include <gd.h>

// Drawing styles of a world map: the wireframe on white, or land and sea filled.
enum { STYLE_LINES = 0, STYLE_FILLED = 1 };

// The palette of the filled style, allocated in this order into an empty palette, so each is
// also its palette index. Blending adds its mixtures after these.
enum FillColour {
    FILL_SPACE,       // outside the globe's disc and the flat map's world
    FILL_SEA,         // sea, and lakes when the map draws lakes and rivers
    FILL_LAND,        // land
    FILL_COAST,       // coastline, near side
    FILL_COAST_BK,    // coastline, far side
    FILL_GRID,        // grid and the globe's outline, near side
    FILL_GRID_BK,     // grid, far side
    FILL_RIVER,       // lakes and rivers, near side
    FILL_RIVER_BK,    // lakes and rivers, far side
    FILL_NATIONAL,    // national borders (tile layer 2), near side
    FILL_NATIONAL_BK, // national borders, far side
    FILL_INTERNAL,    // internal borders (tile layer 3), near side
    FILL_INTERNAL_BK, // internal borders, far side
    FILL_COLOURS
};

// Red, green and blue of each FillColour.
extern const int FILL_RGB[FILL_COLOURS][3];

// Allocates the filled style's palette into v->image, which must have an empty palette, and sets
// every pen of the view to its colour, width 1 (gc_init is the space colour). Returns 0, or -1 as
// soon as one allocation fails.
int initFilledGC(View *v);

// Paints every pixel of drawable in plain writing mode: FILL_SPACE outside the map (beyond the
// globe's limb, or beyond the flat map's poles and its turn of longitude), else FILL_LAND or
// FILL_SEA. Land is what lies inside an odd number of rings: the coastline layer's polylines,
// thinned to resolution (<= 0 means 5) as the lines are, close into rings across the tiles, and
// so, with lakes non-zero, do the lake shores of layer 1 (the points that carry the lake shore
// bit; rivers, open lines, are left out), which makes lakes sea and their islands land again.
// The north pole lies at sea. The other arguments as drawWorldMap's; the palette must be the
// filled style's. Loads the tile store if need be; returns 0, or its read error before anything
// is painted.
int fillWorldMap(gdImagePtr drawable, int resolution, int lakes, int projection, double center_lat,
                 double center_lon, double radius, int center_x, int center_y);

// fillWorldMap in any frame (projection.h), every pixel classed by its centre for an exact frame;
// fillWorldMap is this in zelworld's frame.
int fillFrameMap(gdImagePtr drawable, int resolution, int lakes, const MapFrame &f);

// The fill's class of the position (lat, lon), radians: FILL_LAND or FILL_SEA, by the crossings
// of the rings (coastlines, and lake shores when lakes is non-zero), thinned to resolution, along
// the meridian from the north pole. REQUIRES: the tile store is loaded.
int fillClassAt(double lat, double lon, int resolution, int lakes);
