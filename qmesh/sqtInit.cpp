// Vector operations and the initialiser of the mesh's computed tables: the face planes, the side
// planes, the normalising factor of point location and the flat net. The tables live in sqtDecl
// and are written only here.
#include "sqtInit.h"

#include "sqtFuncs.h"

#include <math.h>

static void makeplane(Sqt_Plane *p, const Sqt_Point *v0, const Sqt_Point *v1, const Sqt_Point *v2);

// Net coordinates (x, y) of corners a, b, c of each face on the unfolded icosahedron.
static const double netCorners[20][3][2] = {
    {{200, 122}, {170, 71}, {140, 122}},  {{140, 122}, {170, 71}, {110, 71}},
    {{110, 71}, {170, 71}, {140, 20}},    {{200, 20}, {170, 71}, {230, 71}},
    {{230, 71}, {170, 71}, {200, 122}},   {{200, 122}, {140, 122}, {170, 173}},
    {{140, 122}, {80, 122}, {110, 173}},  {{140, 122}, {110, 71}, {80, 122}},
    {{110, 71}, {50, 71}, {80, 122}},     {{110, 71}, {80, 20}, {50, 71}},
    {{320, 20}, {290, 71}, {350, 71}},    {{260, 20}, {230, 71}, {290, 71}},
    {{230, 71}, {260, 122}, {290, 71}},   {{230, 71}, {200, 122}, {260, 122}},
    {{200, 122}, {230, 173}, {260, 122}}, {{80, 122}, {20, 122}, {50, 173}},
    {{50, 71}, {20, 122}, {80, 122}},     {{290, 71}, {320, 122}, {350, 71}},
    {{260, 122}, {320, 122}, {290, 71}},  {{290, 173}, {320, 122}, {260, 122}},
};

// The vertex pair (a, b) of each side plane: its normal is Va x Vb.
static const int sidePlaneVertices[15][2] = {{4, 1}, {7, 11}, {5, 4},  {2, 7}, {4, 9},
                                             {0, 2}, {8, 4},  {10, 0}, {3, 4}, {11, 10},
                                             {1, 0}, {2, 1},  {3, 2},  {7, 3}, {8, 7}};

Sqt_Point *sqtDIFF(const Sqt_Point *v1, const Sqt_Point *v2, Sqt_Point *res) {
    res->x = v1->x - v2->x;
    res->y = v1->y - v2->y;
    res->z = v1->z - v2->z;
    return res;
}

Sqt_Point *sqtCROSS(const Sqt_Point *a, const Sqt_Point *b, Sqt_Point *c) {
    c->x = a->y * b->z - b->y * a->z;
    c->y = a->z * b->x - a->x * b->z;
    c->z = a->x * b->y - a->y * b->x;
    return c;
}

double sqtDOT(const Sqt_Point *a, const Sqt_Point *b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

Sqt_Point *sqtMAKEPT(Sqt_Point *point, double x, double y, double z) {
    point->x = x;
    point->y = y;
    point->z = z;
    return point;
}

static void makeplane(Sqt_Plane *p, const Sqt_Point *v0, const Sqt_Point *v1, const Sqt_Point *v2) {
    Sqt_Point e1, e2, n;
    sqtDIFF(v1, v0, &e1);
    sqtDIFF(v2, v0, &e2);
    sqtCROSS(&e1, &e2, &n);
    p->A = n.x;
    p->B = n.y;
    p->C = n.z;
    p->D = sqtDOT(&n, v0);
}

static void copyPoint(double dst[3], const Sqt_Point *v) {
    dst[0] = v->x;
    dst[1] = v->y;
    dst[2] = v->z;
}

int sqt_icosinit(void) {
    for (int f = 0; f < 20; ++f) {
        double *net[3] = {sqtIcos[f].a, sqtIcos[f].b, sqtIcos[f].c};
        for (int k = 0; k < 3; ++k) {
            net[k][0] = netCorners[f][k][0];
            net[k][1] = netCorners[f][k][1];
            net[k][2] = 0;
        }
        copyPoint(sqtIcos[f].A, sqtIcosvert[f][0]);
        copyPoint(sqtIcos[f].B, sqtIcosvert[f][1]);
        copyPoint(sqtIcos[f].C, sqtIcosvert[f][2]);
    }
    // Vertices run clockwise seen from outside, so V0, V2, V1 gives an outward normal.
    for (int f = 0; f < 20; ++f)
        makeplane(&sqtIcosface[f], sqtIcosvert[f][0], sqtIcosvert[f][2], sqtIcosvert[f][1]);
    for (int k = 0; k < 15; ++k)
        makeplane(&Sideplanes[k], &Origin, &Ivertex[sidePlaneVertices[k][0]],
                  &Ivertex[sidePlaneVertices[k][1]]);
    const Sqt_Plane *s0 = &Sideplanes[0];
    sqtFactor = sqrt(s0->A * s0->A + s0->B * s0->B + s0->C * s0->C) * sqtMagic;
    return 0;
}
