// The catalogue on a PostgreSQL server, for several machines sharing one. libpq is loaded only
// when a program is pointed at a server, so a program reading an SQLite catalogue does not pay
// for loading it (and the dozen libraries it brings) on every request. A new catalogue replaces
// the old one inside one transaction: readers see the old one until the commit, then the new.
// Connection texts hold passwords: no message of this module repeats the text, and messages from
// the server or libpq have the password masked.
#include "catBackend.h"

#include "QV.h"

#include <dlfcn.h>
#include <libpq-fe.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

// libpq's functions, found once per process by loadLibpq.
static struct {
    int loaded;
    PGconn *(*connectdb)(const char *);
    ConnStatusType (*status)(const PGconn *);
    char *(*errorMessage)(const PGconn *);
    void (*finish)(PGconn *);
    PGresult *(*exec)(PGconn *, const char *);
    PGresult *(*execParams)(PGconn *, const char *, int, const Oid *, const char *const *,
                            const int *, const int *, int);
    ExecStatusType (*resultStatus)(const PGresult *);
    char *(*resultErrorMessage)(const PGresult *);
    char *(*resultErrorField)(const PGresult *, int);
    void (*clear)(PGresult *);
    int (*ntuples)(const PGresult *);
    char *(*getvalue)(const PGresult *, int, int);
    int (*putCopyData)(PGconn *, const char *, int);
    int (*putCopyEnd)(PGconn *, const char *);
    PGresult *(*getResult)(PGconn *);
    PQconninfoOption *(*conninfoParse)(const char *, char **);
    void (*conninfoFree)(PQconninfoOption *);
    void (*freemem)(void *);
} pq;

static int loadLibpq(void) {
    if (pq.loaded)
        return 0;
    void *h = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return QV_Err(0, "catalogue: PostgreSQL's client library libpq.so.5 cannot be loaded");
    struct {
        void **slot;
        const char *name;
    } syms[] = {{(void **)&pq.connectdb, "PQconnectdb"},
                {(void **)&pq.status, "PQstatus"},
                {(void **)&pq.errorMessage, "PQerrorMessage"},
                {(void **)&pq.finish, "PQfinish"},
                {(void **)&pq.exec, "PQexec"},
                {(void **)&pq.execParams, "PQexecParams"},
                {(void **)&pq.resultStatus, "PQresultStatus"},
                {(void **)&pq.resultErrorMessage, "PQresultErrorMessage"},
                {(void **)&pq.resultErrorField, "PQresultErrorField"},
                {(void **)&pq.clear, "PQclear"},
                {(void **)&pq.ntuples, "PQntuples"},
                {(void **)&pq.getvalue, "PQgetvalue"},
                {(void **)&pq.putCopyData, "PQputCopyData"},
                {(void **)&pq.putCopyEnd, "PQputCopyEnd"},
                {(void **)&pq.getResult, "PQgetResult"},
                {(void **)&pq.conninfoParse, "PQconninfoParse"},
                {(void **)&pq.conninfoFree, "PQconninfoFree"},
                {(void **)&pq.freemem, "PQfreemem"}};
    for (auto &s : syms)
        if (!(*s.slot = dlsym(h, s.name)))
            return QV_Err(0, "catalogue: libpq.so.5 lacks %s", s.name);
    pq.loaded = 1;
    return 0;
}

struct PgDb {
    PGconn *conn = nullptr;
    std::string password; // to be masked in messages
    std::string copy;     // granule rows waiting to be sent
};

// text with every occurrence of the password replaced, on one line.
static std::string masked(const PgDb *db, const char *text) {
    std::string s = text ? text : "";
    if (db && !db->password.empty())
        for (size_t p; (p = s.find(db->password)) != std::string::npos;)
            s.replace(p, db->password.size(), "***");
    // One line: libpq breaks and indents its messages.
    std::string line;
    for (char c : s) {
        if (c == '\n' || c == '\t' || c == ' ') {
            if (!line.empty() && line.back() != ' ')
                line.push_back(' ');
        } else
            line.push_back(c);
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// The server's own words for what went wrong with r (without the position and hints libpq adds),
// or the connection's message when there is no result.
static std::string resultError(PgDb *db, const PGresult *r) {
    const char *primary = r ? pq.resultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary)
        return masked(db, primary);
    return masked(db, r ? pq.resultErrorMessage(r) : pq.errorMessage(db->conn));
}

static int failConn(PgDb *db, const char *what) {
    return QV_Err(0, "catalogue (PostgreSQL): %s: %s", what,
                  masked(db, pq.errorMessage(db->conn)).c_str());
}

// Runs sql; 0 when it ran (and, with res, hands over the result), else -1 with the reason.
static int run(PgDb *db, const char *sql, const char *what, PGresult **res = nullptr,
               int nParams = 0, const char *const *params = nullptr) {
    PGresult *r = nParams
                      ? pq.execParams(db->conn, sql, nParams, nullptr, params, nullptr, nullptr, 0)
                      : pq.exec(db->conn, sql);
    ExecStatusType st = r ? pq.resultStatus(r) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_COPY_IN) {
        QV_Err(0, "catalogue (PostgreSQL): %s: %s", what, resultError(db, r).c_str());
        if (r)
            pq.clear(r);
        return -1;
    }
    if (res)
        *res = r;
    else
        pq.clear(r);
    return 0;
}

static void pgClose(void *h) {
    PgDb *db = (PgDb *)h;
    if (db->conn)
        pq.finish(db->conn);
    delete db;
}

static PgDb *connect(const char *target) {
    if (loadLibpq() < 0)
        return nullptr;
    PgDb *db = new PgDb;
    char *err = nullptr;
    PQconninfoOption *opts = pq.conninfoParse(target, &err);
    if (!opts) {
        // libpq's reason may quote the text, password and all.
        if (err)
            pq.freemem(err);
        QV_Err(0, "catalogue (PostgreSQL): the connection text cannot be read");
        delete db;
        return nullptr;
    }
    for (PQconninfoOption *o = opts; o->keyword; ++o)
        if (strcmp(o->keyword, "password") == 0 && o->val)
            db->password = o->val;
    pq.conninfoFree(opts);
    db->conn = pq.connectdb(target);
    if (!db->conn || pq.status(db->conn) != CONNECTION_OK) {
        if (db->conn)
            failConn(db, "couldn't connect");
        else
            QV_Err(0, "catalogue (PostgreSQL): couldn't connect: out of memory");
        pgClose(db);
        return nullptr;
    }
    return db;
}

static const char *const pgSchema =
    "DROP TABLE IF EXISTS catalogue_meta, collection, granule, cover, shape, granule_cover;"
    "CREATE TABLE catalogue_meta(key text PRIMARY KEY, value text NOT NULL);"
    "CREATE TABLE collection(cid integer PRIMARY KEY, name text NOT NULL UNIQUE);"
    "CREATE TABLE granule(gid bigint PRIMARY KEY, id text NOT NULL, cid integer NOT NULL,"
    " start_time bigint NOT NULL, end_time bigint NOT NULL, footprint bytea NOT NULL);"
    "CREATE TABLE cover(cell bigint PRIMARY KEY, entries bytea NOT NULL);"
    "CREATE TABLE shape(cell bigint PRIMARY KEY, shapes bytea NOT NULL);"
    "CREATE TABLE granule_cover(block bigint PRIMARY KEY, cells bytea NOT NULL);";

static void pgAbort(void *w) {
    PgDb *db = (PgDb *)w;
    if (db->conn)
        pq.exec(db->conn, "ROLLBACK");
    pgClose(db);
}

static void *pgCreate(const char *target) {
    PgDb *db = connect(target);
    if (!db)
        return nullptr;
    if (run(db, "SET client_min_messages TO warning", "couldn't start") < 0 ||
        run(db, "BEGIN", "couldn't start") < 0 || run(db, pgSchema, "couldn't create") < 0 ||
        run(db, "COPY granule(gid, id, cid, start_time, end_time, footprint) FROM STDIN",
            "couldn't write") < 0) {
        pgAbort(db);
        return nullptr;
    }
    return db;
}

// Appends text to a COPY row with the text format's escapes.
static void copyText(std::string *out, const std::string &text) {
    for (char c : text) {
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r')
            out->push_back('\\'), out->push_back(c == '\t'   ? 't'
                                                 : c == '\n' ? 'n'
                                                 : c == '\r' ? 'r'
                                                             : '\\');
        else
            out->push_back(c);
    }
}

static int flushCopy(PgDb *db) {
    if (!db->copy.empty() && pq.putCopyData(db->conn, db->copy.data(), (int)db->copy.size()) != 1)
        return failConn(db, "couldn't write");
    db->copy.clear();
    return 0;
}

static const char hexDigits[] = "0123456789abcdef";

// Appends bytes to a COPY row as a bytea in hex.
static void copyBytes(std::string *out, const std::string &bytes) {
    *out += "\\\\x";
    for (unsigned char b : bytes)
        out->push_back(hexDigits[b >> 4]), out->push_back(hexDigits[b & 15]);
}

static int pgPutGranule(void *w, long long gid, const CatGranule &g, int cid,
                        const std::string &blob) {
    PgDb *db = (PgDb *)w;
    std::string &c = db->copy;
    char num[96];
    snprintf(num, sizeof num, "%lld\t", gid);
    c += num;
    copyText(&c, g.id);
    snprintf(num, sizeof num, "\t%d\t%lld\t%lld\t", cid, g.start, g.end);
    c += num;
    copyBytes(&c, blob);
    c.push_back('\n');
    return c.size() > (1 << 20) ? flushCopy(db) : 0;
}

// Ends the COPY under way; 0 when the server took all of it.
static int endCopy(PgDb *db) {
    if (flushCopy(db) < 0 || pq.putCopyEnd(db->conn, nullptr) != 1)
        return failConn(db, "couldn't write");
    int rc = 0;
    while (PGresult *r = pq.getResult(db->conn)) {
        if (pq.resultStatus(r) != PGRES_COMMAND_OK && rc == 0)
            rc =
                QV_Err(0, "catalogue (PostgreSQL): couldn't write: %s", resultError(db, r).c_str());
        pq.clear(r);
    }
    return rc;
}

// Copies the blobs into the table named by copySql (cell, data); 0, or -1 with the reason.
static int copyBlobs(PgDb *db, const char *copySql, const CatBlobs &blobs) {
    int rc = run(db, copySql, "couldn't write");
    for (size_t k = 0; rc == 0 && k < blobs.size(); ++k) {
        db->copy += std::to_string(blobs[k].first);
        db->copy += '\t';
        copyBytes(&db->copy, blobs[k].second);
        db->copy += '\n';
        if (db->copy.size() > (1 << 20))
            rc = flushCopy(db);
    }
    return rc == 0 ? endCopy(db) : rc;
}

static int pgFinish(void *w, const CatMetaRows &meta, const std::vector<std::string> &collections,
                    const CatBlobs &cover, const CatBlobs &shapes, const CatBlobs &covers) {
    PgDb *db = (PgDb *)w;
    int rc = endCopy(db);
    if (rc == 0)
        rc = copyBlobs(db, "COPY cover(cell, entries) FROM STDIN", cover);
    if (rc == 0)
        rc = copyBlobs(db, "COPY shape(cell, shapes) FROM STDIN", shapes);
    if (rc == 0)
        rc = copyBlobs(db, "COPY granule_cover(block, cells) FROM STDIN", covers);
    if (rc == 0)
        rc = run(db, "COPY collection(cid, name) FROM STDIN", "couldn't write");
    for (size_t k = 0; rc == 0 && k < collections.size(); ++k) {
        char num[32];
        snprintf(num, sizeof num, "%zu\t", k);
        db->copy += num;
        copyText(&db->copy, collections[k]);
        db->copy += '\n';
    }
    if (rc == 0)
        rc = endCopy(db);
    if (rc == 0)
        rc = run(db, "COPY catalogue_meta(key, value) FROM STDIN", "couldn't write");
    for (size_t k = 0; rc == 0 && k < meta.size(); ++k) {
        copyText(&db->copy, meta[k].first);
        db->copy += '\t';
        copyText(&db->copy, meta[k].second);
        db->copy += '\n';
    }
    if (rc == 0)
        rc = endCopy(db);
    if (rc == 0 && run(db, "CREATE UNIQUE INDEX ON granule(id)", "couldn't index") < 0)
        rc = QV_Err(0, "catalogue (PostgreSQL): granule ids are not unique");
    if (rc == 0)
        rc = run(db,
                 "CREATE INDEX ON granule(start_time, gid); ANALYZE granule; ANALYZE cover;"
                 " ANALYZE shape; ANALYZE granule_cover",
                 "couldn't index");
    if (rc == 0)
        rc = run(db, "COMMIT", "couldn't commit");
    if (rc < 0) {
        pgAbort(db);
        return -1;
    }
    pgClose(db);
    return 0;
}

static void *pgOpen(const char *target) {
    return connect(target);
}

static int pgReadMeta(void *h, CatMetaRows *meta, std::vector<std::string> *collections) {
    PgDb *db = (PgDb *)h;
    PGresult *r;
    if (run(db, "SELECT key, value FROM catalogue_meta", "not a catalogue", &r) < 0)
        return -1;
    for (int i = 0; i < pq.ntuples(r); ++i)
        meta->push_back({pq.getvalue(r, i, 0), pq.getvalue(r, i, 1)});
    pq.clear(r);
    if (run(db, "SELECT cid, name FROM collection ORDER BY cid", "not a catalogue", &r) < 0)
        return -1;
    int rc = 0;
    for (int i = 0; i < pq.ntuples(r); ++i) {
        if (strtoll(pq.getvalue(r, i, 0), nullptr, 10) != (long long)collections->size()) {
            rc = QV_Err(0, "catalogue (PostgreSQL): broken collection table");
            break;
        }
        collections->push_back(pq.getvalue(r, i, 1));
    }
    pq.clear(r);
    return rc;
}

// The numbers as a PostgreSQL array text "{a,b,...}".
template <typename T> static std::string arrayText(const std::vector<T> &v) {
    std::string s = "{";
    for (size_t k = 0; k < v.size(); ++k) {
        if (k)
            s += ',';
        s += std::to_string(v[k]);
    }
    s += '}';
    return s;
}

static int hexValue(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The bytes of a hex text, up to its first character that is not a hex pair.
static void unhex(const char *hex, std::string *out) {
    out->clear();
    for (size_t k = 0; hex[k] && hex[k + 1]; k += 2) {
        int hi = hexValue(hex[k]), lo = hexValue(hex[k + 1]);
        if (hi < 0 || lo < 0)
            break;
        out->push_back((char)(hi * 16 + lo));
    }
}

// Hands every row of r, (cell, hex of the blob), to fn; 0 or fn's stop. r is cleared.
static int handBlobs(PGresult *r, CatBlobFn fn, void *ctx) {
    std::string bytes;
    int rc = 0;
    for (int i = 0; rc == 0 && i < pq.ntuples(r); ++i) {
        unhex(pq.getvalue(r, i, 1), &bytes);
        rc = fn(ctx, strtol(pq.getvalue(r, i, 0), nullptr, 10), (const unsigned char *)bytes.data(),
                bytes.size());
    }
    pq.clear(r);
    return rc;
}

static int pgCoverLists(void *h, const std::vector<std::pair<long, long>> &scans,
                        const std::vector<long> &keys, CatBlobFn fn, void *ctx) {
    PgDb *db = (PgDb *)h;
    std::vector<long> from, to;
    for (const auto &s : scans)
        from.push_back(s.first), to.push_back(s.second);
    std::string a = arrayText(from), b = arrayText(to), c = arrayText(keys);
    const char *params[3] = {a.c_str(), b.c_str(), c.c_str()};
    PGresult *r;
    if (run(db,
            "SELECT c.cell, encode(c.entries, 'hex') FROM unnest($1::int8[], $2::int8[]) AS"
            " q(a, b) JOIN cover c ON c.cell BETWEEN q.a AND q.b"
            " UNION ALL SELECT cell, encode(entries, 'hex') FROM cover"
            " WHERE cell = ANY($3::int8[])",
            "couldn't read the index", &r, 3, params) < 0)
        return -1;
    return handBlobs(r, fn, ctx);
}

// The rows of a table of blobs (key, blob) whose keys are keys, in the order of key, through sql
// with the keys as its one parameter.
static int blobsByKey(PgDb *db, const char *sql, const std::vector<long> &keys, CatBlobFn fn,
                      void *ctx) {
    std::string a = arrayText(keys);
    const char *params[1] = {a.c_str()};
    PGresult *r;
    if (run(db, sql, "couldn't read the index", &r, 1, params) < 0)
        return -1;
    return handBlobs(r, fn, ctx);
}

static int pgShapeGroups(void *h, const std::vector<long> &keys, CatBlobFn fn, void *ctx) {
    return blobsByKey((PgDb *)h,
                      "SELECT cell, encode(shapes, 'hex') FROM shape WHERE cell = ANY($1::int8[])"
                      " ORDER BY cell",
                      keys, fn, ctx);
}

static int pgGranuleCovers(void *h, const std::vector<long> &keys, CatBlobFn fn, void *ctx) {
    return blobsByKey((PgDb *)h,
                      "SELECT block, encode(cells, 'hex') FROM granule_cover"
                      " WHERE block = ANY($1::int8[]) ORDER BY block",
                      keys, fn, ctx);
}

static int pgFirstGidFrom(void *h, long long t, long long *gid) {
    PgDb *db = (PgDb *)h;
    std::string ts = std::to_string(t);
    const char *params[1] = {ts.c_str()};
    PGresult *r;
    if (run(db, "SELECT gid FROM granule WHERE start_time >= $1 ORDER BY start_time, gid LIMIT 1",
            "couldn't read the granules", &r, 1, params) < 0)
        return -1;
    *gid = pq.ntuples(r) ? strtoll(pq.getvalue(r, 0, 0), nullptr, 10) : 1LL << 62;
    pq.clear(r);
    return 0;
}

static int pgGidOfId(void *h, const std::string &id, long long *gid) {
    PgDb *db = (PgDb *)h;
    const char *params[1] = {id.c_str()};
    PGresult *r;
    if (run(db, "SELECT gid FROM granule WHERE id = $1", "couldn't read the granules", &r, 1,
            params) < 0)
        return -1;
    *gid = pq.ntuples(r) ? strtoll(pq.getvalue(r, 0, 0), nullptr, 10) : 0;
    pq.clear(r);
    return 0;
}

static int pgFetch(void *h, const std::vector<long long> &gids, int withId,
                   std::vector<CatFetched> *out) {
    PgDb *db = (PgDb *)h;
    out->clear();
    if (gids.empty())
        return 0;
    std::string a = arrayText(gids);
    const char *params[1] = {a.c_str()};
    PGresult *r;
    if (run(db,
            "SELECT gid, cid, start_time, end_time, encode(footprint, 'hex'), id FROM granule"
            " WHERE gid = ANY($1::int8[]) ORDER BY gid",
            "couldn't read the granules", &r, 1, params) < 0)
        return -1;
    int rc = 0;
    if (pq.ntuples(r) != (int)gids.size())
        rc = QV_Err(0, "catalogue (PostgreSQL): granules are missing");
    for (int i = 0; rc == 0 && i < pq.ntuples(r); ++i) {
        CatFetched f;
        f.gid = strtoll(pq.getvalue(r, i, 0), nullptr, 10);
        f.cid = atoi(pq.getvalue(r, i, 1));
        f.start = strtoll(pq.getvalue(r, i, 2), nullptr, 10);
        f.end = strtoll(pq.getvalue(r, i, 3), nullptr, 10);
        unhex(pq.getvalue(r, i, 4), &f.blob);
        if (withId)
            f.id = pq.getvalue(r, i, 5);
        out->push_back(std::move(f));
    }
    pq.clear(r);
    return rc;
}

const CatBackend catPostgresBackend = {
    pgCreate,      pgPutGranule,    pgFinish,       pgAbort,   pgOpen,  pgReadMeta, pgCoverLists,
    pgShapeGroups, pgGranuleCovers, pgFirstGidFrom, pgGidOfId, pgFetch, pgClose};
