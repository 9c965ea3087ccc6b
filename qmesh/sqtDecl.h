// The mesh declarations: the icosahedron's vertices, the origin, the vertex-to-side distance, the
// 15 planes that carry its 30 edges, and the tables that carry neighbour names across the edges
// of the base faces.
#pragma once

#include "sqtTypes.h"

// The 12 vertices of the icosahedron inscribed in the unit sphere; constant.
extern Sqt_Point Ivertex[12];
// (0, 0, 0); constant.
extern Sqt_Point Origin;
// Distance from a vertex of a face to the plane through the centre carrying the opposite side.
extern double sqtMagic;
// The 15 planes through the centre carrying the icosahedron's edges; zero until sqt_icosinit.
extern Sqt_Plane Sideplanes[15];

// For corner digit '1' + d (row d) and direction k: the direction the same edge has in the
// parent. Digit k keeps direction k - 1 and swaps the other two.
extern const int sqtDirectionTable[3][3];
// Row f (1 to 20), column 1 + k: the base face across direction k of face f; row and column 0
// are zero.
extern const int sqtAdjacencyList[21][4];
// Entry [f][g]: the adjacency type (0 to 3) of adjacent faces f and g, 0 for any other pair.
extern const int sqtAdjacencyTypes[21][21];
// By adjacency type: character d - '1' is the digit d becomes when a name crosses the edge.
extern const char *const sqtCorrespondence[4];
