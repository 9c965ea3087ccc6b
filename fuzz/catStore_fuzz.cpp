// A catalogue file as the search reads it: its settings, collections, granule rows, cover lists,
// shape groups and granule covers. The harness writes a small valid catalogue once; an input
// names one stored value (its first byte, among all of them) and how to change it (its second
// byte: bit 0 replaces it by the rest of the input or lays the rest over it from an offset given
// by the third byte; bit 1 seals a changed index list, setting or collection name with its check
// again, so that what lies behind the check is reached too), and the changed file is opened and
// searched with a few selections. A damaged file may be refused or give other answers, but every
// step returns 0 or -1 with a reason, and an answer stays within its page.
#include "catRecord.h"
#include "catSearch.h"
#include "catStore.h"

#include "QV.h"

#include "fuzz_check.h"

#include <sqlite3.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One stored value: its table, column and row (and the row's key), and whether the column holds
// an integer.
struct Cell {
    std::string table, column;
    long long rowid;
    bool integer;
    long key = 0;
};

std::string gDir, gWork;
std::string gTemplate; // the valid catalogue's bytes
std::vector<Cell> gCells;

void addGranule(CatWriter *w, const char *id, const char *collection, long long start,
                long long end, const char *footprint) {
    CatGranule g;
    g.id = id;
    g.collection = collection;
    g.start = start;
    g.end = end;
    FUZZ_CHECK(catParseFootprint(footprint, &g.footprint) == 0);
    FUZZ_CHECK(catWriterAdd(w, g) == 0);
}

// The valid catalogue: boxes and rings of two collections, one across 180 degrees, one around a
// pole, over a few periods.
void writeTemplate(const std::string &path) {
    CatWriter *w = catWriterOpen(path.c_str());
    FUZZ_CHECK(w != nullptr);
    addGranule(w, "a1", "alpha", 946684800, 946688400, "box -10 -10 10 10");
    addGranule(w, "a2", "alpha", 946690000, 946700000, "0 0, 10 0, 10 10, 0 10");
    addGranule(w, "b1", "beta", 946800000, 946800600, "170 -5, -170 -5, -170 5, 170 5");
    addGranule(w, "b2", "beta", 947000000, 947100000, "30 -90, 20 -80, 40 -80");
    addGranule(w, "a3", "alpha", 948000000, 948000000, "box 170 60 -170 90");
    addGranule(w, "b3", "beta", 949000000, 949500000, "-40 60, -40 50, 40 50, 40 60");
    FUZZ_CHECK(catWriterFinish(w) == 0);
}

void listCells(const std::string &path) {
    sqlite3 *db;
    FUZZ_CHECK(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK);
    static const Cell columns[] = {
        {"catalogue_meta", "value", 0, false}, {"collection", "name", 0, false},
        {"granule", "footprint", 0, false},    {"granule", "id", 0, false},
        {"granule", "cid", 0, true},           {"granule", "start_time", 0, true},
        {"granule", "end_time", 0, true},      {"cover", "entries", 0, false},
        {"shape", "shapes", 0, false},         {"granule_cover", "cells", 0, false},
    };
    for (const Cell &c : columns) {
        sqlite3_stmt *st;
        std::string sql = "SELECT rowid, rowid FROM " + c.table;
        if (c.table == "cover")
            sql = "SELECT rowid, cell FROM cover";
        FUZZ_CHECK(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW)
            gCells.push_back({c.table, c.column, sqlite3_column_int64(st, 0), c.integer,
                              (long)sqlite3_column_int64(st, 1)});
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

void setUp() {
    char dir[] = "/tmp/catStore_fuzz.XXXXXX";
    FUZZ_CHECK(mkdtemp(dir) != nullptr);
    gDir = dir;
    gWork = gDir + "/work.sqlite";
    std::string path = gDir + "/template.sqlite";
    writeTemplate(path);
    std::ifstream in(path, std::ios::binary);
    gTemplate.assign(std::istreambuf_iterator<char>(in), {});
    listCells(path);
    FUZZ_CHECK(!gTemplate.empty() && gCells.size() < 256);
    unlink(path.c_str());
    atexit([] {
        unlink(gWork.c_str());
        rmdir(gDir.c_str());
    });
}

// Gives the settings the check of what they and the collections now say, as a writer would.
void renewSettingsCheck(sqlite3 *db) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<std::string> names;
    sqlite3_stmt *st;
    FUZZ_CHECK(sqlite3_prepare_v2(db, "SELECT key, value FROM catalogue_meta", -1, &st, nullptr) ==
               SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back(
            {(const char *)sqlite3_column_text(st, 0), (const char *)sqlite3_column_text(st, 1)});
    sqlite3_finalize(st);
    FUZZ_CHECK(sqlite3_prepare_v2(db, "SELECT name FROM collection ORDER BY cid", -1, &st,
                                  nullptr) == SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW)
        names.push_back((const char *)sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    std::string check = catMetaCheck(rows, names);
    FUZZ_CHECK(sqlite3_prepare_v2(db, "UPDATE catalogue_meta SET value = ?1 WHERE key = 'check'",
                                  -1, &st, nullptr) == SQLITE_OK);
    sqlite3_bind_text(st, 1, check.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
}

// The work file: the template with the one value changed as the input says.
void writeChanged(const uint8_t *data, size_t size) {
    {
        std::ofstream out(gWork, std::ios::binary | std::ios::trunc);
        out.write(gTemplate.data(), (std::streamsize)gTemplate.size());
    }
    const Cell &c = gCells[data[0] % gCells.size()];
    bool overlay = data[1] & 1;
    const uint8_t *rest = data + 3;
    size_t restLen = size - 3;
    sqlite3 *db;
    FUZZ_CHECK(sqlite3_open(gWork.c_str(), &db) == SQLITE_OK);
    sqlite3_stmt *st;
    std::string value;
    if (overlay && !c.integer) {
        std::string sql = "SELECT " + c.column + " FROM " + c.table + " WHERE rowid = ?1";
        FUZZ_CHECK(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK);
        sqlite3_bind_int64(st, 1, c.rowid);
        FUZZ_CHECK(sqlite3_step(st) == SQLITE_ROW);
        value.assign((const char *)sqlite3_column_blob(st, 0), (size_t)sqlite3_column_bytes(st, 0));
        sqlite3_finalize(st);
        size_t at = value.empty() ? 0 : data[2] % value.size();
        value.replace(at, std::min(restLen, value.size() - at), (const char *)rest, restLen);
    } else
        value.assign((const char *)rest, restLen);
    if ((data[1] & 2) && c.table == "cover" && !c.integer)
        catSealList(c.key, &value);
    std::string sql = "UPDATE " + c.table + " SET " + c.column + " = ?1 WHERE rowid = ?2";
    FUZZ_CHECK(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK);
    if (c.integer) {
        long long v = 0;
        memcpy(&v, rest, std::min(restLen, sizeof v));
        sqlite3_bind_int64(st, 1, v);
    } else if (c.table == "catalogue_meta" || c.column == "name" || c.column == "id")
        sqlite3_bind_text(st, 1, value.data(), (int)value.size(), SQLITE_TRANSIENT);
    else
        sqlite3_bind_blob(st, 1, value.data(), (int)value.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, c.rowid);
    // A change the schema refuses (a name taken twice) leaves the file as it was.
    sqlite3_step(st);
    sqlite3_finalize(st);
    if ((data[1] & 2) && (c.table == "catalogue_meta" || c.table == "collection"))
        renewSettingsCheck(db);
    sqlite3_close(db);
}

CatShape rect(double lon1, double lat1, double lon2, double lat2) {
    CatShape s;
    FUZZ_CHECK(catRectFromRequest(lon1, lat1, lon2, lat2, &s) == 0);
    return s;
}

CatShape point(double lon, double lat) {
    CatShape s;
    FUZZ_CHECK(catPointFromRequest(lon, lat, &s) == 0);
    return s;
}

void searchAll(CatStore *store) {
    std::vector<CatQuery> queries(5);
    queries[0].shapes = {rect(-180, -90, 180, 90)};
    queries[1].shapes = {rect(160, -20, -160, 20), point(5, 5)};
    queries[1].limit = 2;
    queries[1].offset = 1;
    queries[2].shapes = {point(77, -90)};
    queries[2].newest = 1;
    queries[2].collections = {"beta"};
    queries[3].shapes = {rect(-30, 0, 30, 67)};
    queries[3].start = 946690000;
    queries[3].end = 947000000;
    queries[4].shapes = {rect(-180, -90, 180, 90)};
    queries[4].coverage = 2;
    for (const CatQuery &q : queries) {
        CatResult r;
        int rc = catSearch(store, q, &r);
        FUZZ_CHECK(rc == 0 || rc == -1);
        if (rc < 0) {
            FUZZ_CHECK(QV_Errstr[0] != '\0');
            continue;
        }
        FUZZ_CHECK(r.total >= 0);
        if (q.coverage < 0)
            FUZZ_CHECK((long long)r.granules.size() <= q.limit);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (setUp(), true);
    (void)ready;
    if (size < 3 || size > 70000)
        return 0;
    QV_Reset();
    writeChanged(data, size);
    CatStore *store = catOpen(gWork.c_str());
    if (store == nullptr)
        FUZZ_CHECK(QV_Errstr[0] != '\0');
    else {
        searchAll(store);
        catClose(store);
    }
    QV_Reset();
    return 0;
}
