// Trixel rendering: draws the terminal trixels of a sphere of quadtrees into a view's picture,
// each projected corner by corner with the view's map projection and filled or outlined in the
// blended write mode, so that regions tint the map beneath them. On top of it: the tint of the
// whole globe, and a polygon or latitude/longitude box turned into a region whose inside is found
// by labelling and drawn, or replaced by a text glyph when it covers too few pixels.
#pragma once

#include "view.h"

#include "sqtQTypes.h"
#include "sqtTypes.h"

// Area units: a base face holds TOTAL_SHIFT, the sphere TOTAL_AREA; a node of level L covers
// TOTAL_SHIFT / 4^L (integer division, so nodes deeper than level 11 count 0).
enum { TOTAL_SHIFT = 4194304 };
enum { TOTAL_AREA = 83886080 };

// A drawing that changes at least one and fewer than this many pixels is too small to show and
// gets the glyph instead.
enum { QGLYPH_PIXELS = 22 };

// Sets the depth at which drawQmesh marks its outlines (8 at start; only 1 to 10 mark anything);
// returns the depth it replaces.
int setQresolution(int i);

// The area, in area units, of the terminal nodes of sphere whose label is label or whose colour
// is color (-1 selects nothing through that field), and their number in *count (when count is
// not null). fill is recorded for later drawing; v is recorded, not drawn into.
long gdQArea(View *v, SqtSqt sphere, int label, int color, int fill, long *count);

// Draws the selected terminal nodes (label label or colour color) into v's picture in the colour
// of its gc_cov pen: filled triangles when fill is set, else outlines; each node subdivided to
// depth 4 so that large nodes follow the curve of the sphere. A trixel with a corner that the
// projection cannot place is left out. Returns the number of pixels the blending mode wrote; the
// caller switches blending on beforehand (the count is 0 otherwise).
long gdQRender(View *v, SqtSqt sphere, int label, int color, int fill);

// Reserved: draws nothing and returns 0.
long gdQGlyph(View *v, SqtSqt sphere, int label, int color, int fill);

// Calls function on every trixel of depth level (at most 31) inside tra, in the order of the
// digits '1' to '4', or once on tra itself when tra is that deep already. tra is not changed.
// Returns 0.
int trDown(Sqt_Trixel *tra, int level, void (*function)(Sqt_Trixel *));

// Projects the trixel tra into the view of the last gdQRender or gdQArea call and draws it in
// that view's gc_cov colour, filled or outlined as that call asked; a null tra, a trixel with a
// corner the projection cannot place, or no view draws nothing. On the flat map a trixel that
// crosses the map's edge meridian is drawn on both sides of it.
void trRenderOne(Sqt_Trixel *tra);

// Tints the whole globe of v with (r, g, b), blended. Switches the blending mode on for the
// drawing and leaves the plain mode on afterwards. Returns 0, or -1 for a null v or when no
// sphere could be made.
int drawQglobal(View *v, int r, int g, int b);

// Draws a region into v, blended in (r, g, b): the polygon of n_sides vertices inlat[i], inlon[i]
// (radians) with great-circle edges when great_circle is set, else the latitude/longitude box
// with the opposite corners vertex 0 and vertex 2 (n_sides at least 3). The outline is marked at
// the depth set by setQresolution and labelled; the region drawn with it is the one holding the
// north pole when pole_inside is 1, the south pole when 2, and when 0 the largest part of the
// sphere that holds neither the outline's vertex 0 nor the north pole (the small pockets that an
// outline encloses between its trixels are never taken). When the blending mode writes 1 to 21
// pixels the drawing is too small: the picture
// is cleared to the gc_init colour and glyph_label is written in the giant font at the last
// projected corner instead. Leaves the plain mode on. Returns 1 for the glyph, 0 for a region
// drawn (or one that changed no pixel), -1 when nothing was drawn because the arguments name no
// region or, with pole_inside 0, the outline splits the sphere into fewer than three parts (a
// warning says so on standard error).
int drawQmesh(View *v, const double *inlat, const double *inlon, int n_sides,
              const char *glyph_label, int r, int g, int b, int great_circle, int pole_inside);
