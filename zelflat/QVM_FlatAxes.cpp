// Axes, grid, great circles and marks of the flat map. Positions depend on the base picture's
// size alone; the margins are fixed, so labels keep their places for every picture size.
#include "QVM_FlatAxes.h"

#include "QVM_Flat.h"

#include "QVM_Canvas.h"
#include "QVM_Marks.h"

#include <gdfonts.h>
#include <stdio.h>
#include <string.h>

// The height the labels are laid out for: the upper longitude labels start at row 0 of the
// picture, 12 + 5 rows above the map. libgd's small font has cells 13 rows high whose top row is
// empty; laying out by the cell height would push every upper label one row out of the picture.
enum { LABEL_HEIGHT = 12 };

// The fraction is clamped before it is truncated, which gives the same column as clamping the
// truncated value and keeps far-off longitudes out of int conversion.
static int clampedPixel(double v, int size, int margin) {
    if (v < 0)
        v = 0;
    if (v > size)
        v = size;
    return (int)v + margin;
}

int QVM_LonToX(double lon) {
    return clampedPixel((lon + 180.0) * (QVM_MapWidth / 360.0), QVM_MapWidth, QVM_FLAT_MARGIN_X);
}

int QVM_LatToY(double lat) {
    return clampedPixel((90.0 - lat) * (QVM_MapHeight / 180.0), QVM_MapHeight, QVM_FLAT_MARGIN_Y);
}

// Every other pixel light grey, the ones between left as they are. Setting the style restarts
// the pattern, so each grid line begins with a grey dot.
static void setDottedStyle(gdImagePtr im) {
    int style[2] = {QVM_ColorLtGrey, gdTransparent};
    gdImageSetStyle(im, style, 2);
}

static void drawLabel(gdImagePtr im, int x, int y, const char *text) {
    gdImageString(im, gdFontGetSmall(), x, y, (unsigned char *)text, QVM_ColorBlack);
}

static void longitudeAxis(gdImagePtr im, int w, int h) {
    for (int lon = -180; lon <= 180; lon += 20) {
        int x = QVM_LonToX(lon);
        bool major = (lon + 180) % 60 == 0;
        if (QVM_WantGrid && major) {
            setDottedStyle(im);
            gdImageLine(im, x, QVM_MapBot, x, QVM_MapTop, gdStyled);
        }
        int tick = major ? 5 : 2;
        gdImageLine(im, x, QVM_MapBot, x, QVM_MapBot + tick, QVM_ColorBlack);
        gdImageLine(im, x, QVM_MapTop, x, QVM_MapTop - tick, QVM_ColorBlack);
        if (major) {
            char label[8];
            snprintf(label, sizeof label, "%d", lon);
            int lx = x - ((int)strlen(label) * w) / 2;
            drawLabel(im, lx, QVM_MapTop - h - 5, label);
            drawLabel(im, lx, QVM_MapBot + 6, label);
        }
    }
}

static void latitudeAxis(gdImagePtr im, int w, int h) {
    for (int lat = -90; lat <= 90; lat += 10) {
        int y = QVM_LatToY(lat);
        bool major = (lat + 90) % 30 == 0;
        if (QVM_WantGrid && major) {
            setDottedStyle(im);
            gdImageLine(im, QVM_MapLeft, y, QVM_MapRight, y, gdStyled);
        }
        int tick = major ? 5 : 2;
        gdImageLine(im, QVM_MapRight, y, QVM_MapRight + tick, y, QVM_ColorBlack);
        gdImageLine(im, QVM_MapLeft, y, QVM_MapLeft - tick, y, QVM_ColorBlack);
        if (major) {
            char label[8];
            snprintf(label, sizeof label, "%d", lat);
            int ly = y - (h / 2) - 1;
            int half = ((int)strlen(label) * w) / 2;
            drawLabel(im, QVM_MapRight - half + 15, ly, label);
            drawLabel(im, QVM_MapLeft - half - 15, ly, label);
        }
    }
}

int QVM_Axes(gdImagePtr im) {
    gdImageFilledRectangle(im, 0, 0, QVM_TotalWidth, QVM_MapTop, QVM_ColorClear);
    gdImageFilledRectangle(im, 0, 0, QVM_MapLeft, QVM_TotalHeight, QVM_ColorClear);
    gdImageFilledRectangle(im, 0, QVM_MapBot, QVM_TotalWidth, QVM_TotalHeight, QVM_ColorClear);
    gdImageFilledRectangle(im, QVM_MapRight, 0, QVM_TotalWidth, QVM_TotalHeight, QVM_ColorClear);
    longitudeAxis(im, gdFontGetSmall()->w, LABEL_HEIGHT);
    latitudeAxis(im, gdFontGetSmall()->w, LABEL_HEIGHT);
    if (QVM_WantGreatCircles)
        QVM_GreatCircles(im);
    gdImageRectangle(im, QVM_MapLeft, QVM_MapTop, QVM_MapRight, QVM_MapBot, QVM_ColorBlack);
    return 0;
}

int QVM_GreatCircles(gdImagePtr im) {
    setDottedStyle(im);
    int equator = QVM_LatToY(0), meridian = QVM_LonToX(0);
    gdImageLine(im, QVM_MapLeft, equator, QVM_MapRight, equator, gdStyled);
    gdImageLine(im, meridian, QVM_MapTop, meridian, QVM_MapBot, gdStyled);
    return 0;
}

int QVM_DrawSPoint(gdImagePtr im, double lon, double lat) {
    QVM_ShapeSPoint(im, QVM_LonToX(lon), QVM_LatToY(lat));
    return 0;
}

int QVM_DrawGMark(gdImagePtr im, double lon, double lat) {
    QVM_ShapeGMark(im, QVM_LonToX(lon), QVM_LatToY(lat));
    return 0;
}

int QVM_DrawSRect(gdImagePtr im, double lon1, double lat1, double lon2, double lat2) {
    int x1 = QVM_LonToX(lon1), y1 = QVM_LatToY(lat1);
    int x2 = QVM_LonToX(lon2), y2 = QVM_LatToY(lat2);
    if (y2 < y1) {
        int t = y1;
        y1 = y2;
        y2 = t;
    }
    if (lon2 < lon1) {
        QVM_ShapeSRect(im, x1, y1, QVM_LonToX(180.0), y2);
        x1 = QVM_LonToX(-180.0);
    }
    QVM_ShapeSRect(im, x1, y1, x2, y2);
    return 0;
}
