// What the store needs of a database: the statements of the catalogue's schema, once for SQLite
// and once for PostgreSQL. Only catStore.cpp calls these; a backend keeps its state in the
// handle it returns.
#pragma once

#include "catStore.h"

// The rows of the table catalogue_meta, as (key, value).
typedef std::vector<std::pair<std::string, std::string>> CatMetaRows;

// Stored lists or shape groups by key, in the order of key.
typedef std::vector<std::pair<long, std::string>> CatBlobs;

struct CatBackend {
    void *(*create)(const char *target);
    int (*putGranule)(void *w, long long gid, const CatGranule &g, int cid,
                      const std::string &blob);
    int (*finish)(void *w, const CatMetaRows &meta, const std::vector<std::string> &collections,
                  const CatBlobs &cover, const CatBlobs &shapes, const CatBlobs &covers);
    void (*abort)(void *w);

    void *(*open)(const char *target);
    // The rows of catalogue_meta and the collection names in the order of their numbers (which
    // must run from 0).
    int (*readMeta)(void *db, CatMetaRows *meta, std::vector<std::string> *collections);
    int (*coverLists)(void *db, const std::vector<std::pair<long, long>> &scans,
                      const std::vector<long> &keys, CatBlobFn fn, void *ctx);
    int (*shapeGroups)(void *db, const std::vector<long> &keys, CatBlobFn fn, void *ctx);
    int (*granuleCovers)(void *db, const std::vector<long> &keys, CatBlobFn fn, void *ctx);
    int (*firstGidFrom)(void *db, long long t, long long *gid);
    // The number of the granule of that id, or 0 when there is none.
    int (*gidOfId)(void *db, const std::string &id, long long *gid);
    int (*fetch)(void *db, const std::vector<long long> &gids, int withId,
                 std::vector<CatFetched> *out);
    void (*close)(void *db);
};

extern const CatBackend catSqliteBackend;

extern const CatBackend catPostgresBackend;

// How long a program waits on a PostgreSQL server, in milliseconds: to be connected (readers and
// writers), then for all a reader reads (which the server is also told as statement_timeout).
// A search answers in well under a second; one that has waited this long will not be waited for
// by its user, and its failure page frees the web server's worker for the next one. A writer
// waits for its statements as long as the server works on them.
enum { CAT_PG_CONNECT_MS = 5000, CAT_PG_READ_MS = 15000 };

// Sets both waits for the rest of the process (tests shorten them to see a silent server).
void catPostgresSetWaits(int connectMs, int readMs);

// The format mark of a catalogue, kept under the key "format" of its table catalogue_meta.
extern const char *const catFormatMark;
