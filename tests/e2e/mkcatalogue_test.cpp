// mkcatalogue end to end: imports that make a catalogue, imports refused whole with every bad
// row named and the old catalogue left as it was, a simulated catalogue, and catalogues written
// out as STAC Items and read back.
#include "catSearch.h"
#include "catStore.h"

#include "child_process.h"
#include "pg_server.h"

#include "QV.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Runs mkcatalogue on files written to a temporary folder and checks its exit status, its error
// text and the catalogue it leaves. Folder gives each test its own directory and removes it with
// everything in it at the end. The granules function opens the result through catOpen to count
// what was stored. In the refusal test the order matters: a good catalogue is made first, and the
// later failing runs aim at the same path to show that it survives.
struct Folder {
    std::string dir;
    Folder() {
        char tmpl[] = "/tmp/mkcattest.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Folder() { fs::remove_all(dir); }
    std::string write(const std::string &name, const std::string &text) const {
        // The stream is a temporary that closes at the end of this statement, so the text is in
        // the file before mkcatalogue is started.
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
};

ChildResult mkcatalogue(const std::vector<std::string> &args) {
    return runProgram(MKCATALOGUE_BIN, args);
}

long long granules(const std::string &path) {
    CatStore *s = catOpen(path.c_str());
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The -1 below
    // then fails the caller's comparison too.
    EXPECT_NE(s, nullptr) << QV_Errstr;
    if (!s)
        return -1;
    long long n = catStoreMeta(s).count;
    catClose(s);
    return n;
}

TEST(MkCatalogue, ImportsFilesIntoOneCatalogue) {
    Folder f;
    std::string a = f.write("a.csv", "id,collection,start,end,footprint\n"
                                     "x,c,2025-01-01,2025-01-02,\"0 0, 1 0, 1 1\"\n");
    std::string b = f.write("b.json", R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "bbox": [0, 0, 1, 1], "geometry": null,
         "properties": {"id": "y", "collection": "c", "start": "2025-01-01", "end": "2025-01-02"}}]})");
    // One CSV and one GeoJSON file, each giving one granule, together make the count of 2.
    ChildResult r = mkcatalogue({"-o", f.dir + "/cat.sqlite", "--import", a, "--import", b});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(granules(f.dir + "/cat.sqlite"), 2);
}

TEST(MkCatalogue, RefusesBadInputWholeAndKeepsTheOldCatalogue) {
    Folder f;
    std::string good = f.write("good.csv", "x,c,2025-01-01,2025-01-02,box 0 0 1 1\n");
    ASSERT_EQ(mkcatalogue({"-o", f.dir + "/cat.sqlite", "--import", good}).status, 0);
    std::string bad = f.write("bad.csv", "y,c,2025-01-01,2025-01-02,box 0 0 1 1\n"
                                         "z,c,2025-01-01,2025-01-02,box 0 0 1\n"
                                         "w,c,2025-01-01,2025-01-02,\"0 0, 1 1\"\n");
    std::string dup = f.write("dup.csv", "q,c,2025-01-01,2025-01-02,box 0 0 1 1\n"
                                         "x,c,2025-01-01,2025-01-02,box 0 0 1 1\n");
    ChildResult r = mkcatalogue({"-o", f.dir + "/cat.sqlite", "--import", bad});
    EXPECT_EQ(r.status, 1);
    // Both bad rows are named in one run, and the good first row does not save the import.
    EXPECT_EQ(r.err, "mkcatalogue: " + bad + ": line 2: a box needs four numbers W S E N\n" +
                         "mkcatalogue: " + bad +
                         ": line 3: a ring needs at least three distinct vertices\n" +
                         "mkcatalogue: nothing written\n");
    r = mkcatalogue({"-o", f.dir + "/cat.sqlite", "--import", good, "--import", dup});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mkcatalogue: " + dup + ": line 2: the id x is already used at " + good +
                         ": line 1\nmkcatalogue: nothing written\n");
    // Still the one granule of the first run.
    EXPECT_EQ(granules(f.dir + "/cat.sqlite"), 1);
    // Nothing is left beside it either.
    int files = 0;
    for (const auto &e : fs::directory_iterator(f.dir))
        files += e.path().filename().string().rfind("cat.sqlite", 0) == 0;
    EXPECT_EQ(files, 1);

    r = mkcatalogue({"-o", f.dir + "/new.sqlite", "--import", f.dir + "/missing.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mkcatalogue: " + f.dir + "/missing.csv: cannot read it\n");
    // A failed run must not leave an empty new catalogue either.
    EXPECT_FALSE(fs::exists(f.dir + "/new.sqlite"));

    r = mkcatalogue({"-o", f.dir + "/no/such/folder.sqlite", "--import", good});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("couldn't start the catalogue"), std::string::npos) << r.err;
}

TEST(MkCatalogue, SimulatesDays) {
    Folder f;
    ChildResult r = mkcatalogue({"-o", f.dir + "/sim.sqlite", "--simulate", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    long long n = granules(f.dir + "/sim.sqlite");
    // The daily counts of the three simulated products, of which only the last varies: 2 * 964 =
    // 1928 to 2 * 967 = 1934 granules.
    EXPECT_GE(n, 2 * (288 + 648 + 28));
    EXPECT_LE(n, 2 * (288 + 648 + 31));
    // Just below the range, not a number, negative, and just above the range.
    for (const char *days : {"0", "x", "-3", "36601"}) {
        r = mkcatalogue({"-o", f.dir + "/bad.sqlite", "--simulate", days});
        EXPECT_EQ(r.status, 2) << days;
        EXPECT_EQ(r.err, "mkcatalogue: --simulate takes a number of days from 1 to 36600\n");
    }
    // A run needs both a source of granules and an output; each of these two lacks one.
    EXPECT_EQ(mkcatalogue({"-o", f.dir + "/x.sqlite"}).status, 2);
    EXPECT_EQ(mkcatalogue({"--simulate", "1"}).status, 2);
}

// Three footprints GeoJSON writers split or close in their own ways: a ring across 180 degrees as
// two parts meeting there, a ring round the north pole closed along the pole and 180 degrees, and
// a box; an instant, a range with fractions of a second and a range given with an offset.
const char *const stacItems = R"({"type": "FeatureCollection", "features": [
  {"type": "Feature", "stac_version": "1.0.0", "id": "across", "collection": "swath",
   "properties": {"datetime": "2025-03-01T10:00:00Z"},
   "geometry": {"type": "MultiPolygon", "coordinates": [
     [[[170, -10], [180, -10], [180, 12], [170, 5], [170, -10]]],
     [[[-180, -10], [-165, 0], [-180, 12], [-180, -10]]]]}},
  {"type": "Feature", "stac_version": "1.0.0", "id": "pole", "collection": "swath",
   "properties": {"datetime": null, "start_datetime": "2025-03-01T09:59:59.5Z",
                  "end_datetime": "2025-03-01T10:04:00.25Z"},
   "geometry": {"type": "Polygon", "coordinates": [[[-180, 70], [-90, 74], [0, 70], [90, 74],
     [180, 70], [180, 90], [-180, 90], [-180, 70]]]}},
  {"type": "Feature", "stac_version": "1.0.0", "id": "box", "collection": "tiles",
   "properties": {"datetime": "2025-03-01T10:00:00Z", "start_datetime": "2025-03-01T11:00:00+01:00",
                  "end_datetime": "2025-03-02T00:00:00+01:00"},
   "geometry": {"type": "Polygon", "coordinates": [[[10, 20], [30, 20], [30, 40], [10, 40], [10, 20]]]}}
]})";

// A swath of the simulated imager (IMG.20250619.151500) round the north pole, whose edges are
// great circles as every CSV footprint's: one crosses 180 degrees at 85.54 N.
const char *const poleSwath =
    "IMG.20250619.151500,imager-swath,2025-06-19T15:15:00Z,2025-06-19T15:20:00Z,\""
    "160.0970154207138 77.748317440948114, 163.87756243139174 81.214953669240316, "
    "173.10980692350986 84.568058498475054, -153.39402015509467 87.33812320763677, "
    "-79.052451857777854 86.851434665660818, -54.94176903571114 83.836403990272373, "
    "39.490299548538978 70.406399332926398, 50.534160409496522 71.188041454397734, "
    "62.078514651181862 71.268581959095542, 73.300371356480412 70.639253154118009, "
    "83.504660879993935 69.365020673896083, 92.338193276553966 67.555686958200809\"\n";

struct Stored {
    std::string id, collection;
    long long start, end;
    bool operator==(const Stored &) const = default;
};

// Every granule of the catalogue in the order of its numbers.
std::vector<Stored> storedGranules(CatStore *s) {
    std::vector<long long> gids;
    for (long long g = 1; g <= catStoreMeta(s).count; ++g)
        gids.push_back(g);
    std::vector<CatFetched> got;
    EXPECT_EQ(catFetch(s, gids, CAT_FETCH_ID, &got), 0) << QV_Errstr;
    std::vector<Stored> out;
    for (const CatFetched &f : got)
        out.push_back({f.id, catStoreMeta(s).collections[f.cid], f.start, f.end});
    return out;
}

// The ids of the granules found within one selection shape.
std::vector<std::string> found(CatStore *s, const CatShape &selection) {
    CatQuery q;
    q.shapes = {selection};
    CatResult r;
    EXPECT_EQ(catSearch(s, q, &r), 0) << QV_Errstr;
    std::vector<std::string> ids;
    for (const CatFetched &f : r.granules)
        ids.push_back(f.id);
    return ids;
}

TEST(MkCatalogue, ItemsExportedImportAsTheSameCatalogue) {
    Folder f;
    std::string items = f.write("items.json", stacItems), swath = f.write("swath.csv", poleSwath);
    ChildResult r = mkcatalogue({"-o", f.dir + "/a.sqlite", "--import", items, "--import", swath});
    ASSERT_EQ(r.status, 0) << r.err;
    r = mkcatalogue({"--export-stac", f.dir + "/a.ndjson", f.dir + "/a.sqlite"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = mkcatalogue({"-o", f.dir + "/b.sqlite", "--import", f.dir + "/a.ndjson"});
    ASSERT_EQ(r.status, 0) << r.err;

    // One Item a line, in the order of start, then id, linked where the site serves them.
    std::ifstream in(f.dir + "/a.ndjson");
    std::vector<std::string> ids;
    for (std::string line; std::getline(in, line);) {
        nlohmann::json item = nlohmann::json::parse(line);
        ids.push_back(item["id"]);
        EXPECT_EQ(item["type"], "Feature");
        EXPECT_NE(line.find("http://127.0.0.1:8080/stac"), std::string::npos) << line;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"pole", "across", "box", "IMG.20250619.151500"}));

    CatStore *a = catOpen((f.dir + "/a.sqlite").c_str());
    CatStore *b = catOpen((f.dir + "/b.sqlite").c_str());
    ASSERT_TRUE(a && b) << QV_Errstr;
    // 2025-03-01T10:00:00Z is 1740823200; a start is floored, an end ceiled to whole seconds.
    std::vector<Stored> expected = {
        {"pole", "swath", 1740823199, 1740823441},
        {"across", "swath", 1740823200, 1740823200},
        {"box", "tiles", 1740823200, 1740870000},
        {"IMG.20250619.151500", "imager-swath", 1750346100, 1750346400}};
    EXPECT_EQ(storedGranules(a), expected);
    EXPECT_EQ(storedGranules(b), expected);

    // Both answer every search alike, away from the edges by more than the tolerances of
    // reading and writing GeoJSON: points on a grid that keeps clear of every vertex's
    // meridian and parallel, and boxes.
    int hits = 0;
    for (double lat = -89.55; lat < 90; lat += 3.7)
        for (double lon = -179.45; lon < 180; lon += 4.3) {
            CatShape point;
            ASSERT_EQ(catPointFromRequest(lon, lat, &point), 0);
            std::vector<std::string> inA = found(a, point);
            EXPECT_EQ(inA, found(b, point)) << lon << " " << lat;
            hits += (int)inA.size();
        }
    EXPECT_GT(hits, 20);
    struct Case {
        double lon1, lat1, lon2, lat2;
        std::vector<std::string> ids;
    } cases[] = {
        {179, -1, -179, 1, {"across"}},                       // across 180
        {-170, 1, -168, 2, {"across"}},                       // the eastern part only
        {-100, 88, 100, 89, {"pole", "IMG.20250619.151500"}}, // round the pole
        {-140, 73, -138, 74, {"pole"}}, // north of the straight edge from (-180, 70)
                                        // to (-90, 74), south of its great circle
        {15, 25, 16, 26, {"box"}},      // inside the box
        {29, 39, 35, 45, {"box"}},      // over its corner
        {31, 41, 35, 45, {}},           // clear of it
        {-60, -30, -50, -20, {}},       // clear of all
        {-180, -90, 180, 90, {"pole", "across", "box", "IMG.20250619.151500"}},
    };
    for (const Case &c : cases) {
        CatShape rect;
        ASSERT_EQ(catRectFromRequest(c.lon1, c.lat1, c.lon2, c.lat2, &rect), 0);
        EXPECT_EQ(found(a, rect), c.ids) << c.lon1 << " " << c.lat1;
        EXPECT_EQ(found(b, rect), c.ids) << c.lon1 << " " << c.lat1;
    }
    catClose(a);
    catClose(b);
}

TEST(MkCatalogue, ExportWritesWholeOrNothing) {
    Folder f;
    std::string items = f.write("items.csv", "x,c,2025-01-01,2025-01-02,box 0 0 1 1\n"
                                             "y,c,2025-01-01,2025-01-02,box 0 0 1 1\n"
                                             "z,d,2025-01-01,2025-01-02,box 0 0 1 1\n");
    ASSERT_EQ(mkcatalogue({"-o", f.dir + "/a.sqlite", "--import", items}).status, 0);

    ChildResult r = mkcatalogue(
        {"--export-stac", "-", f.dir + "/a.sqlite", "--site", "https://maps.example.org/"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    int n = 0;
    for (std::string line; std::getline(lines, line); ++n)
        EXPECT_NE(line.find("\"https://maps.example.org/stac"), std::string::npos) << line;
    EXPECT_EQ(n, 3);

    std::string old = f.write("old.ndjson", "old\n");
    const std::string site = "mkcatalogue: --site takes a URL that starts with http:// or "
                             "https://, without spaces or quotes\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err; // the whole of it, or its start when it ends in "..."
    } cases[] = {
        {{"--export-stac", old, f.dir + "/missing.sqlite"},
         1,
         "mkcatalogue: couldn't open the catalogue: ..."},
        {{"--export-stac", old, items}, 1, "mkcatalogue: couldn't open the catalogue: ..."},
        {{"--export-stac", f.dir + "/no/such/folder.ndjson", f.dir + "/a.sqlite"},
         1,
         "mkcatalogue: couldn't export the catalogue: cannot write " + f.dir +
             "/no/such/folder.ndjson: No such file or directory\n"},
        {{"--export-stac", old, f.dir + "/a.sqlite", "--site", "maps.example.org"}, 2, site},
        {{"--export-stac", old, f.dir + "/a.sqlite", "--site", "http://a\"b"}, 2, site},
        {{"--export-stac", old, f.dir + "/a.sqlite", "--site", "http://a b"}, 2, site},
        {{"--export-stac", f.dir + "/a.sqlite", f.dir + "/./a.sqlite"},
         1,
         "mkcatalogue: " + f.dir + "/a.sqlite is the catalogue itself\n"},
        {{"--export-stac", old}, 2, "usage: ..."},
        {{"--export-stac", old, f.dir + "/a.sqlite", "--site"}, 2, "usage: ..."},
        {{"--export-stac", old, f.dir + "/a.sqlite", "-o", "x"}, 2, "usage: ..."},
        {{"-o", f.dir + "/b.sqlite", "--export-stac", old}, 2, "usage: ..."},
    };
    for (const Case &c : cases) {
        r = mkcatalogue(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        if (c.err.ends_with("..."))
            EXPECT_EQ(r.err.substr(0, c.err.size() - 3), c.err.substr(0, c.err.size() - 3));
        else
            EXPECT_EQ(r.err, c.err);
    }
    // The file that was there is as it was, and nothing is left beside it.
    std::ifstream back(old);
    std::stringstream text;
    text << back.rdbuf();
    EXPECT_EQ(text.str(), "old\n");
    for (const auto &e : fs::directory_iterator(f.dir))
        EXPECT_EQ(e.path().filename().string().find(".ndjson."), std::string::npos) << e.path();
    EXPECT_FALSE(fs::exists(f.dir + "/b.sqlite"));
    EXPECT_EQ(granules(f.dir + "/a.sqlite"), 3);
}

TEST(MkCatalogue, ExportsTheSameItemsFromPostgreSql) {
    TempPostgres pg;
    ASSERT_TRUE(pg.ok()) << pg.error();
    Folder f;
    // Two granules of one start, in the order of their ids, and more than one collection.
    std::string csv =
        f.write("a.csv", "b,tiles,2025-01-01,2025-01-02,box 170 -5 -170 5\n"
                         "a,swath,2025-01-01,2025-01-01T00:05,\"0 80, 120 80, -120 80\"\n"
                         "c,swath,2024-12-31T23:55,2025-01-01,\"10 0, 11 0, 11 1\"\n");
    ASSERT_EQ(mkcatalogue({"-o", f.dir + "/a.sqlite", "--import", csv}).status, 0);
    ChildResult r = mkcatalogue({"-o", pg.dsn(), "--import", csv});
    ASSERT_EQ(r.status, 0) << r.err;
    ChildResult fromFile = mkcatalogue({"--export-stac", "-", f.dir + "/a.sqlite"});
    ChildResult fromServer = mkcatalogue({"--export-stac", "-", pg.dsn()});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromServer.status, 0) << fromServer.err;
    EXPECT_EQ(fromServer.out, fromFile.out);
    std::vector<std::string> ids;
    std::istringstream lines(fromFile.out);
    for (std::string line; std::getline(lines, line);)
        ids.push_back(line.substr(line.find("\"id\":\"") + 6, 1));
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "b"}));
}

} // namespace
