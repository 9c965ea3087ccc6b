// The store's database-independent half: choosing the backend from the target, numbering
// granules and collections, covering each footprint, and gathering each period's index lists and
// shape groups once the period's granules are in (granules come in the order of start). A writer
// keeps the packed lists and groups in memory until it finishes. A reader trusts nothing it reads
// before checking it: settings against what a writer can make, every list, group and block of
// covers against the check it ends with, every granule row against the settings.
#include "catStore.h"

#include "catBackend.h"
#include "catChecksum.h"
#include "catCover.h"
#include "catExtent.h"
#include "catTime.h"

#include "QV.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>

const char *const catFormatMark = "zelmaps catalogue 15";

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
    std::set<int> levels;
    std::string lastId;
    long long lastStart = 0;
    std::vector<CatCell> cells;
    // The period under way: its entries by trixel key, its shapes by home cell.
    long bucket = -1;
    std::vector<std::pair<long, CatEntry>> entries;
    std::vector<std::pair<long, std::pair<unsigned, std::string>>> shapes;
    CatBlobs cover, groups;
    // The block of granule covers under way: the counts of cells up to each gid, and the cells.
    long block = -1;
    std::vector<unsigned> blockCounts, blockCells;
    CatBlobs covers;
    std::vector<CatExtent> extents; // by collection number
};

CatKind catKindOf(const char *target) {
    if (strncmp(target, "postgresql://", 13) == 0 || strncmp(target, "postgres://", 11) == 0)
        return CAT_POSTGRES;
    // A connection text of key=value pairs opens with a keyword; a path never does before its
    // first "/" or ".", so "/srv/a=b/cat.sqlite" and "./a=b.sqlite" stay files.
    const char *p = target + strspn(target, " \t");
    size_t word = strspn(p, "abcdefghijklmnopqrstuvwxyz_");
    p += word;
    p += strspn(p, " \t");
    return word > 0 && *p == '=' ? CAT_POSTGRES : CAT_SQLITE;
}

static const CatBackend *backendFor(CatKind kind) {
    return kind == CAT_POSTGRES ? &catPostgresBackend : &catSqliteBackend;
}

// Numbers as one text, separated by spaces.
template <class T> static std::string spaced(const std::vector<T> &numbers) {
    std::string text;
    for (T x : numbers) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(x);
    }
    return text;
}

// "label: damaged: ..." recorded; -1.
static int damaged(const std::string &label, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
static int damaged(const std::string &label, const char *format, ...) {
    char what[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(what, sizeof what, format, ap);
    va_end(ap);
    return QV_Err(0, "%s: damaged: %s", label.c_str(), what);
}

// A number as std::to_string writes it, from lo to hi: the whole text, digits after an optional
// minus sign. 0, or -1 when the text is not one.
static int wholeNumber(const char *text, long long lo, long long hi, long long *v) {
    const char *digits = text + (*text == '-');
    if (*digits < '0' || *digits > '9')
        return -1;
    char *end;
    errno = 0;
    long long x = strtoll(text, &end, 10);
    if (*end || errno == ERANGE || x < lo || x > hi)
        return -1;
    *v = x;
    return 0;
}

// The numbers of a text that spaced wrote, each from lo to hi; 0, or -1 when it holds anything
// else.
static int unspaced(const std::string &text, long long lo, long long hi,
                    std::vector<long long> *numbers) {
    numbers->clear();
    if (text.empty())
        return 0;
    std::string one;
    for (size_t at = 0;;) {
        size_t space = text.find(' ', at);
        one.assign(text, at, space == std::string::npos ? std::string::npos : space - at);
        long long x;
        if (wholeNumber(one.c_str(), lo, hi, &x) < 0)
            return -1;
        numbers->push_back(x);
        if (space == std::string::npos)
            return 0;
        at = space + 1;
    }
}

// What catalogue_meta says of a catalogue: its format, the levels of its cover trixels, its
// longest granule, its number of granules and its periods.
static CatMetaRows metaRows(const CatMeta &meta) {
    return {{"format", catFormatMark},
            {"levels", spaced(meta.levels)},
            {"max_duration", std::to_string(meta.maxDuration)},
            {"count", std::to_string(meta.count)},
            {"origin", std::to_string(meta.origin)},
            {"buckets", std::to_string(meta.buckets)},
            {"period_gids", spaced(meta.periodFirst)}};
}

// The most granules and periods a writer makes (catWriterAdd).
static const long long maxGranules = 0xffffffffLL, maxPeriods = 1LL << 17;

std::string catMetaCheck(const std::vector<std::pair<std::string, std::string>> &rows,
                         const std::vector<std::string> &collections) {
    std::vector<const std::pair<std::string, std::string> *> sorted;
    for (const auto &row : rows)
        if (row.first != "check")
            sorted.push_back(&row);
    std::sort(sorted.begin(), sorted.end(), [](auto *a, auto *b) { return a->first < b->first; });
    // Each text with its closing null, so that no two lists of texts read the same.
    uint32_t crc = 0;
    for (const auto *row : sorted) {
        crc = catChecksum(crc, row->first.c_str(), row->first.size() + 1);
        crc = catChecksum(crc, row->second.c_str(), row->second.size() + 1);
    }
    for (const std::string &name : collections)
        crc = catChecksum(crc, name.c_str(), name.size() + 1);
    return std::to_string(crc);
}

// The value of key among the rows, or null.
static const std::string *setting(const CatMetaRows &rows, const char *key) {
    for (const auto &[k, value] : rows)
        if (k == key)
            return &value;
    return nullptr;
}

// Reads the rows back into meta, whose collections are read: 0, or -1 with the reason recorded
// when they are not of a catalogue of this kind or not as a writer leaves them. Every setting is
// bounded by what a writer makes and checked against the others, since a search sizes its work
// and indexes its state by them.
static int parseMeta(const CatMetaRows &rows, const std::string &label, CatMeta *meta) {
    const std::string *format = setting(rows, "format");
    if (!format || *format != catFormatMark)
        return QV_Err(0, "%s: not a catalogue of this kind", label.c_str());
    const std::string *check = setting(rows, "check");
    if (!check || *check != catMetaCheck(rows, meta->collections))
        return damaged(label, "the settings and collections fail their check");
    struct Number {
        const char *key;
        long long lo, hi, *value;
    } numbers[] = {
        {"count", 0, maxGranules, &meta->count},
        {"buckets", 0, maxPeriods, &meta->buckets},
        {"origin", CAT_TIME_MIN, CAT_TIME_MAX, &meta->origin},
        {"max_duration", 0, CAT_TIME_MAX - CAT_TIME_MIN, &meta->maxDuration},
    };
    for (const Number &n : numbers) {
        const std::string *text = setting(rows, n.key);
        if (!text)
            return damaged(label, "no setting %s", n.key);
        if (wholeNumber(text->c_str(), n.lo, n.hi, n.value) < 0)
            return damaged(label, "setting %s is %.40s (want a whole number from %lld to %lld)",
                           n.key, text->c_str(), n.lo, n.hi);
    }
    const std::string *levels = setting(rows, "levels"), *first = setting(rows, "period_gids");
    if (!levels || !first)
        return damaged(label, "no setting %s", levels ? "period_gids" : "levels");
    std::vector<long long> numbersRead;
    if (unspaced(*levels, 0, CAT_FOOTPRINT_LEVEL, &numbersRead) < 0 ||
        !std::is_sorted(numbersRead.begin(), numbersRead.end(), std::less_equal<long long>()))
        return damaged(label, "setting levels is %.40s (want levels from 0 to %d, ascending)",
                       levels->c_str(), (int)CAT_FOOTPRINT_LEVEL);
    meta->levels.assign(numbersRead.begin(), numbersRead.end());
    if (unspaced(*first, 1, meta->count + 1, &meta->periodFirst) < 0)
        return damaged(label, "setting period_gids is %.40s (want granule numbers from 1 to %lld)",
                       first->c_str(), meta->count + 1);

    const long long count = meta->count, buckets = meta->buckets;
    const size_t collections = meta->collections.size();
    if ((count == 0) != (buckets == 0))
        return damaged(label, "%lld granules in %lld periods", count, buckets);
    if ((count == 0) != (collections == 0) || (long long)collections > count ||
        collections > CAT_MAX_COLLECTIONS)
        return damaged(label, "%lld granules in %zu collections", count, collections);
    if ((count == 0) != meta->levels.empty())
        return damaged(label, "%lld granules covered at %zu levels", count, meta->levels.size());
    if (meta->origin % 86400 || meta->origin > CAT_TIME_MAX - (buckets - 1) * CAT_BUCKET_SECONDS)
        return damaged(label, "%lld periods from %lld, not the start of a day before the year 9999",
                       buckets, meta->origin);
    // The periods' first gids run from 1 without going back, the last one's holding a granule: a
    // search keeps the state of one period's granules by gid.
    const std::vector<long long> &from = meta->periodFirst;
    int periodsOk = (long long)from.size() == buckets && (buckets == 0 || from[0] == 1) &&
                    std::is_sorted(from.begin(), from.end()) &&
                    (buckets == 0 || from.back() <= count);
    if (!periodsOk)
        return damaged(label, "the first granules of %lld periods are %.40s", buckets,
                       first->c_str());
    return 0;
}

static unsigned long packBox(double w, double width, double s, double n) {
    return ((unsigned long)(n + 9000) << 48) | ((unsigned long)(s + 9000) << 32) |
           ((unsigned long)(w + 18000) << 16) | (unsigned long)width;
}

unsigned long catPackBounds(const CatBox &b, int *exact) {
    double w = floor(b.w * 100), e = ceil((b.w + b.width) * 100);
    double s = floor(b.s * 100), n = ceil(b.n * 100);
    double width = b.width >= 360 ? 36000 : std::min(36000.0, e - w);
    *exact = w == b.w * 100 && (b.width >= 360 || e == (b.w + b.width) * 100) && s == b.s * 100 &&
             n == b.n * 100;
    return packBox(w, width, s, n);
}

unsigned long catPackInner(const CatBox &b) {
    if (b.width >= 360)
        return CAT_NO_INNER;
    double w = ceil(b.w * 100), e = floor((b.w + b.width) * 100);
    double s = ceil(b.s * 100), n = floor(b.n * 100);
    if (!(e > w && n > s))
        return CAT_NO_INNER;
    // The west edge back in -180..180 when rounding took it to 180.
    if (w >= 18000)
        w -= 36000, e -= 36000;
    return packBox(w, e - w, s, n);
}

CatBox catUnpackBounds(unsigned long packed) {
    CatBox b;
    b.n = (double)((packed >> 48) & 0xffff) / 100 - 90;
    b.s = (double)((packed >> 32) & 0xffff) / 100 - 90;
    b.w = (double)((packed >> 16) & 0xffff) / 100 - 180;
    b.width = (double)(packed & 0xffff) / 100;
    return b;
}

CatStore *catOpen(const char *target) {
    return catOpenAs(catKindOf(target), target);
}

CatStore *catOpenAs(CatKind kind, const char *target) {
    const CatBackend *ops = backendFor(kind);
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
    if (parseMeta(rows, s->label, &s->meta) < 0) {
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

uint32_t catBlobCheck(CatBlobKind kind, long key, const unsigned where[3],
                      const unsigned char *data, size_t len) {
    unsigned char head[21] = {(unsigned char)kind};
    memcpy(head + 1, &key, 8);
    memcpy(head + 9, where, 12);
    return catChecksum(catChecksum(0, head, sizeof head), data, len);
}

void catSealList(long key, std::string *list) {
    static const unsigned whole[3] = {0, 0, 0};
    uint32_t check =
        catBlobCheck(CAT_BLOB_LIST, key, whole, (const unsigned char *)list->data(), list->size());
    list->append((const char *)&check, CAT_CHECK_BYTES);
}

namespace {

// A read of index lists, each checked before the caller's function sees it.
struct CheckedRead {
    const CatStore *store;
    CatBlobFn fn;
    void *ctx;
};

} // namespace

// Hands the list without its check to the caller's function once the check holds.
static int onCheckedList(void *ctx, long key, const unsigned char *data, size_t len) {
    const CheckedRead &r = *(const CheckedRead *)ctx;
    static const unsigned whole[3] = {0, 0, 0};
    uint32_t stored;
    if (len < CAT_CHECK_BYTES ||
        (memcpy(&stored, data + len - CAT_CHECK_BYTES, CAT_CHECK_BYTES),
         stored != catBlobCheck(CAT_BLOB_LIST, key, whole, data, len - CAT_CHECK_BYTES)))
        return damaged(r.store->label, "index list %ld fails its check", key);
    return r.fn(r.ctx, key, data, len - CAT_CHECK_BYTES);
}

int catCoverLists(CatStore *store, const std::vector<std::pair<long, long>> &scans,
                  const std::vector<long> &keys, CatBlobFn fn, void *ctx) {
    CheckedRead r = {store, fn, ctx};
    return store->ops->coverLists(store->db, scans, keys, onCheckedList, &r);
}

int catShapeGroups(CatStore *store, const std::vector<long> &keys, CatBlobFn fn, void *ctx) {
    return store->ops->shapeGroups(store->db, keys, fn, ctx);
}

int catGranuleCovers(CatStore *store, const std::vector<long> &keys, CatBlobFn fn, void *ctx) {
    return store->ops->granuleCovers(store->db, keys, fn, ctx);
}

// Where a group's shapes begin: after its count and triples, at a multiple of 8.
static size_t shapesStart(size_t n) {
    return (8 + 12 * n + 7) & ~(size_t)7;
}

int catShapeInGroup(long key, const unsigned char *data, size_t len, unsigned gid,
                    const unsigned char **shape, size_t *shapeLen) {
    unsigned n;
    if (len < 8 || (memcpy(&n, data, 4), (len - 8) / 12 < n))
        return QV_Err(0, "broken catalogue index");
    // Binary search of the (gid, offset, check) triples.
    const unsigned char *triples = data + 8;
    size_t lo = 0, hi = n;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        unsigned g;
        memcpy(&g, triples + 12 * mid, 4);
        if (g < gid)
            lo = mid + 1;
        else
            hi = mid;
    }
    unsigned where[3], check;
    if (lo == n || (memcpy(where, triples + 12 * lo, 4), where[0] != gid))
        return QV_Err(0, "broken catalogue index");
    memcpy(&where[1], triples + 12 * lo + 4, 4);
    memcpy(&check, triples + 12 * lo + 8, 4);
    where[2] = (unsigned)len;
    if (lo + 1 < n)
        memcpy(&where[2], triples + 12 * (lo + 1) + 4, 4);
    if (where[1] < shapesStart(n) || where[2] > len || where[1] > where[2])
        return QV_Err(0, "broken catalogue index");
    if (check != catBlobCheck(CAT_BLOB_SHAPE, key, where, data + where[1], where[2] - where[1]))
        return QV_Err(0, "damaged: the shape of granule %u fails its check", gid);
    *shape = data + where[1];
    *shapeLen = where[2] - where[1];
    return 0;
}

int catCoverCells(long key, const unsigned char *data, size_t len, int k,
                  const unsigned char **cells, size_t *count) {
    const size_t head = 8 * CAT_COVER_BLOCK;
    unsigned where[3] = {(unsigned)k, 0, 0}, check;
    if (len < head || k < 0 || k >= CAT_COVER_BLOCK)
        return QV_Err(0, "broken catalogue index");
    if (k)
        memcpy(&where[1], data + 4 * (k - 1), 4);
    memcpy(&where[2], data + 4 * k, 4);
    memcpy(&check, data + 4 * (CAT_COVER_BLOCK + k), 4);
    if (where[1] > where[2] || where[2] > (len - head) / 4)
        return QV_Err(0, "broken catalogue index");
    *cells = data + head + 4 * (size_t)where[1];
    *count = where[2] - where[1];
    if (check != catBlobCheck(CAT_BLOB_COVER, key, where, *cells, 4 * *count))
        return QV_Err(0, "damaged: the cover of granule %ld fails its check",
                      key * CAT_COVER_BLOCK + k);
    return 0;
}

int catHomeCell(double lon, double lat) {
    const int size = CAT_HOME_DEGREES, cols = 360 / size, rows = 180 / size;
    int col = std::clamp((int)floor((lon + 180) / size), 0, cols - 1);
    int row = std::clamp((int)floor((lat + 90) / size), 0, rows - 1);
    return row * cols + col;
}

int catFirstGidFrom(CatStore *store, long long t, long long *gid) {
    if (store->ops->firstGidFrom(store->db, t, gid) < 0)
        return -1;
    // The backends' mark for none; any other number beyond the granules is damage.
    if (*gid == 1LL << 62)
        *gid = store->meta.count + 1;
    else if (*gid < 1 || *gid > store->meta.count)
        return damaged(store->label, "granule number %lld beyond the %lld granules", *gid,
                       store->meta.count);
    return 0;
}

int catBrokenFootprint(const CatStore *store, long long gid) {
    return QV_Err(0, "%s: granule %lld has a broken footprint", store->label.c_str(), gid);
}

int catCollectionExtents(CatStore *store, std::vector<CatExtent> *extents) {
    CatMetaRows rows;
    std::vector<std::string> names;
    extents->clear();
    if (store->ops->readMeta(store->db, &rows, &names) < 0)
        return -1;
    for (const auto &[key, value] : rows)
        if (key == "collection_extents" &&
            (catExtentsParse(value, extents) < 0 || extents->size() != names.size()))
            return QV_Err(0, "%s: damaged: collection extents", store->label.c_str());
    return 0;
}

int catGidOfId(CatStore *store, const std::string &id, long long *gid) {
    return store->ops->gidOfId(store->db, id, gid);
}

int catFetch(CatStore *store, const std::vector<long long> &gids, int what,
             std::vector<CatFetched> *out) {
    if (store->ops->fetch(store->db, gids, what & CAT_FETCH_ID, out) < 0)
        return -1;
    const CatMeta &meta = store->meta;
    for (CatFetched &f : *out) {
        // A granule's collection names it in every answer, and its times place it in the periods
        // and the time ranges the searches find it by.
        if (f.cid < 0 || f.cid >= (long long)meta.collections.size())
            return damaged(store->label, "granule %lld has collection number %lld of %zu", f.gid,
                           f.cid, meta.collections.size());
        if (!(f.start >= meta.origin && f.end <= CAT_TIME_MAX && f.start <= f.end &&
              f.end - f.start <= meta.maxDuration &&
              (f.start - meta.origin) / CAT_BUCKET_SECONDS < meta.buckets))
            return damaged(store->label, "granule %lld has times %lld to %lld", f.gid, f.start,
                           f.end);
        const unsigned char *blob = (const unsigned char *)f.blob.data();
        if ((what & CAT_FETCH_SHAPE) && catDecodeFootprint(blob, f.blob.size(), &f.footprint) < 0)
            return catBrokenFootprint(store, f.gid);
        if ((what & CAT_FETCH_OUTLINE) &&
            catDecodeOutline(blob, f.blob.size(), &f.footprint, &f.centerLon, &f.centerLat) < 0)
            return catBrokenFootprint(store, f.gid);
    }
    return 0;
}

CatWriter *catWriterOpen(const char *target) {
    const CatBackend *ops = backendFor(catKindOf(target));
    void *w = ops->create(target);
    if (!w)
        return nullptr;
    CatWriter *cw = new CatWriter;
    cw->ops = ops;
    cw->w = w;
    return cw;
}

// Sorts the (key, item) pairs by key, keeping the order of each key's items (that of gid), and
// calls put(first, end) for each run of one key; the pairs are gone afterwards.
template <typename Item, typename Put>
static void eachRun(std::vector<std::pair<long, Item>> *pairs, Put put) {
    std::stable_sort(pairs->begin(), pairs->end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto k = pairs->begin(); k != pairs->end();) {
        auto end = k;
        while (end != pairs->end() && end->first == k->first)
            ++end;
        put(k, end);
        k = end;
    }
    pairs->clear();
}

// Packs the period under way into its index lists and shape groups.
static void flushBucket(CatWriter *w) {
    eachRun(&w->entries, [&](auto first, auto end) {
        std::string list;
        for (auto i = first; i != end; ++i)
            list.append((const char *)&i->second, CAT_ENTRY_BYTES);
        catSealList(first->first, &list);
        w->cover.push_back({first->first, std::move(list)});
    });
    eachRun(&w->shapes, [&](auto first, auto end) {
        unsigned n = (unsigned)(end - first);
        long key = catShapeKey(w->bucket, (int)first->first);
        std::string group(shapesStart(n), '\0');
        memcpy(group.data(), &n, 4);
        for (auto i = first; i != end; ++i) {
            unsigned where[3] = {i->second.first, (unsigned)group.size(), 0};
            group += i->second.second;
            where[2] = (unsigned)group.size();
            uint32_t check =
                catBlobCheck(CAT_BLOB_SHAPE, key, where,
                             (const unsigned char *)group.data() + where[1], where[2] - where[1]);
            size_t at = 8 + 12 * (size_t)(i - first);
            memcpy(group.data() + at, where, 8);
            memcpy(group.data() + at + 8, &check, 4);
        }
        w->groups.push_back({key, std::move(group)});
    });
}

// Packs the block of granule covers under way, if any: the gids after its last granule have
// no cells.
static void flushCoverBlock(CatWriter *w) {
    if (w->block < 0)
        return;
    const size_t head = 8 * CAT_COVER_BLOCK;
    std::string bytes(head + 4 * w->blockCells.size(), '\0');
    memcpy(bytes.data(), w->blockCounts.data(), 4 * CAT_COVER_BLOCK);
    memcpy(bytes.data() + head, w->blockCells.data(), 4 * w->blockCells.size());
    for (unsigned k = 0; k < CAT_COVER_BLOCK; ++k) {
        unsigned where[3] = {k, k ? w->blockCounts[k - 1] : 0, w->blockCounts[k]};
        uint32_t check =
            catBlobCheck(CAT_BLOB_COVER, w->block, where,
                         (const unsigned char *)bytes.data() + head + 4 * (size_t)where[1],
                         4 * (size_t)(where[2] - where[1]));
        memcpy(bytes.data() + 4 * (CAT_COVER_BLOCK + k), &check, 4);
    }
    w->covers.push_back({w->block, std::move(bytes)});
    w->block = -1;
}

// Adds the cover of granule gid to its block of covers, the blocks coming in the order of gid.
static void addCoverToBlock(CatWriter *w, long long gid, const std::vector<CatCell> &cells) {
    long block = (long)(gid / CAT_COVER_BLOCK);
    if (block != w->block) {
        flushCoverBlock(w);
        w->block = block;
        w->blockCounts.assign(CAT_COVER_BLOCK, 0);
        w->blockCells.clear();
    }
    for (const CatCell &c : cells)
        w->blockCells.push_back(catPackCell(c));
    for (long k = (long)(gid % CAT_COVER_BLOCK); k < CAT_COVER_BLOCK; ++k)
        w->blockCounts[(size_t)k] = (unsigned)w->blockCells.size();
}

// A point in one word: the hundredth of a degree of longitude east of -180 and of latitude north
// of -90 that holds it (rounded down), so the point lies in that square.
static unsigned packPoint(const Sqt_Point &p) {
    double lon, lat;
    catLonLat(p, &lon, &lat);
    unsigned x = (unsigned)std::clamp(floor((lon + 180) * 100), 0.0, 35999.0);
    unsigned y = (unsigned)std::clamp(floor((lat + 90) * 100), 0.0, 17999.0);
    return x << 16 | y;
}

// A large box about the footprint's centre that lies wholly inside it: the bounds shrunk evenly
// towards the centre as far as they stay inside, then each side pushed out on its own;
// CAT_NO_INNER for a box footprint (its bounds say all) or when none is found.
static unsigned long innerBox(const CatShape &f, const CatBox &bounds, double lon, double lat) {
    if (f.kind != CAT_RING || bounds.width >= 360)
        return CAT_NO_INNER;
    double west = fmod(lon - bounds.w + 720, 360.0), east = bounds.width - west;
    if (!(east > 0 && west > 0 && lat > bounds.s && lat < bounds.n))
        return CAT_NO_INNER;
    // t: how far each side (west, east, south, north) reaches from the centre to the bounds.
    auto shrunk = [&](const double t[4]) {
        CatBox b = {lon - t[0] * west, t[0] * west + t[1] * east, lat - t[2] * (lat - bounds.s),
                    lat + t[3] * (bounds.n - lat)};
        if (b.w < -180)
            b.w += 360;
        return b;
    };
    double in = 0, out = 1;
    for (int k = 0; k < 8; ++k) {
        double t = (in + out) / 2, all[4] = {t, t, t, t};
        (catBoxInsideRing(f, shrunk(all)) ? in : out) = t;
    }
    if (in == 0)
        return CAT_NO_INNER;
    double t[4] = {in, in, in, in};
    for (int side = 0; side < 4; ++side) {
        double lo = in, hi = 1;
        for (int k = 0; k < 4; ++k) {
            t[side] = (lo + hi) / 2;
            (catBoxInsideRing(f, shrunk(t)) ? lo : hi) = t[side];
        }
        t[side] = lo;
    }
    return catPackInner(shrunk(t));
}

unsigned long catFootprintCover(const CatShape &f, const CatBox &bounds, double lon, double lat,
                                std::vector<CatCell> *cells) {
    unsigned long inner = innerBox(f, bounds, lon, lat);
    // A ring with no box inside it is thin, or holds a pole: its bounds say little, so a finer
    // cover keeps the searches that pass near it from reading its shape.
    int thin = f.kind == CAT_RING && inner == CAT_NO_INNER;
    catCover(f, thin ? CAT_THIN_CELLS : CAT_FOOTPRINT_CELLS, CAT_FOOTPRINT_LEVEL, cells);
    return inner;
}

int catWriterAdd(CatWriter *w, const CatGranule &g) {
    // Within these years every period, duration and time a reader is given stays far from
    // overflowing, and is written as a date.
    if (g.start < CAT_TIME_MIN || g.end > CAT_TIME_MAX)
        return QV_Err(0, "granule %s is dated beyond the years 0000 to 9999", g.id.c_str());
    if (w->meta.count > 0 &&
        (g.start < w->lastStart || (g.start == w->lastStart && g.id <= w->lastId)))
        return QV_Err(0, "granule %s comes out of order", g.id.c_str());
    if (g.end < g.start)
        return QV_Err(0, "granule %s ends before it starts", g.id.c_str());
    if (w->meta.count >= maxGranules)
        return QV_Err(0, "granule %s: a catalogue holds at most 4294967295 granules", g.id.c_str());
    auto it = w->cids.find(g.collection);
    if (it == w->cids.end()) {
        if (w->meta.collections.size() >= CAT_MAX_COLLECTIONS)
            return QV_Err(0, "granule %s: a catalogue holds at most %d collections", g.id.c_str(),
                          (int)CAT_MAX_COLLECTIONS);
        it = w->cids.emplace(g.collection, (int)w->meta.collections.size()).first;
        w->meta.collections.push_back(g.collection);
    }
    if (w->meta.count == 0)
        w->meta.origin = g.start - ((g.start % 86400) + 86400) % 86400;
    long bucket = (long)((g.start - w->meta.origin) / CAT_BUCKET_SECONDS);
    if (bucket >= maxPeriods)
        return QV_Err(0, "granule %s starts too long after the first one", g.id.c_str());
    if (bucket != w->bucket) {
        flushBucket(w);
        w->bucket = bucket;
    }
    w->meta.buckets = bucket + 1;
    while ((long)w->meta.periodFirst.size() <= bucket)
        w->meta.periodFirst.push_back(w->meta.count + 1);
    long long gid = ++w->meta.count;
    if (w->ops->putGranule(w->w, gid, g, it->second, catEncodeFootprint(g.footprint)) < 0)
        return -1;
    w->lastStart = g.start;
    w->lastId = g.id;
    w->meta.maxDuration = std::max(w->meta.maxDuration, g.end - g.start);
    CatBox bounds;
    catShapeBounds(g.footprint, &bounds);
    catExtentAdd(&w->extents, it->second, g.start, g.end, bounds);
    int exact;
    unsigned long packed = catPackBounds(bounds, &exact);
    exact &= g.footprint.kind == CAT_BOX;
    double lon, lat;
    catShapeCenter(g.footprint, &lon, &lat);
    unsigned long inner = catFootprintCover(g.footprint, bounds, lon, lat, &w->cells);
    addCoverToBlock(w, gid, w->cells);
    int home = catHomeCell(lon, lat);
    if (!exact)
        w->shapes.push_back({home, {(unsigned)gid, catEncodeShape(g.footprint)}});
    for (const CatCell &c : w->cells) {
        unsigned point[2] = {CAT_NO_POINT, CAT_NO_POINT};
        Sqt_Point on[2];
        int found =
            g.footprint.kind == CAT_RING && !c.inside ? catCellEdgePoints(c, g.footprint, on) : 0;
        for (int k = 0; k < found; ++k)
            point[k] = packPoint(on[k]);
        w->entries.push_back({catBucketKey(bucket, catCellKey(c.lo, c.level)),
                              {(unsigned)gid,
                               catEntryInfo(c.inside, exact, home, it->second),
                               packed,
                               inner,
                               {point[0], point[1]}}});
        w->levels.insert(c.level);
    }
    return 0;
}

int catWriterFinish(CatWriter *w) {
    flushBucket(w);
    flushCoverBlock(w);
    w->meta.levels.assign(w->levels.begin(), w->levels.end());
    CatMetaRows rows = metaRows(w->meta);
    rows.push_back({"collection_extents", catExtentsText(w->extents)});
    rows.push_back({"check", catMetaCheck(rows, w->meta.collections)});
    int rc = w->ops->finish(w->w, rows, w->meta.collections, w->cover, w->groups, w->covers);
    delete w;
    return rc;
}

void catWriterAbort(CatWriter *w) {
    w->ops->abort(w->w);
    delete w;
}
