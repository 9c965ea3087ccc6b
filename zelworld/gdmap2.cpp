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
constexpr double PI = 3.141592653589793;
constexpr int GRID_PEN = 8; // pair 4: the grid, and entry 8 the globe outline
// A window's limb has at most this many sides: a quarter pixel's accuracy up to a radius of
// about 10^9 pixels.
constexpr double MAX_OUTLINE_SIDES = 200000;
// The sine of 4 degrees: a tile sample less far behind the globe's limb may have a point in front
// of it within its half side.
constexpr double BEHIND_LIMB = 0.0697564737441253;
} // namespace

static void drawOutline(gdImagePtr drawable, const MapFrame &f);
static void drawTileLayer(gdImagePtr drawable, const Tile *t, int layer, int resolution,
                          const MapFrame &f, int backface);

int drawWorldMap(gdImagePtr drawable, int desired[4], int resolution, int projection, int backface,
                 int grid_step, double center_lat, double center_lon, double radius, int center_x,
                 int center_y) {
    if (resolution <= 0)
        resolution = 5;
    int rc = loadTileStore();
    if (rc != 0)
        return rc;
    MapFrame f = zelworldFrame(projection, radius, center_lat, center_lon, center_x, center_y);
    drawFrameGrid(drawable, f, backface, grid_step);
    drawFrameLayers(drawable, f, desired, resolution, backface);
    return 0;
}

void drawFrameGrid(gdImagePtr drawable, const MapFrame &f, int backface, int grid_step) {
    if (f.projection != 0)
        drawOutline(drawable, f);
    GridLine lines[GRID_MAX_LINES];
    int n = gridLines(f.center_lat, f.center_lon, grid_step, lines);
    for (int k = 0; k < n; k++)
        drawFrameLine(f, lines[k].lat1 * RAD_PER_DEG, lines[k].lon1 * RAD_PER_DEG,
                      lines[k].lat2 * RAD_PER_DEG, lines[k].lon2 * RAD_PER_DEG, drawable,
                      getMapGC(GRID_PEN), getMapGC(GRID_PEN + 1), 0, backface);
}

void drawFrameLayers(gdImagePtr drawable, const MapFrame &f, const int desired[4], int resolution,
                     int backface) {
    int width = gdImageSX(drawable), height = gdImageSY(drawable);
    for (int ilat = 0; ilat < TILE_NLAT; ilat++)
        for (int ilon = 0; ilon < TILE_NLON; ilon++) {
            if (!frameTileIsVisible(ilat, ilon, f, backface, width, height))
                continue;
            for (int layer = 0; layer < TILE_NLAYERS; layer++)
                if (desired[layer])
                    drawTileLayer(drawable, &tile[ilat][ilon], layer, resolution, f, backface);
        }
}

// The globe's limb. zelworld's map leaves it out once the edge lies well beyond the picture, and
// lets the image library draw it; a window's limb may be an ellipse of any size, so it is drawn
// as a polygon whose sides stray from the ellipse by at most a quarter of a pixel, the sides
// outside the picture skipped.
static void drawOutline(gdImagePtr drawable, const MapFrame &f) {
    int color = getMapGC(GRID_PEN)->color;
    if (!f.exact) {
        int cx = (int)f.origin_x, cy = (int)f.origin_y;
        if (f.radius_x < (cx > cy ? cx : cy) * 3.0 / 2.0) {
            int diameter = 2 * truncPixel(f.radius_x);
            gdImageArc(drawable, cx, cy, diameter, diameter, 0, 360, color);
        }
        return;
    }
    double r = f.radius_x > f.radius_y ? f.radius_x : f.radius_y;
    // A side of angle a strays r (1 - cos(a / 2)), about r a^2 / 8, from the ellipse.
    double sides = ceil(2 * PI / sqrt(2.0 / (r > 1 ? r : 1)));
    if (!(sides <= MAX_OUTLINE_SIDES))
        sides = MAX_OUTLINE_SIDES;
    int n = (int)sides < 16 ? 16 : (int)sides;
    double width = gdImageSX(drawable), height = gdImageSY(drawable);
    double px = f.origin_x + f.radius_x, py = f.origin_y;
    for (int k = 1; k <= n; k++) {
        double a = 2 * PI * k / n;
        double x = f.origin_x + f.radius_x * cos(a), y = f.origin_y - f.radius_y * sin(a);
        bool off = (px < 0 && x < 0) || (px >= width && x >= width) || (py < 0 && y < 0) ||
                   (py >= height && y >= height);
        if (!off)
            gdImageLine(drawable, truncPixel(floor(px)), truncPixel(floor(py)),
                        truncPixel(floor(x)), truncPixel(floor(y)), color);
        px = x;
        py = y;
    }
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

// The drawing of one layer's polylines: the frame and the layer's pens.
struct LayerDraw {
    gdImagePtr drawable;
    MapGC front, back;
    const MapFrame *frame;
    int backface;
};

// A polyline thinned to fewer than 2 points is not drawn.
static void drawPolyline(void *ctx, int n) {
    const LayerDraw &d = *(const LayerDraw *)ctx;
    if (n < 2)
        return;
    if (d.frame->projection == 0)
        drawFrameMercSegm(segment, n, xpoint, *d.frame, d.drawable, d.front);
    else
        drawFrameOrthoSegm(segment, n, xpoint, *d.frame, d.drawable, d.front, d.back, d.backface);
}

// One layer of one tile: polylines end at their level-0 points, and points above the resolution
// are left out. The store sizes the buffers for any polyline of the file; the bound keeps a broken
// promise from writing past them.
static void drawTileLayer(gdImagePtr drawable, const Tile *t, int layer, int resolution,
                          const MapFrame &f, int backface) {
    LayerDraw d{drawable, getMapGC(2 * layer), getMapGC(2 * layer + 1), &f, backface};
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

int frameTileIsVisible(int ilat, int ilon, const MapFrame &f, int backface, int width, int height) {
    if (!f.exact)
        return tileIsVisible(ilat, ilon, f.projection, f.center_lat, f.center_lon, f.radius_x,
                             backface, (int)f.origin_x, (int)f.origin_y);
    // The picture as offsets from the centre.
    double minx = -f.origin_x, maxx = width - f.origin_x;
    double miny = f.origin_y - height, maxy = f.origin_y;
    double lat0 = 20.0 * ilat - 90, lon0 = 20.0 * ilon - 180;
    double bx0 = HUGE_VAL, bx1 = -HUGE_VAL, by0 = HUGE_VAL, by1 = -HUGE_VAL;
    bool far = false, reachesFront = false;
    // Round the tile's edge, 4 samples per side on the globe; the flat map is linear in the
    // angles, so there the corners bound the tile.
    for (int k = 0; k < 16; k += f.projection == 0 ? 4 : 1) {
        int side = k / 4, step = k % 4;
        double lat = side == 0   ? lat0
                     : side == 2 ? lat0 + 20
                     : side == 1 ? lat0 + 5 * step
                                 : lat0 + 20 - 5 * step;
        double lon = side == 1   ? lon0 + 20
                     : side == 3 ? lon0
                     : side == 0 ? lon0 + 5 * step
                                 : lon0 + 20 - 5 * step;
        double x, y;
        int status = frameOffset(f, lat * RAD_PER_DEG, lon * RAD_PER_DEG, &x, &y);
        far = far || status != 0;
        if (f.projection != 0 && !reachesFront) {
            // How far behind the limb a far sample lies: the sine of its angle beyond it.
            double u = x / f.radius_x, v = y / f.radius_y, depth = 1 - u * u - v * v;
            reachesFront = status == 0 || depth < BEHIND_LIMB * BEHIND_LIMB;
        }
        bx0 = x < bx0 ? x : bx0;
        bx1 = x > bx1 ? x : bx1;
        by0 = y < by0 ? y : by0;
        by1 = y > by1 ? y : by1;
    }
    if (f.projection != 0) {
        // A tile with a part in front has that part reach one of its sides, and so come within
        // half a side (2.5 degrees) of a sample: a tile all of whose samples lie farther behind
        // shows nothing unless the far side is drawn.
        if (!reachesFront && !backface)
            return 0;
        // A 5 degree side bulges by at most 0.1 percent of the radius; a tile reaching behind
        // the globe may reach the limb between its samples, by at most 4 percent.
        double r = f.radius_x > f.radius_y ? f.radius_x : f.radius_y;
        double margin = 1 + r * (far ? 0.04 : 0.001);
        bx0 -= margin;
        bx1 += margin;
        by0 -= margin;
        by1 += margin;
    }
    return bx0 <= maxx && bx1 >= minx && by0 <= maxy && by1 >= miny;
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
