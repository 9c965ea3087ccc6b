// Rebuilding shoreline polygons from binned pieces: following a polygon across bin edges by side
// and point, across 180 degrees and round a pole, a polygon that passes one edge point twice,
// closed rings inside one bin, and pieces that cannot be followed.
#include "shorerings.h"

#include <gtest/gtest.h>

namespace {

// 10-degree bins: 36 columns from longitude 0 eastward, 18 rows from the north.
const int BIN = 600, NX = 36;
enum { S = 0, E = 1, N = 2, W = 3, NONE = 4 };

// The bin whose south-west corner is (lat, lon) in degrees.
int binAt(int lat, int lon) {
    int col = ((lon % 360) + 360) % 360 / 10;
    return (90 - lat - 10) / 10 * NX + col;
}

GshhgPiece piece(int polygon, int level, int bin, int entry, int exit, std::vector<MinPoint> pts) {
    GshhgPiece p;
    p.level = level;
    p.polygon = polygon;
    p.ant = 0;
    p.bin = bin;
    p.entrySide = entry;
    p.exitSide = exit;
    p.pts = std::move(pts);
    return p;
}

GshhgFile shoreFile(std::vector<GshhgPiece> pieces) {
    GshhgFile f;
    f.kind = GSHHG_SHORE;
    f.binMinutes = BIN;
    f.pieces = std::move(pieces);
    return f;
}

// A square from 2 to 8 degrees north and from 5 to 15 degrees east, cut at 10 degrees east:
// one piece in the bin west of the cut, one in the bin east of it.
std::vector<GshhgPiece> straddlingSquare(int polygon) {
    return {
        piece(polygon, 1, binAt(0, 0), E, E, {{480, 600}, {480, 300}, {120, 300}, {120, 600}}),
        piece(polygon, 1, binAt(0, 10), W, W, {{120, 600}, {120, 900}, {480, 900}, {480, 600}})};
}

TEST(ShoreRings, PiecesAreFollowedAcrossBinEdges) {
    std::vector<GshhgPiece> pieces = straddlingSquare(7);
    // Decoys: the same polygon entering the east bin elsewhere, and another polygon entering
    // at the very point; neither continues the square.
    pieces.insert(pieces.begin() + 1,
                  piece(7, 1, binAt(0, 10), W, W, {{60, 600}, {60, 700}, {30, 600}}));
    pieces.push_back(piece(8, 1, binAt(0, 10), W, W, {{120, 600}, {100, 700}, {80, 600}}));
    long broken = -1;
    std::vector<ShoreRing> rings = rebuildRings(shoreFile(pieces), &broken);
    ASSERT_GE(rings.size(), 1u);
    EXPECT_EQ(rings[0].polygon, 7);
    EXPECT_EQ(rings[0].level, 1);
    EXPECT_EQ(rings[0].turns, 0);
    EXPECT_EQ(rings[0].pts,
              (std::vector<MinPoint>{
                  {480, 600}, {480, 300}, {120, 300}, {120, 600}, {120, 900}, {480, 900}}));
    // The decoys lead nowhere: each is a walk that cannot be closed.
    EXPECT_EQ(rings.size(), 1u);
    EXPECT_EQ(broken, 2);
}

TEST(ShoreRings, RingAcross180KeepsItsLongitudesContinuous) {
    // From 175 E to 175 W: the west piece meets 180 as 10800, the east one as -10800.
    std::vector<GshhgPiece> pieces = {
        piece(3, 1, binAt(40, 170), E, E,
              {{2700, 10800}, {2700, 10500}, {2500, 10500}, {2500, 10800}}),
        piece(3, 1, binAt(40, -180), W, W,
              {{2500, -10800}, {2500, -10500}, {2700, -10500}, {2700, -10800}}),
    };
    long broken = -1;
    std::vector<ShoreRing> rings = rebuildRings(shoreFile(pieces), &broken);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(rings[0].turns, 0);
    EXPECT_EQ(rings[0].pts, (std::vector<MinPoint>{{2700, 10800},
                                                   {2700, 10500},
                                                   {2500, 10500},
                                                   {2500, 10800},
                                                   {2500, 11100},
                                                   {2700, 11100}}));
}

TEST(ShoreRings, RingRoundThePoleEndsATurnAway) {
    // Eastward through every bin of the southernmost row, entering west and leaving east.
    std::vector<GshhgPiece> pieces;
    for (int col = 0; col < NX; col++) {
        int w = col * BIN - (col >= NX / 2 ? 21600 : 0);
        pieces.push_back(piece(4, 1, binAt(-90, col * 10), W, E,
                               {{-5100, w}, {-5000, w + BIN / 2}, {-5100, w + BIN}}));
    }
    long broken = -1;
    std::vector<ShoreRing> rings = rebuildRings(shoreFile(pieces), &broken);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(rings[0].turns, 1);
    ASSERT_EQ(rings[0].pts.size(), 2u * NX);
    EXPECT_EQ(rings[0].pts.front(), (MinPoint{-5100, 0}));
    EXPECT_EQ(rings[0].pts.back(), (MinPoint{-5000, 21600 - BIN / 2}));
}

TEST(ShoreRings, PolygonThroughOneEdgePointTwiceCloses) {
    // Four pieces that each start and end at P on the edge between two bins: P to P in the
    // west bin, in the east bin, again in the west bin and again in the east bin. Matching ends
    // alone would close every piece on itself.
    MinPoint P{300, 600};
    std::vector<GshhgPiece> pieces = {
        piece(5, 1, binAt(0, 0), E, E, {P, {400, 500}, {300, 400}, P}),
        piece(5, 1, binAt(0, 10), W, W, {P, {400, 700}, {300, 800}, P}),
        piece(5, 1, binAt(0, 0), E, E, {P, {200, 500}, {100, 550}, P}),
        piece(5, 1, binAt(0, 10), W, W, {P, {200, 700}, {100, 650}, P}),
    };
    long broken = -1;
    std::vector<ShoreRing> rings = rebuildRings(shoreFile(pieces), &broken);
    EXPECT_EQ(broken, 0);
    size_t points = 0;
    for (const ShoreRing &r : rings) {
        EXPECT_EQ(r.turns, 0);
        points += r.pts.size();
    }
    // Every piece is used once, adding P and its two points between.
    EXPECT_EQ(points, 4u * 3);
    EXPECT_EQ(rings.size(), 2u);
}

TEST(ShoreRings, ClosedRingsLevelsAndBrokenWalks) {
    std::vector<GshhgPiece> pieces = {
        // A lake inside one bin, its first point repeated at the end.
        piece(1, 2, binAt(50, 20), NONE, NONE,
              {{3100, 1300}, {3200, 1300}, {3200, 1400}, {3100, 1300}}),
        // The Antarctic grounding line (level 6) is not a fill polygon.
        piece(2, 6, binAt(-80, 0), NONE, NONE,
              {{-4900, 10}, {-4900, 90}, {-4850, 50}, {-4900, 10}}),
        // Leaves east, but the bin there holds nothing that enters from the west.
        piece(9, 1, binAt(0, 0), S, E, {{0, 300}, {100, 600}}),
        // Leaves north of the northernmost row.
        piece(6, 1, binAt(80, 0), S, N, {{4800, 100}, {5400, 200}}),
    };
    long broken = -1;
    std::vector<ShoreRing> rings = rebuildRings(shoreFile(pieces), &broken);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].level, 2);
    EXPECT_EQ(rings[0].pts, (std::vector<MinPoint>{{3100, 1300}, {3200, 1300}, {3200, 1400}}));
    EXPECT_EQ(broken, 2);
}

} // namespace
