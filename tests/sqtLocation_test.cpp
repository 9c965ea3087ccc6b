#include "sqtFuncs.h"
#include "sqt_names.h"
#include "sqtLocation.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

#if defined(SQT_LOCATION_PORTABLE)
// The same tests, run on the portable descent that x86 builds otherwise leave unused.
#define SqtLocation SqtLocationPortable
#endif

const unsigned kSeed = 20240611;

std::string pathOf(const Sqt_Trixel &t) {
    return std::string(t.string, t.len);
}

Sqt_Trixel located(const double p[3], int depth) {
    Sqt_Trixel t;
    memset(&t, 0, sizeof t);
    memcpy(t.center, p, sizeof t.center);
    sq_tra(&t, depth);
    return t;
}

class SqtLocation : public testing::Test {
  protected:
    void SetUp() override { sqt_icosinit(); }
};

TEST_F(SqtLocation, NumbersAndOffsetsOfListedNames) {
    struct Case {
        int inum;
        const char *path;
        long number, offset;
    } cases[] = {
        {1, "", 0, 0},
        {20, "", 19, 19},
        {1, "1", 20, 0},
        {20, "4", 99, 79},
        {1, "11", 100, 0},
        {7, "23", 20 * (4 * 2 + 3) + 6, 16 * 6 + 4 + 2},
        // The last number of depth 13, the deepest that fits a 32-bit long.
        {20, "4444444444444", 1789569699, 20L * (1L << 26) - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.inum << ":" << c.path);
        Sqt_Trixel t = named(c.inum, c.path), back;
        EXPECT_EQ(sq_tr2n(&t), c.number);
        EXPECT_EQ(sq_tr2off(&t), c.offset);
        sq_n2tr(&back, c.number);
        EXPECT_EQ(nameOf(back), nameOf(t));
        EXPECT_EQ(back.string[back.len], '\0');
        sq_off2tr(c.offset, (int)strlen(c.path), &back);
        EXPECT_EQ(nameOf(back), nameOf(t));
        EXPECT_EQ(back.string[back.len], '\0');
    }
}

TEST_F(SqtLocation, NumbersOfEachDepthFillTheirRangeAndRoundTrip) {
    std::set<long> seen;
    for (int level = 0; level <= 5; ++level) {
        long first = 20 * ((1L << (2 * level)) - 1) / 3;
        long count = 20L << (2 * level);
        std::vector<Sqt_Trixel> all = allOfDepth(level);
        for (size_t off = 0; off < all.size(); ++off) {
            const Sqt_Trixel &t = all[off];
            ASSERT_EQ(sq_tr2off(&t), (long)off);
            long n = sq_tr2n(&t);
            ASSERT_GE(n, first) << nameOf(t);
            ASSERT_LT(n, first + count) << nameOf(t);
            seen.insert(n);
            Sqt_Trixel back;
            sq_n2tr(&back, n);
            ASSERT_TRUE(sq_equal(&back, &t)) << nameOf(t) << " came back as " << nameOf(back);
        }
    }
    EXPECT_EQ(seen.size(), size_t(20 * ((1 << 12) - 1) / 3));
}

TEST_F(SqtLocation, DeepNumbersAndOffsetsRoundTrip) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed);
    std::mt19937 rng(kSeed);
    for (int i = 0; i < 20000; ++i) {
        Sqt_Trixel t = randomName(rng, 6 + i % 24), back;
        sq_n2tr(&back, sq_tr2n(&t));
        ASSERT_EQ(nameOf(back), nameOf(t));
        sq_off2tr(sq_tr2off(&t), t.len, &back);
        ASSERT_EQ(nameOf(back), nameOf(t));
    }
}

TEST_F(SqtLocation, CentreOfEveryTrixelToDepthFiveLocatesBack) {
    for (int level = 0; level <= 5; ++level)
        for (Sqt_Trixel t : allOfDepth(level)) {
            sq_xyz(&t);
            Sqt_Trixel back = located(t.center, level);
            ASSERT_TRUE(sq_equal(&back, &t)) << nameOf(t) << " located as " << nameOf(back);
            ASSERT_EQ(back.string[level], '\0');
        }
}

TEST_F(SqtLocation, CentreOfDeepTrixelsLocatesBackUpToDepthSeventeen) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed);
    std::mt19937 rng(kSeed);
    for (int i = 0; i < 20000; ++i) {
        Sqt_Trixel t = randomName(rng, 6 + i % 12);
        sq_xyz(&t);
        // Length does not matter, only the direction.
        double far[3] = {t.center[0] * 7, t.center[1] * 7, t.center[2] * 7};
        Sqt_Trixel back = located(far, t.len);
        ASSERT_TRUE(sq_equal(&back, &t)) << nameOf(t) << " located as " << nameOf(back);
    }
}

// The oracle: test the direction against the spherical triangles (cones from the centre) of all
// 20 faces, then of the four children, level by level. margin is the smallest distance of the
// direction from a boundary plane met on the way.
struct Oracle {
    Sqt_Trixel name;
    double margin;
};

double insideMargin(const Sqt_Trixel &t, const double p[3]) {
    double m = 1e9;
    for (int k = 0; k < 3; ++k) {
        const double *a = t.corners[k], *b = t.corners[(k + 1) % 3], *c = t.corners[(k + 2) % 3];
        double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
        double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        double side = n[0] * c[0] + n[1] * c[1] + n[2] * c[2];
        double d = (n[0] * p[0] + n[1] * p[1] + n[2] * p[2]) / len;
        m = std::min(m, side > 0 ? d : -d);
    }
    return m;
}

Oracle bruteForce(const double p[3], int depth) {
    double unit = sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    double u[3] = {p[0] / unit, p[1] / unit, p[2] / unit};
    Oracle best{named(1, ""), -1e9};
    for (int f = 1; f <= 20; ++f) {
        Sqt_Trixel t = named(f, "");
        sq_xyz(&t);
        double m = insideMargin(t, u);
        if (m > best.margin)
            best = {t, m};
    }
    std::string path;
    for (int lev = 0; lev < depth; ++lev) {
        Oracle child{best.name, -1e9};
        for (char d = '1'; d <= '4'; ++d) {
            Sqt_Trixel t = named(best.name.inum, path + d);
            sq_xyz(&t);
            double m = insideMargin(t, u);
            if (m > child.margin)
                child = {t, m};
        }
        path = pathOf(child.name);
        best = {child.name, std::min(best.margin, child.margin)};
    }
    return best;
}

TEST_F(SqtLocation, RandomPointsAgreeWithBruteForceSearch) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed);
    std::mt19937 rng(kSeed);
    std::normal_distribution<double> g;
    int compared = 0;
    for (int i = 0; i < 6000; ++i) {
        double p[3] = {g(rng), g(rng), g(rng)};
        int depth = 1 + i % 12;
        Oracle o = bruteForce(p, depth);
        ASSERT_GE(o.margin, -1e-12) << "the oracle found no trixel";
        // The integer descent resolves 2^-19 of a face; nearer a boundary either side is right.
        if (o.margin < 1e-5)
            continue;
        ++compared;
        Sqt_Trixel t = located(p, depth);
        ASSERT_TRUE(sq_equal(&t, &o.name)) << "point " << p[0] << " " << p[1] << " " << p[2] << ": "
                                           << nameOf(t) << " vs " << nameOf(o.name);
    }
    EXPECT_GT(compared, 5000);
}

// The location rules written out plainly, with branches, as a reference for the fast sq_tra:
// the same floating-point operations in the same order, the octant table, the first side the
// point is beyond, truncation to 2^-19 of a face, and the descent one test at a time.
int32_t referenceFixed(double v) {
    v *= 524288.0;
    // Only a zero or non-finite point gives no number; like sq_tra, it reads as 0.
    if (!(v > 0))
        return 0;
    return v > 524288.0 ? 524288 : (int32_t)v;
}

// The base face index of the point p and its d0, d1, d2 by the rules.
int referenceFace(const Sqt_Point &p, int32_t d[3]) {
    static const int central[8] = {1, 6, 4, 14, 9, 16, 11, 18};
    static const int across[8][3] = {{2, 7, 0},  {15, 5, 7},  {0, 13, 3},  {19, 13, 5},
                                     {10, 8, 2}, {15, 8, 17}, {12, 10, 3}, {17, 12, 19}};
    int oct = (p.x > 0 ? 0 : 4) + (p.y > 0 ? 0 : 2) + (p.z > 0 ? 0 : 1);
    int f = central[oct];
    for (int k = 0; k < 3; ++k) {
        const Sqt_TriSide &side = sqtIcosside[f][k];
        double e = sqtEVAL(&p, side.Iplane);
        if (side.dir == T_YE ? e < 0 : e > 0) {
            f = across[oct][k];
            break;
        }
    }
    const Sqt_Plane &face = sqtIcosface[f];
    double t = face.D / (face.A * p.x + face.B * p.y + face.C * p.z);
    Sqt_Point q = {t * p.x, t * p.y, t * p.z};
    for (int k = 0; k < 3; ++k)
        d[k] = referenceFixed(1 - fabs(sqtEVAL(&q, sqtIcosside[f][k].Iplane)) / sqtFactor);
    return f;
}

void referenceTra(Sqt_Trixel *tra, int depth) {
    depth = std::clamp(depth, 0, 31);
    tra->len = (mi_smallint)depth;
    int32_t d[3];
    tra->inum =
        (mi_smallint)(referenceFace({tra->center[0], tra->center[1], tra->center[2]}, d) + 1);
    int32_t half = 1 << 18;
    for (int lev = 0; lev < depth; ++lev) {
        if (d[0] < half) {
            tra->string[lev] = '1';
            d[1] -= half, d[2] -= half;
            std::swap(d[1], d[2]);
        } else if (d[1] < half) {
            tra->string[lev] = '2';
            d[0] -= half, d[2] -= half;
            std::swap(d[0], d[2]);
        } else if (d[2] < half) {
            tra->string[lev] = '3';
            d[0] -= half, d[1] -= half;
            std::swap(d[0], d[1]);
        } else {
            tra->string[lev] = '4';
            for (int32_t &v : d)
                v = 2 * half - v;
        }
        half >>= 1;
    }
    tra->string[depth] = '\0';
}

// Compares sq_tra with the reference at every depth; returns false (with a message) at the
// first point where the names differ in inum, len or path.
testing::AssertionResult locatesAsReference(const double p[3]) {
    Sqt_Trixel want;
    memset(&want, 0, sizeof want);
    memcpy(want.center, p, sizeof want.center);
    referenceTra(&want, 31);
    for (int depth = 0; depth <= 31; ++depth) {
        Sqt_Trixel got = located(p, depth);
        if (got.inum != want.inum || got.len != depth ||
            memcmp(got.string, want.string, depth) != 0 || got.string[depth] != '\0')
            return testing::AssertionFailure()
                   << std::hexfloat << "point (" << p[0] << ", " << p[1] << ", " << p[2]
                   << ") depth " << depth << ": " << nameOf(got) << " vs " << want.inum << ":"
                   << std::string(want.string, depth);
    }
    return testing::AssertionSuccess();
}

// A point on side plane k in direction a * Va + b * Vb; nudged by ulps of one coordinate until
// the plane evaluates to exactly 0, when a few steps get there.
Sqt_Point onSidePlane(int k, double a, double b) {
    const Sqt_Plane &pl = Sideplanes[k];
    // The side plane's vertices: its normal is their cross product.
    static const int ends[15][2] = {{4, 1}, {7, 11}, {5, 4},  {2, 7}, {4, 9},
                                    {0, 2}, {8, 4},  {10, 0}, {3, 4}, {11, 10},
                                    {1, 0}, {2, 1},  {3, 2},  {7, 3}, {8, 7}};
    const Sqt_Point &u = Ivertex[ends[k][0]], &v = Ivertex[ends[k][1]];
    Sqt_Point p = {a * u.x + b * v.x, a * u.y + b * v.y, a * u.z + b * v.z};
    double *c = fabs(pl.C) >= fabs(pl.A) && fabs(pl.C) >= fabs(pl.B) ? &p.z
                : fabs(pl.B) >= fabs(pl.A)                           ? &p.y
                                                                     : &p.x;
    for (int step = 0; step < 8 && sqtEVAL(&p, &pl) != 0; ++step) {
        bool up = (sqtEVAL(&p, &pl) < 0) == ((c == &p.x ? pl.A : c == &p.y ? pl.B : pl.C) > 0);
        *c = nextafter(*c, up ? INFINITY : -INFINITY);
    }
    return p;
}

// Pairs of neighbouring points between which some d_k steps by one unit, found by halving a
// short segment along which it changes. The last rounding of every operation on the way decides
// such a pair, so they show any difference in the arithmetic.
std::vector<Sqt_Point> unitSteps(std::mt19937 &rng, int count) {
    std::normal_distribution<double> g;
    std::vector<Sqt_Point> pts;
    for (int i = 0; i < count; ++i) {
        int k = i % 3;
        Sqt_Point p = {g(rng), g(rng), g(rng)}, u = {g(rng), g(rng), g(rng)};
        auto at = [&](double s) { return Sqt_Point{p.x + s * u.x, p.y + s * u.y, p.z + s * u.z}; };
        auto value = [&](double s, int *face) {
            int32_t d[3];
            *face = referenceFace(at(s), d);
            return d[k];
        };
        int f0, f1;
        int32_t d0 = value(0, &f0);
        double hi = 0x1p-24;
        while (hi < 1e-3 && value(hi, &f1) == d0)
            hi *= 2;
        if (value(hi, &f1) == d0 || f1 != f0)
            continue;
        double lo = 0;
        for (;;) {
            double mid = lo + (hi - lo) / 2;
            Sqt_Point m = at(mid), a = at(lo), b = at(hi);
            if (memcmp(&m, &a, sizeof m) == 0 || memcmp(&m, &b, sizeof m) == 0)
                break;
            (value(mid, &f1) == d0 ? lo : hi) = mid;
        }
        pts.push_back(at(lo));
        pts.push_back(at(hi));
    }
    return pts;
}

TEST_F(SqtLocation, RandomPointsLocateAsTheReference) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed);
    std::mt19937 rng(kSeed);
    std::normal_distribution<double> g;
    for (int i = 0; i < 200000; ++i) {
        double p[3] = {g(rng), g(rng), g(rng)};
        // Lengths far from 1 round differently on the way to the face plane.
        double scale = i % 4 == 0 ? 1 : (i % 4 == 1 ? 1e-150 : (i % 4 == 2 ? 7 : 1e150));
        for (double &c : p)
            c *= scale;
        ASSERT_TRUE(locatesAsReference(p));
    }
}

TEST_F(SqtLocation, BoundaryPointsLocateAsTheReference) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed);
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Sqt_Point> pts;
    // Axis points and the coordinate planes, with either zero, where the octant choice ties.
    for (double z0 : {0.0, -0.0})
        for (double a : {1.0, -1.0, 0.3, -0.3}) {
            pts.push_back({a, z0, z0});
            pts.push_back({z0, a, z0});
            pts.push_back({z0, z0, a});
            pts.push_back({z0, a, 0.7});
            pts.push_back({0.7, z0, a});
            pts.push_back({a, -0.7, z0});
        }
    for (int i = 0; i < 2000; ++i) {
        double x = u(rng) - 0.5, y = u(rng) - 0.5;
        pts.push_back({0.0, x, y});
        pts.push_back({x, -0.0, y});
        pts.push_back({x, y, 0.0});
    }
    // Vertices, edge midpoints and face centres, at several lengths.
    for (double s : {1.0, 3.0, 1e-3, 1e10})
        for (int v = 0; v < 12; ++v) {
            pts.push_back({Ivertex[v].x * s, Ivertex[v].y * s, Ivertex[v].z * s});
            for (int w = 0; w < 12; ++w)
                pts.push_back({(Ivertex[v].x + Ivertex[w].x) * s, (Ivertex[v].y + Ivertex[w].y) * s,
                               (Ivertex[v].z + Ivertex[w].z) * s});
        }
    // Points on the side planes, most of them evaluating to exactly 0.
    int exact = 0;
    for (int i = 0; i < 6000; ++i) {
        Sqt_Point p = onSidePlane(i % 15, u(rng), u(rng) * (i % 2 ? 1 : -1));
        exact += sqtEVAL(&p, &Sideplanes[i % 15]) == 0;
        pts.push_back(p);
    }
    EXPECT_GT(exact, 3000);
    // Centres of deep trixels, and corners of trixels of every depth to 20: the corners lie on
    // midlines of their ancestors, where the descent meets d equal to half. A step of one ulp
    // either way moves across the tie.
    for (int i = 0; i < 20000; ++i) {
        Sqt_Trixel t = randomName(rng, i % 2 ? 17 + i % 4 : 1 + i % 20);
        sq_xyz(&t);
        const double *c = i % 2 ? t.center : t.corners[i % 3];
        for (double dir : {0.0, (double)INFINITY, -(double)INFINITY}) {
            Sqt_Point p = {c[0], c[1], c[2]};
            if (dir != 0)
                p.y = nextafter(p.y, dir);
            pts.push_back(p);
        }
    }
    // The points where a truncation to 2^-19 steps.
    std::vector<Sqt_Point> steps = unitSteps(rng, 3000);
    EXPECT_GT(steps.size(), 4000u);
    pts.insert(pts.end(), steps.begin(), steps.end());
    // Points that give no number: zero, non-finite and subnormal.
    double tiny = 4.9e-324;
    pts.push_back({0, 0, 0});
    pts.push_back({NAN, 1, 1});
    pts.push_back({INFINITY, 1, 0});
    pts.push_back({-INFINITY, -INFINITY, -INFINITY});
    pts.push_back({tiny, tiny, tiny});
    pts.push_back({tiny, 0, -tiny});
    pts.push_back({1e308, 1e308, 1e308});
    for (const Sqt_Point &p : pts) {
        double c[3] = {p.x, p.y, p.z};
        ASSERT_TRUE(locatesAsReference(c));
    }
}

TEST_F(SqtLocation, ListedPointsAndTies) {
    struct Case {
        double x, y, z;
        int depth, inum;
        const char *path;
    } cases[] = {
        {1, 1, 1, 0, 2, ""},
        // On the edge of faces 2 and 3: x and y count as -, the octant's face 11 gives way across
        // its side 2.
        {0, 0, 1, 0, 4, ""},
        // On the edge 6-11 of faces 15 and 19, and on the edge 0-2 of faces 0 and 5.
        {0, 0, -1, 0, 20, ""},
        {1, 0, 0, 0, 6, ""},
    };
    for (const Case &c : cases) {
        double p[3] = {c.x, c.y, c.z};
        Sqt_Trixel t = located(p, c.depth);
        EXPECT_EQ(nameOf(t), std::to_string(c.inum) + ":" + c.path) << c.x << c.y << c.z;
    }
    for (int depth = 0; depth <= 19; ++depth) {
        double v1[3] = {Ivertex[1].x, Ivertex[1].y, Ivertex[1].z};
        double v0[3] = {Ivertex[0].x, Ivertex[0].y, Ivertex[0].z};
        EXPECT_EQ(nameOf(located(v1, depth)), "5:" + std::string(depth, '2'));
        EXPECT_EQ(nameOf(located(v0, depth)), "15:" + std::string(depth, '1'));
    }
}

TEST_F(SqtLocation, DegeneratePointsAndDepthsStayInsideTheName) {
    double zero[3] = {0, 0, 0}, nan3[3] = {NAN, NAN, NAN}, inf3[3] = {INFINITY, 1, 0};
    for (const double *p : {zero, nan3, inf3})
        for (int depth : {0, 5, 31, 40, -3}) {
            Sqt_Trixel t = located(p, depth);
            int want = depth < 0 ? 0 : std::min(depth, 31);
            ASSERT_EQ(t.len, want);
            ASSERT_TRUE(t.inum >= 1 && t.inum <= 20);
            ASSERT_EQ(t.string[want], '\0');
            for (int i = 0; i < want; ++i)
                ASSERT_TRUE(t.string[i] >= '1' && t.string[i] <= '4');
        }
}

TEST_F(SqtLocation, CornersOfRootsAndCentreChildren) {
    for (int f = 0; f < 20; ++f) {
        Sqt_Trixel root = named(f + 1, ""), mid = named(f + 1, "4");
        sq_xyz(&root);
        sq_xyz(&mid);
        for (int k = 0; k < 3; ++k) {
            const Sqt_Point &v = *sqtIcosvert[f][k];
            EXPECT_EQ(root.corners[k][0], v.x);
            EXPECT_EQ(root.corners[k][1], v.y);
            EXPECT_EQ(root.corners[k][2], v.z);
            // Corner k of the centre child is the midpoint of the side opposite vertex k.
            const Sqt_Point &a = *sqtIcosvert[f][(k + 1) % 3], &b = *sqtIcosvert[f][(k + 2) % 3];
            EXPECT_DOUBLE_EQ(mid.corners[k][0], (a.x + b.x) / 2);
            EXPECT_DOUBLE_EQ(mid.corners[k][1], (a.y + b.y) / 2);
            EXPECT_DOUBLE_EQ(mid.corners[k][2], (a.z + b.z) / 2);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(root.center[i],
                             (root.corners[0][i] + root.corners[1][i] + root.corners[2][i]) / 3);
    }
    // A corner child keeps its parent's corner at its own position.
    Sqt_Trixel c2 = named(9, "2"), parent = named(9, "");
    sq_xyz(&c2);
    sq_xyz(&parent);
    EXPECT_EQ(memcmp(c2.corners[1], parent.corners[1], sizeof c2.corners[1]), 0);
}

TEST_F(SqtLocation, SurfaceNormalsFollowTheCornerOrder) {
    // Base faces run clockwise seen from outside, so their normal points inwards; corner
    // children reverse the order, the centre child keeps it.
    for (int f = 1; f <= 20; ++f)
        for (const char *path : {"", "1", "2", "3", "4"}) {
            Sqt_Trixel t = named(f, path);
            sq_xyz(&t);
            double n[3];
            sq_surfacenormals(&t, n);
            double outward = n[0] * t.center[0] + n[1] * t.center[1] + n[2] * t.center[2];
            bool corner = path[0] != '\0' && path[0] != '4';
            if (corner)
                EXPECT_GT(outward, 0) << f << ":" << path;
            else
                EXPECT_LT(outward, 0) << f << ":" << path;
        }
}

TEST_F(SqtLocation, NormScalesCornersOnly) {
    Sqt_Trixel t = named(3, "4132");
    sq_xyz(&t);
    double centre[3];
    memcpy(centre, t.center, sizeof centre);
    sq_norm(&t, 123);
    for (int k = 0; k < 3; ++k) {
        const double *c = t.corners[k];
        EXPECT_NEAR(c[0] * c[0] + c[1] * c[1] + c[2] * c[2], 1, 1e-15);
    }
    EXPECT_EQ(memcmp(centre, t.center, sizeof centre), 0);
}

TEST_F(SqtLocation, EqualAndCopyLookOnlyAtTheName) {
    Sqt_Trixel a = named(4, "1234"), b = named(4, "1234");
    a.corners[0][0] = 5; // corners and centre do not take part
    b.center[2] = -1;
    EXPECT_EQ(sq_equal(&a, &b), 1);
    b.string[3] = '1';
    EXPECT_EQ(sq_equal(&a, &b), 0);
    a.len = b.len = 3; // only the first len characters count
    EXPECT_EQ(sq_equal(&a, &b), 1);
    b.inum = 5;
    EXPECT_EQ(sq_equal(&a, &b), 0);
    Sqt_Trixel c = named(1, "");
    c.len = 2;
    EXPECT_EQ(sq_equal(&c, &b), 0);

    Sqt_Trixel d;
    memset(&d, 'x', sizeof d);
    sq_copy(&d, &a, 0);
    EXPECT_EQ(d.inum, 4);
    EXPECT_EQ(d.len, 3);
    EXPECT_STREQ(d.string, "123");
    // Corners and centre are not copied: they keep their old bytes.
    std::string untouched(sizeof d.corners + sizeof d.center, 'x');
    EXPECT_EQ(memcmp(d.corners, untouched.data(), sizeof d.corners), 0);
    EXPECT_EQ(memcmp(d.center, untouched.data(), sizeof d.center), 0);
}

TEST_F(SqtLocation, TextForm) {
    struct Case {
        int inum;
        const char *path;
        int len;
        const char *text;
    } cases[] = {
        {12, "1234", 4, "(ta 12 1234 4)"}, {3, "", 0, "(ta  3  0)"},
        {5, "1234", 2, "(ta  5 12 2)"},    {0, "12", 2, "(Terr  0.\"12\" [2])"},
        {21, "", 0, "(Terr 21.\"\" [0])"},
    };
    char buf[SQ_TR2ASCII_SIZE];
    for (const Case &c : cases) {
        Sqt_Trixel t = named(c.inum, c.path);
        t.len = (mi_smallint)c.len;
        sq_tr2ascii(&t, buf);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(t.string[c.len], '\0'); // the path is cut at len in the record itself
    }
    sq_tr2ascii(nullptr, buf);
    EXPECT_STREQ(buf, "NaT");
    Sqt_Trixel t = named(1, "1");
    sq_tr2ascii(&t, nullptr); // nothing to write into

    Sqt_Trixel longest = named(-32768, std::string(31, '3'));
    sq_tr2ascii(&longest, buf);
    EXPECT_EQ(strlen(buf), 52u);
    // A record whose len is no name length still fits the buffer.
    longest.len = 32767;
    sq_tr2ascii(&longest, buf);
    EXPECT_LT(strlen(buf), size_t(SQ_TR2ASCII_SIZE));
}

std::vector<std::string> seen;

void collect(Sqt_Trixel *tra, char *text, int len) {
    EXPECT_STREQ(text, "");
    EXPECT_EQ(len, 0);
    seen.push_back(std::to_string(tra->inum) + ":" + std::string(tra->string) + "/" +
                   std::to_string(tra->len));
}

TEST_F(SqtLocation, ReaderCallsBackOncePerGroup) {
    std::string longGroup = "(ta 2 " + std::string(300, '1') + " 31)";
    struct Case {
        const char *text;
        std::vector<std::string> calls;
    } cases[] = {
        {"(ta 3 21 2)(ta 5 4 1)", {"3:21/2", "5:4/1"}},
        {"no group here ta 3 21 2", {}},
        {"", {}},
        {"  junk ( ta 12 1234 4 ) tail", {"12:1234/4"}},
        // Groups may nest; punctuation inside a group is skipped.
        {"((ta 7 ;1; 1))", {"7:1/1"}},
        // A path longer than a name keeps its first 31 characters.
        {longGroup.c_str(), {"2:" + std::string(31, '1') + "/31"}},
    };
    for (const Case &c : cases) {
        seen.clear();
        UserFunction = collect;
        sq_trparse(c.text);
        EXPECT_EQ(seen, c.calls) << c.text;
    }
    seen.clear();
    UserFunction = nullptr;
    sq_trparse("(ta 3 21 2)");
    EXPECT_TRUE(seen.empty());
    tr_action(collect);
    EXPECT_EQ(UserFunction, collect);
}

TEST_F(SqtLocation, TextFormReadsBack) {
    char buf[SQ_TR2ASCII_SIZE];
    for (const char *path : {"", "4", "1234", "3333333333333333333333333333333"}) {
        Sqt_Trixel t = named(17, path), back;
        sq_tr2ascii(&t, buf);
        UserFunction = nullptr;
        sq_trparse(buf);
        sq_currentlex(&back);
        EXPECT_EQ(nameOf(back), nameOf(t)) << buf;
    }
}

TEST_F(SqtLocation, CurrentLexTakesTheShorterOfLenAndPath) {
    struct Case {
        const char *text;
        const char *name;
    } cases[] = {
        {"(ta 3 1234 2)", "3:12"},
        {"(ta 3 12 9)", "3:12"},
        {"(ta 7 12)", "7:"},                  // no third field: len 0
        {"(ta 3 1234 4)(ta 3 12 4)", "3:12"}, // the first path's tail does not show through
        {"(ta 3 12 0)", "3:"},
        {"(ta 3 12 -5)", "3:12"}, // '-' is no word character: len reads as 5
    };
    UserFunction = nullptr;
    for (const Case &c : cases) {
        Sqt_Trixel t;
        sq_trparse(c.text);
        sq_currentlex(&t);
        EXPECT_EQ(nameOf(t), c.name) << c.text;
        EXPECT_EQ(t.string[t.len], '\0');
    }
}

void useWildRecord(Sqt_Trixel *tra, char *, int) {
    // A callback may hand a record read from any text straight to the name operations.
    char buf[SQ_TR2ASCII_SIZE];
    sq_xyz(tra);
    sq_tr2ascii(tra, buf);
    Sqt_Trixel copy;
    sq_copy(&copy, tra, 0);
    EXPECT_LE(copy.len, 32767);
    seen.push_back(buf);
}

TEST_F(SqtLocation, RecordsReadFromHostileTextStayInsideTheirName) {
    seen.clear();
    UserFunction = useWildRecord;
    sq_trparse("(ta 99 abc.def 500)(ta 0 12 3)(ta 70000 9 31)");
    UserFunction = nullptr;
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "(Terr 99.\"abc.def\" [500])");
    EXPECT_EQ(seen[1], "(Terr  0.\"12\" [3])");
}

} // namespace
