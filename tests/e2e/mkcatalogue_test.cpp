// mkcatalogue end to end: imports that make a catalogue, imports refused whole with every bad
// row named and the old catalogue left as it was, and a simulated catalogue.
#include "catStore.h"

#include "child_process.h"

#include "QV.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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

} // namespace
