// Drawing and writing the base pictures. Fills are made in flat space, where shoreline rings are
// plain polygons: directly on the flat picture, and on a fine land mask that the globe and polar
// pictures sample pixel by pixel through the inverse of their projection. Lines come from the
// tile store and are drawn point by point through basePlace. Everything is drawn in plain
// writing mode, so each line keeps its own colour. State: the scratch setup folder while the tile
// store is being loaded.
#include "basepics.h"

#include "gdformat.h"
#include "gdmap.h"
#include "landfill.h"
#include "wdbbuild.h"
#include "wdbtile.h"

#include "QV.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// Arc minutes per radian: the tile file stores whole arc minutes.
static const double MIN_PER_RAD = 10800 / 3.141592653589793;

const int BASE_RGB[COL_COUNT][3] = {
    {255, 255, 255}, // background
    {190, 215, 235}, // water
    {238, 230, 205}, // land
    {165, 185, 205}, // graticule
    {40, 70, 120},   // coastline
    {60, 120, 200},  // lakes and rivers
    {120, 80, 50},   // national borders
    {170, 140, 110}, // internal borders
};

const BasePicture BASE_PICTURES[4] = {
    {"world", "zelflat", {BASE_FLAT, 720, 360, 0, 0, 0}},
    {"globe", "zelglobe", {BASE_ORTHO, 500, 500, 249, 20, 10}},
    {"north", "zelglobe", {BASE_NORTH, 500, 500, 400, 90, 0}},
    {"south", "zelglobe", {BASE_SOUTH, 500, 500, 400, -90, 0}},
};

// The land mask's size: a tenth of a degree per pixel, finer than a pixel of any picture above.
static const int MASK_W = 3600, MASK_H = 1800;

// The layers in drawing order: borders over rivers over coastlines, national over internal.
static const int LAYER_ORDER[4] = {0, 1, 3, 2};
static const int LAYER_COLOUR[4] = {COL_COAST, COL_LAKES, COL_NATIONAL, COL_INTERNAL};
// The highest detail level drawn of each layer. Coastlines are drawn almost whole, so they run
// within a small fraction of a pixel of the filled coast; rivers and borders only from the
// levels a zoom-1 world map draws them at, and state borders one level later, so the small
// pictures are not covered in lines.
static const int LAYER_LEVEL[4] = {5, 2, 2, 3};

// Graticule spacing and the step along its lines, degrees.
static const int GRID_STEP = 30;
static const double GRID_SAMPLE = 0.5;

// The scratch installation root while loadTilesFrom runs, so that a load that ends the process
// still removes it; empty otherwise.
static std::string scratchRoot;

// A polyline being collected: its projected points, drawn and emptied whenever a point cannot be
// placed on the picture's visible side.
struct Run {
    gdImagePtr im;
    const BaseGeometry *g;
    MapGCStr pen;
    std::vector<gdPoint> pts;
};

static double tileDegrees(float rad);
static void runAdd(Run *r, double lat, double lon);
static void runFlush(Run *r);
static void fillFromMask(gdImagePtr im, const BaseGeometry &g, gdImagePtr mask);
static void drawGraticule(gdImagePtr im, const BaseGeometry &g);
static void drawLayer(gdImagePtr im, const BaseGeometry &g, int layer);
static std::string gifBytes(gdImagePtr im);
static bool gdBytes(gdImagePtr im, std::string *out);
static void removeScratch(void);
static void dieCleanly(const char *reason);

gdImagePtr makeLandMask(const std::vector<ShoreRing> &rings, int w, int h) {
    gdImagePtr mask = gdImageCreate(w, h);
    if (!mask)
        return nullptr;
    for (int c = 0; c < COL_COUNT; c++)
        gdImageColorAllocate(mask, BASE_RGB[c][0], BASE_RGB[c][1], BASE_RGB[c][2]);
    gdImageFilledRectangle(mask, 0, 0, w - 1, h - 1, COL_WATER);
    fillShores(mask, rings, COL_LAND, COL_WATER);
    return mask;
}

gdImagePtr drawBasePicture(const BaseGeometry &g, const std::vector<ShoreRing> &rings,
                           gdImagePtr mask) {
    gdImagePtr im = gdImageCreate(g.width, g.height);
    if (!im)
        return nullptr;
    for (int c = 0; c < COL_COUNT; c++)
        gdImageColorAllocate(im, BASE_RGB[c][0], BASE_RGB[c][1], BASE_RGB[c][2]);
    if (g.kind == BASE_FLAT) {
        gdImageFilledRectangle(im, 0, 0, g.width - 1, g.height - 1, COL_WATER);
        fillShores(im, rings, COL_LAND, COL_WATER);
    } else {
        fillFromMask(im, g, mask);
        drawGraticule(im, g);
    }
    if (g.kind == BASE_ORTHO) {
        int d = 2 * (int)g.radius;
        gdImageArc(im, g.width / 2, g.height / 2, d, d, 0, 360, COL_COAST);
    }
    for (int layer : LAYER_ORDER)
        drawLayer(im, g, layer);
    return im;
}

// Each pixel shows the position in the middle of those basePlace puts into it; the mask pixel
// holding that position gives its colour.
static void fillFromMask(gdImagePtr im, const BaseGeometry &g, gdImagePtr mask) {
    int mw = gdImageSX(mask), mh = gdImageSY(mask);
    for (int y = 0; y < g.height; y++)
        for (int x = 0; x < g.width; x++) {
            double lat, lon;
            int c = COL_BACKGROUND;
            if (baseUnplace(g, x, y, &lat, &lon) == 0) {
                int mx = std::clamp((int)floor((lon + 180.0) * (mw / 360.0)), 0, mw - 1);
                int my = std::clamp((int)floor((90.0 - lat) * (mh / 180.0)), 0, mh - 1);
                c = gdImageGetPixel(mask, mx, my);
            }
            gdImageSetPixel(im, x, y, c);
        }
}

static void drawGraticule(gdImagePtr im, const BaseGeometry &g) {
    Run r{im, &g, {1, COL_GRID}, {}};
    for (int lat = -90 + GRID_STEP; lat < 90; lat += GRID_STEP) {
        for (double lon = -180; lon <= 180; lon += GRID_SAMPLE)
            runAdd(&r, lat, lon);
        runFlush(&r);
    }
    for (int lon = -180; lon < 180; lon += GRID_STEP) {
        for (double lat = -90; lat <= 90; lat += GRID_SAMPLE)
            runAdd(&r, lat, lon);
        runFlush(&r);
    }
}

// The layer's polylines tile by tile as the world map walks them: points above the layer's level
// are left out, and a point of level 0 ends a polyline.
static void drawLayer(gdImagePtr im, const BaseGeometry &g, int layer) {
    Run r{im, &g, {1, LAYER_COLOUR[layer]}, {}};
    for (int ilat = 0; ilat < TILE_NLAT; ilat++)
        for (int ilon = 0; ilon < TILE_NLON; ilon++) {
            const Tile &t = tile[ilat][ilon];
            for (const MapPoint *p = t.p[layer]; p < t.end[layer]; p++) {
                if (pointLayer(p) != layer)
                    continue;
                if (pointLevel(p) <= LAYER_LEVEL[layer])
                    runAdd(&r, tileDegrees(pointLat(p)), tileDegrees(pointLon(p)));
                if (pointLevel(p) == 0)
                    runFlush(&r);
            }
            runFlush(&r);
        }
}

// The store holds a point's angle as a float in radians, a hair off the whole arc minutes of the
// file; a point on a pixel edge would then fall into the pixel before. The arc minutes recovered
// give the degrees a mark at that point is requested with.
static double tileDegrees(float rad) {
    return lround(rad * MIN_PER_RAD) / 60.0;
}

// Far beyond the picture the polar projections grow without bound; points there end the run, so
// no line is drawn between two of them.
static void runAdd(Run *r, double lat, double lon) {
    int x, y;
    const BaseGeometry &g = *r->g;
    if (basePlace(g, lat, lon, &x, &y) != PLACE_NEAR || abs(x - g.width / 2) > 4 * g.width ||
        abs(y - g.height / 2) > 4 * g.height) {
        runFlush(r);
        return;
    }
    r->pts.push_back({x, y});
}

static void runFlush(Run *r) {
    if (r->pts.size() >= 2)
        drawLines(r->im, &r->pen, r->pts.data(), (int)r->pts.size(), 0);
    r->pts.clear();
}

int writeBasePictures(const std::string &dir, const std::vector<ShoreRing> &rings,
                      std::string *err) {
    gdImagePtr mask = makeLandMask(rings, MASK_W, MASK_H);
    if (!mask) {
        *err = "cannot make the land mask";
        return -1;
    }
    int rc = 0;
    for (const BasePicture &pic : BASE_PICTURES) {
        gdImagePtr im = drawBasePicture(pic.geometry, rings, mask);
        if (!im) {
            *err = std::string("cannot make picture ") + pic.name;
            rc = -1;
            break;
        }
        std::string path = dir + "/" + pic.name, gd;
        rc = writeFileAtomic(path, gifBytes(im), err);
        if (rc == 0 && pic.geometry.kind == BASE_ORTHO) {
            if (gdBytes(im, &gd))
                rc = writeFileAtomic(path + ".gd", gd, err);
            else {
                *err = path + ".gd: cannot store the picture in gd format";
                rc = -1;
            }
        }
        gdImageDestroy(im);
        if (rc != 0)
            break;
    }
    gdImageDestroy(mask);
    if (rc == 0)
        rc = writeFileAtomic(dir + "/pics.json", picturesJson(), err);
    return rc;
}

std::string picturesJson(void) {
    std::string s = "{\n";
    for (size_t i = 0; i < std::size(BASE_PICTURES); i++) {
        const BasePicture &p = BASE_PICTURES[i];
        const BaseGeometry &g = p.geometry;
        char line[400];
        if (g.kind == BASE_FLAT)
            snprintf(line, sizeof line,
                     "  \"%s\": {\"file\": \"%s\", \"program\": \"%s\", \"width\": %d, "
                     "\"height\": %d}",
                     p.name, p.name, p.program, g.width, g.height);
        else
            snprintf(line, sizeof line,
                     "  \"%s\": {\"file\": \"%s\", \"program\": \"%s\", \"projection\": \"%s\", "
                     "\"radius\": %g, \"centerlat\": %g, \"centerlon\": %g, \"width\": %d, "
                     "\"height\": %d}",
                     p.name, p.name, p.program, g.kind == BASE_ORTHO ? "ortho" : "stereo", g.radius,
                     g.centerlat, g.centerlon, g.width, g.height);
        s += line;
        s += i + 1 < std::size(BASE_PICTURES) ? ",\n" : "\n";
    }
    return s + "}\n";
}

static std::string gifBytes(gdImagePtr im) {
    int size = 0;
    void *data = gdImageGifPtr(im, &size);
    std::string bytes(static_cast<const char *>(data), data ? size : 0);
    gdFree(data);
    return bytes;
}

static bool gdBytes(gdImagePtr im, std::string *out) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    if (!f)
        return false;
    int rc = gdFormatWriteFile(im, GD_FORMAT_2, f);
    bool ok = fclose(f) == 0 && rc == 0;
    if (ok)
        out->assign(buf, len);
    free(buf);
    return ok;
}

int loadTilesFrom(const std::string &dir, std::string *err) {
    char abs[PATH_MAX];
    if (!realpath(dir.c_str(), abs)) {
        *err = dir + ": " + strerror(errno);
        return -1;
    }
    // The store reads the folder as the second word of a setup line of at most 159 characters.
    if (strpbrk(abs, " \t\n") || strlen(abs) > 120) {
        *err =
            std::string(abs) + ": the tile folder's path must be plain and at most 120 characters";
        return -1;
    }
    std::string file = std::string(abs) + "/WDBTILE";
    if (access(file.c_str(), R_OK) != 0) {
        *err = file + ": " + strerror(errno);
        return -1;
    }
    const char *tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/mkbasepics.XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    char cwd[PATH_MAX];
    if (!mkdtemp(name.data()) || !getcwd(cwd, sizeof cwd)) {
        *err = std::string("cannot make a scratch folder: ") + strerror(errno);
        return -1;
    }
    scratchRoot = name.data();
    std::string setup = scratchRoot + "/lib/conf/SETUP.dat";
    FILE *f = nullptr;
    bool ready = mkdir((scratchRoot + "/lib").c_str(), 0700) == 0 &&
                 mkdir((scratchRoot + "/lib/conf").c_str(), 0700) == 0 &&
                 mkdir((scratchRoot + "/run").c_str(), 0700) == 0 &&
                 (f = fopen(setup.c_str(), "w")) != nullptr;
    if (f)
        ready = fprintf(f, "VornaDistribDir %s\n", abs) > 0 && fclose(f) == 0 && ready;
    int rc = -1;
    if (!ready) {
        *err = std::string("cannot make a scratch setup in ") + scratchRoot;
    } else if (chdir((scratchRoot + "/run").c_str()) != 0) {
        *err = std::string("cannot enter ") + scratchRoot + "/run";
    } else {
        QV_SetDieHandler(dieCleanly);
        resetTileStore(); // a store loaded before came from another folder
        rc = loadTileStore();
        QV_SetDieHandler(nullptr);
        if (chdir(cwd) != 0 && rc == 0) {
            *err = std::string("cannot return to ") + cwd;
            rc = -1;
        } else if (rc < 0) {
            *err = file + ": damaged tile file (read error " + std::to_string(rc) + ")";
            rc = -1;
        }
    }
    removeScratch();
    return rc;
}

static void removeScratch(void) {
    if (scratchRoot.empty())
        return;
    for (const char *rel : {"/lib/conf/SETUP.dat", "/lib/conf", "/lib", "/run", ""}) {
        std::string p = scratchRoot + rel;
        if (remove(p.c_str()) != 0 && errno != ENOENT)
            fprintf(stderr, "mkbasepics: cannot remove %s: %s\n", p.c_str(), strerror(errno));
    }
    scratchRoot.clear();
}

// The store's fatal errors end the process; the scratch setup goes first.
static void dieCleanly(const char *reason) {
    fprintf(stderr, "mkbasepics: %s\n", reason);
    removeScratch();
}
