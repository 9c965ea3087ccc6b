// The store's database-independent half: choosing the backend from the target, numbering
// granules and collections, covering each footprint and collecting the cover rows, which are
// written sorted once all granules are in. A writer keeps its rows in memory until it finishes.
#include "catStore.h"

#include "catBackend.h"
#include "catCover.h"

#include "QV.h"

#include <stdio.h>
#include <stdlib.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>

const char *const catFormatMark = "zelmaps catalogue 5";

struct CatStore {
    const CatBackend *ops;
    void *db;
    CatMeta meta;
    std::string label; // how messages name the catalogue: never by a connection text
};

struct CatWriter {
    const CatBackend *ops;
    void *w;
    CatMeta meta;
    std::map<std::string, int> cids;
    std::vector<CatCoverRow> cover;
    std::set<int> levels;
    std::string lastId;
    long long lastStart = 0;
    std::vector<CatCell> cells;
};

static const CatBackend *backendFor(const char *target) {
    if (strncmp(target, "postgresql:", 11) == 0 || strncmp(target, "postgres:", 9) == 0 ||
        strchr(target, '='))
        return &catPostgresBackend;
    return &catSqliteBackend;
}

// What catalogue_meta says of a catalogue: its format, the levels of its cover trixels, its
// longest granule and its number of granules.
static CatMetaRows metaRows(const CatMeta &meta) {
    std::string levels;
    for (int l : meta.levels) {
        if (!levels.empty())
            levels += ' ';
        levels += std::to_string(l);
    }
    return {{"format", catFormatMark},
            {"levels", levels},
            {"max_duration", std::to_string(meta.maxDuration)},
            {"count", std::to_string(meta.count)},
            {"origin", std::to_string(meta.origin)},
            {"buckets", std::to_string(meta.buckets)}};
}

// Reads the rows back into meta; 0, or -1 when they are not of a catalogue of this kind.
static int parseMeta(const CatMetaRows &rows, CatMeta *meta) {
    int formatOk = 0;
    for (const auto &[key, value] : rows) {
        if (key == "format")
            formatOk = value == catFormatMark;
        else if (key == "levels") {
            int l, used;
            for (const char *p = value.c_str(); sscanf(p, "%d%n", &l, &used) == 1; p += used)
                if (l >= 0 && l <= CAT_FOOTPRINT_LEVEL)
                    meta->levels.push_back(l);
        } else if (key == "max_duration")
            meta->maxDuration = strtoll(value.c_str(), nullptr, 10);
        else if (key == "count")
            meta->count = strtoll(value.c_str(), nullptr, 10);
        else if (key == "origin")
            meta->origin = strtoll(value.c_str(), nullptr, 10);
        else if (key == "buckets")
            meta->buckets = std::clamp(strtoll(value.c_str(), nullptr, 10), 0LL, 1LL << 17);
    }
    return formatOk ? 0 : -1;
}

long catPackBounds(const CatBox &b, int *exact) {
    double w = floor(b.w * 100), e = ceil((b.w + b.width) * 100);
    double s = floor(b.s * 100), n = ceil(b.n * 100);
    double width = b.width >= 360 ? 36000 : std::min(36000.0, e - w);
    *exact = w == b.w * 100 && (b.width >= 360 || e == (b.w + b.width) * 100) && s == b.s * 100 &&
             n == b.n * 100;
    return ((long)(n + 9000) << 48) | ((long)(s + 9000) << 32) | ((long)(w + 18000) << 16) |
           (long)width;
}

CatBox catUnpackBounds(long packed) {
    CatBox b;
    b.n = (double)((packed >> 48) & 0xffff) / 100 - 90;
    b.s = (double)((packed >> 32) & 0xffff) / 100 - 90;
    b.w = (double)((packed >> 16) & 0xffff) / 100 - 180;
    b.width = (double)(packed & 0xffff) / 100;
    return b;
}

CatStore *catOpen(const char *target) {
    const CatBackend *ops = backendFor(target);
    void *db = ops->open(target);
    if (!db)
        return nullptr;
    CatStore *s = new CatStore{ops, db, CatMeta(),
                               ops == &catSqliteBackend ? std::string("catalogue ") + target
                                                        : std::string("catalogue (PostgreSQL)")};
    CatMetaRows rows;
    if (ops->readMeta(db, &rows, &s->meta.collections) < 0) {
        catClose(s);
        return nullptr;
    }
    if (parseMeta(rows, &s->meta) < 0) {
        QV_Err(0, "%s: not a catalogue of this kind", s->label.c_str());
        catClose(s);
        return nullptr;
    }
    return s;
}

void catClose(CatStore *store) {
    if (!store)
        return;
    store->ops->close(store->db);
    delete store;
}

const CatMeta &catStoreMeta(const CatStore *store) {
    return store->meta;
}

int catCoverRows(CatStore *store, const std::vector<std::pair<long, long>> &scans,
                 const std::vector<long> &keys, std::vector<CatCoverRow> *rows) {
    return store->ops->coverRows(store->db, scans, keys, rows);
}

int catFirstGidFrom(CatStore *store, long long t, long long *gid) {
    return store->ops->firstGidFrom(store->db, t, gid);
}

int catBrokenFootprint(const CatStore *store, long long gid) {
    return QV_Err(0, "%s: granule %lld has a broken footprint", store->label.c_str(), gid);
}

int catFetch(CatStore *store, const std::vector<long long> &gids, int what,
             std::vector<CatFetched> *out) {
    if (store->ops->fetch(store->db, gids, what & CAT_FETCH_ID, out) < 0)
        return -1;
    if (what & CAT_FETCH_SHAPE)
        for (CatFetched &f : *out)
            if (catDecodeFootprint((const unsigned char *)f.blob.data(), f.blob.size(),
                                   &f.footprint) < 0)
                return catBrokenFootprint(store, f.gid);
    return 0;
}

CatWriter *catWriterOpen(const char *target) {
    const CatBackend *ops = backendFor(target);
    void *w = ops->create(target);
    if (!w)
        return nullptr;
    return new CatWriter{ops, w, CatMeta(), {}, {}, {}, "", 0, {}};
}

int catWriterAdd(CatWriter *w, const CatGranule &g) {
    if (w->meta.count > 0 &&
        (g.start < w->lastStart || (g.start == w->lastStart && g.id <= w->lastId)))
        return QV_Err(0, "granule %s comes out of order", g.id.c_str());
    if (g.end < g.start)
        return QV_Err(0, "granule %s ends before it starts", g.id.c_str());
    auto it = w->cids.find(g.collection);
    if (it == w->cids.end()) {
        it = w->cids.emplace(g.collection, (int)w->meta.collections.size()).first;
        w->meta.collections.push_back(g.collection);
    }
    if (w->meta.count == 0)
        w->meta.origin = g.start - ((g.start % 86400) + 86400) % 86400;
    long bucket = (long)((g.start - w->meta.origin) / CAT_BUCKET_SECONDS);
    if (bucket >= (1L << 17))
        return QV_Err(0, "granule %s starts too long after the first one", g.id.c_str());
    w->meta.buckets = bucket + 1;
    long long gid = ++w->meta.count;
    if (w->ops->putGranule(w->w, gid, g, it->second, catEncodeFootprint(g.footprint)) < 0)
        return -1;
    w->lastStart = g.start;
    w->lastId = g.id;
    w->meta.maxDuration = std::max(w->meta.maxDuration, g.end - g.start);
    catCover(g.footprint, CAT_FOOTPRINT_CELLS, CAT_FOOTPRINT_LEVEL, &w->cells);
    CatBox bounds;
    catShapeBounds(g.footprint, &bounds);
    int exact;
    long packed = catPackBounds(bounds, &exact);
    exact &= g.footprint.kind == CAT_BOX;
    for (const CatCell &c : w->cells) {
        w->cover.push_back({catBucketKey(bucket, catCellKey(c.lo, c.level)), gid,
                            catCoverInfo(c.inside, exact, it->second), packed});
        w->levels.insert(c.level);
    }
    return 0;
}

int catWriterFinish(CatWriter *w) {
    std::sort(w->cover.begin(), w->cover.end(), [](const CatCoverRow &a, const CatCoverRow &b) {
        return a.key < b.key || (a.key == b.key && a.gid < b.gid);
    });
    w->meta.levels.assign(w->levels.begin(), w->levels.end());
    int rc = w->ops->finish(w->w, metaRows(w->meta), w->meta.collections, w->cover);
    delete w;
    return rc;
}

void catWriterAbort(CatWriter *w) {
    w->ops->abort(w->w);
    delete w;
}
