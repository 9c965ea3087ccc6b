// Covering by breadth-first refinement: the base faces that the shape may touch, then the
// children of every partly covered trixel, coarsest first, as long as the budget of cells allows.
// A trixel is compared with the shape through its bounding cap (the trixel's edges are great-
// circle arcs, so the cap around its corners holds it), which keeps the test cheap and on the safe
// side. No state; the corners come from the mesh library's constant face tables.
#include "catCover.h"

#include "sqtLocation.h"

#include <math.h>

#include <algorithm>
#include <deque>

// Added to every cap's radius, so rounding in the trixel corners or the shape never drops a
// trixel that the shape touches.
static const double catCapMargin = 1e-9;

struct CapCell {
    long off;
    int level;
};

static int classify(const CatShape &shape, long off, int level) {
    Sqt_Trixel t;
    sq_off2tr(off, level, &t);
    sq_xyz(&t);
    sq_norm(&t, 1);
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            c[i] += t.corners[k][i];
    double m = sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    Sqt_Point cp = {c[0] / m, c[1] / m, c[2] / m};
    double cosr = 1;
    for (int k = 0; k < 3; ++k)
        cosr = std::min(cosr,
                        cp.x * t.corners[k][0] + cp.y * t.corners[k][1] + cp.z * t.corners[k][2]);
    double r = acos(std::clamp(cosr, -1.0, 1.0)) + catCapMargin;
    return catClassifyCap(shape, cp, cos(r), sin(r));
}

CatCell catCellOf(long off, int level) {
    int shift = 2 * (CAT_DEPTH - level);
    return {off << shift, ((off + 1) << shift) - 1, level, 0};
}

long catAncestorOffset(const CatCell &cell, int level) {
    return cell.lo >> (2 * (CAT_DEPTH - level));
}

void catCover(const CatShape &shape, int maxCells, int maxLevel, std::vector<CatCell> *cells) {
    cells->clear();
    std::deque<CapCell> partial;
    for (long f = 0; f < 20; ++f) {
        int rel = classify(shape, f, 0);
        if (rel == CAT_INSIDE) {
            CatCell c = catCellOf(f, 0);
            c.inside = 1;
            cells->push_back(c);
        } else if (rel == CAT_PARTIAL)
            partial.push_back({f, 0});
    }
    while (!partial.empty()) {
        CapCell p = partial.front();
        if (p.level >= maxLevel)
            break;
        CapCell kids[4];
        int rel[4], n = 0;
        for (int d = 0; d < 4; ++d) {
            long off = 4 * p.off + d;
            int r = classify(shape, off, p.level + 1);
            if (r != CAT_DISJOINT) {
                kids[n] = {off, p.level + 1};
                rel[n++] = r;
            }
        }
        if ((int)(cells->size() + partial.size()) - 1 + n > maxCells)
            break;
        partial.pop_front();
        for (int k = 0; k < n; ++k) {
            if (rel[k] == CAT_INSIDE) {
                CatCell c = catCellOf(kids[k].off, kids[k].level);
                c.inside = 1;
                cells->push_back(c);
            } else
                partial.push_back(kids[k]);
        }
    }
    for (const CapCell &p : partial)
        cells->push_back(catCellOf(p.off, p.level));
    std::sort(cells->begin(), cells->end(),
              [](const CatCell &a, const CatCell &b) { return a.lo < b.lo; });
}

void catCellFirstLast(const CatCell &c, const std::vector<Sqt_Point> &points, int *first,
                      int *last) {
    Sqt_Trixel t;
    sq_off2tr(catAncestorOffset(c, c.level), c.level, &t);
    sq_xyz(&t);
    sq_norm(&t, 1);
    double side[3][3];
    for (int k = 0; k < 3; ++k) {
        const double *a = t.corners[k], *b = t.corners[(k + 1) % 3];
        side[k][0] = a[1] * b[2] - a[2] * b[1];
        side[k][1] = a[2] * b[0] - a[0] * b[2];
        side[k][2] = a[0] * b[1] - a[1] * b[0];
    }
    *first = *last = -1;
    for (size_t i = 0; i < points.size(); ++i) {
        const Sqt_Point &p = points[i];
        int in = 1;
        for (int k = 0; k < 3 && in; ++k)
            in = side[k][0] * p.x + side[k][1] * p.y + side[k][2] * p.z >= -1e-12;
        if (in) {
            if (*first < 0)
                *first = (int)i;
            *last = (int)i;
        }
    }
}
