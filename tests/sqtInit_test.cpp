/*
 * Checks the icosahedron tables: 12 vertices, 20 faces and 15 side planes, tied together by
 * evaluating points against planes. sqt_icosinit computes the planes and sqtFactor, so a test that
 * reads them has to call it first. Several tests check one table against another, so a vertex out
 * of order shows up as a wrong sign or a value that is not 0.
 */
#include "sqtFuncs.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <set>
#include <utility>

namespace {

// f counts the faces from 0, one below the base face number in a trixel name, and k counts the
// corners from 0 to 2.
const Sqt_Point &vert(int f, int k) {
    return *sqtIcosvert[f][k];
}

TEST(SqtInit, ComputedTablesAreZeroBeforeAndStableAfterRepeatedInit) {
    // Each test runs in its own process, so nothing has initialised the tables yet.
    for (const Sqt_Plane &p : Sideplanes)
        EXPECT_TRUE(p.A == 0 && p.B == 0 && p.C == 0 && p.D == 0);
    EXPECT_EQ(sqtFactor, 0);
    sqt_icosinit();
    Sqt_Plane faces[20], sides[15];
    memcpy(faces, sqtIcosface, sizeof faces);
    memcpy(sides, Sideplanes, sizeof sides);
    double factor = sqtFactor;
    sqt_icosinit();
    // The bytes are compared, so a second run must not change even the last bit of a plane.
    EXPECT_EQ(memcmp(faces, sqtIcosface, sizeof faces), 0);
    EXPECT_EQ(memcmp(sides, Sideplanes, sizeof sides), 0);
    EXPECT_EQ(factor, sqtFactor);
    EXPECT_NEAR(sqtFactor, 0.7608453829, 1e-9);
}

TEST(SqtInit, VectorOperations) {
    Sqt_Point x, y, z, d;
    sqtMAKEPT(&x, 1, 0, 0);
    sqtMAKEPT(&y, 0, 1, 0);
    EXPECT_EQ(sqtCROSS(&x, &y, &z), &z);
    EXPECT_EQ(z.z, 1); // right-handed: x cross y = z
    // sqtCROSS returns its third argument, so the result can be used in the same expression.
    EXPECT_EQ(sqtCROSS(&y, &x, &z)->z, -1);
    sqtMAKEPT(&z, 2, 3, 4);
    EXPECT_EQ(sqtDOT(&z, &z), 29);
    sqtDIFF(&z, &x, &d);
    EXPECT_TRUE(d.x == 1 && d.y == 3 && d.z == 4);
    Sqt_Plane p = {0, 0, 2, 1};
    // The plane's D is subtracted: 2 * 4 - 1 = 7.
    EXPECT_EQ(sqtEVAL(&z, &p), 7);
}

TEST(SqtInit, SidePlanesCarryTheSidesOfEveryFaceWithTheGivenOrientation) {
    sqt_icosinit();
    for (int f = 0; f < 20; ++f)
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "face " << f << " side " << k);
            const Sqt_TriSide &side = sqtIcosside[f][k];
            // Side k lies opposite vertex k, so the other two corners must lie in its plane. For k
            // = 2 these are corners 0 and 1.
            EXPECT_NEAR(sqtEVAL(&vert(f, (k + 1) % 3), side.Iplane), 0, 1e-7);
            EXPECT_NEAR(sqtEVAL(&vert(f, (k + 2) % 3), side.Iplane), 0, 1e-7);
            double opposite = sqtEVAL(&vert(f, k), side.Iplane);
            // Each plane serves four faces, two at each of its two edges, so its normal cannot
            // point into all of them. dir records the sign for this face: with T_YE the face's own
            // vertex gives a positive value.
            if (side.dir == T_YE)
                EXPECT_GT(opposite, 0.1);
            else
                EXPECT_LT(opposite, -0.1);
            // The planar barycentric coordinate of the opposite vertex is 1.
            EXPECT_NEAR(fabs(opposite) / sqtFactor, 1, 1e-6);
        }
}

TEST(SqtInit, FacePlanesPointOutwardsAndHoldTheirVertices) {
    sqt_icosinit();
    for (int f = 0; f < 20; ++f) {
        EXPECT_NEAR(sqtIcosface[f].D, 0.7608452, 1e-6) << f;
        for (int v = 0; v < 12; ++v) {
            bool onFace = &Ivertex[v] == sqtIcosvert[f][0] || &Ivertex[v] == sqtIcosvert[f][1] ||
                          &Ivertex[v] == sqtIcosvert[f][2];
            // A negative value for the nine other vertices puts the rest of the solid behind the
            // plane, which means that the normal points outwards.
            double e = sqtEVAL(&Ivertex[v], &sqtIcosface[f]);
            if (onFace)
                EXPECT_NEAR(e, 0, 1e-7) << "face " << f << " vertex " << v;
            else
                EXPECT_LT(e, -0.1) << "face " << f << " vertex " << v;
        }
    }
}

TEST(SqtInit, EachEdgeLiesOnOneSidePlaneAndEachPlaneCarriesTwoEdges) {
    sqt_icosinit();
    std::set<std::pair<int, int>> edges;
    for (int f = 0; f < 20; ++f)
        for (int k = 0; k < 3; ++k) {
            int a = int(sqtIcosvert[f][k] - Ivertex),
                b = int(sqtIcosvert[f][(k + 1) % 3] - Ivertex);
            // The smaller index comes first, so an edge met from both of its faces is stored once:
            // 60 sides leave 30 edges.
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    ASSERT_EQ(edges.size(), 30u);
    int perPlane[15] = {};
    for (auto [a, b] : edges) {
        int carriers = 0;
        for (int k = 0; k < 15; ++k)
            if (fabs(sqtEVAL(&Ivertex[a], &Sideplanes[k])) < 1e-7 &&
                fabs(sqtEVAL(&Ivertex[b], &Sideplanes[k])) < 1e-7) {
                carriers++;
                perPlane[k]++;
            }
        EXPECT_EQ(carriers, 1) << a << "-" << b;
    }
    for (int k = 0; k < 15; ++k)
        EXPECT_EQ(perPlane[k], 2) << k;
}

TEST(SqtInit, NetTableHoldsCornersAndVertices) {
    sqt_icosinit();
    for (int f = 0; f < 5; ++f)
        EXPECT_TRUE(sqtIcos[f].b[0] == 170 && sqtIcos[f].b[1] == 71 && sqtIcos[f].b[2] == 0) << f;
    EXPECT_TRUE(sqtIcos[19].a[0] == 290 && sqtIcos[19].a[1] == 173);
    for (int f = 0; f < 20; ++f) {
        EXPECT_EQ(sqtIcos[f].C[0], vert(f, 2).x);
        EXPECT_EQ(sqtIcos[f].C[2], vert(f, 2).z);
        EXPECT_EQ(sqtIcos[f].Pa, 0);
    }
}

// sqt_icosinit is not called here, so this table has to be filled without it.
TEST(SqtInit, PowersOfTwo) {
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(sqtPow2[k], 1u << k);
}

} // namespace
