// The tile store: locating the file, each tile's points per layer with their levels, positions and
// polyline lengths, lists anywhere in the file and shared by tiles, and damaged files, which must
// end in a read error or leave points out but never reach outside the file's bytes.
#include "wdbtile.h"

#include "QV.h"
#include "cgi_runner.h"
#include "child_process.h"
#include "wdbtile_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

namespace {

// Runs the store from ROOT/cgi-bin, as zelworld runs, with the tile file in ROOT/data.
class TileStore : public ::testing::Test {
  protected:
    TempRoot root;
    std::string oldCwd;

    void SetUp() override {
        oldCwd = std::filesystem::current_path().string();
        ASSERT_EQ(chdir(root.at("cgi-bin").c_str()), 0);
        root.writeSetup("TopDir " + root.path() + "\nVornaDistribDir " + root.at("data") + "\n");
        resetTileStore();
    }
    void TearDown() override {
        resetTileStore();
        ASSERT_EQ(chdir(oldCwd.c_str()), 0);
    }
    void writeTiles(const std::string &bytes) { root.writeFile("data/WDBTILE", bytes); }
    int load(const WdbtileWriter &w) {
        writeTiles(w.bytes());
        return loadTileStore();
    }
    // What the store's death writes on standard error (no die handler is installed).
    static std::string deathOf(const std::string &message) { return "QV_Die: " + message + "\n"; }
};

// A point as the drawing reads it.
struct Pt {
    int res;
    float lat, lon;
};

// The points of layer l of t, in file order.
std::vector<Pt> points(const Tile &t, int l) {
    std::vector<Pt> v;
    for (const MapPoint *p = t.p[l]; p < t.end[l]; ++p)
        if (pointLayer(p) == l)
            v.push_back({pointLevel(p), pointLat(p), pointLon(p)});
    return v;
}

long totalPoints() {
    long n = 0;
    for (auto &band : tile)
        for (Tile &t : band)
            for (int l = 0; l < TILE_NLAYERS; ++l)
                n += t.np[l];
    return n;
}

} // namespace

TEST_F(TileStore, EmptyIndexLoadsNothing) {
    WdbtileWriter w;
    ASSERT_EQ(load(w), 0);
    EXPECT_EQ(totalPoints(), 0);
    EXPECT_EQ(segmentMax, 0);
    EXPECT_NE(segment, nullptr);
    EXPECT_NE(xpoint, nullptr);
    for (int l = 0; l < TILE_NLAYERS; ++l)
        EXPECT_EQ(tile[4][9].p[l], nullptr);
}

TEST_F(TileStore, PointsLoadPerTileAndLayerWithLevelsAndRadians) {
    WdbtileWriter w;
    // Tile [7][3]: latitudes 50..70, longitudes -120..-100.
    w.record(7, 3, 0x0013, 3000, -6600); // coastline, level 3
    w.record(7, 3, 0x0015, 3060, -6660); // coastline, level 5
    w.record(7, 3, 0x0010, 3120, -6720); // coastline, level 0: ends the polyline
    w.record(7, 3, 0x0031, 3100, -6100); // first boundary layer (file 3, memory 2), level 1
    w.record(7, 3, 0x0030, 3101, -6101);
    w.record(0, 0, 0x0020, 5400, -10800); // lakes and rivers in [0][0]; flag bits 8..15 unused
    w.record(0, 0, 0x0120, -5400, 10800);
    ASSERT_EQ(load(w), 0);

    const Tile &t = tile[7][3];
    EXPECT_EQ(t.np[0], 3);
    EXPECT_EQ(t.np[1], 0);
    EXPECT_EQ(t.np[2], 2);
    EXPECT_EQ(t.np[3], 0);
    EXPECT_EQ(t.p[1], nullptr);
    std::vector<Pt> coast = points(t, 0), bound = points(t, 2);
    ASSERT_EQ(coast.size(), 3u);
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(coast[0].res, 3);
    EXPECT_EQ(coast[1].res, 5);
    EXPECT_EQ(coast[2].res, 0);
    EXPECT_EQ(bound[0].res, 1);
    EXPECT_EQ(coast[0].lat, (float)(3000 * M_PI / 10800));
    EXPECT_EQ(coast[2].lon, (float)(-6720 * M_PI / 10800));

    std::vector<Pt> lakes = points(tile[0][0], 1);
    ASSERT_EQ(tile[0][0].np[1], 2);
    ASSERT_EQ(lakes.size(), 2u);
    EXPECT_EQ(lakes[0].lat, (float)(M_PI / 2));
    EXPECT_EQ(lakes[0].lon, (float)-M_PI);
    EXPECT_EQ(lakes[1].lat, (float)(-M_PI / 2));
    EXPECT_EQ(totalPoints(), 7);
    EXPECT_EQ(segmentMax, 3);
}

TEST_F(TileStore, LongestPolylineRunsOverTheWholeFile) {
    WdbtileWriter w;
    w.polyline(4, 9, 0, {{0, 0, 3}, {0, 1, 5}, {0, 2, 0}});
    w.polyline(4, 9, 1, {{0, 0, 9}, {0, 1, 9}, {0, 2, 9}, {0, 3, 9}, {0, 4, 0}});
    w.polyline(2, 2, 3, {{-40, -130, 1}, {-41, -131, 0}});
    // A list that ends with points of non-zero level is closed by its end record.
    w.record(6, 6, 0x0012, 0, 0);
    w.record(6, 6, 0x0012, 0, 0);
    w.record(6, 6, 0x0012, 0, 0);
    w.record(6, 6, 0x0012, 0, 0);
    w.record(6, 6, 0x0012, 0, 0);
    ASSERT_EQ(load(w), 0);
    EXPECT_EQ(segmentMax, 6);
    EXPECT_EQ(tile[4][9].np[0], 3);
    EXPECT_EQ(tile[4][9].np[1], 5);
    EXPECT_EQ(tile[2][2].np[3], 2);
}

TEST_F(TileStore, LoadsOnceUntilReset) {
    WdbtileWriter w;
    w.polyline(4, 9, 0, {{0, 0, 3}, {0, 1, 0}});
    ASSERT_EQ(load(w), 0);
    writeTiles("not a tile file");
    EXPECT_EQ(loadTileStore(), 0);
    EXPECT_EQ(tile[4][9].np[0], 2);
    resetTileStore();
    EXPECT_EQ(loadTileStore(), -2);
    EXPECT_EQ(totalPoints(), 0);
}

TEST_F(TileStore, SetupFileNamesTheDirectory) {
    WdbtileWriter w;
    w.polyline(4, 9, 0, {{0, 0, 3}, {0, 1, 0}});
    std::filesystem::create_directories(root.at("other"));
    w.write(root.at("other/WDBTILE"));
    struct Case {
        std::string setup;
        int np; // points in [4][9], or -1 for the death below
        std::string death;
    } cases[] = {
        {"VornaDistribDir " + root.at("other") + "\n", 2, ""},
        {"# comment\nVornaDistribDir " + root.at("other") + "  extra\nVornaDistribDir /nowhere\n",
         2, ""},
        {"VornaDistribDirectory " + root.at("other"), 2, ""}, // the key is a prefix
        {"VornaDistribDir /nowhere\nVornaDistribDir " + root.at("other") + "\n", -1,
         "couldn't open map `/nowhere/WDBTILE'"},
        {"VornaDistribDir\t" + root.at("other") + "\n", -1,
         "no VornaDistribDir directory in ../lib/conf/SETUP.dat"},
        {"VornaDistribDir \n", -1, "no VornaDistribDir directory in ../lib/conf/SETUP.dat"},
        {"TopDir /x\n", -1, "no VornaDistribDir directory in ../lib/conf/SETUP.dat"},
        // A line longer than a piece of 159 characters is read as several pieces.
        {std::string(170, 'x') + "VornaDistribDir /nowhere\nVornaDistribDir " + root.at("other"), 2,
         ""},
    };
    for (const Case &c : cases) {
        root.writeSetup(c.setup);
        resetTileStore();
        if (c.np >= 0) {
            EXPECT_EQ(loadTileStore(), 0) << c.setup;
            EXPECT_EQ(tile[4][9].np[0], c.np) << c.setup;
        } else {
            ChildResult r = runInChild([] { loadTileStore(); });
            EXPECT_EQ(r.status, 255) << c.setup;
            EXPECT_EQ(r.err, deathOf(c.death)) << c.setup;
        }
    }
}

TEST_F(TileStore, MissingFilesDie) {
    std::filesystem::remove(root.at("lib/conf/SETUP.dat"));
    ChildResult r = runInChild([] { loadTileStore(); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, deathOf("couldn't open SETUP.dat! at ../lib/conf/SETUP.dat"));

    root.writeSetup("VornaDistribDir " + root.at("data") + "\n");
    r = runInChild([] { loadTileStore(); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, deathOf("couldn't open map `" + root.at("data") + "/WDBTILE'"));
}

// Damaged files: each either fails with a read error code or loads with the broken records left
// out, and in every case the polyline buffers hold whatever the drawing will collect.
TEST_F(TileStore, DamagedFilesFailOrLeavePointsOut) {
    auto good = [] {
        WdbtileWriter w;
        w.polyline(4, 9, 0, {{0, 0, 3}, {0, 1, 5}, {0, 2, 0}});
        return w;
    };
    std::string whole = good().bytes();
    struct Case {
        const char *what;
        std::string bytes;
        int rc;
        long points;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", "", -2, 0});
    cases.push_back({"index cut short", whole.substr(0, 600), -2, 0});
    cases.push_back({"record cut short", whole.substr(0, 648 + 6 + 6 + 3), 0, 2});
    cases.push_back({"list without end record", whole.substr(0, 648 + 18), 0, 3});
    {
        WdbtileWriter w = good();
        w.setOffset(0, 0, 1 << 30);
        cases.push_back({"offset past the end", w.bytes(), 0, 3});
    }
    {
        WdbtileWriter w = good();
        w.setOffset(0, 1, -6);
        cases.push_back({"negative offset", w.bytes(), -3, 3});
    }
    {
        // Tile [0][2]'s list starts at byte 12 of the index, in [0][3]'s entry, whose value
        // (past the end of the file, so [0][3] is empty) reads there as a coastline point of
        // level 3; the zeros after it end the list.
        WdbtileWriter w = good();
        w.setOffset(0, 2, 12);
        w.setOffset(0, 3, 0x00130000);
        cases.push_back({"list inside the index", w.bytes(), 0, 4});
    }
    {
        // Both tiles load the whole list, so the points outnumber the file's records.
        WdbtileWriter w = good();
        w.setOffset(0, 0, w.listOffset(4, 9));
        cases.push_back({"two tiles share one list", w.bytes(), 0, 6});
    }
    {
        WdbtileWriter w;
        w.record(4, 9, 0x0013, 0, 0);
        w.record(4, 9, 0x0003, 0, 60);  // layer 0: no layer
        w.record(4, 9, 0x0053, 0, 120); // file layer 5: beyond the four
        w.record(4, 9, 0x00f0, 0, 180); // file layer 15
        w.record(4, 9, 0x0010, 0, 240);
        cases.push_back({"layer numbers 0 and above 4", w.bytes(), 0, 2});
    }
    for (const Case &c : cases) {
        resetTileStore();
        writeTiles(c.bytes);
        EXPECT_EQ(loadTileStore(), c.rc) << c.what;
        if (c.rc == 0) {
            EXPECT_EQ(totalPoints(), c.points) << c.what;
        }
    }
}

// The drawing collects a layer's points until that layer's next level-0 point; a file whose
// polylines interleave layers or stop without their end must still fit the buffers.
TEST_F(TileStore, BuffersHoldEveryRunTheDrawingCollects) {
    struct Case {
        const char *what;
        std::vector<uint16_t> flags; // records of tile [4][9]
        bool end;                    // with its end record
        int want;
    } cases[] = {
        // Per file order: polylines of 2 each; layer 1 alone collects 4.
        {"interleaved layers", {0x0013, 0x0020, 0x0013, 0x0020, 0x0013, 0x0020, 0x0010}, true, 4},
        // Cut off before any level-0 point: the drawing collects all 4.
        {"list cut short", {0x0013, 0x0013, 0x0013, 0x0013}, false, 4},
        {"well formed", {0x0013, 0x0013, 0x0010, 0x0021, 0x0020}, true, 3},
        // Eight records of one layer taken at once, their level-0 point the fifth: 1 + 4 before
        // it and the point itself.
        {"level 0 at the fifth of eight",
         {0x0013, 0x1313, 0x1313, 0x1313, 0x1313, 0x1310, 0x1313, 0x1313, 0x1313, 0x0010},
         true,
         6},
        // Eight at once with two level-0 points, the polyline between them the longest.
        {"two level 0 among eight",
         {0x0013, 0x0013, 0x0010, 0x0013, 0x0013, 0x0013, 0x0013, 0x0010, 0x0013, 0x0010},
         true,
         5},
        // Eight at once after another layer's level-0 point: layer 1's run is the longer.
        {"eight after another layer's end",
         {0x0013, 0x0013, 0x0020, 0x0013, 0x0013, 0x0013, 0x0013, 0x0013, 0x0010, 0x0013, 0x0013,
          0x0013, 0x0010},
         true,
         8},
        // Eight at once, then points of no layer: the polyline in file order is the longer.
        {"no layer after eight",
         {0x0013, 0x0013, 0x0013, 0x0013, 0x0013, 0x0010, 0x0013, 0x0013, 0x0013, 0x0001, 0x0001,
          0x0001},
         true,
         7},
    };
    for (const Case &c : cases) {
        WdbtileWriter w;
        for (uint16_t f : c.flags)
            w.record(4, 9, f, 0, 0);
        if (!c.end)
            w.omitEnd(4, 9);
        resetTileStore();
        ASSERT_EQ(load(w), 0) << c.what;
        EXPECT_EQ(segmentMax, c.want) << c.what;
    }
}

// The whole load, the longest polyline with it, against a plain decoding of the file's bytes,
// record by record: random flags
// (bad layer numbers among them), levels and coordinates over the whole 16-bit range, runs of
// every length, layers interleaved within a tile, and one long list.
TEST_F(TileStore, LoadMatchesAPlainDecodingOfTheFile) {
    const unsigned seed = 20240611;
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    WdbtileWriter w;
    auto fill = [&](int ilat, int ilon, long records) {
        while (records > 0) {
            int len = pick(8) == 0 ? 100 + pick(400) : 1 + pick(9);
            // File layers 1..4 mostly; now and then 0 or 5..15, which no layer takes.
            int nib = pick(10) == 0 ? (pick(2) ? 0 : 5 + pick(11)) : 1 + pick(4);
            for (int k = 0; k < len && records > 0; ++k, --records) {
                int level = pick(16);
                if (nib == 0 && level == 0)
                    level = 1; // a zero low byte would end the list
                w.record(ilat, ilon, (uint16_t)(pick(256) << 8 | nib << 4 | level),
                         (int16_t)pick(65536), (int16_t)pick(65536));
            }
        }
    };
    fill(4, 9, 50000); // 300 000 bytes: longer than the window
    for (int k = 0; k < 40; ++k)
        fill(pick(9), pick(18), 500 + pick(3000));
    std::string b = w.bytes();
    writeTiles(b);
    ASSERT_EQ(loadTileStore(), 0) << "seed " << seed;

    auto be = [&](size_t at, int n) {
        long v = (signed char)b[at];
        for (int k = 1; k < n; ++k)
            v = v * 256 + (unsigned char)b[at + k];
        return v;
    };
    // The longest polyline, record by record: in file order up to and including a level-0 point
    // or the end record, and per layer between its own level-0 points.
    long longest = 0;
    for (int ilat = 0; ilat < TILE_NLAT; ++ilat)
        for (int ilon = 0; ilon < TILE_NLON; ++ilon) {
            std::vector<Pt> want[TILE_NLAYERS];
            long off = be(4 * (TILE_NLON * ilat + ilon), 4);
            long cur = 1, run[TILE_NLAYERS] = {};
            for (size_t at = (size_t)off; off && at + 6 <= b.size(); at += 6) {
                unsigned low = (unsigned char)b[at + 1];
                if (low == 0) {
                    longest = std::max(longest, cur);
                    break;
                }
                int layer = (int)(low >> 4) - 1;
                bool known = layer >= 0 && layer < TILE_NLAYERS;
                if (low & 15) {
                    ++cur;
                    if (known)
                        ++run[layer];
                } else {
                    longest = std::max({longest, cur, known ? run[layer] + 1 : 0});
                    cur = 1;
                    if (known)
                        run[layer] = 0;
                }
                if (!known)
                    continue;
                want[layer].push_back({(int)(low & 15), (float)(be(at + 2, 2) * (M_PI / 10800)),
                                       (float)(be(at + 4, 2) * (M_PI / 10800))});
            }
            for (long r : run)
                longest = std::max(longest, r);
            const Tile &t = tile[ilat][ilon];
            for (int l = 0; l < TILE_NLAYERS; ++l) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " tile [" << ilat << "]["
                                                << ilon << "] layer " << l);
                ASSERT_EQ(t.np[l], (int)want[l].size());
                EXPECT_EQ(t.p[l] == nullptr, want[l].empty());
                std::vector<Pt> have = points(t, l);
                ASSERT_EQ(have.size(), want[l].size());
                for (size_t k = 0; k < want[l].size(); ++k) {
                    const Pt &got = have[k], &exp = want[l][k];
                    if (got.res != exp.res || got.lat != exp.lat || got.lon != exp.lon)
                        FAIL() << "point " << k << ": res " << got.res << " lat " << got.lat
                               << " lon " << got.lon << ", want " << exp.res << " " << exp.lat
                               << " " << exp.lon;
                }
            }
        }
    EXPECT_EQ(segmentMax, longest) << "seed " << seed;
}

// Index entries that name one list share its bytes: however many tiles point at it, the list is
// held once, as the file holds it.
TEST_F(TileStore, ASharedListIsLoadedOnce) {
    WdbtileWriter w;
    w.polyline(4, 9, 0, {{0, 0, 3}, {0, 1, 5}, {0, 2, 0}});
    w.polyline(4, 9, 2, {{1, 0, 1}, {1, 1, 0}});
    int32_t off = w.listOffset(4, 9);
    for (int ilat = 0; ilat < TILE_NLAT; ++ilat)
        for (int ilon = 0; ilon < TILE_NLON; ++ilon)
            w.setOffset(ilat, ilon, off);
    ASSERT_EQ(load(w), 0);
    for (auto &band : tile)
        for (Tile &t : band)
            for (int l = 0; l < TILE_NLAYERS; ++l) {
                EXPECT_EQ(t.np[l], tile[4][9].np[l]);
                EXPECT_EQ(t.p[l], tile[4][9].p[l]);
                EXPECT_EQ(t.end[l], tile[4][9].end[l]);
            }
    EXPECT_EQ(tile[0][0].np[0], 3);
    EXPECT_EQ(tile[0][0].np[2], 2);
    EXPECT_EQ(segmentMax, 3);
}

// Only a regular file has a size that ends its read: a device or a FIFO (no writer waited for) is
// refused unread.
TEST_F(TileStore, ATileFileThatIsNotARegularFileIsRefused) {
    std::string fifo = root.at("data/pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {std::string("/dev/zero"), fifo, root.at("data")}) {
        TileFile f;
        EXPECT_EQ(tileFileOpen(&f, path.c_str()), -2) << path;
        EXPECT_EQ(f.buf, nullptr) << path;
        EXPECT_EQ(f.size, 0) << path;
    }
}

// eachPolyline against the plain rule over each layer's points in file order (a point is taken
// when its level does not exceed the resolution and the buffer has room, a level-0 point ends the
// polyline), on a file whose layers lie together in each tile, as sound files have them, and on
// one whose layers interleave; at resolutions below, inside and above the levels.
TEST_F(TileStore, PolylinesAreThePointsUpToTheResolution) {
    const unsigned seed = 20261224;
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    WdbtileWriter together, interleaved;
    for (int k = 0; k < 30; ++k) {
        int ilat = pick(9), ilon = pick(18);
        for (int l = 0; l < TILE_NLAYERS; ++l)
            for (int n = pick(40); n > 0; --n)
                for (int len = 1 + pick(80), j = 0; j < len; ++j)
                    together.record(ilat, ilon,
                                    (uint16_t)((l + 1) << 4 | (j + 1 == len ? 0 : 1 + pick(15))),
                                    (int16_t)pick(65536), (int16_t)pick(65536));
        for (int n = 2000 + pick(2000); n > 0; --n)
            interleaved.record(ilat, ilon, (uint16_t)((1 + pick(4)) << 4 | pick(16)),
                               (int16_t)pick(65536), (int16_t)pick(65536));
    }
    struct Collected {
        std::vector<std::vector<std::pair<double, double>>> lines;
    };
    PolylineFn collect = [](void *ctx, int n) {
        std::vector<std::pair<double, double>> line;
        for (int k = 0; k < n; ++k)
            line.push_back({segment[k].lat, segment[k].lon});
        ((Collected *)ctx)->lines.push_back(line);
    };
    for (const WdbtileWriter *w : {&together, &interleaved}) {
        resetTileStore();
        ASSERT_EQ(load(*w), 0);
        for (int resolution : {-1, 0, 1, 2, 5, 11, 14, 15, 16})
            for (auto &band : tile)
                for (Tile &t : band)
                    for (int l = 0; l < TILE_NLAYERS; ++l) {
                        Collected want, got;
                        std::vector<std::pair<double, double>> line;
                        for (const Pt &p : points(t, l)) {
                            if (p.res <= resolution && (int)line.size() < segmentMax)
                                line.push_back({p.lat, p.lon});
                            if (p.res == 0) {
                                want.lines.push_back(line);
                                line.clear();
                            }
                        }
                        eachPolyline(&t, l, resolution, segment, segmentMax, collect, &got);
                        ASSERT_TRUE(got.lines == want.lines)
                            << "seed " << seed << (w == &together ? " together" : " interleaved")
                            << " resolution " << resolution << " layer " << l;
                    }
    }
}
