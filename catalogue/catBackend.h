// What the store needs of a database: the statements of the catalogue's schema, once for SQLite
// and once for PostgreSQL. Only catStore.cpp calls these; a backend keeps its state in the
// handle it returns.
#pragma once

#include "catStore.h"

struct CatBackend {
    void *(*create)(const char *target);
    int (*putGranule)(void *w, long long gid, const CatGranule &g, int cid,
                      const std::string &blob);
    int (*finish)(void *w, const CatMeta &meta, const std::vector<CatCoverRow> &cover);
    void (*abort)(void *w);

    void *(*open)(const char *target);
    int (*readMeta)(void *db, CatMeta *meta);
    int (*coverRows)(void *db, const std::vector<std::pair<long, long>> &scans,
                     const std::vector<long> &starts, std::vector<CatCoverRow> *rows);
    int (*firstGidFrom)(void *db, long long t, long long *gid);
    int (*fetch)(void *db, const std::vector<long long> &gids, int withId,
                 std::vector<CatFetched> *out);
    void (*close)(void *db);
};

extern const CatBackend catSqliteBackend;

// The PostgreSQL backend, or null in a build without libpq.
const CatBackend *catPostgresBackend(void);

// The format mark of a catalogue, kept under the key "format" of its table catalogue_meta.
extern const char *const catFormatMark;
