// Trixel covers: a shape is covered by trixels of the sphere mesh, large ones inside it and small
// ones along its edge, each named by its range of trixel offsets at depth CAT_DEPTH. Two shapes
// can only meet where a trixel of one cover lies inside, or contains, a trixel of the other.
#pragma once

#include "catGeometry.h"

#include <vector>

// The depth at which trixel offsets number the ranges: a trixel of level k stands for the offsets
// lo to hi of its descendants at this depth.
enum { CAT_DEPTH = 20 };

// One trixel of a cover: its offsets at depth CAT_DEPTH, its level, and 1 in inside when the
// trixel lies wholly inside the shape.
struct CatCell {
    long lo, hi;
    int level;
    int inside;
};

// Covers shape with trixels that together hold every point of it (within a margin of about
// 1e-9 radians, so that a point on an edge is held on both sides): coarse ones first, refined
// while the cover stays within maxCells and the trixels above maxLevel (at most 19). The cells
// come sorted by lo and do not overlap.
// A path's cover holds its edges and no trixel inside it.
void catCover(const CatShape &shape, int maxCells, int maxLevel, std::vector<CatCell> *cells);

// The same for a polygon: the cover of its outer ring, in which a trixel counts as inside only
// when it is apart from every hole.
void catCoverPolygon(const CatPolygon &polygon, int maxCells, int maxLevel,
                     std::vector<CatCell> *cells);

// The cell of the trixel at offset off of level level, with inside set to 0.
CatCell catCellOf(long off, int level);

// The offset of the ancestor at level level of a cell of a deeper level.
long catAncestorOffset(const CatCell &cell, int level);

// Up to two points of the ring's edges that lie in the trixel of cell c, spread along them: a
// third and two thirds of the way along the one piece of edge inside it, or the middles of the
// two longest pieces. Their number, 0 when no edge passes through the trixel. Each point lies on
// an edge within rounding whatever the trixel, so that a point inside a selection shows that the
// ring meets it.
int catCellEdgePoints(const CatCell &c, const CatShape &ring, Sqt_Point points[2]);
