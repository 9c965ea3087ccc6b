// mkwdbtile on the GSHHG files installed on the machine: the file it writes is read back with an
// independent reader and checked against known geography, the tile grid, the level rules and the
// tile store that zelworld loads it with. Skipped when the GSHHG files are absent.
#include "child_process.h"
#include "cgi_runner.h"
#include "gshhg_files.h"
#include "mkwdbtile_reader.h"

#include "wdbtile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace {

// Runs the tool with the given arguments.
ChildResult runTool(const std::vector<std::string> &args) {
    return runProgram(MKWDBTILE_BIN, args);
}

struct Vec {
    double x, y, z;
};
Vec unit(double latDeg, double lonDeg) {
    double la = latDeg * M_PI / 180, lo = lonDeg * M_PI / 180;
    return {cos(la) * cos(lo), cos(la) * sin(lo), sin(la)};
}
// Distance in km from p to the segment a-b (through the sphere: within metres of the ground
// distance at these lengths).
double segKm(Vec p, Vec a, Vec b) {
    Vec ab{b.x - a.x, b.y - a.y, b.z - a.z}, ap{p.x - a.x, p.y - a.y, p.z - a.z};
    double l2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    double t = l2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / l2, 0.0, 1.0) : 0;
    Vec d{ap.x - t * ab.x, ap.y - t * ab.y, ap.z - t * ab.z};
    return 6371.0 * sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

class MkWdbtile : public ::testing::Test {
  protected:
    static std::string dir, path, bytes;
    static ChildResult run;
    static std::vector<ReadLine> lines;
    static std::string problem;

    // The default file is made once for all tests: intermediate resolution, default layers.
    static void SetUpTestSuite() {
        if (!haveGshhg('i'))
            return;
        char tmpl[] = "/tmp/mkwdbtile_testXXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/WDBTILE";
        run = runTool({"-r", "i", "-d", GSHHG_DIR, "-o", path});
        bytes = readFile(path);
        problem = readWdbtile(bytes, &lines);
    }
    static void TearDownTestSuite() {
        if (dir.empty())
            return;
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    void SetUp() override {
        if (!haveGshhg('i'))
            GTEST_SKIP() << "GSHHG files not installed (" << GSHHG_DIR
                         << "/binned_*_i.nc); ./zel test installs gmt-gshhg-low";
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(problem, "");
    }

    // The shortest distance in km from (lat, lon) to a polyline of the layer as a view of the
    // given resolution draws it; only the tiles around the place are searched.
    static double distanceKm(double lat, double lon, int layer, int resolution) {
        Vec p = unit(lat, lon);
        double best = 1e9;
        int ilat = (int)std::floor((lat + 90) / 20), ilon = (int)std::floor((lon + 180) / 20);
        for (const ReadLine &l : lines) {
            if (l.layer != layer || std::abs(l.ilat - ilat) > 1 || std::abs(l.ilon - ilon) > 1)
                continue;
            std::vector<Vec> v;
            for (const ReadPoint &q : l.pts)
                if (q.level <= resolution)
                    v.push_back(unit(q.lat / 60.0, q.lon / 60.0));
            for (size_t i = 0; i + 1 < v.size(); i++)
                best = std::min(best, segKm(p, v[i], v[i + 1]));
        }
        return best;
    }
};
std::string MkWdbtile::dir, MkWdbtile::path, MkWdbtile::bytes, MkWdbtile::problem;
ChildResult MkWdbtile::run;
std::vector<ReadLine> MkWdbtile::lines;

TEST_F(MkWdbtile, SummaryTellsWhatWasWritten) {
    long points = 0;
    for (const ReadLine &l : lines)
        points += (long)l.pts.size();
    std::string head = "mkwdbtile: resolution i: " + std::to_string(points) + " points in " +
                       std::to_string(lines.size()) + " polylines, " +
                       std::to_string(bytes.size()) + " bytes\n";
    EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
    EXPECT_NE(run.err.find("points drawn at zoom 1"), std::string::npos) << run.err;
    // Every layer has data.
    int perLayer[4] = {};
    for (const ReadLine &l : lines)
        perLayer[l.layer]++;
    for (int layer = 0; layer < 4; layer++)
        EXPECT_GT(perLayer[layer], 100) << "layer " << layer;
}

TEST_F(MkWdbtile, KnownPlacesLieNearTheirLayer) {
    // Each place is within a few km of its layer at full detail, and also at the first zoom
    // that draws it, within the tolerance of that zoom (half a pixel of a 600-pixel globe).
    struct {
        const char *place;
        double lat, lon;
        int layer, resolution;
    } cases[] = {
        {"Cape of Good Hope", -34.3568, 18.4740, 0, 2},
        {"Europa Point, Gibraltar", 36.1097, -5.3453, 0, 2},
        {"Lake Michigan at Chicago", 41.8897, -87.6130, 1, 2},
        {"Lake Superior at Duluth", 46.78, -92.09, 1, 2},
        {"Lake Erie at Cleveland", 41.505, -81.69, 1, 2},
        {"the Nile at Cairo", 30.045, 31.226, 1, 2},
        {"the Nile at Aswan", 24.088, 32.886, 1, 2},
        {"the Rhine at Cologne", 50.9413, 6.9672, 1, 2},
        {"the Rhine at Basel", 47.5596, 7.5886, 1, 2},
        {"France-Germany on the Rhine at Kehl", 48.5745, 7.7995, 2, 2},
        {"France-Germany at Lauterbourg", 48.9667, 8.2, 2, 2},
        {"Colorado-Wyoming at 105.5 W", 41.0, -105.5, 3, 3},
        {"Colorado-Wyoming at 107 W", 41.0, -107.0, 3, 3},
    };
    for (const auto &c : cases) {
        EXPECT_LT(distanceKm(c.lat, c.lon, c.layer, 11), 3.0) << c.place;
        double tolKm = 6371.0 * 0.5 / (300.0 * (c.resolution == 2 ? 1 : 2 * c.resolution - 3));
        EXPECT_LT(distanceKm(c.lat, c.lon, c.layer, c.resolution), 3.0 + tolKm) << c.place;
    }
    // Internal borders wait for zoom 3.
    EXPECT_GT(distanceKm(41.0, -105.5, 3, 2), 100.0);
}

TEST_F(MkWdbtile, PointsStayInTheirTilesWithoutRepeats) {
    long outside = 0, repeats = 0;
    for (const ReadLine &l : lines) {
        int s = -5400 + 1200 * l.ilat, w = -10800 + 1200 * l.ilon;
        for (size_t i = 0; i < l.pts.size(); i++) {
            const ReadPoint &p = l.pts[i];
            if (p.lat < s || p.lat > s + 1200 || p.lon < w || p.lon > w + 1200) {
                if (++outside <= 5)
                    ADD_FAILURE() << "tile [" << l.ilat << "][" << l.ilon << "] holds (" << p.lat
                                  << ", " << p.lon << ") minutes";
            }
            if (i > 0 && p.lat == l.pts[i - 1].lat && p.lon == l.pts[i - 1].lon)
                repeats++;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(repeats, 0);
}

TEST_F(MkWdbtile, LevelRulesHold) {
    long points = 0, zoom1 = 0;
    long perLevel[16] = {};
    for (const ReadLine &l : lines) {
        ASSERT_GE(l.pts.size(), 2u);
        for (size_t i = 0; i < l.pts.size(); i++) {
            int v = l.pts[i].level;
            if (i + 1 < l.pts.size()) {
                ASSERT_TRUE(v >= 1 && v <= 11) << "level " << v << " inside a polyline";
            } else {
                ASSERT_EQ(v, 0) << "the last point of a polyline";
            }
            perLevel[v]++;
            zoom1 += v <= 2;
        }
        points += (long)l.pts.size();
    }
    // A zoom-1 map draws the outline from a small share of the points, and every zoom step up to
    // 19 (level 11) adds some.
    EXPECT_LT(zoom1, points / 5) << zoom1 << " of " << points << " points";
    for (int v = 1; v <= 11; v++)
        EXPECT_GT(perLevel[v], 0) << "level " << v;
}

TEST_F(MkWdbtile, CutLinesMeetAtTileEdges) {
    // Ends by layer and position; a longitude of -180 is the same place as 180.
    auto key = [](int layer, const ReadPoint &p) {
        return std::tuple<int, int, int>(layer, p.lat, p.lon == -10800 ? 10800 : p.lon);
    };
    std::map<std::tuple<int, int, int>, int> ends;
    for (const ReadLine &l : lines) {
        ends[key(l.layer, l.pts.front())]++;
        ends[key(l.layer, l.pts.back())]++;
    }
    auto onInnerEdge = [](const ReadPoint &p) {
        return ((p.lat + 5400) % 1200 == 0 && std::abs(p.lat) != 5400) ||
               (p.lon + 10800) % 1200 == 0;
    };
    long atEdge[4] = {}, met[4] = {};
    for (const ReadLine &l : lines) {
        const ReadPoint &a = l.pts.front(), &b = l.pts.back();
        if (a.lat == b.lat && a.lon == b.lon)
            continue; // a closed ring, whole in its tile
        for (const ReadPoint *p : {&a, &b}) {
            if (!onInnerEdge(*p))
                continue;
            atEdge[l.layer]++;
            met[l.layer] += ends[key(l.layer, *p)] >= 2;
        }
    }
    // Coastlines are closed polygons: every cut meets its continuation exactly. GSHHG's rivers and
    // borders also end near tile edges by themselves, and a few of their cuts are a minute apart
    // in the data.
    EXPECT_GT(atEdge[0], 1000);
    EXPECT_EQ(met[0], atEdge[0]);
    for (int layer = 1; layer < 4; layer++) {
        EXPECT_GT(atEdge[layer], 100) << "layer " << layer;
        EXPECT_GE(met[layer], atEdge[layer] * 95 / 100) << "layer " << layer;
    }
}

TEST_F(MkWdbtile, SameInputSameBytes) {
    // Two runs on the coarse files (quick under the sanitizers) give the same bytes and summary.
    if (!haveGshhg('c'))
        GTEST_SKIP() << "no coarse GSHHG files in " << GSHHG_DIR;
    std::string a = dir + "/WDBTILE.c1", b = dir + "/WDBTILE.c2";
    ChildResult ra = runTool({"-r", "c", "-d", GSHHG_DIR, "-o", a});
    ChildResult rb = runTool({"-r", "c", "-d", GSHHG_DIR, "-o", b});
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    std::string bytesA = readFile(a);
    EXPECT_GT(bytesA.size(), 100000u);
    EXPECT_TRUE(bytesA == readFile(b));
    EXPECT_EQ(ra.err, rb.err);
}

TEST_F(MkWdbtile, TileStoreLoadsTheFile) {
    // zelworld's loader, run as zelworld runs it: from ROOT/cgi-bin, with the file named by the
    // setup file. It answers with its point counts per layer and its buffer length.
    std::string root = dir + "/root";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/cgi-bin").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/lib").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/lib/conf").c_str(), 0755), 0);
    std::ofstream(root + "/lib/conf/SETUP.dat") << "VornaDistribDir " << dir << "\n";
    ChildResult r = runInChild([&] {
        if (chdir((root + "/cgi-bin").c_str()) != 0)
            _exit(3);
        int rc = loadTileStore();
        long np[4] = {};
        for (int ilat = 0; ilat < TILE_NLAT; ilat++)
            for (int ilon = 0; ilon < TILE_NLON; ilon++)
                for (int l = 0; l < TILE_NLAYERS; l++)
                    np[l] += tile[ilat][ilon].np[l];
        std::printf("%d %ld %ld %ld %ld %d\n", rc, np[0], np[1], np[2], np[3], segmentMax);
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    long np[4] = {}, longest = 0;
    for (const ReadLine &l : lines) {
        np[l.layer] += (long)l.pts.size();
        longest = std::max(longest, (long)l.pts.size());
    }
    int rc = -1, segMax = 0;
    long got[4] = {};
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %ld %ld %ld %ld %d", &rc, &got[0], &got[1], &got[2],
                          &got[3], &segMax),
              6)
        << r.out;
    EXPECT_EQ(rc, 0);
    for (int l = 0; l < 4; l++)
        EXPECT_EQ(got[l], np[l]) << "layer " << l;
    EXPECT_GE(segMax, longest);
}

TEST_F(MkWdbtile, RefusesBadArgumentsAndMissingData) {
    std::string out = dir + "/WDBTILE.bad";
    std::ofstream(out) << "kept";
    struct {
        std::vector<std::string> args;
        int status;
        const char *message;
    } cases[] = {
        {{"-r", "x", "-o", out}, 2, "resolution must be one of c, l, i, h, f"},
        {{"-L", "04", "-o", out}, 2, "layers are digits 0 to 3"},
        {{"-o", out, "extra"}, 2, "usage: mkwdbtile"},
        {{"-d", "/nonexistent", "-o", out}, 1, "/nonexistent/binned_GSHHS_i.nc"},
        {{"-r", "f", "-d", dir, "-o", out}, 1, "binned_GSHHS_f.nc"},
    };
    for (const auto &c : cases) {
        ChildResult r = runTool(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(readFile(out), "kept") << c.message;
    }
    // A folder that cannot be written: the failure names the file, and nothing is left behind.
    ChildResult r = runTool({"-L", "2", "-o", dir + "/none/WDBTILE"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write " + dir + "/none/WDBTILE"), std::string::npos) << r.err;
}

} // namespace
