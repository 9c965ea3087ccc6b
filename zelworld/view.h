// The records the map module draws with: pens, positions, coverage areas and the view, which holds
// everything one zelworld picture needs (sizes, projection, centre, scale, layers, pens, picture).
#pragma once

#include <gd.h>

// A pen: a palette colour and a line width (2 draws lines doubled).
typedef struct MapGCStr {
    int line_width;
    int color;
} MapGCStr;
typedef MapGCStr *MapGC;

// A position; radians inside the map module (requests carry degrees).
typedef struct LatLon {
    double lat;
    double lon;
} LatLon;

// One coverage area of a view's list: up to four corners and a colour.
typedef struct _Cover {
    unsigned char type;
    unsigned char pole_inside;
    int r, g, b;
    double lat[4];
    double lon[4];
    int npoints;
    struct _Cover *next;
    char label[8];
    int zerosize;
} Cover;

// The rendering state of one world map picture.
typedef struct _View {
    int layers[4];     // [0] coastline, [1] lakes and rivers, [2] and [3] boundaries
    int projection;    // 1 orthographic globe, 0 flat plate carree
    int resolution;    // detail level limit of tile points
    int backface;      // 1 draws the globe's far side
    int gridinc;       // grid spacing in degrees, 0 = none
    double center_lat; // degrees, any real value
    double center_lon; // degrees, any real value
    int width;
    int height;
    int center_x;
    int center_y;
    double zfact;
    double radius; // map scale in pixels
    MapGCStr gc_init;
    MapGCStr gc_cil, gc_cil_bk;
    MapGCStr gc_grid, gc_grid_bk;
    MapGCStr gc_riv, gc_riv_bk;
    MapGCStr gc_ibd, gc_ibd_bk;
    MapGCStr gc_nbd, gc_nbd_bk;
    MapGCStr gc_cov, gc_cov_bk;
    gdImagePtr image;
    gdImagePtr scratch;
    Cover *cover;
    struct _View *next;
    int style; // STYLE_LINES or STYLE_FILLED (mapfill.h)
} View;
