// zelwms's pictures: the window a request names, its background, the layers drawn in the order
// asked (runs of base layers in one drawing of the map module, the granules by their own module),
// the error pictures and the encoders. No state between calls.
#include "ZW_Map.h"

#include "ZW_Png.h"

#include "mapfill.h"

#include "gifwrite.h"

#include <gdfonts.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

static int baseLayer(const std::string &name);
static int drawBaseLayers(const MapWindow &win, std::vector<int> *run, gdImagePtr im,
                          ZW_Error *err);

MapWindow ZW_Window(const ZW_MapRequest &map) {
    MapWindow win = mapWindowDefaults();
    win.width = map.picture.width;
    win.height = map.picture.height;
    if (map.crs == ZW_AUTO_ORTHO) {
        win.projection = MAP_WINDOW_ORTHO;
        win.lon0 = map.lon0;
        win.lat0 = map.lat0;
        win.minx = map.west;
        win.miny = map.south;
        win.maxx = map.east;
        win.maxy = map.north;
    } else {
        win.projection = MAP_WINDOW_FLAT;
        win.w = map.west;
        win.s = map.south;
        win.e = map.east;
        win.n = map.north;
    }
    win.style = STYLE_LINES;
    for (const std::string &name : map.layers)
        if (name == "land")
            win.style = STYLE_FILLED;
    return win;
}

gdImagePtr ZW_Background(const ZW_Picture &picture, const MapWindow &win) {
    gdImagePtr im = gdImageCreate(picture.width, picture.height);
    if (!im)
        return nullptr;
    if (mapWindowPalette(win, im) < 0) {
        gdImageDestroy(im);
        return nullptr;
    }
    // White is the palette's index 0 already: a picture on the default background has exactly
    // zelworld's palette and pixels.
    int bg = 0;
    if (picture.bgcolor != 0xFFFFFF) {
        bg = gdImageColorAllocate(im, picture.bgcolor >> 16, (picture.bgcolor >> 8) & 0xFF,
                                  picture.bgcolor & 0xFF);
        if (bg < 0) {
            gdImageDestroy(im);
            return nullptr;
        }
    }
    for (int y = 0; y < picture.height; ++y)
        memset(im->pixels[y], bg, (size_t)picture.width);
    if (picture.transparent)
        gdImageColorTransparent(im, bg);
    return im;
}

gdImagePtr ZW_DrawMap(const ZW_MapRequest &map, CatStore *store, const ZW_GranuleFilter &filter,
                      ZW_Error *err) {
    MapWindow win = ZW_Window(map);
    if (mapWindowValid(win) < 0) {
        err->code = "InvalidParameterValue";
        err->text = "the window cannot be drawn (BBOX and CRS)";
        return nullptr;
    }
    gdImagePtr im = ZW_Background(map.picture, win);
    if (!im) {
        err->code = "";
        err->text = "the picture cannot be made";
        return nullptr;
    }
    std::vector<int> run;
    for (const std::string &name : map.layers) {
        int layer = baseLayer(name);
        if (layer >= 0) {
            run.push_back(layer);
            continue;
        }
        if (drawBaseLayers(win, &run, im, err) < 0 || !store ||
            ZW_DrawGranules(win, store, filter, im) < 0) {
            if (err->text.empty())
                *err = {"", "the catalogue cannot be read"};
            gdImageDestroy(im);
            return nullptr;
        }
    }
    if (drawBaseLayers(win, &run, im, err) < 0) {
        gdImageDestroy(im);
        return nullptr;
    }
    return im;
}

gdImagePtr ZW_ErrorPicture(const ZW_Picture &picture, const ZW_Error &err) {
    MapWindow win = mapWindowDefaults();
    win.width = picture.width;
    win.height = picture.height;
    gdImagePtr im = ZW_Background(picture, win);
    if (!im || picture.exceptions != ZW_EXCEPTIONS_INIMAGE)
        return im;
    int ink = gdImageColorResolve(im, 0, 0, 0);
    gdFontPtr font = gdFontGetSmall();
    std::string text = (err.code.empty() ? "" : err.code + ": ") + err.text;
    // Written in lines as wide as the picture holds, from the top left corner down.
    size_t perLine = (size_t)std::max(1, (picture.width - 4) / font->w);
    int y = 2;
    for (size_t at = 0; at < text.size() && y + font->h <= picture.height; at += perLine) {
        std::string line = text.substr(at, perLine);
        gdImageString(im, font, 2, y, (unsigned char *)line.data(), ink);
        y += font->h;
    }
    return im;
}

int ZW_EncodePicture(gdImagePtr im, const ZW_Picture &picture, std::string *bytes) {
    if (picture.png)
        return ZW_EncodePng(im, bytes);
    size_t size = 0;
    unsigned char *gif = gifEncode(im, &size);
    if (!gif)
        return -1;
    bytes->assign((const char *)gif, size);
    free(gif);
    return 0;
}

// The map module's layer of a layer name, or -1 for the granules.
static int baseLayer(const std::string &name) {
    static const struct {
        const char *name;
        int layer;
    } layers[] = {{"coastlines", MAP_LAYER_COASTLINES},
                  {"lakes_rivers", MAP_LAYER_LAKES_RIVERS},
                  {"boundaries", MAP_LAYER_BOUNDARIES},
                  {"grid", MAP_LAYER_GRID},
                  {"land", MAP_LAYER_LAND}};
    for (const auto &l : layers)
        if (name == l.name)
            return l.layer;
    return -1;
}

// Draws the run of base layers gathered so far in one drawing (the tiles read once for all of
// them) and empties it. 0, or -1 with *err filled.
static int drawBaseLayers(const MapWindow &win, std::vector<int> *run, gdImagePtr im,
                          ZW_Error *err) {
    if (run->empty())
        return 0;
    int rc = drawMapWindow(win, run->data(), (int)run->size(), im);
    run->clear();
    if (rc == 0)
        return 0;
    err->code = "";
    err->text = rc == -1 ? "the map window cannot be drawn" : "the map data cannot be read";
    return -1;
}
