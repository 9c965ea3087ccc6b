// The usual alternative to the trixel index, for comparison: the same catalogue with an SQLite
// R*Tree of the footprints' bounding boxes (split at 180 degrees), searched by box overlap and
// then with the same exact test and the same answer as zelsearch.
//   catrtree build CATALOGUE                  adds the R*Tree table "bbox" to the catalogue
//   catrtree search CATALOGUE LON1,LAT1,LON2,LAT2
//                                             one search, answered as zelsearch answers
#include "ZS_Search.h"

#include "catStore.h"

#include "QVM_Scan.h"

#include "QV.h"

#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

// Adds an R*Tree of footprint boxes to a catalogue, and answers rectangle searches through it.
// Both commands cut boxes at 180 degrees with pieces, so that plain west-to-east comparisons work
// on either side. A search collects the granules whose boxes overlap the selection, drops those
// failing the exact shape test, and writes the first page of the rest. It needs the bbox table, so
// build has to run on the catalogue first. Failures are reported on stderr with a non-zero exit
// code.
static int fail(const char *what) {
    fprintf(stderr, "catrtree: %s: %s\n", what, QV_Errstr);
    return 1;
}

// The box's pieces on either side of 180 degrees, as (west, east).
static std::vector<std::pair<double, double>> pieces(const CatBox &b) {
    if (b.width >= 360)
        return {{-180, 180}};
    // A box with w 170 and width 20 reaches 190, so it becomes 170 to 180 and -180 to -170.
    if (b.w + b.width > 180)
        return {{b.w, 180}, {-180, b.w + b.width - 360}};
    return {{b.w, b.w + b.width}};
}

static int build(const char *path) {
    // The boxes are read first: the catalogue is written only once nothing reads it.
    CatStore *store = catOpen(path);
    if (!store)
        return fail("couldn't open the catalogue");
    long long n = catStoreMeta(store).count;
    std::vector<std::pair<long long, CatBox>> boxes;
    std::vector<long long> gids;
    std::vector<CatFetched> got;
    // Granule ids are taken to run from 1 to the count. With n = 25000 the batches are 1-10000,
    // 10001-20000 and 20001-25000.
    for (long long first = 1; first <= n; first += 10000) {
        gids.clear();
        for (long long g = first; g < std::min(n + 1, first + 10000); ++g)
            gids.push_back(g);
        if (catFetch(store, gids, CAT_FETCH_SHAPE, &got) < 0)
            return fail("couldn't read the granules");
        for (const CatFetched &f : got) {
            CatBox b;
            catShapeBounds(f.footprint, &b);
            boxes.push_back({f.gid, b});
        }
    }
    catClose(store);
    sqlite3 *db;
    sqlite3_stmt *st;
    // The table and its rows go into one transaction, which spares a commit per insert. CREATE
    // fails if bbox already exists, so a second build on the same catalogue stops here with exit
    // code 1.
    if (sqlite3_open(path, &db) != SQLITE_OK ||
        sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                     " CREATE VIRTUAL TABLE bbox USING rtree(id, w, e, s, n)",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "INSERT INTO bbox VALUES (?1, ?2, ?3, ?4, ?5)", -1, &st, nullptr) !=
            SQLITE_OK) {
        fprintf(stderr, "catrtree: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    for (const auto &[gid, b] : boxes) {
        int k = 0;
        for (auto [w, e] : pieces(b)) {
            sqlite3_reset(st);
            // R*Tree ids must be unique, yet a box may have two pieces, so each granule owns two
            // ids: granule 7 gets 14 and, if split, 15. The search halves the id to get 7 back
            // from either.
            sqlite3_bind_int64(st, 1, 2 * gid + k++);
            sqlite3_bind_double(st, 2, w);
            sqlite3_bind_double(st, 3, e);
            sqlite3_bind_double(st, 4, b.s);
            sqlite3_bind_double(st, 5, b.n);
            if (sqlite3_step(st) != SQLITE_DONE) {
                fprintf(stderr, "catrtree: %s\n", sqlite3_errmsg(db));
                return 1;
            }
        }
    }
    // The statement must be finalized before the close, or sqlite3_close refuses with SQLITE_BUSY.
    sqlite3_finalize(st);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fprintf(stderr, "catrtree: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_close(db);
    return 0;
}

static int search(const char *path, const char *rect) {
    double v[4];
    CatShape sel;
    if (QVM_ScanDoubles(rect, v, 4) != 4 || catRectFromRequest(v[0], v[1], v[2], v[3], &sel) < 0) {
        fprintf(stderr, "catrtree: bad rectangle %s\n", rect);
        return 2;
    }
    CatStore *store = catOpen(path);
    sqlite3 *db;
    sqlite3_stmt *st;
    if (!store)
        return fail("couldn't open the catalogue");
    // Two boxes overlap when each starts no later than the other ends, in longitude and in
    // latitude; boxes that only touch count. The R*Tree keeps 32-bit coordinates rounded outwards,
    // so rounding can add candidates but not lose any.
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "SELECT id FROM bbox WHERE w <= ?2 AND e >= ?1 AND s <= ?4 AND n >= ?3",
                           -1, &st, nullptr) != SQLITE_OK) {
        fprintf(stderr, "catrtree: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    std::vector<long long> cands;
    // A selection across 180 degrees runs the query once per piece.
    for (auto [w, e] : pieces(sel.box)) {
        sqlite3_reset(st);
        sqlite3_bind_double(st, 1, w);
        sqlite3_bind_double(st, 2, e);
        sqlite3_bind_double(st, 3, sel.box.s);
        sqlite3_bind_double(st, 4, sel.box.n);
        while (sqlite3_step(st) == SQLITE_ROW)
            cands.push_back(sqlite3_column_int64(st, 0) / 2);
    }
    // A granule turns up more than once when several of its pieces or the selection's match.
    // Sorting brings the repeats together for unique, which only removes neighbours, and keeps the
    // total from counting a granule twice.
    std::sort(cands.begin(), cands.end());
    cands.erase(std::unique(cands.begin(), cands.end()), cands.end());
    std::vector<long long> matches;
    std::vector<CatFetched> got;
    for (size_t k = 0; k < cands.size(); k += 256) {
        std::vector<long long> batch(cands.begin() + k,
                                     cands.begin() + std::min(cands.size(), k + 256));
        if (catFetch(store, batch, CAT_FETCH_SHAPE, &got) < 0)
            return fail("couldn't read the granules");
        for (const CatFetched &f : got)
            if (catMeetsSelection(f.footprint, sel))
                matches.push_back(f.gid);
    }
    CatResult result;
    // The total counts every match, while the page below is cut to ZS_DEFAULT_LIMIT. Only the
    // page's granules are fetched again, this time with their ids and outlines instead of the
    // shapes for the exact test.
    result.total = (long long)matches.size();
    result.names = catStoreMeta(store).collections;
    std::vector<long long> page(
        matches.begin(), matches.begin() + std::min<size_t>(matches.size(), ZS_DEFAULT_LIMIT));
    if (catFetch(store, page, CAT_FETCH_ID | CAT_FETCH_OUTLINE, &result.granules) < 0)
        return fail("couldn't read the granules");
    // The counts go to stderr so that stdout carries nothing but the answer.
    fprintf(stderr, "catrtree: %zu candidates, %zu matches\n", cands.size(), matches.size());
    return ZS_WriteAnswer(result, 0, stdout) < 0 ? 1 : 0;
}

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "build") == 0)
        return build(argv[2]);
    if (argc == 4 && strcmp(argv[1], "search") == 0)
        return search(argv[2], argv[3]);
    fprintf(stderr,
            "usage: catrtree build CATALOGUE | catrtree search CATALOGUE LON1,LAT1,LON2,LAT2\n");
    return 2;
}
