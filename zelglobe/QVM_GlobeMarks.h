// The globe's projections (orthographic and polar stereographic, following the settings of
// QVM_Globe) and its three marks placed by them.
#pragma once

#include <gd.h>

// Status of a conversion whose position is not finite or lies so far off the picture that no
// pixel coordinate holds it (the pole opposite the centre of a polar view); X and Y are then
// left unchanged.
enum { QVM_NOPOS = -2 };

// Orthographic offsets in pixels from the projection centre (x to the right, y upward) of the
// point (inlat, inlon) on a globe of the given radius centred on (center_lat, center_lon), all
// angles in radians. 0 when the point is on the visible hemisphere, -1 otherwise.
int ortho(double radius, double center_lat, double center_lon, double inlat, double inlon,
          double *outx, double *outy);

// Picture position of (lat, lon) in degrees in the orthographic view of the settings; returns the
// status of ortho, or QVM_NOPOS.
int QVM_LatLonToOrthoXY(double lat, double lon, int *X, int *Y);

// Picture position of (lat, lon) in degrees in the polar stereographic view: north pole at the
// centre when QVM_centerlat >= 0, else south pole. 0, or QVM_NOPOS.
int QVM_stereoLatLontoXY(double lat, double lon, int *X, int *Y);

// The three marks at their projected places. Each returns 0, also when the place is QVM_NOPOS
// and the mark is left out, and -1 when no projection is selected, since a mark then has no
// place at all.
int QVM_DrawSPoint(gdImagePtr im, double lon, double lat);
int QVM_DrawSRect(gdImagePtr im, double lon1, double lat1, double lon2, double lat2);
int QVM_DrawGMark(gdImagePtr im, double lon, double lat);
