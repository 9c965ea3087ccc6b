// The three marks both overlay programs draw, as shapes at picture positions, and the walk over
// the request's drawing directives that places them. Each program supplies its own placement
// (globe projection or flat map) through a table of mark functions.
#pragma once

#include <gd.h>

#include <stdio.h>

// Selection point at (x, y): a red crosshair with black sides spanning the map area
// (QVM_MapTop..QVM_MapBot, QVM_MapLeft..QVM_MapRight). Colours and edges from QVM_Canvas.
void QVM_ShapeSPoint(gdImagePtr im, int x, int y);

// Granule mark at (x, y): a yellow plus sign reaching 3 pixels from its centre, black on both
// sides of each stroke.
void QVM_ShapeGMark(gdImagePtr im, int x, int y);

// Selection rectangle between the corners (x1, y1) and (x2, y2) as given: a red rectangle between
// two black ones, one pixel inside and one outside it.
void QVM_ShapeSRect(gdImagePtr im, int x1, int y1, int x2, int y2);

// A program's mark functions; each takes degrees, longitude first, and returns 0 or, when it
// cannot draw, a negative value.
typedef struct QVM_MarkFuncs {
    int (*spoint)(gdImagePtr im, double lon, double lat);
    int (*srect)(gdImagePtr im, double lon1, double lat1, double lon2, double lat2);
    int (*gmark)(gdImagePtr im, double lon, double lat);
} QVM_MarkFuncs;

// Walks all request pairs in order and draws every "spoint", "srect" and "gmark" with marks,
// tracing each to log when log is not null. 0 when all are drawn; at the first value that cannot
// be read or mark that cannot be drawn, records the error with QV_Err and returns -1.
int QVM_DrawWalk(gdImagePtr im, const QVM_MarkFuncs *marks, FILE *log);
