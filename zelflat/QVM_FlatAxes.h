// The flat map's furniture and placement: the equirectangular position functions, the margins
// with ticks and labels, the dotted grid and great circles, the frame, and the three marks.
#pragma once

#include <gd.h>

// The left/right and top/bottom margins around the base picture.
enum { QVM_FLAT_MARGIN_X = 26, QVM_FLAT_MARGIN_Y = 17 };

// Picture column of a longitude in degrees: -180 at the map's left edge, 180 at its right edge
// (QVM_MapLeft + QVM_MapWidth); longitudes outside the range stick to those edges.
int QVM_LonToX(double lon);

// Picture row of a latitude in degrees: 90 at the map's top edge, -90 at its bottom edge
// (QVM_MapTop + QVM_MapHeight); latitudes outside the range stick to those edges.
int QVM_LatToY(double lat);

// Draws the transparent margins, ticks and labels, the grid when QVM_WantGrid is set, the great
// circles when QVM_WantGreatCircles is set, and the frame; returns 0.
int QVM_Axes(gdImagePtr im);

// Draws the dotted equator and prime meridian, one dot pattern running through both; returns 0.
int QVM_GreatCircles(gdImagePtr im);

// The marks at their flat positions; each returns 0. A rectangle whose lon2 is less than its
// lon1 crosses the 180 degree meridian and is drawn as two pieces.
int QVM_DrawSPoint(gdImagePtr im, double lon, double lat);
int QVM_DrawSRect(gdImagePtr im, double lon1, double lat1, double lon2, double lat2);
int QVM_DrawGMark(gdImagePtr im, double lon, double lat);
