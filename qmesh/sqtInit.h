// Vector operations of the mesh library and the initialiser of its computed tables.
#pragma once

#include "sqtTypes.h"

// res = v1 - v2; returns res.
Sqt_Point *sqtDIFF(const Sqt_Point *v1, const Sqt_Point *v2, Sqt_Point *res);

// c = a x b; returns c. REQUIRES: c is neither a nor b.
Sqt_Point *sqtCROSS(const Sqt_Point *a, const Sqt_Point *b, Sqt_Point *c);

// a . b
double sqtDOT(const Sqt_Point *a, const Sqt_Point *b);

// A*x + B*y + C*z - D: zero on the plane, positive on the side its normal points to. Inline:
// point location evaluates six planes per point.
inline double sqtEVAL(const Sqt_Point *point, const Sqt_Plane *aplane) {
    return aplane->A * point->x + aplane->B * point->y + aplane->C * point->z - aplane->D;
}

// Stores (x, y, z) into point; returns point.
Sqt_Point *sqtMAKEPT(Sqt_Point *point, double x, double y, double z);

// Computes the face planes, the side planes, sqtFactor and the net table. Idempotent; must run
// before any point location. The result carries no information (always 0).
int sqt_icosinit(void);
