// World map composition: the globe outline, the latitude/longitude grid and, tile by visible
// tile, the selected layers of the tile store, each polyline thinned to the view's detail level.
#pragma once

#include "projection.h"

#include <gd.h>

// Draws the world map onto drawable, whose background must be filled and whose pens must be in the
// pen table (setMapGC). desired[4] switches the tile layers; points whose level exceeds resolution
// are left out (resolution <= 0 means 5); projection 0 is the flat map, else the globe, whose far
// side is drawn with the back pens when backface is set; grid_step is in degrees (<= 0: none);
// centre in radians; radius in pixels. Loads the tile store on the first call. Returns 0, or the
// store's read error (-2, -3), before anything is drawn.
int drawWorldMap(gdImagePtr drawable, int desired[4], int resolution, int projection, int backface,
                 int grid_step, double center_lat, double center_lon, double radius, int center_x,
                 int center_y);

// drawWorldMap's parts in any frame (projection.h), so a window draws its layers in the order it
// lists them; for zelworld's frame each draws exactly what drawWorldMap draws of it. REQUIRE: the
// tile store is loaded (loadTileStore), pens set.
// The globe's outline (for zelworld's frame only while its edge lies near the picture) and the
// grid, with pen pair 4.
void drawFrameGrid(gdImagePtr drawable, const MapFrame &f, int backface, int grid_step);
// The tile layers switched on in desired, tile by visible tile as drawWorldMap draws them.
void drawFrameLayers(gdImagePtr drawable, const MapFrame &f, const int desired[4], int resolution,
                     int backface);

// 1 when tile [ilat][ilon] may show in a picture reaching ctr_x and ctr_y pixels either side of
// the map centre, else 0: a corner inside the picture (a far-side corner of the globe counts only
// when backface is 0), or the corners' bounding box overlapping it.
int tileIsVisible(int ilat, int ilon, int projection, double center_lat, double center_lon,
                  double radius, int backface, int ctr_x, int ctr_y);

// tileIsVisible in any frame, for a picture of width x height pixels; for an exact frame the
// tile's edges are sampled (every 5 degrees on the globe, the corners on the flat map) and, on
// the globe, their box widened by what a sample can miss (the bulge between samples, and the limb
// where a tile passes behind the globe), near side or far.
int frameTileIsVisible(int ilat, int ilon, const MapFrame &f, int backface, int width, int height);

// The outcode of (x, y) against the rectangle, borders inside: 0 inside, else 1 (left of minx) or
// 2 (right of maxx) plus 4 (below miny) or 8 (above maxy).
int outside(int x, int y, int minx, int miny, int maxx, int maxy);

// One line of the grid, from (lat1, lon1) to (lat2, lon2) in degrees.
typedef struct GridLine {
    double lat1, lon1, lat2, lon2;
} GridLine;

// The most lines gridLines can give: 179 parallels and 361 meridians.
enum { GRID_MAX_LINES = 540 };

// The grid of a map centred on (center_lat, center_lon), radians, with grid_step degrees between
// lines, into lines (room for GRID_MAX_LINES) in drawing order: the parallels between -89 and 89
// degrees (from the south when the centre is north of the equator, else from the north), then a
// turn of meridians starting near the centre longitude plus 90 degrees, each running away from the
// centre's pole side. Returns the number of lines; 0 for a grid_step <= 0.
int gridLines(double center_lat, double center_lon, int grid_step, GridLine *lines);
