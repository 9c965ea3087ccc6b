// zelworld's request: the validated request values, the view built from them, the drawing steps
// and the answer.
#pragma once

#include "view.h"

#include <stdio.h>

// The request values, written only by GetTags and read by initView.
extern int Proj;      // 1 orthographic globe, 0 flat plate carree map
extern int Width;     // picture width in pixels, > 0
extern int Height;    // picture height in pixels, > 0
extern double CLat;   // centre latitude, degrees -90..90
extern double CLon;   // centre longitude, degrees -180..180
extern double Zoom;   // 1..20
extern int Trans;     // 1 draws the globe's far side
extern int Politic;   // 1 draws political boundaries
extern int LakeRiver; // 1 draws lakes and rivers
extern int GridInc;   // grid spacing in degrees, 0 = no grid, at most 90
extern int Style;     // STYLE_LINES (the default) or STYLE_FILLED (mapfill.h)

// Runs one request, writing the answer (header and interlaced GIF) to out, and releases the view
// and its picture. Returns 0; every failure ends the process with the failure page.
int worldRequest(FILE *out);

// Reads the request (QV_CgiGetInput) and validates its parameters in order into the request
// values; 0. The first invalid one ends the process with its message, as do a side above
// QV_PICTURE_MAX_SIDE and a picture of more pixels than QV_MaxPixels.
int GetTags(void);

// A new view from the request values, with its picture (palette colours 0..8) and pens; owned by
// the caller. Null when the record cannot be allocated; dies when the picture or its palette
// cannot be made.
View *initView(void);

// Allocates the nine palette colours into v->image and sets the pens; 0, or -1 as soon as one
// allocation fails. The filled style has its own palette (initFilledGC).
int initGC(View *v);

// Draws the view: the background (or, filled, land, sea and space) in plain writing mode, then
// the map. -1 for a null v, else 0.
int drawView(View *v);
