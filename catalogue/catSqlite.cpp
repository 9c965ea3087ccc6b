// The catalogue in one SQLite file. A new file is built under a temporary name beside its final
// one with journaling off (nobody else sees it until the rename), index lists and shape groups
// inserted in key order, indexes made at the end, and put on disk before the rename. A reader
// opens it read-only, reads it through a mapping, and keeps its prepared statements for the one
// search of its process. SQLite's process-wide settings are made once, before its first use.
#include "catBackend.h"

#include "QV.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

struct SqliteDb {
    sqlite3 *db = nullptr;
    std::string path, tmp; // writers only
    sqlite3_stmt *putGranule = nullptr;
    sqlite3_stmt *scan = nullptr, *exact = nullptr, *shape = nullptr, *granuleCover = nullptr,
                 *fetch = nullptr, *first = nullptr, *byId = nullptr;
};

static const char *const schema =
    "CREATE TABLE catalogue_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE collection(cid INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
    "CREATE TABLE granule(gid INTEGER PRIMARY KEY, id TEXT NOT NULL, cid INTEGER NOT NULL,"
    " start_time INTEGER NOT NULL, end_time INTEGER NOT NULL, footprint BLOB NOT NULL);"
    "CREATE TABLE cover(cell INTEGER PRIMARY KEY, entries BLOB NOT NULL);"
    "CREATE TABLE shape(cell INTEGER PRIMARY KEY, shapes BLOB NOT NULL);"
    "CREATE TABLE granule_cover(block INTEGER PRIMARY KEY, cells BLOB NOT NULL);";

// A reader's page cache, in KiB. A search reads most pages once (the lists and groups it needs, and
// the b-tree pages above them, which stay in even so small a cache), and through the file's
// mapping at that: a larger one only costs the memory it touches, each page of it a fault.
enum { READER_CACHE_KIB = 64 };

// The mapping through which SQLite reads a catalogue file, advised to take the file in huge
// pages: a search that finds the file out of the page cache then reads it in large pieces, each
// mapped whole by one fault, rather than a page at a time, and later searches find it cached so.
static void *mapFile(void *addr, size_t len, int prot, int flags, int fd, off_t offset) {
    void *p = mmap(addr, len, prot, flags, fd, offset);
    if (p != MAP_FAILED)
        madvise(p, len, MADV_HUGEPAGE);
    return p;
}

// SQLite's process-wide settings, made before its first use (afterwards they are refused, which
// changes nothing): no memory statistics, which cost a lock and a count on every allocation, and
// page cache memory taken in one piece per connection, as much as its cache holds, rather than one
// allocation (and one free at closing) per page.
static void configureSqlite(void) {
    static int done;
    if (done)
        return;
    done = 1;
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, -(int)READER_CACHE_KIB);
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    if (vfs && vfs->iVersion >= 3)
        vfs->xSetSystemCall(vfs, "mmap", (sqlite3_syscall_ptr)mapFile);
}

static int fail(SqliteDb *s, const char *what) {
    return QV_Err(0, "catalogue %s: %s: %s", s->path.c_str(), what,
                  s->db ? sqlite3_errmsg(s->db) : "out of memory");
}

static int exec(SqliteDb *s, const char *sql) {
    if (sqlite3_exec(s->db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(s, "couldn't write");
    return 0;
}

static void closeDb(SqliteDb *s) {
    sqlite3_stmt *st[] = {s->putGranule,   s->scan,  s->exact, s->shape,
                          s->granuleCover, s->fetch, s->first, s->byId};
    for (sqlite3_stmt *x : st)
        sqlite3_finalize(x);
    sqlite3_close(s->db);
    s->db = nullptr;
}

// Puts a finished file on disk before it replaces the catalogue that searches read, so that a
// crash cannot leave a catalogue half written under the final name, then leaves it in the page
// cache the way searches read it best. Written a database page at a time, the file sits in the
// cache in pages of that size; dropped and read back in order, it comes back in the large pieces
// that the kernel's read-ahead makes (where the file system can), which a search's mapping of
// the file takes in a few faults, each mapping a large piece, instead of one fault for every few
// pages. 0, or -1 with the reason in errno.
static int settleFile(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fsync(fd) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    // Only the cache is at stake from here: a failure leaves the file as sound as it is.
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    std::vector<char> buf(1 << 20);
    while (read(fd, buf.data(), buf.size()) > 0) {
    }
    close(fd);
    return 0;
}

// Puts the directory entry of a file renamed into place on disk; at worst a crash then keeps the
// old catalogue, which stays whole.
static void syncDirectoryOf(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

static void sqliteAbort(void *w) {
    SqliteDb *s = (SqliteDb *)w;
    closeDb(s);
    unlink(s->tmp.c_str());
    delete s;
}

static void *sqliteCreate(const char *target) {
    configureSqlite();
    SqliteDb *s = new SqliteDb;
    s->path = target;
    s->tmp = s->path + ".tmp" + std::to_string((long)getpid());
    unlink(s->tmp.c_str());
    if (sqlite3_open_v2(s->tmp.c_str(), &s->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        fail(s, "couldn't create");
        sqliteAbort(s);
        return nullptr;
    }
    if (exec(s, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;"
                " PRAGMA locking_mode=EXCLUSIVE;") < 0 ||
        exec(s, schema) < 0 || exec(s, "BEGIN") < 0 ||
        sqlite3_prepare_v2(s->db,
                           "INSERT INTO granule(gid, id, cid, start_time, end_time, footprint)"
                           " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                           -1, &s->putGranule, nullptr) != SQLITE_OK) {
        fail(s, "couldn't create");
        sqliteAbort(s);
        return nullptr;
    }
    return s;
}

static int sqlitePutGranule(void *w, long long gid, const CatGranule &g, int cid,
                            const std::string &blob) {
    SqliteDb *s = (SqliteDb *)w;
    sqlite3_stmt *st = s->putGranule;
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, gid);
    sqlite3_bind_text(st, 2, g.id.data(), (int)g.id.size(), SQLITE_STATIC);
    sqlite3_bind_int(st, 3, cid);
    sqlite3_bind_int64(st, 4, g.start);
    sqlite3_bind_int64(st, 5, g.end);
    sqlite3_bind_blob(st, 6, blob.data(), (int)blob.size(), SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE)
        return fail(s, "couldn't write");
    return 0;
}

// Inserts the blobs into table (cell, data); 0, or -1 with the reason recorded.
static int putBlobs(SqliteDb *s, const char *sql, const CatBlobs &blobs) {
    sqlite3_stmt *st = nullptr;
    int rc = 0;
    if (sqlite3_prepare_v2(s->db, sql, -1, &st, nullptr) != SQLITE_OK)
        rc = fail(s, "couldn't write");
    for (size_t k = 0; rc == 0 && k < blobs.size(); ++k) {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, blobs[k].first);
        sqlite3_bind_blob(st, 2, blobs[k].second.data(), (int)blobs[k].second.size(),
                          SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE)
            rc = fail(s, "couldn't write");
    }
    sqlite3_finalize(st);
    return rc;
}

static int sqliteFinish(void *w, const CatMetaRows &meta,
                        const std::vector<std::string> &collections, const CatBlobs &cover,
                        const CatBlobs &shapes, const CatBlobs &covers) {
    SqliteDb *s = (SqliteDb *)w;
    sqlite3_stmt *st = nullptr;
    int rc = 0;
    if (sqlite3_prepare_v2(s->db, "INSERT INTO collection(cid, name) VALUES (?1, ?2)", -1, &st,
                           nullptr) != SQLITE_OK)
        rc = fail(s, "couldn't write");
    for (size_t k = 0; rc == 0 && k < collections.size(); ++k) {
        sqlite3_reset(st);
        sqlite3_bind_int(st, 1, (int)k);
        sqlite3_bind_text(st, 2, collections[k].c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE)
            rc = fail(s, "couldn't write");
    }
    if (rc == 0)
        rc = putBlobs(s, "INSERT INTO cover(cell, entries) VALUES (?1, ?2)", cover);
    if (rc == 0)
        rc = putBlobs(s, "INSERT INTO shape(cell, shapes) VALUES (?1, ?2)", shapes);
    if (rc == 0)
        rc = putBlobs(s, "INSERT INTO granule_cover(block, cells) VALUES (?1, ?2)", covers);
    sqlite3_finalize(st);
    st = nullptr;
    if (rc == 0 &&
        sqlite3_prepare_v2(s->db, "INSERT INTO catalogue_meta(key, value) VALUES (?1, ?2)", -1, &st,
                           nullptr) != SQLITE_OK)
        rc = fail(s, "couldn't write");
    for (size_t k = 0; rc == 0 && k < meta.size(); ++k) {
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, meta[k].first.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, meta[k].second.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE)
            rc = fail(s, "couldn't write");
    }
    sqlite3_finalize(st);
    if (rc == 0 && sqlite3_exec(s->db, "CREATE UNIQUE INDEX granule_id ON granule(id)", nullptr,
                                nullptr, nullptr) != SQLITE_OK)
        rc = QV_Err(0, "catalogue %s: granule ids are not unique", s->path.c_str());
    if (rc == 0)
        rc = exec(s, "CREATE INDEX granule_start ON granule(start_time); COMMIT");
    if (rc < 0) {
        sqliteAbort(s);
        return -1;
    }
    closeDb(s);
    if (settleFile(s->tmp) < 0)
        rc = QV_Err(errno, "catalogue %s: couldn't write %s to disk", s->path.c_str(),
                    s->tmp.c_str());
    else if (rename(s->tmp.c_str(), s->path.c_str()) != 0)
        rc = QV_Err(errno, "catalogue %s: couldn't rename %s to it", s->path.c_str(),
                    s->tmp.c_str());
    else
        syncDirectoryOf(s->path);
    if (rc < 0)
        unlink(s->tmp.c_str());
    delete s;
    return rc;
}

static void sqliteClose(void *db) {
    SqliteDb *s = (SqliteDb *)db;
    closeDb(s);
    delete s;
}

// SQLite opens what the name gives it: a FIFO in place of the catalogue would hold the search
// waiting for a writer, a device would be read as far as SQLite pleases. A catalogue is a regular
// file, checked here without waiting; a name that does not open is left to SQLite to report.
static bool isRegularOrMissing(const char *target) {
    int fd = open(target, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat st;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

static void *sqliteOpen(const char *target) {
    if (!isRegularOrMissing(target)) {
        QV_Err(0, "catalogue %s: not a regular file", target);
        return nullptr;
    }
    configureSqlite();
    SqliteDb *s = new SqliteDb;
    s->path = target;
    if (sqlite3_open_v2(target, &s->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        fail(s, "couldn't open");
        sqliteClose(s);
        return nullptr;
    }
    // The file is read through a mapping, so that its pages are taken in place rather than copied
    // in by a system call each: a catalogue is replaced by renaming a new file over it, never
    // rewritten in place, so the mapping stays whole (a file cut short in place makes reading it
    // fault, which zelsearch answers with its failure page). One read transaction for the whole
    // search: a statement outside one starts and ends its own, which costs more than a lookup.
    // Setting the cache reads the schema, the first sign of a file that is no database.
    char setup[96];
    snprintf(setup, sizeof setup, "PRAGMA mmap_size=2147418112; BEGIN; PRAGMA cache_size=-%d",
             (int)READER_CACHE_KIB);
    if (sqlite3_exec(s->db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(s, "not a catalogue");
        sqliteClose(s);
        return nullptr;
    }
    return s;
}

static int prepare(SqliteDb *s, sqlite3_stmt **st, const char *sql) {
    if (!*st && sqlite3_prepare_v2(s->db, sql, -1, st, nullptr) != SQLITE_OK)
        return fail(s, "not a readable catalogue");
    sqlite3_reset(*st);
    return 0;
}

static int sqliteReadMeta(void *db, CatMetaRows *meta, std::vector<std::string> *collections) {
    SqliteDb *s = (SqliteDb *)db;
    sqlite3_stmt *st = nullptr;
    int rc = 0, step;
    if (sqlite3_prepare_v2(s->db, "SELECT key, value FROM catalogue_meta", -1, &st, nullptr) !=
        SQLITE_OK)
        return fail(s, "not a catalogue");
    while ((step = sqlite3_step(st)) == SQLITE_ROW) {
        const char *key = (const char *)sqlite3_column_text(st, 0);
        const char *value = (const char *)sqlite3_column_text(st, 1);
        if (key && value)
            meta->push_back({key, value});
    }
    if (step != SQLITE_DONE)
        rc = fail(s, "not a catalogue");
    sqlite3_finalize(st);
    if (rc < 0)
        return rc;
    if (sqlite3_prepare_v2(s->db, "SELECT cid, name FROM collection ORDER BY cid", -1, &st,
                           nullptr) != SQLITE_OK)
        return fail(s, "not a catalogue");
    while ((step = sqlite3_step(st)) == SQLITE_ROW) {
        const char *name = (const char *)sqlite3_column_text(st, 1);
        if (sqlite3_column_int64(st, 0) != (long long)collections->size() || !name) {
            rc = QV_Err(0, "catalogue %s: broken collection table", s->path.c_str());
            break;
        }
        collections->push_back(name);
    }
    if (rc == 0 && step != SQLITE_DONE)
        rc = fail(s, "not a catalogue");
    sqlite3_finalize(st);
    return rc;
}

// Hands every row of st, (cell, blob), to fn; 0, -1 with the reason recorded, or fn's stop.
static int readBlobs(SqliteDb *s, sqlite3_stmt *st, CatBlobFn fn, void *ctx) {
    int step;
    while ((step = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char *data = (const unsigned char *)sqlite3_column_blob(st, 1);
        int rc = fn(ctx, (long)sqlite3_column_int64(st, 0), data,
                    data ? (size_t)sqlite3_column_bytes(st, 1) : 0);
        if (rc)
            return rc;
    }
    return step == SQLITE_DONE ? 0 : fail(s, "couldn't read the index");
}

// readBlobs for st, a lookup of one cell, run for each of keys.
static int readKeys(SqliteDb *s, sqlite3_stmt *st, const std::vector<long> &keys, CatBlobFn fn,
                    void *ctx) {
    for (long key : keys) {
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, key);
        if (int rc = readBlobs(s, st, fn, ctx))
            return rc;
    }
    return 0;
}

static int sqliteCoverLists(void *db, const std::vector<std::pair<long, long>> &scans,
                            const std::vector<long> &keys, CatBlobFn fn, void *ctx) {
    SqliteDb *s = (SqliteDb *)db;
    if (prepare(s, &s->scan, "SELECT cell, entries FROM cover WHERE cell BETWEEN ?1 AND ?2") < 0 ||
        prepare(s, &s->exact, "SELECT cell, entries FROM cover WHERE cell = ?1") < 0)
        return -1;
    for (const auto &r : scans) {
        sqlite3_reset(s->scan);
        sqlite3_bind_int64(s->scan, 1, r.first);
        sqlite3_bind_int64(s->scan, 2, r.second);
        if (int rc = readBlobs(s, s->scan, fn, ctx))
            return rc;
    }
    return readKeys(s, s->exact, keys, fn, ctx);
}

static int sqliteShapeGroups(void *db, const std::vector<long> &keys, CatBlobFn fn, void *ctx) {
    SqliteDb *s = (SqliteDb *)db;
    if (prepare(s, &s->shape, "SELECT cell, shapes FROM shape WHERE cell = ?1") < 0)
        return -1;
    return readKeys(s, s->shape, keys, fn, ctx);
}

static int sqliteGranuleCovers(void *db, const std::vector<long> &keys, CatBlobFn fn, void *ctx) {
    SqliteDb *s = (SqliteDb *)db;
    if (prepare(s, &s->granuleCover, "SELECT block, cells FROM granule_cover WHERE block = ?1") < 0)
        return -1;
    return readKeys(s, s->granuleCover, keys, fn, ctx);
}

static int sqliteFirstGidFrom(void *db, long long t, long long *gid) {
    SqliteDb *s = (SqliteDb *)db;
    if (prepare(s, &s->first,
                "SELECT gid FROM granule WHERE start_time >= ?1 ORDER BY start_time, gid LIMIT 1") <
        0)
        return -1;
    sqlite3_bind_int64(s->first, 1, t);
    int step = sqlite3_step(s->first);
    if (step == SQLITE_ROW)
        *gid = sqlite3_column_int64(s->first, 0);
    else if (step == SQLITE_DONE)
        *gid = 1LL << 62;
    else
        return fail(s, "couldn't read the granules");
    return 0;
}

static int sqliteGidOfId(void *db, const std::string &id, long long *gid) {
    SqliteDb *s = (SqliteDb *)db;
    if (prepare(s, &s->byId, "SELECT gid FROM granule WHERE id = ?1") < 0)
        return -1;
    sqlite3_reset(s->byId);
    sqlite3_bind_text(s->byId, 1, id.data(), (int)id.size(), SQLITE_TRANSIENT);
    int step = sqlite3_step(s->byId);
    if (step == SQLITE_ROW)
        *gid = sqlite3_column_int64(s->byId, 0);
    else if (step == SQLITE_DONE)
        *gid = 0;
    else
        return fail(s, "couldn't read the granules");
    return 0;
}

static int sqliteFetch(void *db, const std::vector<long long> &gids, int withId,
                       std::vector<CatFetched> *out) {
    SqliteDb *s = (SqliteDb *)db;
    if (prepare(s, &s->fetch,
                "SELECT cid, start_time, end_time, footprint, id FROM granule WHERE gid = ?1") < 0)
        return -1;
    out->clear();
    out->reserve(gids.size());
    for (long long gid : gids) {
        sqlite3_stmt *st = s->fetch;
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, gid);
        int step = sqlite3_step(st);
        if (step != SQLITE_ROW)
            return step == SQLITE_DONE
                       ? QV_Err(0, "catalogue %s: granule %lld is missing", s->path.c_str(), gid)
                       : fail(s, "couldn't read the granules");
        CatFetched f;
        f.gid = gid;
        f.cid = sqlite3_column_int64(st, 0);
        f.start = sqlite3_column_int64(st, 1);
        f.end = sqlite3_column_int64(st, 2);
        const char *blob = (const char *)sqlite3_column_blob(st, 3);
        if (blob)
            f.blob.assign(blob, (size_t)sqlite3_column_bytes(st, 3));
        if (withId) {
            const char *id = (const char *)sqlite3_column_text(st, 4);
            f.id = id ? id : "";
        }
        out->push_back(std::move(f));
    }
    return 0;
}

const CatBackend catSqliteBackend = {
    sqliteCreate,   sqlitePutGranule, sqliteFinish,      sqliteAbort,         sqliteOpen,
    sqliteReadMeta, sqliteCoverLists, sqliteShapeGroups, sqliteGranuleCovers, sqliteFirstGidFrom,
    sqliteGidOfId,  sqliteFetch,      sqliteClose};
