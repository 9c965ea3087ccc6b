// Map windows: the world map's layers drawn for any window of the flat plate carree map (a
// longitude/latitude box) or of the orthographic globe (any centre, a box in metres on the
// projection plane), onto a picture of any size with independent x and y scales, and the
// projection of positions into such a window and back.
//
// Pixel convention: picture coordinates are real, x to the east from the picture's left edge and
// y downward from its top edge; pixel (i, j) covers [i, i + 1) x [j, j + 1), its centre at
// (i + 0.5, j + 0.5). The window's box edges are the picture's outer edges: on the flat map x = 0
// is longitude w and x = width longitude e, y = 0 latitude n and y = height latitude s, so pixel
// (i, j)'s centre lies at lon = w + (i + 0.5)(e - w) / width, lat = n - (j + 0.5)(n - s) / height.
// On the globe the same holds for the box minx..maxx, miny..maxy in metres on the projection
// plane (x east, y north, origin at the centre). A line point falls in the pixel that holds it;
// one on a pixel's edge (or a rounding error short of it) in the pixel beyond the edge.
#pragma once

#include <gd.h>

enum MapWindowProjection {
    MAP_WINDOW_FLAT = 0,  // plate carree, degrees
    MAP_WINDOW_ORTHO = 1, // orthographic globe, metres on the projection plane
};

// The layers drawMapWindow draws, in the order the caller lists them.
enum MapLayer {
    MAP_LAYER_COASTLINES = 0,
    MAP_LAYER_LAKES_RIVERS = 1,
    MAP_LAYER_BOUNDARIES = 2, // national and internal borders
    MAP_LAYER_GRID = 3,       // parallels and meridians every gridinc degrees (the globe's outline)
    MAP_LAYER_LAND = 4,       // the filled style's land, sea and space, painted over everything
                              // drawn before it; lakes are sea when MAP_LAYER_LAKES_RIVERS is
                              // among the layers, as on zelworld's map with lakes and rivers
    MAP_LAYER_COUNT
};

// The sphere of the orthographic window: the Earth's mean radius in metres.
constexpr double MAP_WINDOW_SPHERE_RADIUS = 6371008.8;

// One window. Degrees for angles; every field is read, so start from mapWindowDefaults.
struct MapWindow {
    int projection; // MAP_WINDOW_FLAT or MAP_WINDOW_ORTHO
    // Flat: the box [w, s, e, n] in degrees. 0 < e - w <= 360, any w (170..190 crosses 180
    // degrees); -90 <= s < n <= 90 is the map, a box reaching past a pole leaves the rest empty
    // (s and n within -1000..1000).
    double w, s, e, n;
    // Orthographic: the centre (any real values, degrees) and the box in metres on the plane.
    double lon0, lat0;
    double minx, miny, maxx, maxy;
    double sphere_radius; // metres; MAP_WINDOW_SPHERE_RADIUS by default
    int width, height;    // pixels, > 0
    int backface;         // 1 draws the globe's far side with the back pens
    int gridinc;          // grid spacing in whole degrees, 1..90 (20 by default)
    int style;            // the palette: STYLE_LINES or STYLE_FILLED (mapfill.h)
};

// A window with every field set: the flat world map (-180, -90, 180, 90) at 720 x 360, the
// orthographic centre 0, 0 with the whole globe's box, the mean radius, no far side, grid 20,
// STYLE_LINES.
MapWindow mapWindowDefaults(void);

// 0 when the window can be drawn and projected, else -1 (sizes, box, centre or radius out of the
// ranges above, or not finite, or a scale beyond 10^11 pixels per half turn or globe radius).
int mapWindowValid(const MapWindow &win);

// Allocates the palette of win.style into image, a palette picture with an empty palette, exactly
// as zelworld allocates it for that style, so index 0 is the background (white, the filled
// style's space colour). Returns 0, or -1 when an allocation fails. The caller paints the
// background (index 0, or its own colour allocated after these) before drawMapWindow.
int mapWindowPalette(const MapWindow &win, gdImagePtr image);

// Draws the layers named in order into image (win.width x win.height, the palette of
// mapWindowPalette, background painted): lines blended with what lies beneath as zelworld draws
// them, with zelworld's pens for the style, the tile detail chosen from the window's scale as
// zelworld chooses it from its zoom; MAP_LAYER_LAND paints every pixel (plain writes) and needs
// STYLE_FILLED. The write mode is restored afterwards. Returns 0; -1 for an invalid window, a
// picture of another size, an unknown layer or land in the lines style (nothing drawn); or the
// tile store's read error (-2, -3) before anything is drawn.
int drawMapWindow(const MapWindow &win, const int *layers, int nlayers, gdImagePtr image);

// The picture coordinates (x, y) of lon/lat (degrees), exact formulas. Flat: the longitude taken
// within half a turn of the box's middle, so a box across 180 degrees holds both sides; returns 0,
// or -1 for a latitude beyond a pole (x and y written all the same). Orthographic: returns 0 on
// the near side (the limb included), -1 on the far side (x, y at the mirror position inside the
// disc). -2 for an invalid window or non-finite input (nothing written).
int mapWindowProject(const MapWindow &win, double lon, double lat, double *x, double *y);

// The position (degrees, longitude in -180..180) under picture coordinates (x, y): 0, or -1 when
// the point lies off the map (past a pole; outside the globe's disc), -2 for an invalid window or
// non-finite input; nothing written unless 0.
int mapWindowUnproject(const MapWindow &win, double x, double y, double *lon, double *lat);
