// Map windows. A window becomes an exact frame of the drawing core (projection.h): its box's
// middle as the frame's centre, its scales from the box and the picture, so the layers are drawn
// by the same code as zelworld's map, which is the frame of one scale and a whole-pixel centre.
// No state of its own; the pens go through the segment module's pen table.
#include "mapwindow.h"

#include "gdblend.h"
#include "gdmap2.h"
#include "mapfill.h"
#include "projection.h"
#include "segments.h"
#include "wdbtile.h"
#include "worldview.h"

#include <cmath>

namespace {
constexpr double RAD_PER_DEG = 0.017453292519943295;
constexpr double DEG_PER_RAD = 57.29577951308232;
constexpr double PI = 3.141592653589793;
constexpr double LAT_LIMIT = 1000; // degrees: a flat box's latitudes stay within it
constexpr double MAX_ZOOM = 20;    // zelworld's largest zoom
// The largest scale, pixels per half turn or globe radius: a tenth of a millimetre a pixel on
// the Earth, far beyond any map, and small enough that every offset and sum stays finite.
constexpr double MAX_RADIUS = 1e11;
} // namespace

static MapFrame windowOf(const MapWindow &win);

MapWindow mapWindowDefaults(void) {
    MapWindow win{};
    win.projection = MAP_WINDOW_FLAT;
    win.w = -180;
    win.s = -90;
    win.e = 180;
    win.n = 90;
    win.lon0 = 0;
    win.lat0 = 0;
    win.sphere_radius = MAP_WINDOW_SPHERE_RADIUS;
    win.minx = win.miny = -MAP_WINDOW_SPHERE_RADIUS;
    win.maxx = win.maxy = MAP_WINDOW_SPHERE_RADIUS;
    win.width = 720;
    win.height = 360;
    win.backface = 0;
    win.gridinc = 20;
    win.style = STYLE_LINES;
    return win;
}

// 0 when the frame's scales are finite and positive and its centre's position finite, as every
// projected offset then is; a box of a few metres across a huge sphere, or of no width, fails.
static int scalesHold(const MapFrame &f) {
    bool ok = std::isfinite(f.radius_x) && f.radius_x > 0 && std::isfinite(f.radius_y) &&
              f.radius_y > 0 && f.radius_x <= MAX_RADIUS && f.radius_y <= MAX_RADIUS &&
              std::isfinite(f.origin_x) && std::isfinite(f.origin_y);
    return ok ? 0 : -1;
}

int mapWindowValid(const MapWindow &win) {
    if (win.width <= 0 || win.height <= 0 ||
        (win.style != STYLE_LINES && win.style != STYLE_FILLED))
        return -1;
    if (win.gridinc < 1 || win.gridinc > 90)
        return -1;
    if (win.projection == MAP_WINDOW_FLAT) {
        // Written so that NaN fails each test.
        if (!(std::isfinite(win.w) && std::isfinite(win.e) && win.e > win.w &&
              win.e - win.w <= 360))
            return -1;
        if (!(win.s >= -LAT_LIMIT && win.n <= LAT_LIMIT && win.n > win.s))
            return -1;
        return scalesHold(windowOf(win));
    }
    if (win.projection != MAP_WINDOW_ORTHO)
        return -1;
    if (!(std::isfinite(win.lon0) && std::isfinite(win.lat0) && win.sphere_radius > 0 &&
          std::isfinite(win.sphere_radius)))
        return -1;
    if (!(std::isfinite(win.minx) && std::isfinite(win.maxx) && win.maxx > win.minx &&
          std::isfinite(win.miny) && std::isfinite(win.maxy) && win.maxy > win.miny))
        return -1;
    return scalesHold(windowOf(win));
}

// The window's frame: x = (lon - w) width / (e - w), y = (n - lat) height / (n - s) on the flat
// map, written as offsets from the box's middle; on the globe the box's metres scaled to pixels.
// The centre longitude is taken within half a turn of 0, where the core's single wrap of a
// longitude difference brings every point within half a turn of it.
static MapFrame windowOf(const MapWindow &win) {
    if (win.projection == MAP_WINDOW_FLAT) {
        double rx = win.width * 180.0 / (win.e - win.w), ry = win.height * 180.0 / (win.n - win.s);
        double mid = remainder((win.e + win.w) / 2, 360.0);
        return windowFrame(0, (win.n + win.s) / 2 * RAD_PER_DEG, mid * RAD_PER_DEG, rx, ry,
                           win.width / 2.0, win.height / 2.0);
    }
    double sx = win.width / (win.maxx - win.minx), sy = win.height / (win.maxy - win.miny);
    return windowFrame(1, win.lat0 * RAD_PER_DEG, remainder(win.lon0, 360.0) * RAD_PER_DEG,
                       win.sphere_radius * sx, win.sphere_radius * sy, -win.minx * sx,
                       win.maxy * sy);
}

// zelworld's detail level for the zoom at which its map of this picture size has the window's
// scale: its zoom-1 map fits the picture (the flat map twice as wide as high, the globe the
// smaller side, a pixel to spare), and the level grows by one every two zooms.
static int windowResolution(const MapWindow &win, const MapFrame &f) {
    int r;
    if (win.projection == MAP_WINDOW_ORTHO)
        r = win.height < win.width ? win.height / 2 - 1 : win.width / 2 - 1;
    else
        r = 2 * win.height < win.width ? win.height - 1 : win.width / 2 - 1;
    double zoom = (f.radius_x > f.radius_y ? f.radius_x : f.radius_y) / (r > 1 ? r : 1);
    if (!(zoom >= 1))
        zoom = 1;
    if (zoom > MAX_ZOOM)
        zoom = MAX_ZOOM;
    return (int)((zoom - 1.0) / 2.0 + 2.0);
}

// The style's pens, as zelworld sets them up, taken from a scratch picture so that the caller's
// palette is left alone.
static int windowPens(const MapWindow &win, View *v) {
    v->image = gdImageCreate(1, 1);
    if (!v->image)
        return -1;
    int rc = win.style == STYLE_FILLED ? initFilledGC(v) : initGC(v);
    gdImageDestroy(v->image);
    v->image = nullptr;
    return rc;
}

int mapWindowPalette(const MapWindow &win, gdImagePtr image) {
    if (!image || image->trueColor || gdImageColorsTotal(image) != 0)
        return -1;
    View v{};
    v.image = image;
    return win.style == STYLE_FILLED ? initFilledGC(&v) : initGC(&v);
}

int drawMapWindow(const MapWindow &win, const int *layers, int nlayers, gdImagePtr image) {
    if (mapWindowValid(win) != 0 || !image || image->trueColor || gdImageSX(image) != win.width ||
        gdImageSY(image) != win.height || nlayers < 0 || (nlayers > 0 && !layers))
        return -1;
    bool lakes = false;
    for (int k = 0; k < nlayers; k++) {
        if (layers[k] < 0 || layers[k] >= MAP_LAYER_COUNT)
            return -1;
        if (layers[k] == MAP_LAYER_LAND && win.style != STYLE_FILLED)
            return -1;
        lakes = lakes || layers[k] == MAP_LAYER_LAKES_RIVERS;
    }
    View v{};
    if (windowPens(win, &v) != 0)
        return -1;
    int rc = loadTileStore();
    if (rc != 0)
        return rc;
    setMapGC(0, &v.gc_cil, &v.gc_cil_bk);
    setMapGC(1, &v.gc_riv, &v.gc_riv_bk);
    setMapGC(2, &v.gc_ibd, &v.gc_ibd_bk);
    setMapGC(3, &v.gc_nbd, &v.gc_nbd_bk);
    setMapGC(4, &v.gc_grid, &v.gc_grid_bk);
    MapFrame f = windowOf(win);
    int resolution = windowResolution(win, f);
    gdWriteStruct saved = gdCurrent;
    for (int k = 0; k < nlayers;) {
        if (layers[k] == MAP_LAYER_LAND) {
            // Land and sea replace what lies beneath, as zelworld paints them before its lines.
            gdSetMode(1, 0);
            fillFrameMap(image, resolution, lakes, f);
            k++;
        } else if (layers[k] == MAP_LAYER_GRID) {
            gdSetMode(2, 128);
            drawFrameGrid(image, f, win.backface, win.gridinc);
            k++;
        } else {
            // Tile layers listed in the tile store's order (coastlines, lakes and rivers,
            // boundaries) are drawn tile by tile in one pass, as zelworld draws them: a tile's
            // lines lie inside it, so each layer still lies over the earlier ones of its tile.
            // Boundaries are the store's national and internal layers.
            int desired[4] = {0, 0, 0, 0};
            for (int last = -1;
                 k < nlayers && layers[k] <= MAP_LAYER_BOUNDARIES && layers[k] > last;
                 last = layers[k++]) {
                desired[layers[k]] = 1;
                desired[3] = desired[2];
            }
            gdSetMode(2, 128);
            drawFrameLayers(image, f, desired, resolution, win.backface);
        }
    }
    gdSetMode(saved.writemode, saved.ratio);
    return 0;
}

int mapWindowProject(const MapWindow &win, double lon, double lat, double *x, double *y) {
    if (mapWindowValid(win) != 0 || !std::isfinite(lon) || !std::isfinite(lat))
        return -2;
    MapFrame f = windowOf(win);
    double ox, oy;
    int status;
    if (f.projection == 0) {
        // Within half a turn of the middle: the arithmetic of the frame's offsets, each longitude
        // reduced first so that one far out lands where its own value says.
        double d = remainder(lon * RAD_PER_DEG - f.center_lon, 2 * PI);
        status = frameOffset(f, lat * RAD_PER_DEG, f.center_lon + d, &ox, &oy);
        if (lat < -90 || lat > 90)
            status = -1;
    } else {
        status = frameOffset(f, lat * RAD_PER_DEG, lon * RAD_PER_DEG, &ox, &oy);
    }
    *x = f.origin_x + ox;
    *y = f.origin_y - oy;
    return status;
}

int mapWindowUnproject(const MapWindow &win, double x, double y, double *lon, double *lat) {
    if (mapWindowValid(win) != 0 || !std::isfinite(x) || !std::isfinite(y))
        return -2;
    MapFrame f = windowOf(win);
    double la, lo;
    if (frameInverse(f, x - f.origin_x, f.origin_y - y, &la, &lo) != 0)
        return -1;
    *lat = la * DEG_PER_RAD;
    *lon = remainder(lo * DEG_PER_RAD, 360.0);
    return 0;
}
