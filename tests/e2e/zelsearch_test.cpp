// zelsearch end to end, run as a web server runs it: a catalogue made by mkcatalogue in a fresh
// installation root, GET and POST requests, the exact JSON answer, the failure page for each bad
// parameter, a missing or broken catalogue, and requests far too large.
#include "catStore.h"

#include "cgi_runner.h"
#include "pg_server.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Four granules: a ring across 180 degrees, a box over the north pole, a ring round the south
// pole and a small box in the Atlantic, in two collections.
const char *kCsv = "id,collection,start,end,footprint\n"
                   "dateline,swath,2025-01-01T00:00:00Z,2025-01-01T00:05:00Z,"
                   "\"170 -10, -170 -10, -170 10, 170 10\"\n"
                   "arctic,tiles,2025-01-02T00:00:00Z,2025-01-02T23:59:59Z,box -180 80 180 90\n"
                   "antarctic,swath,2025-01-01T00:00:00Z,2025-01-01T00:05:00Z,"
                   "\"0 -75, 120 -75, -120 -75\"\n"
                   "atlantic,tiles,2025-01-03,2025-01-03T23:59:59,box -40 20 -30 30\n";

// Every test gets its own root with its own four-granule catalogue, because googletest builds a
// new fixture object for each TEST_F and runs SetUp on it. So a test may damage, move or delete
// the catalogue and change the setup without another test noticing. Requests go through get or
// runCgi, and expected failure pages come from failure.
class ZelSearch : public ::testing::Test {
  protected:
    TempRoot root;
    void SetUp() override {
        root.writeStandardSetup();
        root.writeFile("in.csv", kCsv);
        std::string cmd = std::string(MKCATALOGUE_BIN) + " -o " + root.at("data/catalogue.sqlite") +
                          " --import " + root.at("in.csv");
        // The command above has only been put together so far. The directory must exist before it
        // runs, since SQLite makes a missing database file but not a missing directory.
        std::filesystem::create_directories(root.at("data"));
        // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
        // to search a catalogue that was not made.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // Runs the program anew for the query, which goes in as written, so a change to the catalogue
    // or the setup between two calls shows in the second answer.
    CgiAnswer get(const std::string &query) {
        return runCgi(ZELSEARCH_BIN, root, getRequest(query));
    }
    // Builds the whole expected page, so that tests compare it exactly. reason is the message for
    // the user and low the one from deeper down; where there is no deeper message, callers pass
    // the same text for both. The page depends on this root's directories, so it can't be a
    // constant.
    std::string failure(const std::string &reason, const std::string &low) {
        return failurePage(reason, "(0) " + low, root.at("cgi-bin"), root.at("docs"),
                           root.at("lib"), root.at("tmp"));
    }

    // A kind of damage done to the catalogue, by SQL; a random one is tried 20 times.
    struct Damage {
        const char *sql;
        bool random;
    };

    // Runs sql on the catalogue file by the sqlite3 program.
    void damage(const std::string &sql) {
        // The SQL stands in double quotes for the shell. It may hold SQL strings in single quotes,
        // but no double quote, dollar sign or backquote, which the shell would take for itself.
        std::string cmd = "sqlite3 " + root.at("data/catalogue.sqlite") + " \"" + sql + "\"";
        // Catches SQL that fails, but not an UPDATE whose WHERE matches no row, which succeeds. A
        // fatal failure here returns from this helper alone, and the calling test goes on.
        ASSERT_EQ(std::system(cmd.c_str()), 0) << sql;
    }

    // Gives the catalogue file's settings the check of what they now say, as a writer would.
    void renewCheck() {
        // Reads all settings and collection names as they stand after a damage, has catMetaCheck
        // work out their check and stores it under the key check. Call it after damage, never
        // before, or the stored check would be that of the old values.
        sqlite3 *db;
        ASSERT_EQ(sqlite3_open(root.at("data/catalogue.sqlite").c_str(), &db), SQLITE_OK);
        std::vector<std::pair<std::string, std::string>> rows;
        std::vector<std::string> names;
        sqlite3_stmt *st;
        sqlite3_prepare_v2(db, "SELECT key, value FROM catalogue_meta", -1, &st, nullptr);
        // The text SQLite hands out is valid only until the next step or finalize, so each key and
        // value is copied into strings at once. The old check row is among the rows collected.
        while (sqlite3_step(st) == SQLITE_ROW)
            rows.push_back({(const char *)sqlite3_column_text(st, 0),
                            (const char *)sqlite3_column_text(st, 1)});
        sqlite3_finalize(st);
        // Without ORDER BY, SQLite promises no row order, and the list handed to catMetaCheck
        // could differ for the same table.
        sqlite3_prepare_v2(db, "SELECT name FROM collection ORDER BY cid", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            names.push_back((const char *)sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        // Where a damage has deleted the check row, this UPDATE matches nothing and still ends in
        // SQLITE_DONE; it does not bring the row back.
        sqlite3_prepare_v2(db, "UPDATE catalogue_meta SET value = ?1 WHERE key = 'check'", -1, &st,
                           nullptr);
        std::string check = catMetaCheck(rows, names);
        sqlite3_bind_text(st, 1, check.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        // The statement has to be finalized before the close: sqlite3_close refuses with
        // SQLITE_BUSY while a statement is open and would leave the file open as well.
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    // Does each damage to a fresh copy of the catalogue and asks query: the answer is always the
    // failure page naming the damage, never an answer, a crash or a read outside what the database
    // gave.
    void expectDamageSaid(std::initializer_list<Damage> damages, const std::string &query) {
        // The good copy is taken before the first damage. copy_file without an overwrite option
        // throws if the target exists, so this helper can be called once in a test.
        std::string path = root.at("data/catalogue.sqlite"), copy = path + ".good";
        std::filesystem::copy_file(path, copy);
        for (const Damage &d : damages)
            for (int k = 0; k < (d.random ? 20 : 1); ++k) {
                // Puts the good catalogue back before each round, so that damages don't add up and
                // a failure can be laid to the one statement printed with it.
                std::filesystem::copy_file(copy, path,
                                           std::filesystem::copy_options::overwrite_existing);
                damage(d.sql);
                CgiAnswer a = get(query);
                EXPECT_EQ(a.status, 255) << d.sql;
                // Which check trips first depends on the bytes hit, above all with random ones, so
                // the exact page can't be foreseen. One of the two phrases that mark a damage has
                // to appear instead.
                EXPECT_TRUE(a.out.find("damaged: ") != std::string::npos ||
                            a.out.find("broken catalogue index") != std::string::npos)
                    << d.sql << "\n"
                    << a.out;
            }
    }
};

// The ring runs from 170 east to -170, which is 20 degrees across the 180 line, so its centre is
// 170 + 10 = 180 and not the plain mean of the longitudes, 0. The corners come back in the order
// of the CSV.
const char *kDateline =
    "{\"id\":\"dateline\",\"collection\":\"swath\",\"start\":\"2025-01-01T00:00:00Z\","
    "\"end\":\"2025-01-01T00:05:00Z\",\"center\":[180.0,0.0],"
    "\"footprint\":[[170.0,-10.0],[-170.0,-10.0],[-170.0,10.0],[170.0,10.0]]}";
// A granule imported as a box has a box member besides its four corners, which the ring in
// kDateline lacks. The centre is halfway: longitude 0, and latitude 85 between 80 and 90.
const char *kArctic =
    "{\"id\":\"arctic\",\"collection\":\"tiles\",\"start\":\"2025-01-02T00:00:00Z\","
    "\"end\":\"2025-01-02T23:59:59Z\",\"center\":[0.0,85.0],"
    "\"box\":[-180.0,80.0,180.0,90.0],"
    "\"footprint\":[[-180.0,80.0],[180.0,80.0],[180.0,90.0],[-180.0,90.0]]}";

// The search answer around the granules given, with the newline that ends it. total is the number
// of matches, which can be more than the granules listed when a page is asked for.
std::string answer(long total, long offset, const std::string &granules) {
    return "{\"total\":" + std::to_string(total) + ",\"offset\":" + std::to_string(offset) +
           ",\"granules\":[" + granules + "]}\n";
}

TEST_F(ZelSearch, AnswersWithTheGranulesInsideTheSelection) {
    // The first longitude is greater than the second, so the rectangle runs east from 175 over 180
    // to -175, 10 degrees wide, and lies inside the dateline ring. Read the other way round it
    // would span 350 degrees.
    CgiAnswer a = get("srect=175,-1,-175,1");
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(a.header, "Content-type: application/json\n\n");
    EXPECT_EQ(a.body, answer(1, 0, kDateline));

    // A point at the pole, a rectangle across 180 degrees; ordered by start, then id.
    a = get("spoint=10,90&srect=179,5,-179,6");
    // Several selections are joined by "or": the point lies only in the arctic box and the
    // rectangle only in the dateline ring, yet both granules are answered. The dateline granule
    // comes first as it starts a day earlier.
    EXPECT_EQ(a.body, answer(2, 0, std::string(kDateline) + "," + kArctic));
    // The same parameters sent by POST must give the same output to the byte, header included.
    CgiAnswer p = runCgi(ZELSEARCH_BIN, root, postRequest("spoint=10,90&srect=179,5,-179,6"));
    EXPECT_EQ(p.out, a.out);
}

TEST_F(ZelSearch, FiltersByCollectionTimeAndPage) {
    // Antarctic and dateline start in the same second, so their ids decide and antarctic comes
    // first. order=newest turns the whole order round, ties included, which puts dateline before
    // antarctic. A time range takes in granules that overlap it, both ends counted: 00:05:00 as
    // the whole range still meets the two that end then, while a start of 00:05:01 misses them.
    struct Case {
        const char *query;
        const char *ids; // the answer's ids in order
        // The number of matches before paging: limit=0 and offset=9 list no granule but still
        // report 4.
        int total;
    } cases[] = {
        {"srect=-180,-90,180,90", "antarctic dateline arctic atlantic", 4},
        {"srect=-180,-90,180,90&collection=tiles", "arctic atlantic", 2},
        {"srect=-180,-90,180,90&collection=tiles&collection=swath",
         "antarctic dateline arctic atlantic", 4},
        {"srect=-180,-90,180,90&collection=none", "", 0},
        {"srect=-180,-90,180,90&start=2025-01-02T12:00:00Z", "arctic atlantic", 2},
        {"srect=-180,-90,180,90&end=2025-01-01T00:00:00Z", "antarctic dateline", 2},
        {"srect=-180,-90,180,90&start=2025-01-01T00:05:01Z&end=2025-01-01T23:00:00Z", "", 0},
        {"srect=-180,-90,180,90&limit=2&offset=1", "dateline arctic", 4},
        {"srect=-180,-90,180,90&limit=0", "", 4},
        {"srect=-180,-90,180,90&end=2024-12-31T23:59:59Z", "", 0},
        // The last second before a start leaves that granule out; an instant as the whole range
        // and the largest page are answered.
        {"srect=-180,-90,180,90&end=2025-01-01T23:59:59Z", "antarctic dateline", 2},
        {"srect=-180,-90,180,90&start=2025-01-01T00:05:00Z&end=2025-01-01T00:05:00Z",
         "antarctic dateline", 2},
        {"srect=-180,-90,180,90&limit=2000", "antarctic dateline arctic atlantic", 4},
        {"srect=-180,-90,180,90&start=2025-02-01", "", 0},
        {"srect=-180,-90,180,90&start=2024-01-01&end=2025-01-02", "antarctic dateline arctic", 3},
        {"srect=-180,-90,180,90&offset=9", "", 4},
        {"srect=-180,-90,180,90&order=newest", "atlantic arctic dateline antarctic", 4},
        {"srect=-180,-90,180,90&order=newest&limit=2&offset=1", "arctic dateline", 4},
        {"srect=-180,-90,180,90&order=oldest&limit=1", "antarctic", 4},
        {"spoint=0,-90", "antarctic", 1},
        {"srect=-35,25,-34,26&spoint=-100,-89", "antarctic atlantic", 2},
    };
    for (const Case &c : cases) {
        CgiAnswer a = get(c.query);
        // Fatal, since the body of a failure page has no ids to compare; the checks below are not,
        // so one wrong answer doesn't hide those of later queries.
        ASSERT_EQ(a.status, 0) << c.query << "\n" << a.out;
        std::string ids;
        size_t p = 0;
        // Collects the ids in the order answered. The marker is 6 characters long, so p + 6 is
        // where the id begins, and the id ends at the next quote. This holds as long as no id in
        // the catalogue contains a quote.
        while ((p = a.body.find("\"id\":\"", p)) != std::string::npos) {
            p += 6;
            ids += (ids.empty() ? "" : " ") + a.body.substr(p, a.body.find('"', p) - p);
        }
        EXPECT_EQ(ids, c.ids) << c.query;
        // Compares everything before the first comma, so a total of 40 would not pass for 4.
        EXPECT_EQ(a.body.substr(0, a.body.find(',')), "{\"total\":" + std::to_string(c.total))
            << c.query;
    }
}

TEST_F(ZelSearch, BadParametersGetAFailurePageNamingThem) {
    struct Case {
        // The reason repeats the parameter's value, and low gives the rule broken where there is a
        // separate message for it; nullptr means that low is the same as reason. 1e999 is too
        // large for a double and fails as not a number, while 1e300 is a number and fails for its
        // range. With coverage, even offset=0 is refused: giving a page parameter at all is the
        // mistake, whatever its value.
        const char *query, *reason, *low;
    } cases[] = {
        {"srect=0,0,10", "bad srect: 0,0,10 (want LON1,LAT1,LON2,LAT2 in degrees)", nullptr},
        {"srect=a,b,c,d", "bad srect: a,b,c,d (want LON1,LAT1,LON2,LAT2 in degrees)", nullptr},
        {"srect=0,0,10,1e999", "bad srect: 0,0,10,1e999 (want LON1,LAT1,LON2,LAT2 in degrees)",
         nullptr},
        {"srect=0,0,10,91", "bad srect: 0,0,10,91", "latitudes must lie between -90 and 90"},
        {"srect=1e300,0,10,10", "bad srect: 1e300,0,10,10",
         "longitudes must lie between -360 and 360"},
        {"spoint=5", "bad spoint: 5 (want LON,LAT in degrees)", nullptr},
        {"spoint=5,-95", "bad spoint: 5,-95", "latitude must lie between -90 and 90"},
        {"limit=5", "missing srect or spoint", nullptr},
        {"", "missing srect or spoint", nullptr},
        {"spoint=0,0&limit=2001", "bad limit: 2001 (want a whole number from 0 to 2000)", nullptr},
        {"spoint=0,0&limit=-1", "bad limit: -1 (want a whole number from 0 to 2000)", nullptr},
        {"spoint=0,0&limit=10x", "bad limit: 10x (want a whole number from 0 to 2000)", nullptr},
        {"spoint=0,0&offset=99999999999999999999",
         "bad offset: 99999999999999999999 (want a "
         "whole number from 0)",
         nullptr},
        {"spoint=0,0&start=yesterday", "bad start: yesterday",
         "not a time of the form YYYY-MM-DDTHH:MM:SSZ: yesterday"},
        {"spoint=0,0&end=2025-02-30", "bad end: 2025-02-30", "no such time: 2025-02-30"},
        {"spoint=0,0&start=2025-02-02&end=2025-02-01",
         "bad start: 2025-02-02 is after the end 2025-02-01", nullptr},
        {"spoint=0,0&collection=", "bad collection: empty", nullptr},
        {"spoint=0,0&order=latest", "bad order: latest (want oldest or newest)", nullptr},
        {"spoint=0,0&coverage=7", "bad coverage: 7 (want a whole number from 0 to 6)", nullptr},
        {"spoint=0,0&coverage=-1", "bad coverage: -1 (want a whole number from 0 to 6)", nullptr},
        {"spoint=0,0&coverage=2.0", "bad coverage: 2.0 (want a whole number from 0 to 6)", nullptr},
        {"spoint=0,0&coverage=2&limit=5", "bad limit: 5 (a coverage answer has no page)", nullptr},
        {"spoint=0,0&offset=0&coverage=2", "bad offset: 0 (a coverage answer has no page)",
         nullptr},
        {"spoint=0,0&coverage=2&order=newest", "bad order: newest (a coverage answer has no page)",
         nullptr},
        {"list=granules", "bad list: granules (want collections)", nullptr},
        {"list=&spoint=0,0", "bad list:  (want collections)", nullptr},
    };
    for (const Case &c : cases) {
        CgiAnswer a = get(c.query);
        EXPECT_EQ(a.status, 255) << c.query;
        // The null must be replaced here, because failure takes a std::string, which can't be
        // built from a null pointer.
        EXPECT_EQ(a.out, failure(c.reason, c.low ? c.low : c.reason)) << c.query;
    }
}

// The coverage answer counts the matches per trixel of the level asked for, with the plain
// search's total: the box in the Atlantic lies in one base face; over the whole globe the ring
// across 180 degrees and the caps over each pole, which lie on an edge of two faces, count in both.
TEST_F(ZelSearch, CountsTheMatchesPerTrixel) {
    CgiAnswer a = get("srect=-40,20,-30,30&coverage=0");
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(a.header, "Content-type: application/json\n\n");
    // At level 0 a trixel is a whole base face, named by its number and a colon. The corners are
    // longitude and latitude in degrees with up to six decimals, and whole values keep one, as in
    // -90.0. Trixels without a match are not listed.
    EXPECT_EQ(a.body, "{\"level\":0,\"total\":1,\"trixels\":[{\"name\":\"5:\",\"count\":1,"
                      "\"corners\":[[-90.0,31.717474],[0.0,58.282526],[-31.717474,0.0]]}]}\n");

    a = get("srect=-180,-90,180,90&coverage=0");
    std::string counts; // name=count of each trixel
    // Walks the trixels by their names. Both markers are 8 characters long: the name starts at p +
    // 8, and the count is looked for after the name's closing quote and read up to the next comma.
    // A trixel named 5: with count 1 becomes "5:=1 ". Setting p to end makes the next search start
    // behind this name.
    for (size_t p = 0; (p = a.body.find("\"name\":\"", p)) != std::string::npos;) {
        size_t end = a.body.find('"', p + 8), count = a.body.find("\"count\":", end) + 8;
        counts += a.body.substr(p + 8, end - p - 8) + "=" +
                  a.body.substr(count, a.body.find(',', count) - count) + " ";
        p = end;
    }
    // The counts add up to 7 although 4 granules match: the Atlantic box counts in one face and
    // the other three in two each, 1 + 3 * 2 = 7. So the total can't be got by adding up the
    // trixels.
    EXPECT_EQ(counts, "3:=1 4:=1 5:=1 11:=1 16:=1 18:=1 20:=1 ");
    // rfind with position 0 can match only at the start, so this asks whether the body begins with
    // the text. The total counts each granule once.
    EXPECT_EQ(a.body.rfind("{\"level\":0,\"total\":4,", 0), 0u) << a.body;
    EXPECT_EQ(runCgi(ZELSEARCH_BIN, root, postRequest("srect=-180,-90,180,90&coverage=0")).out,
              a.out);

    // A finer level over the tiles from the second day: the cap north of 80 degrees in more
    // trixels.
    a = get("srect=-180,-90,180,90&coverage=3&collection=tiles&start=2025-01-02");
    // The collection and time filters apply to a coverage answer too: of the four granules, arctic
    // and atlantic remain, hence a total of 2.
    EXPECT_EQ(a.body.rfind("{\"level\":3,\"total\":2,\"trixels\":[{\"name\":\"3:", 0), 0u)
        << a.body;
    // No match is a plain answer with an empty list, not a failure.
    EXPECT_EQ(get("srect=-180,-90,180,90&coverage=6&collection=none").body,
              "{\"level\":6,\"total\":0,\"trixels\":[]}\n");
}

// The listing names every collection by name, whatever order the granules brought them in, and
// needs no selection (one given with it is not searched).
TEST_F(ZelSearch, ListsTheCollections) {
    CgiAnswer a = get("list=collections");
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(a.header, "Content-type: application/json\n\n");
    EXPECT_EQ(a.body, "{\"collections\":[{\"name\":\"swath\"},{\"name\":\"tiles\"}]}\n");
    // The selection has three numbers and would get a failure page in a search. The listing comes
    // out unchanged, so the selection is not even checked.
    EXPECT_EQ(get("srect=0,0,1&list=collections").out, a.out);
    EXPECT_EQ(runCgi(ZELSEARCH_BIN, root, postRequest("list=collections")).out, a.out);

    // The names arrive neither in alphabetical order nor in one case. They are listed by byte
    // value, so Mid comes before alpha: M is 77 and a is 97.
    root.writeFile("in.csv", "id,collection,start,end,footprint\n"
                             "a,zeta,2025-01-01,2025-01-01,box 0 0 1 1\n"
                             "b,alpha,2025-01-02,2025-01-02,box 0 0 1 1\n"
                             "c,Mid,2025-01-03,2025-01-03,box 0 0 1 1\n");
    std::string cmd = std::string(MKCATALOGUE_BIN) + " -o " + root.at("data/catalogue.sqlite") +
                      " --import " + root.at("in.csv");
    // Imports over the catalogue from SetUp. The new one replaces it instead of adding to it, as
    // swath and tiles are gone from the listing below.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(get("list=collections").body,
              "{\"collections\":[{\"name\":\"Mid\"},{\"name\":\"alpha\"},{\"name\":\"zeta\"}]}\n");

    std::filesystem::remove(root.at("data/catalogue.sqlite"));
    a = get("list=collections");
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(a.out, failure("couldn't open the catalogue",
                             "catalogue " + root.at("data/catalogue.sqlite") +
                                 ": couldn't open: unable to open database file"));
}

TEST_F(ZelSearch, AMissingOrBrokenCatalogueGetsAFailurePage) {
    std::string path = root.at("data/catalogue.sqlite");
    std::filesystem::remove(path);
    // SQLite by default makes a missing file when it opens one. Were that to happen here, the page
    // would speak of a missing table, as it does for the empty kind of database further down; this
    // message shows that the file is left missing.
    CgiAnswer a = get("spoint=0,0");
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(a.out,
              failure("couldn't open the catalogue",
                      "catalogue " + path + ": couldn't open: unable to open database file"));

    // A file of the size of a database page but without the header that SQLite files start with,
    // so SQLite itself rejects it.
    root.writeFile("data/catalogue.sqlite", std::string(4096, 'x'));
    a = get("spoint=0,0");
    EXPECT_EQ(a.out, failure("couldn't open the catalogue",
                             "catalogue " + path + ": not a catalogue: file is not a database"));

    // A database of another kind.
    std::filesystem::remove(path);
    // A sound SQLite file with none of the catalogue's tables: it opens, and the first look at the
    // settings fails.
    std::string cmd = "sqlite3 " + path + " 'CREATE TABLE t(x)'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    a = get("spoint=0,0");
    EXPECT_EQ(a.out,
              failure("couldn't open the catalogue",
                      "catalogue " + path + ": not a catalogue: no such table: catalogue_meta"));

    // A device or a FIFO in its place is refused unread, never read on or waited on.
    for (bool device : {true, false}) {
        // Both ways of putting something in its place fail if the path is taken. On the second
        // round this removes the link itself, not the device it leads to.
        std::filesystem::remove(path);
        // /dev/zero has no end, and opening a FIFO for reading waits until someone writes to it.
        // If the kind of file were not looked at first, the request would hang and so would the
        // test.
        if (device)
            std::filesystem::create_symlink("/dev/zero", path);
        else
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        a = get("spoint=0,0");
        EXPECT_EQ(a.status, 255) << device;
        EXPECT_EQ(a.out, failure("couldn't open the catalogue",
                                 "catalogue " + path + ": not a regular file"))
            << device;
    }
}

// Damaged index lists and stored shapes: always the failure page naming the damage (a random
// change and a single flipped byte included), never a crash or a read outside what the database
// gave. The point lies in the ring round the south pole, which only its stored shape can settle.
TEST_F(ZelSearch, ADamagedIndexGetsAFailurePage) {
    // SQL counts bytes from 1: keeping 60, adding one and going on at 62 changes byte 61 alone,
    // and likewise 7 and 9 change byte 8. These and the randomblob cases keep the length, so a
    // length check can't find them. The query has to read both cover and shape, because damage in
    // a table it didn't read would bring an ordinary answer and fail the test; its rectangle lies
    // just above latitude 10, close to the dateline ring's northern corners.
    expectDamageSaid(
        {
            {"UPDATE cover SET entries = substr(entries, 1, length(entries) - 3)", false},
            {"UPDATE shape SET shapes = x'00000000'", false},
            {"UPDATE shape SET shapes = x'01000000'", false},
            {"UPDATE shape SET shapes = substr(shapes, 1, 20)", false},
            {"UPDATE shape SET shapes = randomblob(length(shapes))", true},
            {"UPDATE cover SET entries = randomblob(length(entries))", true},
            {"UPDATE shape SET shapes = substr(shapes, 1, 60) || x'41' || substr(shapes, 62)",
             false},
            {"UPDATE cover SET entries = substr(entries, 1, 7) || x'ff' || substr(entries, 9)",
             false},
        },
        "srect=175,10.05,179,10.1");
}

// Damaged blocks of granule covers: a coverage answer names the damage, never crashes.
TEST_F(ZelSearch, ADamagedCoverBlockGetsAFailurePage) {
    // The query covers the whole globe at the finest level allowed, so the stored covers of all
    // four granules are wanted. Deleted rows must be reported as damage too, not counted as
    // granules without trixels. The longer splice keeps 520 bytes, puts in 4 and goes on at 525,
    // so the length stays the same.
    expectDamageSaid(
        {
            {"UPDATE granule_cover SET cells = substr(cells, 1, 100)", false},
            {"UPDATE granule_cover SET cells = zeroblob(256) || x'00000000'", true},
            {"UPDATE granule_cover SET cells = x'ffffffff' || substr(cells, 5)", false},
            {"DELETE FROM granule_cover", false},
            {"UPDATE granule_cover SET cells = randomblob(length(cells))", true},
            {"UPDATE granule_cover SET cells = substr(cells, 1, 520) || x'ffffffff' || "
             "substr(cells, 525)",
             false},
        },
        "srect=-180,-90,180,90&coverage=6");
}

// Settings and granule rows out of what a writer makes: the failure page naming the damage, on
// opening the catalogue for its settings, on reading the granules for their rows. Settings are
// changed with their check renewed, as a deliberate change could be; changed without it, even to
// plausible values, they fail the check. Granules 1 to 4 are antarctic, dateline (collection 0,
// swath), arctic and atlantic (1, tiles).
TEST_F(ZelSearch, DamagedSettingsAndRowsGetAFailurePageNamingThem) {
    // The two reasons tell the stages apart: settings are checked while the catalogue is opened,
    // granule rows only when a search reads them.
    const std::string open = "couldn't open the catalogue",
                      search = "couldn't search the catalogue";
    // Builds the statement that changes one setting. The value goes between single quotes as it
    // is, so it must not hold one.
    auto set = [](const char *key, const char *value) {
        return std::string("UPDATE catalogue_meta SET value = '") + value + "' WHERE key = '" +
               key + "'";
    };
    // A query on a damaged row must select that granule, or the row is never read: the point at
    // -89 finds granule 1. Times are Unix seconds, 1735689600 being 2025-01-01T00:00:00Z and
    // 1735689900 five minutes later. Adding 86400 makes a granule one second longer than the
    // longest one imported, which lasts 86399. Collection number 4294967296 is 2 to the 32nd and
    // would become a valid 0 if cut to 32 bits. First granule numbers may reach 5, one past the
    // count of 4.
    struct Case {
        std::string sql, query, reason, low;
    } cases[] = {
        {"UPDATE granule SET cid = 99", "spoint=0,-89", search,
         "granule 1 has collection number 99 of 2"},
        {"UPDATE granule SET cid = -1 WHERE gid = 2", "srect=175,-1,-175,1", search,
         "granule 2 has collection number -1 of 2"},
        {"UPDATE granule SET cid = 2 WHERE gid = 4", "srect=-40,20,-30,30", search,
         "granule 4 has collection number 2 of 2"},
        {"UPDATE granule SET cid = 4294967296", "spoint=0,-89", search,
         "granule 1 has collection number 4294967296 of 2"},
        {"UPDATE granule SET start_time = -9223372036854775808", "spoint=0,-89", search,
         "granule 1 has times -9223372036854775808 to 1735689900"},
        {"UPDATE granule SET end_time = start_time - 1", "spoint=0,-89", search,
         "granule 1 has times 1735689600 to 1735689599"},
        {"UPDATE granule SET end_time = start_time + 86400", "spoint=0,-89", search,
         "granule 1 has times 1735689600 to 1735776000"},
        {"UPDATE granule SET gid = 9 WHERE gid = 4", "srect=-40,20,-30,30&start=2025-01-03", search,
         "granule number 9 beyond the 4 granules"},
        {set("count", "0"), "spoint=0,0", open, "0 granules in 1 periods"},
        {set("count", "9223372036854775807"), "spoint=0,0", open,
         "setting count is 9223372036854775807 (want a whole number from 0 to 4294967295)"},
        {set("count", "4 "), "spoint=0,0", open,
         "setting count is 4  (want a whole number from 0 to 4294967295)"},
        {set("buckets", "0"), "spoint=0,0", open, "4 granules in 0 periods"},
        {set("buckets", "2"), "spoint=0,0", open, "the first granules of 2 periods are 1"},
        {set("levels", "99"), "spoint=0,0", open,
         "setting levels is 99 (want levels from 0 to 12, ascending)"},
        {set("levels", "3 2"), "spoint=0,0", open,
         "setting levels is 3 2 (want levels from 0 to 12, ascending)"},
        {set("levels", ""), "spoint=0,0", open, "4 granules covered at 0 levels"},
        {"DELETE FROM collection", "spoint=0,0", open, "4 granules in 0 collections"},
        {set("origin", "9223372036854775807"), "spoint=0,0", open,
         "setting origin is 9223372036854775807 (want a whole number from -62167305600 to "
         "253402387199)"},
        {set("origin", "1735689601"), "spoint=0,0", open,
         "1 periods from 1735689601, not the start of a day before the year 9999"},
        {set("max_duration", "-1"), "spoint=0,0", open,
         "setting max_duration is -1 (want a whole number from 0 to 315569692799)"},
        {set("period_gids", "2"), "spoint=0,0", open, "the first granules of 1 periods are 2"},
        {set("period_gids", "1 x"), "spoint=0,0", open,
         "setting period_gids is 1 x (want granule numbers from 1 to 5)"},
        {"DELETE FROM catalogue_meta WHERE key = 'origin'", "spoint=0,0", open,
         "no setting origin"},
    };
    std::string path = root.at("data/catalogue.sqlite"), copy = path + ".good";
    std::filesystem::copy_file(path, copy);
    for (const Case &c : cases) {
        std::filesystem::copy_file(copy, path, std::filesystem::copy_options::overwrite_existing);
        damage(c.sql);
        // Without this, a changed setting would be reported as failing the check, and the more
        // exact message expected below would never be reached.
        renewCheck();
        CgiAnswer a = get(c.query);
        EXPECT_EQ(a.status, 255) << c.sql;
        EXPECT_EQ(a.out, failure(c.reason, "catalogue " + path + ": damaged: " + c.low)) << c.sql;
    }
    // Values that could stand in a real catalogue: the levels ascend within range, and the origin
    // is the start of a day, 86400 seconds before 2025-01-01. Only the check can tell that they
    // were changed, so renewCheck is left out here. A deleted check counts as a failed one. The
    // plain SQL is wrapped in std::string because all elements of the list must have one type.
    for (const std::string &sql : {set("count", "3"), set("max_duration", "300"),
                                   set("levels", "2 3 4"), set("origin", "1735603200"),
                                   std::string("UPDATE collection SET name = 'x' WHERE cid = 0"),
                                   std::string("DELETE FROM catalogue_meta WHERE key = 'check'")}) {
        std::filesystem::copy_file(copy, path, std::filesystem::copy_options::overwrite_existing);
        damage(sql);
        EXPECT_EQ(get("spoint=0,0").out,
                  failure(open, "catalogue " + path +
                                    ": damaged: the settings and collections fail their check"))
            << sql;
    }
}

// The file is a file whatever its path holds: an installation root may hold "=".
// The same checks in the same words on a catalogue on PostgreSQL, damaged there by SQL.
TEST_F(ZelSearch, DamageOnPostgresGetsAFailurePageNamingIt) {
    // The server must be up before the setup can name it, and its connection text is used three
    // ways: by mkcatalogue to write, by psql to damage and by the setup to search.
    TempPostgres pg;
    ASSERT_TRUE(pg.ok()) << pg.error();
    const std::string open = "couldn't open the catalogue",
                      search = "couldn't search the catalogue";
    struct Case {
        std::string sql, query, reason, low;
    } cases[] = {
        {"UPDATE granule SET cid = 99", "spoint=0,-89", search,
         "granule 1 has collection number 99 of 2"},
        {"UPDATE granule SET start_time = -9223372036854775808", "spoint=0,-89", search,
         "granule 1 has times -9223372036854775808 to 1735689900"},
        {"UPDATE catalogue_meta SET value = '3' WHERE key = 'count'", "spoint=0,0", open,
         "the settings and collections fail their check"},
        {"UPDATE collection SET name = 'x' WHERE cid = 1", "spoint=0,0", open,
         "the settings and collections fail their check"},
        {"UPDATE shape SET shapes = overlay(shapes placing '\\x41'::bytea from 61 for 1)",
         "spoint=0,-89", search, "the shape of granule 1 fails its check"},
    };
    // From here on, get searches the server instead of the file that SetUp made.
    root.writeStandardSetup("CatalogueDSN " + pg.dsn() + "\n");
    for (const Case &c : cases) {
        // There is no file to copy back, so a new import undoes the damage of the round before.
        // The connection text is in single quotes to reach the program as one argument, spaces and
        // all.
        std::string make =
            std::string(MKCATALOGUE_BIN) + " -o '" + pg.dsn() + "' --import " + root.at("in.csv");
        ASSERT_EQ(std::system(make.c_str()), 0);
        // Inside the shell's double quotes, a backslash before an x stays as it is, so the bytea
        // literal reaches PostgreSQL whole.
        std::string cmd = "psql -q '" + pg.dsn() + "' -c \"" + c.sql + "\" >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << c.sql;
        CgiAnswer a = get(c.query);
        EXPECT_EQ(a.status, 255) << c.sql;
        // A message about a granule's shape comes without the catalogue's name in front, the
        // others with it, so the expected prefix is chosen by how the message begins.
        std::string label = c.low.rfind("the shape", 0) == 0 ? "" : "catalogue (PostgreSQL): ";
        EXPECT_EQ(a.out, failure(c.reason, label + "damaged: " + c.low)) << c.sql;
    }
    // A flipped byte of every index list.
    std::string make =
        std::string(MKCATALOGUE_BIN) + " -o '" + pg.dsn() + "' --import " + root.at("in.csv");
    // Clears the shape damage left by the last case, so that the index lists are the only thing
    // wrong in what follows.
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string cmd = "psql -q '" + pg.dsn() +
                      "' -c \"UPDATE cover SET entries = overlay(entries placing '\\xff'::bytea "
                      "from 8 for 1)\" >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CgiAnswer a = get("srect=175,10.05,179,10.1");
    EXPECT_EQ(a.status, 255);
    // The message goes on with the list concerned, which depends on the order of the search, so
    // only the fixed part before it is looked for.
    EXPECT_NE(a.out.find("catalogue (PostgreSQL): damaged: index list "), std::string::npos)
        << a.out;
}

TEST_F(ZelSearch, TheSetupNamesTheCatalogueFile) {
    // The equals sign in the directory's name makes the path look like the key=value form of a
    // connection text. It must still be opened as a file.
    std::filesystem::create_directories(root.at("data/host=x"));
    std::string path = root.at("data/host=x/other.sqlite");
    // Moved, not copied: nothing is left at the usual path, so a right answer can come only from
    // the file that the setup names.
    std::filesystem::rename(root.at("data/catalogue.sqlite"), path);
    root.writeStandardSetup("CatalogueFile " + path + "\n");
    CgiAnswer a = get("srect=175,-1,-175,1");
    EXPECT_EQ(a.body, answer(1, 0, kDateline));
}

TEST_F(ZelSearch, ManySelectionsAreSearchedAndTooManyRefused) {
    std::string body;
    // The rectangles are one degree wide between latitudes -60 and -59, where no granule lies.
    // Their western edges go from -170 to 129 and then repeat, since k % 300 starts again at 0.
    // The one match must therefore come from the last selection, added below, which shows that the
    // whole list is searched. With it there are 1001 parameters, under the limit of 1024.
    for (int k = 0; k < 1000; ++k)
        body += (k ? "&" : "") + std::string("srect=") + std::to_string(-170 + k % 300) + ",-60," +
                std::to_string(-169 + k % 300) + ",-59";
    body += "&srect=175,-1,-175,1";
    CgiAnswer a = runCgi(ZELSEARCH_BIN, root, postRequest(body));
    EXPECT_EQ(a.status, 0) << a.out.substr(0, 400);
    EXPECT_EQ(a.body, answer(1, 0, kDateline));

    body.clear();
    // Each of these selections is valid, so it is their number alone that gets the request
    // refused.
    for (int k = 0; k < 10000; ++k)
        body += (k ? "&" : "") + std::string("srect=1,1,2,2");
    a = runCgi(ZELSEARCH_BIN, root, postRequest(body));
    EXPECT_EQ(a.status, 255);
    EXPECT_EQ(a.out, failure("QV_Cgi: reached maximum number of allowed entries (1024)",
                             "QV_Cgi: reached maximum number of allowed entries (1024)"));
}

// The catalogue on a PostgreSQL server named by CatalogueDSN answers as the file does; a server
// that cannot be reached or never answers, or a connection text that cannot be read, gets a
// failure page that never shows the password. Where the server was looked for (its socket, the
// role, the database) is for the error log only.
TEST_F(ZelSearch, SearchesACatalogueOnPostgres) {
    TempPostgres pg;
    ASSERT_TRUE(pg.ok()) << pg.error();
    std::vector<std::string> queries = {"srect=175,-1,-175,1",
                                        "spoint=10,90&srect=179,5,-179,6",
                                        "srect=-180,-90,180,90&collection=tiles&limit=1",
                                        "srect=-180,-90,180,90&start=2025-01-02T12:00:00Z",
                                        "srect=-180,-90,180,90&end=2025-01-01T23:59:59Z",
                                        "srect=-180,-90,180,90&order=newest&limit=3",
                                        "srect=-180,-90,180,90&coverage=4",
                                        "list=collections"};
    std::vector<std::string> fromFile;
    // The file's answers must be collected now, before the setup is changed to name the server.
    // They are whole outputs, so header, order, totals and coverage counts are all compared below.
    for (const std::string &q : queries)
        fromFile.push_back(get(q).out);
    std::string cmd =
        std::string(MKCATALOGUE_BIN) + " -o '" + pg.dsn() + "' --import " + root.at("in.csv");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    root.writeStandardSetup("CatalogueDSN " + pg.dsn() + "\n");
    for (size_t k = 0; k < queries.size(); ++k)
        EXPECT_EQ(get(queries[k]).out, fromFile[k]) << queries[k];

    // A socket that takes connections and never answers.
    std::filesystem::create_directories(root.at("silent"));
    // The socket is bound and listened on but never accepted from. The system completes the
    // connection and holds it in the queue, so the client gets through and then waits for a reply
    // that doesn't come.
    int silent = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // libpq takes a host that begins with a slash as a directory and looks there for a socket of
    // this name, which ends in the port. So the case below reaches this socket by naming just the
    // directory and port 5432.
    snprintf(address.sun_path, sizeof address.sun_path, "%s",
             root.at("silent/.s.PGSQL.5432").c_str());
    ASSERT_EQ(bind(silent, (sockaddr *)&address, sizeof address), 0);
    ASSERT_EQ(listen(silent, 8), 0);
    const std::string unreachable =
        "catalogue (PostgreSQL): the catalogue server could not be reached";
    // low is what the page may say and log what the error log must say; an empty log means that
    // nothing may be written there. The first three cases fail in connecting, so the page has the
    // same general words for all and the cause goes to the log. The next two are an unclosed quote
    // and an unknown option, refused before any connection. In the last one the server answers,
    // but template1 holds no catalogue.
    struct Case {
        std::string dsn, low, log;
    } cases[] = {
        {"host=" + pg.dir() + "/none port=5432 user=postgres password=s3cret dbname=postgres",
         unreachable,
         "connection to server on socket \"" + pg.dir() +
             "/none/.s.PGSQL.5432\" failed: No such file or directory Is the "
             "server running locally and accepting connections on that socket?"},
        {"host=" + pg.dir() + " port=5432 user=postgres password=s3cret dbname=nothere",
         unreachable,
         "connection to server on socket \"" + pg.dir() +
             "/.s.PGSQL.5432\" failed: FATAL: database \"nothere\" does not exist"},
        {"host=" + root.at("silent") + " port=5432 user=postgres password=s3cret dbname=postgres",
         unreachable, "no answer within 5 s"},
        {"host=" + pg.dir() + " password='s3cret dbname=postgres",
         "catalogue (PostgreSQL): the connection text cannot be read", ""},
        {"postgresql://postgres:s3cret@/postgres?host=" + pg.dir() + "&port=5432&bogus=1",
         "catalogue (PostgreSQL): the connection text cannot be read", ""},
        {"host=" + pg.dir() + " port=5432 user=postgres password=s3cret dbname=template1",
         "catalogue (PostgreSQL): not a catalogue: relation \"catalogue_meta\" does not exist", ""},
    };
    for (const Case &c : cases) {
        root.writeStandardSetup("CatalogueDSN " + c.dsn + "\n");
        CgiAnswer a = get("spoint=0,0");
        EXPECT_EQ(a.status, 255);
        EXPECT_EQ(a.out, failure("couldn't open the catalogue", c.low)) << c.dsn;
        // The password is looked for in both outputs by itself, so that a failing comparison above
        // can't leave open whether it was shown.
        EXPECT_EQ(a.out.find("s3cret"), std::string::npos) << a.out;
        EXPECT_EQ(a.err.find("s3cret"), std::string::npos) << a.err;
        // The whole error output is compared. It has to be a single line, with the line breaks
        // within libpq's message turned into single spaces.
        EXPECT_EQ(a.err,
                  c.log.empty()
                      ? ""
                      : "zelsearch: catalogue (PostgreSQL): couldn't connect: " + c.log + "\n");
    }
    // Kept open until the loop is done, because with the listener closed a connection would be
    // refused at once and the case of no answer within 5 seconds would not come about.
    close(silent);
}

} // namespace
