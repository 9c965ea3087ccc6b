// Building WDBTILE files: layer rules for GSHHG lines, cutting at tile edges, joining pieces,
// and the file layout read back with an independent reader.
#include "mkwdbtile_reader.h"
#include "wdbbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using Line = std::vector<MinPoint>;

// Degrees to a point in arc minutes.
MinPoint deg(double lat, double lon) {
    // Rounds instead of truncating, so a product that lands just under a whole minute is not moved
    // by one, also for negative degrees. deg(-1, 30) gives {-60, 1800}.
    return {(int)std::lround(lat * 60), (int)std::lround(lon * 60)};
}

TEST(WdbBuild, SourcesGoToTheirLayers) {
    GshhgFile shore{GSHHG_SHORE, 300, {}, {1e6, 10.0}};
    // level, polygon, ant -> layer (-1 = left out)
    struct {
        int level, polygon, ant, layer;
    } shoreCases[] = {{1, 0, 0, 0}, {1, 0, 1, 0},  {2, 0, 0, 1}, {3, 0, 0, 1},
                      {4, 0, 0, 1}, {6, 0, 0, -1}, {5, 0, 0, -1}};
    for (auto c : shoreCases)
        shore.pieces.push_back({c.level, c.polygon, c.ant, {{0, 0}, {1, 1}}});
    std::vector<SourceLine> out;
    gshhgSources(DEFAULT_SCALE, shore, defaultSourceOptions(), &out);
    std::vector<int> layers, lakeShores;
    for (const SourceLine &s : out) {
        layers.push_back(s.layer);
        lakeShores.push_back(s.lakeShore);
    }
    EXPECT_EQ(layers, (std::vector<int>{0, 0, 1, 1, 1}));
    EXPECT_EQ(lakeShores, (std::vector<int>{0, 0, 1, 1, 1}));

    // Large land from level 1, a 10 km^2 island (3.6 km across, 3 px from zoom 19) last; lakes
    // never before level 2.
    out.clear();
    shore.pieces = {
        {1, 0, 0, {{0, 0}, {1, 1}}}, {1, 1, 0, {{0, 0}, {1, 1}}}, {2, 0, 0, {{0, 0}, {1, 1}}}};
    gshhgSources(DEFAULT_SCALE, shore, defaultSourceOptions(), &out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].minLevel, 1);
    EXPECT_EQ(out[1].minLevel, LEVEL_MAX);
    EXPECT_EQ(out[2].minLevel, 2);
    EXPECT_NE(out[0].group, out[1].group);

    // Borders and rivers by level, with and without the optional classes.
    GshhgFile border{GSHHG_BORDER, 300, {}, {}}, river{GSHHG_RIVER, 300, {}, {}};
    for (int l = 1; l <= 3; l++)
        border.pieces.push_back({l, -1, 0, {{0, 0}, {1, 1}}});
    for (int l = 0; l <= 10; l++)
        river.pieces.push_back({l, -1, 0, {{0, 0}, {1, 1}}});
    struct {
        bool intermittent, canals, marine;
        std::vector<int> layers;  // borders then rivers, in order
        std::vector<int> classes; // river levels kept
    } optCases[] = {
        {false, false, false, {2, 3, 1, 1, 1, 1, 1}, {0, 1, 2, 3, 4}},
        {true, false, true, {2, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {false, true, false, {2, 3, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 8, 9, 10}},
    };
    for (const auto &c : optCases) {
        SourceOptions opt = defaultSourceOptions();
        opt.intermittent = c.intermittent;
        opt.canals = c.canals;
        opt.marine = c.marine;
        out.clear();
        gshhgSources(DEFAULT_SCALE, border, opt, &out);
        size_t nb = out.size();
        gshhgSources(DEFAULT_SCALE, river, opt, &out);
        std::vector<int> got, classes;
        for (size_t i = 0; i < out.size(); i++) {
            got.push_back(out[i].layer);
            if (i >= nb)
                classes.push_back((int)(-200 - out[i].group));
        }
        EXPECT_EQ(got, c.layers);
        EXPECT_EQ(classes, c.classes);
    }
    // A layer switched off takes nothing.
    SourceOptions noRivers = defaultSourceOptions();
    noRivers.layers[1] = false;
    out.clear();
    gshhgSources(DEFAULT_SCALE, river, noRivers, &out);
    EXPECT_TRUE(out.empty());
}

// Tiles are 20 degrees on a side, counted from latitude -90 and longitude -180: deg(1, 1) lies in
// [91 / 20][181 / 20] = [4][9]. Latitude 90 and longitude 180 would give 9 and 18, one past the
// last tile, and must fall back to 8 and 17.
TEST(WdbBuild, CutAtTiles) {
    struct Piece {
        int ilat, ilon;
        Line pts;
    };
    // Each cut point ends one piece and starts the next, so the line has no gap at the edge. The
    // cuts fall on whole minutes and can be compared exactly: from (9, 0) to (13, 40) latitude
    // rises 0.1 degree per degree of longitude, which puts them at (10, 10) and (11, 20). A line
    // through a corner is cut once, with no one-point piece in a side tile.
    struct {
        const char *what;
        Line line;
        std::vector<Piece> pieces;
    } cases[] = {
        {"inside one tile",
         {deg(1, 1), deg(2, 5), deg(3, 1)},
         {{4, 9, {deg(1, 1), deg(2, 5), deg(3, 1)}}}},
        {"across a meridian edge",
         {deg(0, 10), deg(0, 30)},
         {{4, 9, {deg(0, 10), deg(0, 20)}}, {4, 10, {deg(0, 20), deg(0, 30)}}}},
        {"back across it, westward",
         {deg(5, 30), deg(5, 10), deg(6, 10)},
         {{4, 10, {deg(5, 30), deg(5, 20)}}, {4, 9, {deg(5, 20), deg(5, 10), deg(6, 10)}}}},
        {"through a tile corner",
         {deg(5, 15), deg(15, 25)},
         {{4, 9, {deg(5, 15), deg(10, 20)}}, {5, 10, {deg(10, 20), deg(15, 25)}}}},
        {"across two edges, between them in a third tile",
         {deg(9, 0), deg(13, 40)},
         {{4, 9, {deg(9, 0), deg(10, 10)}},
          {5, 9, {deg(10, 10), deg(11, 20)}},
          {5, 10, {deg(11, 20), deg(13, 40)}}}},
        {"along a parallel edge: the tile north of it",
         {deg(10, 1), deg(10, 5)},
         {{5, 9, {deg(10, 1), deg(10, 5)}}}},
        {"ending on an edge: no empty piece",
         {deg(1, 1), deg(1, 20)},
         {{4, 9, {deg(1, 1), deg(1, 20)}}}},
        {"the north-east corner of the world",
         {deg(89, 179), deg(90, 180)},
         {{8, 17, {deg(89, 179), deg(90, 180)}}}},
    };
    for (const auto &c : cases) {
        std::vector<TilePiece> got = cutAtTiles(c.line);
        // A wrong count ends the test here, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(got.size(), c.pieces.size()) << c.what;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].ilat, c.pieces[i].ilat) << c.what << ", piece " << i;
            EXPECT_EQ(got[i].ilon, c.pieces[i].ilon) << c.what << ", piece " << i;
            EXPECT_EQ(got[i].pts, c.pieces[i].pts) << c.what << ", piece " << i;
        }
    }
}

// Pieces join where exactly two ends meet inside the tile. The first piece keeps its direction and
// others are attached to either end of it, reversed if needed, so {c, b, a} with {c, d} becomes
// {d, c, b, a} and not {a, b, c, d}.
TEST(WdbBuild, JoinPieces) {
    // Tile [4][9]: -10..10 degrees latitude, 0..20 longitude.
    MinPoint a = deg(1, 1), b = deg(2, 2), c = deg(3, 3), d = deg(4, 4), e = deg(5, 5);
    MinPoint edge = deg(10, 4); // on the tile's north edge
    struct {
        const char *what;
        std::vector<Line> pieces;
        std::vector<Line> lines;
    } cases[] = {
        {"end to start", {{a, b, c}, {c, d}}, {{a, b, c, d}}},
        {"end to end: the second reversed", {{a, b, c}, {d, c}}, {{a, b, c, d}}},
        {"start to start", {{c, b, a}, {c, d}}, {{d, c, b, a}}},
        {"found backward from a later piece", {{c, d}, {a, b, c}}, {{a, b, c, d}}},
        {"a chain of three", {{a, b}, {c, d}, {b, c}}, {{a, b, c, d}}},
        {"a confluence: three ends meet, nothing joins",
         {{a, c}, {b, c}, {c, d}},
         {{a, c}, {b, c}, {c, d}}},
        {"a cycle closes", {{a, b}, {b, c}, {c, a}}, {{a, b, c, a}}},
        {"a closed piece touched by another stays apart",
         {{a, b, c, a}, {a, d}},
         {{a, b, c, a}, {a, d}}},
        {"a closed piece alone", {{a, b, c, a}}, {{a, b, c, a}}},
        {"pieces meeting on the tile edge stay apart",
         {{a, edge}, {edge, e}},
         {{a, edge}, {edge, e}}},
    };
    // The indices 4 and 9 tell joinPieces where the tile's edges are: the north edge of row 4 is
    // at -90 + 5 * 20 = 10 degrees, the latitude of edge.
    for (const auto &cs : cases)
        EXPECT_EQ(joinPieces(cs.pieces, 4, 9), cs.lines) << cs.what;
}

TEST(WdbBuild, FileLayoutReadsBack) {
    // One coastline crossing from tile [4][9] into [4][10], given in two pieces that meet inside
    // tile [4][10]; a border in [4][9]; a lake with a repeated point; a river of one point.
    std::vector<SourceLine> src = {
        {0, 1, 7, {deg(0, 10), deg(1, 15), deg(1, 25)}},
        {0, 1, 7, {deg(1, 25), deg(-1, 30), deg(0, 35)}},
        {2, 1, -101, {deg(5, 5), deg(6, 6)}},
        {1, 2, 3, {deg(2, 2), deg(2, 2), deg(2, 3), deg(3, 3), deg(2, 2)}, true},
        {1, 2, -201, {deg(7, 7), deg(7, 7)}},
    };
    std::vector<WdbLine> lines = buildLines(DEFAULT_SCALE, src);
    std::string bytes;
    ASSERT_TRUE(wdbtileBytes(lines, &bytes));
    std::vector<ReadLine> back;
    ASSERT_EQ(readWdbtile(bytes, &back), "");

    // Tile [4][9] first (index order), its layers in order; then [4][10] with the joined coast.
    ASSERT_EQ(back.size(), 4u);
    struct {
        int ilat, ilon, layer, firstLevel;
        Line pts;
    } want[] = {
        {4, 9, 0, 1, {deg(0, 10), deg(1, 15), deg(1, 20)}},
        {4, 9, 1, 2, {deg(2, 2), deg(2, 3), deg(3, 3), deg(2, 2)}},
        {4, 9, 2, 1, {deg(5, 5), deg(6, 6)}},
        {4, 10, 0, 1, {deg(1, 20), deg(1, 25), deg(-1, 30), deg(0, 35)}},
    };
    for (size_t i = 0; i < back.size(); i++) {
        EXPECT_EQ(back[i].ilat, want[i].ilat) << i;
        EXPECT_EQ(back[i].ilon, want[i].ilon) << i;
        EXPECT_EQ(back[i].layer, want[i].layer) << i;
        Line pts;
        for (const ReadPoint &p : back[i].pts)
            pts.push_back({p.lat, p.lon});
        EXPECT_EQ(pts, want[i].pts) << i;
        EXPECT_EQ(back[i].pts.back().level, 0) << i;
        EXPECT_EQ(back[i].pts.front().level, want[i].firstLevel) << i;
    }

    // The index: the two tiles' offsets, zero elsewhere; each list ends with six zero bytes.
    auto be32 = [&](int t) {
        return (long)(unsigned char)bytes[4 * t] << 24 | (unsigned char)bytes[4 * t + 1] << 16 |
               (unsigned char)bytes[4 * t + 2] << 8 | (unsigned char)bytes[4 * t + 3];
    };
    long first = 4 * 18 + 9, second = 4 * 18 + 10;
    EXPECT_EQ(be32((int)first), 648);
    EXPECT_EQ(be32((int)second), 648 + 6 * (3 + 4 + 2) + 6);
    for (int t = 0; t < 162; t++)
        if (t != first && t != second) {
            EXPECT_EQ(be32(t), 0) << "tile " << t;
        }
    EXPECT_EQ(bytes.size(), 648u + 6 * (3 + 4 + 2 + 1) + 6 * (4 + 1));
    EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string(6, '\0'));
    // The flag word of the first record: level 1, file layer 1.
    EXPECT_EQ((unsigned char)bytes[648], 0);
    EXPECT_EQ((unsigned char)bytes[649], 0x11);
    // The high flag byte of tile [4][9]'s records (coast, lake, border): the lake shore bit on the
    // lake's four points only.
    std::string high;
    for (int k = 0; k < 9; k++)
        high += (char)('0' + bytes[648 + 6 * k]);
    EXPECT_EQ(high, "000111100");

    WdbSummary s = summarize(lines);
    EXPECT_EQ(s.lines[0], 2);
    EXPECT_EQ(s.points[0], 7);
    EXPECT_EQ(s.levels[0][0], 2);
    EXPECT_EQ(s.lines[3], 0);

    // The same input gives the same bytes.
    std::string again;
    ASSERT_TRUE(wdbtileBytes(buildLines(DEFAULT_SCALE, src), &again));
    EXPECT_EQ(again, bytes);
}

TEST(WdbBuild, WriteFileAtomic) {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/wdbbuild_testXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/WDBTILE", err;
    { std::ofstream(path) << "old contents"; }
    // The new text is shorter than the old, so any remainder of the old contents would show.
    ASSERT_EQ(writeFileAtomic(path, "new", &err), 0) << err;
    std::stringstream got;
    got << std::ifstream(path).rdbuf();
    EXPECT_EQ(got.str(), "new");

    // A folder that does not exist: a failure with a reason, and nothing left behind.
    EXPECT_EQ(writeFileAtomic(std::string(dir) + "/none/WDBTILE", "x", &err), -1);
    EXPECT_NE(err.find("/none/"), std::string::npos) << err;
    std::remove(path.c_str());
    // rmdir removes only an empty directory, so it fails if a temporary file was left; the target
    // itself has to be removed first.
    EXPECT_EQ(rmdir(dir), 0) << "files left in " << dir;
}

} // namespace
