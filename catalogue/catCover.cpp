// Covering by breadth-first refinement: the base faces that the shape may touch, then the
// children of every partly covered trixel, coarsest first, as long as the budget of cells allows.
// A trixel is compared with the shape through its bounding cap (the trixel's edges are great-
// circle arcs, so the cap around its corners holds it), which keeps the test cheap and on the safe
// side. No state; the corners come from the mesh library's constant face tables.
#include "catCover.h"

#include "sqtLocation.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <deque>

// Added to every cap's radius, so rounding in the trixel corners or the shape never drops a
// trixel that the shape touches.
static const double catCapMargin = 1e-9;

// A trixel waiting to be refined, with its corners as the mesh library works them out before
// scaling them to unit length: a child's corners are its parent's and the midpoints of its
// parent's sides, the same numbers the library gets walking down from the base face.
struct CapCell {
    long off;
    int level;
    double corners[3][3];
};

static CapCell baseCell(long face) {
    Sqt_Trixel t;
    sq_off2tr(face, 0, &t);
    sq_xyz(&t);
    CapCell c = {face, 0, {}};
    memcpy(c.corners, t.corners, sizeof c.corners);
    return c;
}

// Child d of p: it keeps p's corner d (none for the middle child, 3) and takes the midpoints of
// the two sides beside it.
static CapCell childCell(const CapCell &p, int d) {
    CapCell c = {4 * p.off + d, p.level + 1, {}};
    const double(*pc)[3] = p.corners;
    for (int i = 0; i < 3; ++i) {
        c.corners[0][i] = (pc[1][i] + pc[2][i]) / 2;
        c.corners[1][i] = (pc[0][i] + pc[2][i]) / 2;
        c.corners[2][i] = (pc[0][i] + pc[1][i]) / 2;
    }
    if (d < 3)
        memcpy(c.corners[d], pc[d], sizeof c.corners[d]);
    return c;
}

// How the trixel of cell lies to a shape, by its bounding cap: classifyCap(c, cosr, sinr) answers
// as catClassifyCap does.
template <class ClassifyCap>
static int classify(const ClassifyCap &classifyCap, const CapCell &cell) {
    double corners[3][3];
    for (int k = 0; k < 3; ++k) {
        const double *c = cell.corners[k];
        double m = sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        corners[k][0] = c[0] / m;
        corners[k][1] = c[1] / m;
        corners[k][2] = c[2] / m;
    }
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            c[i] += corners[k][i];
    double m = sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    Sqt_Point cp = {c[0] / m, c[1] / m, c[2] / m};
    double cosr = 1;
    for (int k = 0; k < 3; ++k)
        cosr = std::min(cosr, cp.x * corners[k][0] + cp.y * corners[k][1] + cp.z * corners[k][2]);
    double r = acos(std::clamp(cosr, -1.0, 1.0)) + catCapMargin;
    return classifyCap(cp, cos(r), sin(r));
}

CatCell catCellOf(long off, int level) {
    int shift = 2 * (CAT_DEPTH - level);
    return {off << shift, ((off + 1) << shift) - 1, level, 0};
}

long catAncestorOffset(const CatCell &cell, int level) {
    return cell.lo >> (2 * (CAT_DEPTH - level));
}

template <class ClassifyCap>
static void coverBy(const ClassifyCap &classifyCap, int maxCells, int maxLevel,
                    std::vector<CatCell> *cells) {
    cells->clear();
    std::deque<CapCell> partial;
    for (long f = 0; f < 20; ++f) {
        CapCell base = baseCell(f);
        int rel = classify(classifyCap, base);
        if (rel == CAT_INSIDE) {
            CatCell c = catCellOf(f, 0);
            c.inside = 1;
            cells->push_back(c);
        } else if (rel == CAT_PARTIAL)
            partial.push_back(base);
    }
    while (!partial.empty()) {
        const CapCell &p = partial.front();
        if (p.level >= maxLevel)
            break;
        CapCell kids[4];
        int rel[4], n = 0;
        for (int d = 0; d < 4; ++d) {
            kids[n] = childCell(p, d);
            int r = classify(classifyCap, kids[n]);
            if (r != CAT_DISJOINT)
                rel[n++] = r;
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

void catCover(const CatShape &shape, int maxCells, int maxLevel, std::vector<CatCell> *cells) {
    coverBy([&](const Sqt_Point &c, double cosr,
                double sinr) { return catClassifyCap(shape, c, cosr, sinr); },
            maxCells, maxLevel, cells);
}

void catCoverPolygon(const CatPolygon &polygon, int maxCells, int maxLevel,
                     std::vector<CatCell> *cells) {
    coverBy([&](const Sqt_Point &c, double cosr,
                double sinr) { return catClassifyCapPolygon(polygon, c, cosr, sinr); },
            maxCells, maxLevel, cells);
}

int catCellEdgePoints(const CatCell &c, const CatShape &ring, Sqt_Point points[2]) {
    Sqt_Trixel t;
    sq_off2tr(catAncestorOffset(c, c.level), c.level, &t);
    sq_xyz(&t);
    sq_norm(&t, 1);
    // The trixel is where the planes of its sides all have a point on their inner side; along the
    // chord from a to b those measures change linearly, so the part of an edge inside it is an
    // interval of the chord's parameter.
    double side[3][3];
    for (int k = 0; k < 3; ++k) {
        const double *a = t.corners[k], *b = t.corners[(k + 1) % 3];
        side[k][0] = a[1] * b[2] - a[2] * b[1];
        side[k][1] = a[2] * b[0] - a[0] * b[2];
        side[k][2] = a[0] * b[1] - a[1] * b[0];
    }
    struct Piece {
        size_t edge;
        double t0, t1, length;
    } best[2] = {{0, 0, 0, -1}, {0, 0, 0, -1}};
    size_t n = ring.v.size();
    for (size_t i = 0; i < n; ++i) {
        const Sqt_Point &a = ring.v[i], &b = ring.v[(i + 1) % n];
        double t0 = 0, t1 = 1;
        for (int k = 0; k < 3 && t0 < t1; ++k) {
            double fa = side[k][0] * a.x + side[k][1] * a.y + side[k][2] * a.z;
            double fb = side[k][0] * b.x + side[k][1] * b.y + side[k][2] * b.z;
            if (fa < 0 && fb < 0)
                t1 = -1;
            else if (fa < 0)
                t0 = std::max(t0, fa / (fa - fb));
            else if (fb < 0)
                t1 = std::min(t1, fa / (fa - fb));
        }
        if (!(t1 > t0))
            continue;
        double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        Piece p = {i, t0, t1, (t1 - t0) * sqrt(dx * dx + dy * dy + dz * dz)};
        if (p.length > best[0].length)
            best[1] = best[0], best[0] = p;
        else if (p.length > best[1].length)
            best[1] = p;
    }
    if (best[0].length < 0)
        return 0;
    auto at = [&](const Piece &p, double f) {
        const Sqt_Point &a = ring.v[p.edge], &b = ring.v[(p.edge + 1) % n];
        double u = p.t0 + f * (p.t1 - p.t0);
        double x = a.x + u * (b.x - a.x), y = a.y + u * (b.y - a.y), z = a.z + u * (b.z - a.z);
        double m = sqrt(x * x + y * y + z * z);
        return Sqt_Point{x / m, y / m, z / m};
    };
    if (best[1].length < 0) {
        points[0] = at(best[0], 1.0 / 3), points[1] = at(best[0], 2.0 / 3);
        return 2;
    }
    points[0] = at(best[0], 0.5), points[1] = at(best[1], 0.5);
    return 2;
}
