/*
 * Tests the mesh's neighbour searches against geometry: a trixel name goes to the search under
 * test, and the names that come back are judged by corner coordinates computed for both sides.
 * Depths up to five are walked trixel by trixel, with an index from corner positions to trixels as
 * the reference; deeper names are drawn at random, because 20 * 4^depth trixels soon become too
 * many to list. The check helpers use ASSERT macros, which leave just the helper, so their callers
 * look at HasFatalFailure() after each call and stop at the first bad trixel.
 */
#include "sqtDecl.h"
#include "sqt_names.h"
#include "sqtLocation.h"
#include "sqtTopology.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A fixed seed makes the random names the same in each run, so a failure can be repeated.
const unsigned kSeed = 7031977;

// Corner directions on the unit sphere: corners of trixels in different base faces lie on
// different planes, their directions coincide.
struct Corners {
    double c[3][3];
};

// Takes the trixel by value, so filling in and scaling the corners leaves the caller's record as
// it was. The corners must be computed before they are scaled to length 1.
Corners cornersOf(Sqt_Trixel t) {
    sq_xyz(&t);
    sq_norm(&t, 1);
    Corners k;
    memcpy(k.c, t.corners, sizeof k.c);
    return k;
}

// The tolerance absorbs rounding between two ways of reaching one corner. It stays far below the
// size of a trixel: even at depth 29, the deepest compared here, an edge is in the order of 1e-9.
bool same(const double *a, const double *b) {
    return fabs(a[0] - b[0]) < 1e-12 && fabs(a[1] - b[1]) < 1e-12 && fabs(a[2] - b[2]) < 1e-12;
}

// Compares all nine pairs. The corners of one trixel differ, so each matches at most one of the
// other's: 3 means the same trixel, 2 a common edge, 1 a touch at a corner.
int sharedCorners(const Corners &a, const Corners &b) {
    int n = 0;
    for (auto &p : a.c)
        for (auto &q : b.c)
            n += same(p, q);
    return n;
}

// The table's points are scaled to length 1 first, since p is a direction on the unit sphere.
bool isIcosahedronVertex(const double *p) {
    for (const Sqt_Point &v : Ivertex) {
        double m = sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        double u[3] = {v.x / m, v.y / m, v.z / m};
        if (fabs(p[0] - u[0]) < 1e-9 && fabs(p[1] - u[1]) < 1e-9 && fabs(p[2] - u[2]) < 1e-9)
            return true;
    }
    return false;
}

// All trixels of one depth indexed by the corners they have, the slow and obviously right oracle:
// corners are bucketed on a coarse grid and compared with a tolerance in the neighbouring cells.
class CornerIndex {
  public:
    explicit CornerIndex(const std::vector<Sqt_Trixel> &all) : all_(all) {
        for (size_t i = 0; i < all.size(); ++i) {
            corners_.push_back(cornersOf(all[i]));
            for (auto &p : corners_.back().c)
                cells_[cell(p)].push_back(i);
        }
    }
    // Indexes of the trixels that have corner p.
    std::set<size_t> at(const double *p) const {
        std::set<size_t> r;
        // Two roundings of one corner can fall into different cells: 0.12345 * 1e4 is 1234.5 and
        // goes to cell 1235, while a value a hair smaller goes to 1234. Hence the search one cell
        // to each side, with same() making the final decision.
        auto [x, y, z] = cell(p);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    auto it = cells_.find({x + dx, y + dy, z + dz});
                    if (it == cells_.end())
                        continue;
                    for (size_t i : it->second)
                        for (auto &q : corners_[i].c)
                            if (same(p, q))
                                r.insert(i);
                }
        return r;
    }
    const Corners &corners(size_t i) const { return corners_[i]; }
    std::set<std::string> names(const std::set<size_t> &idx) const {
        std::set<std::string> r;
        for (size_t i : idx)
            r.insert(nameOf(all_[i]));
        return r;
    }

  private:
    using Cell = std::tuple<long, long, long>;
    // Cells are 1e-4 wide, far more than the tolerance of same(), so one step to each side is
    // enough.
    static Cell cell(const double *p) {
        return {lround(p[0] * 1e4), lround(p[1] * 1e4), lround(p[2] * 1e4)};
    }
    // A reference, not a copy: the list must outlive the index and keep its order, as the stored
    // numbers are positions in it.
    const std::vector<Sqt_Trixel> &all_;
    std::vector<Corners> corners_;
    std::map<Cell, std::vector<size_t>> cells_;
};

TEST(SqtTopology, ListedEdgeNeighbours) {
    // In code, bit d is set when neighbour d lies in another base face, and the bits from 3 up
    // count the neighbours in the same face. For 1:1, directions 1 and 2 cross over and one
    // neighbour stays inside: 2 + 4 + 1 * 8 = 14.
    struct Case {
        int inum;
        const char *path;
        const char *n0, *n1, *n2;
        int code;
    } cases[] = {
        {1, "", "2:", "6:", "5:", 7},          {16, "", "20:", "7:", "17:", 7},
        {1, "1", "1:4", "6:1", "5:3", 14},     {1, "4", "1:1", "1:2", "1:3", 24},
        {1, "14", "1:11", "1:12", "1:13", 24}, {1, "41", "1:44", "1:21", "1:31", 24},
    };
    for (const Case &c : cases) {
        Sqt_Trixel t = named(c.inum, c.path), nb[3];
        EXPECT_EQ(sq_neighbors(&t, nb), c.code) << c.inum << ":" << c.path;
        EXPECT_EQ(nameOf(nb[0]), c.n0) << c.inum << ":" << c.path;
        EXPECT_EQ(nameOf(nb[1]), c.n1) << c.inum << ":" << c.path;
        EXPECT_EQ(nameOf(nb[2]), c.n2) << c.inum << ":" << c.path;
    }
    for (int f = 1; f <= 20; ++f) {
        Sqt_Trixel t = named(f, ""), nb[3];
        EXPECT_EQ(sq_neighbors(&t, nb), 7);
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(nb[d].inum, sqtAdjacencyList[f][1 + d]);
    }
}

// What every edge neighbour must satisfy, checked against corners computed from coordinates.
void checkEdgeNeighbours(const Sqt_Trixel &t) {
    Sqt_Trixel nb[3];
    int code = sq_neighbors(&t, nb);
    Corners ct = cornersOf(t);
    int crossing = 0;
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE(nameOf(t) + " direction " + std::to_string(d) + ": " + nameOf(nb[d]));
        ASSERT_EQ(nb[d].len, t.len);
        // Exactly two: three would mean that the search returned t itself.
        ASSERT_EQ(sharedCorners(ct, cornersOf(nb[d])), 2);
        bool across = nb[d].inum != t.inum;
        ASSERT_EQ((code >> d) & 1, across ? 1 : 0);
        crossing += across;
        // One neighbour alone agrees, and its back direction leads home.
        Sqt_Trixel one, home;
        int back = sq_getneighbor(&t, &one, d);
        ASSERT_TRUE(sq_equal(&one, &nb[d]));
        // -1 is the answer for a refused direction, so it is ruled out before back is used as one.
        ASSERT_GE(back, 0);
        sq_getneighbor(&one, &home, back);
        ASSERT_TRUE(sq_equal(&home, &t)) << "came back to " << nameOf(home);
    }
    ASSERT_EQ(code >> 3, 3 - crossing);
    // Sharing two corners would also hold if one neighbour came back three times, so the three
    // must differ.
    ASSERT_FALSE(sq_equal(&nb[0], &nb[1]) || sq_equal(&nb[1], &nb[2]) || sq_equal(&nb[0], &nb[2]));
}

TEST(SqtTopology, EdgeNeighboursShareAnEdgeToDepthFive) {
    for (int level = 0; level <= 5; ++level)
        for (const Sqt_Trixel &t : allOfDepth(level)) {
            checkEdgeNeighbours(t);
            if (HasFatalFailure())
                return;
        }
}

TEST(SqtTopology, EdgeNeighboursShareAnEdgeDeeper) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed);
    std::mt19937 rng(kSeed);
    for (int i = 0; i < 5000; ++i) {
        // Depths run from 6 to 20.
        checkEdgeNeighbours(randomName(rng, 6 + i % 15));
        if (HasFatalFailure())
            return;
    }
}

TEST(SqtTopology, GetNeighborRejectsDirectionsOutsideZeroToTwo) {
    // trb starts with a recognisable name, to show that a refused direction leaves the output
    // alone.
    Sqt_Trixel t = named(3, "12"), trb = named(9, "4444");
    for (int dir : {3, -1, 100}) {
        EXPECT_EQ(sq_getneighbor(&t, &trb, dir), -1);
        EXPECT_EQ(nameOf(trb), "9:4444");
    }
}

// Checks the synonyms of the corner child t against the trixels around its outer corner.
void checkSynonyms(const Sqt_Trixel &t, const CornerIndex &index, size_t self) {
    // There are always six slots, but only five other trixels around an ordinary corner and four
    // around an icosahedron vertex; the spare slots repeat earlier entries.
    Sqt_Trixel syns[6];
    int id = sq_synonyms(&t, syns);
    // The last digit must be 1 to 3, giving corner 0 to 2. A 4 would index past the three corners,
    // so the caller skips those trixels.
    int corner = t.string[t.len - 1] - '1'; // a corner child keeps its parent's corner here
    std::set<size_t> around = index.at(index.corners(self).c[corner]);
    ASSERT_TRUE(around.size() == 5 || around.size() == 6) << nameOf(t);
    std::set<std::string> got{nameOf(t)};
    for (const Sqt_Trixel &s : syns)
        got.insert(nameOf(s));
    ASSERT_EQ(got, index.names(around)) << nameOf(t);
    if (around.size() == 6) {
        // Six around the corner: t and five others, so only the last slot is a repeat.
        ASSERT_TRUE(sq_equal(&syns[5], &syns[4])) << nameOf(t);
        std::set<std::string> five;
        for (int k = 0; k < 5; ++k)
            five.insert(nameOf(syns[k]));
        ASSERT_EQ(five.size(), 5u) << nameOf(t);
    } else {
        // Five around the corner: t and four others in slots 0 to 3, so slots 4 and 5 repeat slots
        // 3 and 2.
        ASSERT_TRUE(sq_equal(&syns[4], &syns[3]) && sq_equal(&syns[5], &syns[2])) << nameOf(t);
    }
    // The returned number is the least trixel number of the whole set around the corner, so it
    // is the same from each of them.
    long least = sq_tr2n(&t);
    for (const Sqt_Trixel &s : syns)
        least = std::min(least, sq_tr2n(&s));
    ASSERT_EQ(id, least);
}

TEST(SqtTopology, SynonymsGoRoundTheOuterCornerToDepthFive) {
    // Starts at depth 1, because a base face has no last digit to choose a corner by.
    for (int level = 1; level <= 5; ++level) {
        std::vector<Sqt_Trixel> all = allOfDepth(level);
        CornerIndex index(all);
        int fives = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            const Sqt_Trixel &t = all[i];
            if (t.string[t.len - 1] == '4')
                continue;
            checkSynonyms(t, index, i);
            if (HasFatalFailure())
                return;
            fives += isIcosahedronVertex(index.corners(i).c[t.string[t.len - 1] - '1']);
        }
        EXPECT_EQ(fives, 60) << level; // 12 vertices, 5 trixels around each
    }
}

TEST(SqtTopology, CornerNeighboursAreExactlyTheTrixelsSharingACornerToDepthFive) {
    for (int level = 0; level <= 5; ++level) {
        std::vector<Sqt_Trixel> all = allOfDepth(level);
        CornerIndex index(all);
        for (size_t i = 0; i < all.size(); ++i) {
            Sqt_Trixel t = all[i], bunch[18];
            int n = sq_12neighbors(&t, bunch);
            // The search gets a pointer to t itself, so its name, length and terminator must be
            // the same afterwards.
            ASSERT_TRUE(sq_equal(&t, &all[i])) << "the trixel was not restored";
            ASSERT_EQ(t.string[t.len], '\0');
            std::set<size_t> sharing;
            for (auto &p : index.corners(i).c) {
                std::set<size_t> s = index.at(p);
                sharing.insert(s.begin(), s.end());
            }
            sharing.erase(i);
            std::set<std::string> got;
            for (int k = 0; k < n; ++k)
                got.insert(nameOf(bunch[k]));
            ASSERT_EQ(got.size(), size_t(n)) << nameOf(t) << ": a trixel came twice";
            ASSERT_EQ(got, index.names(sharing)) << nameOf(t);
            int vertices = 0;
            for (auto &p : index.corners(i).c)
                vertices += isIcosahedronVertex(p);
            // Three corners with six trixels each give 18; taking off t three times and each edge
            // neighbour's second count leaves 18 - 3 - 3 = 12. One corner with five trixels makes
            // it 11. A base face has five at all three: 15 - 3 - 3 = 9.
            ASSERT_EQ(n, level == 0 ? 9 : (vertices ? 11 : 12)) << nameOf(t);
        }
    }
}

TEST(SqtTopology, CornerNeighboursDeeper) {
    SCOPED_TRACE(testing::Message() << "seed " << kSeed);
    std::mt19937 rng(kSeed);
    for (int i = 0; i < 3000; ++i) {
        Sqt_Trixel t = randomName(rng, 6 + i % 24), bunch[18];
        // Names that run along the edge to a vertex reach the vertex-touching case.
        if (i % 5 == 0)
            memset(t.string, '1' + i % 3, t.len);
        int n = sq_12neighbors(&t, bunch);
        Corners ct = cornersOf(t);
        int vertices = 0;
        for (auto &p : ct.c)
            vertices += isIcosahedronVertex(p);
        // A name of one repeated digit from 1 to 3 keeps the same corner at each level, so it
        // touches a vertex and has 11 neighbours.
        ASSERT_EQ(n, vertices ? 11 : 12) << nameOf(t);
        std::set<std::string> got;
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(bunch[k].len, t.len);
            ASSERT_GE(sharedCorners(ct, cornersOf(bunch[k])), 1)
                << nameOf(t) << " " << nameOf(bunch[k]);
            got.insert(nameOf(bunch[k]));
        }
        // No index exists at these depths. The right count of distinct trixels, each touching t
        // and none being t, leaves no room for a wrong or absent one.
        ASSERT_EQ(got.size(), size_t(n));
        ASSERT_EQ(got.count(nameOf(t)), 0u);
    }
}

TEST(SqtTopology, NamesWithoutRoomForAnotherDigitGiveNoCornerNeighbours) {
    Sqt_Trixel bunch[18];
    Sqt_Trixel full = named(5, std::string(31, '2'));
    EXPECT_EQ(sq_12neighbors(&full, bunch), 0);
    Sqt_Trixel t30 = named(5, std::string(30, '2'));
    // One digit shorter is accepted; the count is 11 because a name of only 2s touches a vertex.
    EXPECT_EQ(sq_12neighbors(&t30, bunch), 11);
}

TEST(SqtTopology, NamesWithForeignCharactersStayInsideTheTables) {
    // Such names are refused where they enter; whatever reaches these operations must not lead
    // outside a table or a name.
    Sqt_Trixel odd = named(0, "1x9\x01"), nb[3], bunch[18], syns[6];
    // A length beyond the 31 digits of the longest name used here.
    odd.len = 40;
    sq_neighbors(&odd, nb);
    for (const Sqt_Trixel &n : nb)
        EXPECT_TRUE(n.inum >= 0 && n.inum <= 20);
    EXPECT_EQ(sq_12neighbors(&odd, bunch), 0);
    odd.len = 4;
    odd.inum = 25;
    // The results of these two calls are not compared; the test is that they return.
    sq_synonyms(&odd, syns);
    sq_12neighbors(&odd, bunch);
}

} // namespace
