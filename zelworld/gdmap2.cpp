// World map composition. Under blending the order of drawing decides the colours where lines meet:
// outline, parallels, meridians, then tile by tile (south to north, west to east) that tile's
// layers in order. The module keeps no state of its own; it reads the tile store and the pen table.
#include "gdmap2.h"

#include "projection.h"
#include "segments.h"
#include "wdbtile.h"

#include <cmath>

namespace {
constexpr double RAD_PER_DEG = 0.017453292519943295;
constexpr double DEG_PER_RAD = 57.29577951308232;
constexpr double HALF_PI = 1.5707963267948966;
constexpr double STEP = 0.08726646259971647; // 5 degrees
constexpr int GRID_PEN = 8;                  // pair 4: the grid, and entry 8 the globe outline
} // namespace

static void drawGrid(gdImagePtr drawable, int projection, int backface, int grid_step,
                     double center_lat, double center_lon, double radius, int center_x,
                     int center_y);
static void drawTileLayer(gdImagePtr drawable, const Tile *t, int layer, int resolution,
                          int projection, int backface, double center_lat, double center_lon,
                          double radius, int center_x, int center_y);

int drawWorldMap(gdImagePtr drawable, int desired[4], int resolution, int projection, int backface,
                 int grid_step, double center_lat, double center_lon, double radius, int center_x,
                 int center_y) {
    if (resolution <= 0)
        resolution = 5;
    int rc = loadTileStore();
    if (rc != 0)
        return rc;
    // The outline is left out once the globe's edge lies well beyond the picture.
    if (projection != 0 && radius < (center_x > center_y ? center_x : center_y) * 3.0 / 2.0) {
        int diameter = 2 * truncPixel(radius);
        gdImageArc(drawable, center_x, center_y, diameter, diameter, 0, 360,
                   getMapGC(GRID_PEN)->color);
    }
    drawGrid(drawable, projection, backface, grid_step, center_lat, center_lon, radius, center_x,
             center_y);
    for (int ilat = 0; ilat < TILE_NLAT; ilat++)
        for (int ilon = 0; ilon < TILE_NLON; ilon++) {
            if (!tileIsVisible(ilat, ilon, projection, center_lat, center_lon, radius, backface,
                               center_x, center_y))
                continue;
            for (int layer = 0; layer < TILE_NLAYERS; layer++)
                if (desired[layer])
                    drawTileLayer(drawable, &tile[ilat][ilon], layer, resolution, projection,
                                  backface, center_lat, center_lon, radius, center_x, center_y);
        }
    return 0;
}

int gridLines(double center_lat, double center_lon, int grid_step, GridLine *lines) {
    if (grid_step <= 0)
        return 0;
    const int g = grid_step;
    int n = 0;
    // Parallels at the multiples of g counted from the poles, -89 to 89 degrees.
    int start = center_lat > 0 ? g - (90 % g) - 90 : 90 - (g - (90 % g));
    int dir = center_lat > 0 ? 1 : -1;
    for (long lat = start; lat >= -89 && lat <= 89; lat += dir * g) {
        lines[n].lat1 = lines[n].lat2 = (double)lat;
        n++;
    }
    // One turn of meridians, from the multiple of g toward zero of the centre longitude plus 90
    // degrees (kept at most 180). Held in doubles, so no centre or step can overflow them; the
    // count bound ends the loop for a centre so far out that adding g no longer moves it.
    double L = trunc((center_lon + HALF_PI) * DEG_PER_RAD + 0.5);
    double minlon = trunc(L / g) * g;
    if (minlon >= 181)
        minlon -= 360;
    double maxlon = minlon + 360;
    for (int k = 0; k < n; k++) {
        lines[k].lon1 = minlon;
        lines[k].lon2 = maxlon;
    }
    double from = center_lat < 0 ? 90 : -90;
    for (double lon = minlon; lon < maxlon && n < GRID_MAX_LINES; lon += g) {
        lines[n].lat1 = from;
        lines[n].lat2 = -from;
        lines[n].lon1 = lines[n].lon2 = lon;
        n++;
    }
    return n;
}

static void drawGrid(gdImagePtr drawable, int projection, int backface, int grid_step,
                     double center_lat, double center_lon, double radius, int center_x,
                     int center_y) {
    GridLine lines[GRID_MAX_LINES];
    int n = gridLines(center_lat, center_lon, grid_step, lines);
    for (int k = 0; k < n; k++)
        drawMapLine(lines[k].lat1 * RAD_PER_DEG, lines[k].lon1 * RAD_PER_DEG,
                    lines[k].lat2 * RAD_PER_DEG, lines[k].lon2 * RAD_PER_DEG, center_lat,
                    center_lon, radius, drawable, getMapGC(GRID_PEN), getMapGC(GRID_PEN + 1),
                    center_x, center_y, 0, projection, backface);
}

// The drawing of one layer's polylines: the view and the layer's pens.
struct LayerDraw {
    gdImagePtr drawable;
    MapGC front, back;
    int projection, backface;
    double center_lat, center_lon, radius;
    int center_x, center_y;
};

// A polyline thinned to fewer than 2 points is not drawn.
static void drawPolyline(void *ctx, int n) {
    const LayerDraw &d = *(const LayerDraw *)ctx;
    if (n < 2)
        return;
    if (d.projection == 0)
        drawMercSegm(segment, n, STEP, xpoint, d.center_lat, d.center_lon, d.radius, d.drawable,
                     d.front, d.center_x, d.center_y);
    else
        drawOrthoSegm(segment, n, xpoint, d.center_lat, d.center_lon, d.radius, d.drawable, d.front,
                      d.back, d.backface, d.center_x, d.center_y);
}

// One layer of one tile: polylines end at their level-0 points, and points above the resolution
// are left out. The store sizes the buffers for any polyline of the file; the bound keeps a broken
// promise from writing past them.
static void drawTileLayer(gdImagePtr drawable, const Tile *t, int layer, int resolution,
                          int projection, int backface, double center_lat, double center_lon,
                          double radius, int center_x, int center_y) {
    LayerDraw d{drawable,
                getMapGC(2 * layer),
                getMapGC(2 * layer + 1),
                projection,
                backface,
                center_lat,
                center_lon,
                radius,
                center_x,
                center_y};
    eachPolyline(t, layer, resolution, segment, segmentMax, drawPolyline, &d);
}

int tileIsVisible(int ilat, int ilon, int projection, double center_lat, double center_lon,
                  double radius, int backface, int ctr_x, int ctr_y) {
    int lat0 = 20 * ilat - 90, lon0 = 20 * ilon - 180;
    // South-west, north-east, south-east, north-west.
    const int corner[4][2] = {
        {lat0, lon0}, {lat0 + 20, lon0 + 20}, {lat0, lon0 + 20}, {lat0 + 20, lon0}};
    int xs[4], ys[4];
    for (int c = 0; c < 4; c++) {
        double x, y;
        double lat = corner[c][0] * RAD_PER_DEG, lon = corner[c][1] * RAD_PER_DEG;
        int status = projection == 0 ? mercate(radius, center_lat, center_lon, lat, lon, &x, &y)
                                     : ortho(radius, center_lat, center_lon, lat, lon, &x, &y);
        xs[c] = truncPixel(x);
        ys[c] = truncPixel(y);
        if ((status == 0 || backface == 0) &&
            outside(xs[c], ys[c], -ctr_x, -ctr_y, ctr_x, ctr_y) == 0)
            return 1;
    }
    int minx = xs[0], maxx = xs[0], miny = ys[0], maxy = ys[0];
    for (int c = 1; c < 4; c++) {
        minx = xs[c] < minx ? xs[c] : minx;
        maxx = xs[c] > maxx ? xs[c] : maxx;
        miny = ys[c] < miny ? ys[c] : miny;
        maxy = ys[c] > maxy ? ys[c] : maxy;
    }
    return minx < ctr_x && maxx > -ctr_x && miny < ctr_y && maxy > -ctr_y;
}

int outside(int x, int y, int minx, int miny, int maxx, int maxy) {
    int code = 0;
    if (x < minx)
        code += 1;
    else if (x > maxx)
        code += 2;
    if (y < miny)
        code += 4;
    else if (y > maxy)
        code += 8;
    return code;
}
