// The face tables of the base icosahedron, the powers of two used by point location, the face
// planes and the normalising factor, with the initialiser that computes them (sqtInit.h).
#pragma once

#include "sqtDecl.h"
#include "sqtInit.h"
#include "sqtTypes.h"

// A base face on the unfolded flat net (a, b, c as (x, y, 0)) with its vertices A, B, C in table
// order; Pa to Pd stay 0. Filled by sqt_icosinit; nothing in the library reads it.
typedef struct {
    double a[3], b[3], c[3];
    double A[3], B[3], C[3];
    double Pa, Pb, Pc, Pd;
} Sqt_Icos;

// The three vertices of each face, clockwise seen from outside; constant.
extern Sqt_Point *const sqtIcosvert[20][3];
// Side k (opposite vertex k) of each face: its side plane and the face's side of it; constant.
extern const Sqt_TriSide sqtIcosside[20][3];
// Entry k is 2^k; constant.
extern const mi_unsigned_integer sqtPow2[20];
// The plane of each face, normal pointing outwards; zero until sqt_icosinit.
extern Sqt_Plane sqtIcosface[20];
// |normal of side plane 0| * sqtMagic: turns a side-plane value into a barycentric coordinate.
extern double sqtFactor;
// The faces on the flat net; zero until sqt_icosinit.
extern Sqt_Icos sqtIcos[20];
