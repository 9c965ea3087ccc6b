// The catalogue store: granules, their collections and the trixel-range index of their
// footprints, in SQLite (a file) or PostgreSQL (a server several machines share), with the same
// schema in both. Writing goes granule by granule in the order of start, then id; reading answers
// the range lookups and record fetches of a search.
#pragma once

#include "catRecord.h"

#include <string>
#include <vector>

// The covers of stored footprints: at most this many trixels each, none deeper than this level.
enum { CAT_FOOTPRINT_CELLS = 12, CAT_FOOTPRINT_LEVEL = 12 };

// One trixel of a stored footprint's cover: its first offset at depth CAT_DEPTH, the granule, and
// info = inside + 2 * level + 64 * collection number.
struct CatCoverRow {
    long lo;
    long long gid;
    long info;
};

// A granule as read back: its number (gids run from 1 in the order of start, then id), its
// collection number, and when asked for, its id.
struct CatFetched {
    long long gid;
    std::string id;
    int cid;
    long long start, end;
    CatShape footprint;
};

// What a store knows about itself: its collections (collection number k is names[k]), the levels
// of the trixels in its covers, the longest granule (seconds) and the number of granules.
struct CatMeta {
    std::vector<std::string> collections;
    std::vector<int> levels;
    long long maxDuration = 0, count = 0;
};

struct CatStore;
struct CatWriter;

// Opens the catalogue for reading: a PostgreSQL connection text when target starts with
// "postgresql:" or "postgres:" or holds an "=", else an SQLite file opened read-only. Null, with
// the reason recorded (QV_Err), when it cannot be opened or is not a catalogue; the reason never
// holds a password. The caller closes it with catClose.
CatStore *catOpen(const char *target);
void catClose(CatStore *store);

// The store's own description; valid until catClose.
const CatMeta &catStoreMeta(const CatStore *store);

// The cover rows whose lo lies in one of the ranges scans[k] (lo, hi inclusive) or equals one of
// starts; appended to rows. 0, or -1 with the reason recorded.
int catCoverRows(CatStore *store, const std::vector<std::pair<long, long>> &scans,
                 const std::vector<long> &starts, std::vector<CatCoverRow> *rows);

// The number of the first granule whose start is at or after t (count + 1 when there is none).
int catFirstGidFrom(CatStore *store, long long t, long long *gid);

// The granules numbered gids (ascending), with their ids when withId is set; out gets them in
// that order. 0, or -1 with the reason recorded (a broken record among them).
int catFetch(CatStore *store, const std::vector<long long> &gids, int withId,
             std::vector<CatFetched> *out);

// Starts a new catalogue at target (as for catOpen). An SQLite file is written beside its final
// name and takes that name only in catWriterFinish; a PostgreSQL catalogue is replaced in one
// transaction. Null, with the reason recorded, when it cannot be started.
CatWriter *catWriterOpen(const char *target);

// Adds a granule; granules come in the order of start, then id, each id once. 0, or -1 with the
// reason recorded.
int catWriterAdd(CatWriter *w, const CatGranule &g);

// Writes the index and makes the catalogue visible; 0, or -1 with the reason recorded (nothing is
// then visible). Either way the writer is gone afterwards.
int catWriterFinish(CatWriter *w);

// Drops everything written so far; the writer is gone afterwards.
void catWriterAbort(CatWriter *w);
