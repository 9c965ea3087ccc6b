// The catalogue on a PostgreSQL server, for several machines sharing one. libpq is loaded only
// when a program is pointed at a server, so a program reading an SQLite catalogue does not pay
// for loading it (and the dozen libraries it brings) on every request. A new catalogue replaces
// the old one inside one transaction: readers see the old one until the commit, then the new.
// A reader waits on the server only so long (connecting, then for all it reads), polling the
// connection's socket itself, so a server that accepts and falls silent costs a search a failure
// page, not a web server's worker for ever. A reader reads in one read-only transaction, which
// holds a share lock on each table it has read until it ends: a new catalogue's writer drops the
// settings table first, which every reader reads first, so it waits for the readers under way and
// they see the old catalogue whole, or they wait for it and see the new one whole, never a mixture.
// A pool in transaction mode lends a search a server connection for that one transaction.
// Connection texts hold passwords: no message of this module repeats the text, and messages from
// the server or libpq have the password masked. What names the server's socket or host, the role
// and the database goes to the error log (standard error), not to the failure page.
#include "catBackend.h"

#include "QV.h"

#include <errno.h>
#include <dlfcn.h>
#include <libpq-fe.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

// libpq's functions, found once per process by loadLibpq.
static struct {
    int loaded;
    PGconn *(*connectStartParams)(const char *const *, const char *const *, int);
    PostgresPollingStatusType (*connectPoll)(PGconn *);
    ConnStatusType (*status)(const PGconn *);
    char *(*errorMessage)(const PGconn *);
    void (*finish)(PGconn *);
    int (*socket)(const PGconn *);
    int (*setnonblocking)(PGconn *, int);
    int (*sendQuery)(PGconn *, const char *);
    int (*sendQueryParams)(PGconn *, const char *, int, const Oid *, const char *const *,
                           const int *, const int *, int);
    int (*flush)(PGconn *);
    int (*consumeInput)(PGconn *);
    int (*isBusy)(PGconn *);
    PGresult *(*getResult)(PGconn *);
    ExecStatusType (*resultStatus)(const PGresult *);
    char *(*resultErrorMessage)(const PGresult *);
    char *(*resultErrorField)(const PGresult *, int);
    void (*clear)(PGresult *);
    int (*ntuples)(const PGresult *);
    char *(*getvalue)(const PGresult *, int, int);
    int (*getlength)(const PGresult *, int, int);
    int (*putCopyData)(PGconn *, const char *, int);
    int (*putCopyEnd)(PGconn *, const char *);
    PQconninfoOption *(*conninfoParse)(const char *, char **);
    void (*conninfoFree)(PQconninfoOption *);
    void (*freemem)(void *);
} pq;

// How long a reader waits on the server, in milliseconds: set for the process by
// catPostgresSetWaits, CAT_PG_CONNECT_MS and CAT_PG_READ_MS unless a test shortens them.
static int gConnectMs = CAT_PG_CONNECT_MS, gReadMs = CAT_PG_READ_MS;

void catPostgresSetWaits(int connectMs, int readMs) {
    gConnectMs = connectMs;
    gReadMs = readMs;
}

static int loadLibpq(void) {
    if (pq.loaded)
        return 0;
    void *h = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return QV_Err(0, "catalogue: PostgreSQL's client library libpq.so.5 cannot be loaded");
    struct {
        void **slot;
        const char *name;
    } syms[] = {{(void **)&pq.connectStartParams, "PQconnectStartParams"},
                {(void **)&pq.connectPoll, "PQconnectPoll"},
                {(void **)&pq.status, "PQstatus"},
                {(void **)&pq.errorMessage, "PQerrorMessage"},
                {(void **)&pq.finish, "PQfinish"},
                {(void **)&pq.socket, "PQsocket"},
                {(void **)&pq.setnonblocking, "PQsetnonblocking"},
                {(void **)&pq.sendQuery, "PQsendQuery"},
                {(void **)&pq.sendQueryParams, "PQsendQueryParams"},
                {(void **)&pq.flush, "PQflush"},
                {(void **)&pq.consumeInput, "PQconsumeInput"},
                {(void **)&pq.isBusy, "PQisBusy"},
                {(void **)&pq.getResult, "PQgetResult"},
                {(void **)&pq.resultStatus, "PQresultStatus"},
                {(void **)&pq.resultErrorMessage, "PQresultErrorMessage"},
                {(void **)&pq.resultErrorField, "PQresultErrorField"},
                {(void **)&pq.clear, "PQclear"},
                {(void **)&pq.ntuples, "PQntuples"},
                {(void **)&pq.getvalue, "PQgetvalue"},
                {(void **)&pq.getlength, "PQgetlength"},
                {(void **)&pq.putCopyData, "PQputCopyData"},
                {(void **)&pq.putCopyEnd, "PQputCopyEnd"},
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
    // A reader's: when its waits end (on the monotonic clock, in ms; 0 for a writer, which
    // waits as long as the server works), whether it is inside its transaction, and whether the
    // server fell silent (the connection is then only dropped).
    long long deadline = 0;
    int reading = 0, silent = 0;
};

// text with every occurrence of the password replaced, on one line. The search goes on after
// each mask, so a password that "***" itself holds is masked once.
static std::string masked(const PgDb *db, const char *text) {
    std::string s = text ? text : "";
    if (db && !db->password.empty())
        for (size_t p = 0; (p = s.find(db->password, p)) != std::string::npos; p += 3)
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
    // The primary field is present for errors reported by the server; a result that libpq made
    // itself may lack it, and then the full message is used.
    const char *primary = r ? pq.resultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary)
        return masked(db, primary);
    return masked(db, r ? pq.resultErrorMessage(r) : pq.errorMessage(db->conn));
}

// For failures that leave no result to inspect, such as a refused connection or a failed COPY
// send. Returns QV_Err's value, so callers can return it directly.
static int failConn(PgDb *db, const char *what) {
    return QV_Err(0, "catalogue (PostgreSQL): %s: %s", what,
                  masked(db, pq.errorMessage(db->conn)).c_str());
}

static long long monotonicMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// A wait in words: "5 s", "0.3 s".
static std::string seconds(int ms) {
    char text[32];
    snprintf(text, sizeof text, "%g s", ms / 1000.0);
    return text;
}

// Waits until the connection's socket is ready for events or deadline passes (0: no deadline).
// 1 when ready, 0 at the deadline, -1 when the socket cannot be waited on.
static int waitSocket(PGconn *conn, short events, long long deadline) {
    struct pollfd p = {pq.socket(conn), events, 0};
    if (p.fd < 0)
        return -1;
    for (;;) {
        int timeout = -1;
        if (deadline) {
            long long left = deadline - monotonicMs();
            if (left <= 0)
                return 0;
            timeout = (int)left;
        }
        int n = poll(&p, 1, timeout);
        if (n > 0)
            return 1;
        if (n < 0 && errno != EINTR)
            return -1;
    }
}

// "no answer" recorded for what; -1. The server may be stopped, cut off or flooded: whichever,
// the search gives up rather than keep its user waiting.
static int silentServer(PgDb *db, const char *what) {
    db->silent = 1;
    return QV_Err(0, "catalogue (PostgreSQL): %s: the catalogue server did not answer within %s",
                  what, seconds(gReadMs).c_str());
}

// Waits until libpq holds the next result of what was sent, whole, so that PQgetResult does not
// block; sends what is left to send on the way. 0, or -1 with the reason.
static int awaitResult(PgDb *db, const char *what) {
    for (;;) {
        int unsent = pq.flush(db->conn);
        if (unsent < 0)
            return failConn(db, what);
        if (!unsent && !pq.isBusy(db->conn))
            return 0;
        int ready = waitSocket(db->conn, unsent ? POLLIN | POLLOUT : POLLIN, db->deadline);
        if (ready == 0)
            return silentServer(db, what);
        if (ready < 0 || !pq.consumeInput(db->conn))
            return failConn(db, what);
    }
}

// Runs sql (statements separated by ";" when it has no parameters); 0 when all of it ran (and,
// with res, hands over the last result), else -1 with the reason of the first failure. A COPY
// ends the wait at its start: its rows come next. A statement with parameters answers in binary:
// a bytea comes as its bytes, half the size of its hex text (which a pool relays for every search,
// all through one process), and a number as its bytes, big-endian.
static int run(PgDb *db, const char *sql, const char *what, PGresult **res = nullptr,
               int nParams = 0, const char *const *params = nullptr) {
    int sent =
        nParams ? pq.sendQueryParams(db->conn, sql, nParams, nullptr, params, nullptr, nullptr, 1)
                : pq.sendQuery(db->conn, sql);
    if (!sent)
        return failConn(db, what);
    PGresult *kept = nullptr;
    int failed = 0;
    for (;;) {
        if (awaitResult(db, what) < 0) {
            if (kept)
                pq.clear(kept);
            return -1;
        }
        PGresult *r = pq.getResult(db->conn);
        if (!r)
            break;
        ExecStatusType st = pq.resultStatus(r);
        if (failed) {
            pq.clear(r);
            continue;
        }
        if (kept)
            pq.clear(kept);
        kept = r;
        failed = st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_COPY_IN;
        if (st == PGRES_COPY_IN)
            break;
    }
    if (!kept || failed) {
        QV_Err(0, "catalogue (PostgreSQL): %s: %s", what, resultError(db, kept).c_str());
        if (kept)
            pq.clear(kept);
        return -1;
    }
    if (res)
        *res = kept;
    else
        pq.clear(kept);
    return 0;
}

static void pgClose(void *h) {
    PgDb *db = (PgDb *)h;
    // A reader ends its transaction, so that a pool between it and the server hands the server's
    // connection on to the next search rather than drop it; what went wrong before stays the
    // reason on record.
    if (db->reading && !db->silent && pq.status(db->conn) == CONNECTION_OK) {
        int eno = QV_Errno;
        std::string reason = QV_Errstr;
        run(db, "COMMIT", "couldn't finish");
        QV_Err(eno, "%s", reason.c_str());
    }
    if (db->conn)
        pq.finish(db->conn);
    delete db;
}

// A connection that failed. libpq's words name the socket or host, the role and the database:
// they go to the error log for the operator; the page only says what the user can know.
static int unreachable(PgDb *db, const std::string &why) {
    fprintf(stderr, "%s: catalogue (PostgreSQL): couldn't connect: %s\n",
            program_invocation_short_name, masked(db, why.c_str()).c_str());
    return QV_Err(0, "catalogue (PostgreSQL): the catalogue server could not be reached");
}

// Connects to the server target names, waiting at most the connection wait for it. A reader's
// statements are given up by the server when the reader would give up on them (unless the text
// sets options of its own).
static PgDb *connect(const char *target, int reader) {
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
    long long deadline = monotonicMs() + gConnectMs;
    std::string options = "-c statement_timeout=" + std::to_string(gReadMs);
    const char *keywords[] = {"options", "dbname", nullptr};
    const char *values[] = {options.c_str(), target, nullptr};
    db->conn = pq.connectStartParams(keywords + !reader, values + !reader, 1);
    if (!db->conn) {
        QV_Err(0, "catalogue (PostgreSQL): couldn't connect: out of memory");
        delete db;
        return nullptr;
    }
    // libpq's own connect_timeout only holds in its blocking connect: here the wait is ours,
    // whatever the text says.
    PostgresPollingStatusType st =
        pq.status(db->conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (st != PGRES_POLLING_OK && st != PGRES_POLLING_FAILED) {
        int ready = st == PGRES_POLLING_READING   ? waitSocket(db->conn, POLLIN, deadline)
                    : st == PGRES_POLLING_WRITING ? waitSocket(db->conn, POLLOUT, deadline)
                                                  : 1;
        if (ready <= 0) {
            unreachable(db, ready == 0 ? "no answer within " + seconds(gConnectMs)
                                       : pq.errorMessage(db->conn));
            pgClose(db);
            return nullptr;
        }
        st = pq.connectPoll(db->conn);
    }
    if (st == PGRES_POLLING_FAILED) {
        unreachable(db, pq.errorMessage(db->conn));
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

// Closing the connection rolls the writer's transaction back.
static void pgAbort(void *w) {
    pgClose(w);
}

static void *pgCreate(const char *target) {
    PgDb *db = connect(target, 0);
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
    // A raw tab would start a new column and a raw newline a new row. Doubling the backslash also
    // keeps a text of \N from being read as null. For example, a, tab, b is written as a\tb.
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

// An empty buffer sends nothing and succeeds. The buffer is cleared only after libpq has accepted
// it; the server's verdict on the rows comes later, in endCopy.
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
    // The prefix has two backslashes because COPY removes one level of escaping, leaving the \x
    // that bytea input expects. Each byte gives two digits, high half first: 79 is written as 4f.
    for (unsigned char b : bytes)
        out->push_back(hexDigits[b >> 4]), out->push_back(hexDigits[b & 15]);
}

// Appends one row to the COPY that pgCreate left open. The fields must follow that statement's
// column list: gid, id, cid, start, end, footprint.
static int pgPutGranule(void *w, long long gid, const CatGranule &g, int cid,
                        const std::string &blob) {
    PgDb *db = (PgDb *)w;
    std::string &c = db->copy;
    char num[96];
    snprintf(num, sizeof num, "%lld\t", gid);
    c += num;
    copyText(&c, g.id);
    // At most 55 characters: four tabs, 11 for the int and 20 for each long long, so num has room
    // to spare. The id, of any length, goes straight to the string.
    snprintf(num, sizeof num, "\t%d\t%lld\t%lld\t", cid, g.start, g.end);
    c += num;
    copyBytes(&c, blob);
    c.push_back('\n');
    // Rows are sent in batches of just over 1 MiB (1048576 bytes), which bounds memory without a
    // libpq call per granule. A refused row may therefore be reported only by a later call or by
    // pgFinish.
    return c.size() > (1 << 20) ? flushCopy(db) : 0;
}

// Ends the COPY under way; 0 when the server took all of it.
static int endCopy(PgDb *db) {
    if (flushCopy(db) < 0 || pq.putCopyEnd(db->conn, nullptr) != 1)
        return failConn(db, "couldn't write");
    int rc = 0;
    // Results must be read until null before the connection takes another command. Bad rows and
    // duplicate keys show up here; the first error is kept while the rest are drained.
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
    // Needs the previous COPY to have ended. If a send fails midway this COPY stays open, and the
    // caller's pgAbort ends it.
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
    PgDb *db = connect(target, 1);
    if (!db)
        return nullptr;
    db->deadline = monotonicMs() + gReadMs;
    pq.setnonblocking(db->conn, 1);
    if (run(db, "BEGIN READ ONLY", "couldn't start") < 0) {
        pgClose(db);
        return nullptr;
    }
    db->reading = 1;
    return db;
}

// Appends to both lists. collections must arrive empty, since its size is the cid expected next.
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
        // The rows come in cid order and must count 0, 1, 2 and so on, so that a cid can index the
        // list. With cids 0 and 2, the second row fails because the size is then 1.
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
    // An empty list gives "{}", which is a valid array that matches no row; 3 and 7 give "{3,7}".
    // Numbers need no quoting.
    std::string s = "{";
    for (size_t k = 0; k < v.size(); ++k) {
        if (k)
            s += ',';
        s += std::to_string(v[k]);
    }
    s += '}';
    return s;
}

// The integer of n bytes (4 or 8, big-endian) in row i, column col of a binary result, at *v; 0,
// or -1 with the reason when the column holds another size (a table of another schema).
static int binaryInt(const PGresult *r, int i, int col, int n, const char *what, long long *v) {
    if (pq.getlength(r, i, col) != n)
        return QV_Err(0, "catalogue (PostgreSQL): %s: column %d is not of its type", what, col + 1);
    const unsigned char *p = (const unsigned char *)pq.getvalue(r, i, col);
    unsigned long long x = 0;
    for (int k = 0; k < n; ++k)
        x = x << 8 | p[k];
    *v = n == 4 ? (long long)(int)(unsigned)x : (long long)x;
    return 0;
}

// Hands every row of the binary result r, (int8 key, bytes), to fn; 0, -1 with the reason, or
// fn's stop. r is cleared.
static int handBlobs(PGresult *r, const char *what, CatBlobFn fn, void *ctx) {
    int rc = 0;
    long long key = 0;
    for (int i = 0; rc == 0 && i < pq.ntuples(r); ++i)
        rc = binaryInt(r, i, 0, 8, what, &key) < 0
                 ? -1
                 : fn(ctx, (long)key, (const unsigned char *)pq.getvalue(r, i, 1),
                      (size_t)pq.getlength(r, i, 1));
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
            "SELECT c.cell, c.entries FROM unnest($1::int8[], $2::int8[]) AS"
            " q(a, b) JOIN cover c ON c.cell BETWEEN q.a AND q.b"
            " UNION ALL SELECT cell, entries FROM cover"
            " WHERE cell = ANY($3::int8[])",
            "couldn't read the index", &r, 3, params) < 0)
        return -1;
    return handBlobs(r, "couldn't read the index", fn, ctx);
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
    return handBlobs(r, "couldn't read the index", fn, ctx);
}

static int pgShapeGroups(void *h, const std::vector<long> &keys, CatBlobFn fn, void *ctx) {
    return blobsByKey((PgDb *)h,
                      "SELECT cell, shapes FROM shape WHERE cell = ANY($1::int8[])"
                      " ORDER BY cell",
                      keys, fn, ctx);
}

static int pgGranuleCovers(void *h, const std::vector<long> &keys, CatBlobFn fn, void *ctx) {
    return blobsByKey((PgDb *)h,
                      "SELECT block, cells FROM granule_cover"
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
    *gid = 1LL << 62;
    int rc = pq.ntuples(r) ? binaryInt(r, 0, 0, 8, "couldn't read the granules", gid) : 0;
    pq.clear(r);
    return rc;
}

static int pgGidOfId(void *h, const std::string &id, long long *gid) {
    PgDb *db = (PgDb *)h;
    const char *params[1] = {id.c_str()};
    PGresult *r;
    if (run(db, "SELECT gid FROM granule WHERE id = $1", "couldn't read the granules", &r, 1,
            params) < 0)
        return -1;
    *gid = 0;
    int rc = pq.ntuples(r) ? binaryInt(r, 0, 0, 8, "couldn't read the granules", gid) : 0;
    pq.clear(r);
    return rc;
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
            "SELECT gid, cid, start_time, end_time, footprint, id FROM granule"
            " WHERE gid = ANY($1::int8[]) ORDER BY gid",
            "couldn't read the granules", &r, 1, params) < 0)
        return -1;
    int rc = 0;
    if (pq.ntuples(r) != (int)gids.size())
        rc = QV_Err(0, "catalogue (PostgreSQL): granules are missing");
    for (int i = 0; rc == 0 && i < pq.ntuples(r); ++i) {
        CatFetched f;
        const char *what = "couldn't read the granules";
        if (binaryInt(r, i, 0, 8, what, &f.gid) < 0 || binaryInt(r, i, 1, 4, what, &f.cid) < 0 ||
            binaryInt(r, i, 2, 8, what, &f.start) < 0 || binaryInt(r, i, 3, 8, what, &f.end) < 0) {
            rc = -1;
            break;
        }
        f.blob.assign(pq.getvalue(r, i, 4), (size_t)pq.getlength(r, i, 4));
        if (withId)
            f.id.assign(pq.getvalue(r, i, 5), (size_t)pq.getlength(r, i, 5));
        out->push_back(std::move(f));
    }
    pq.clear(r);
    return rc;
}

const CatBackend catPostgresBackend = {
    pgCreate,      pgPutGranule,    pgFinish,       pgAbort,   pgOpen,  pgReadMeta, pgCoverLists,
    pgShapeGroups, pgGranuleCovers, pgFirstGidFrom, pgGidOfId, pgFetch, pgClose};
