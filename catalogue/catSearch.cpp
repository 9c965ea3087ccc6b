// A search in three steps. The selections are covered by trixels; the stored cover rows nested
// with them are found by range lookups (rows starting inside a run of selection trixels) and by
// exact lookups of the selection trixels' ancestors at the levels the store uses (catCellKey). A
// row pairs a granule trixel with a selection trixel, and when both lie wholly inside their shapes
// the granule matches for certain; every other candidate is fetched and tested exactly. No state.
#include "catSearch.h"

#include "catCover.h"

#include "QV.h"

#include <algorithm>

// The selection trixels: every shape's cover, sorted, those inside another one dropped.
static void selectionCells(const CatQuery &q, std::vector<CatCell> *cells) {
    std::vector<CatCell> all, one;
    for (const CatShape &s : q.shapes) {
        catCover(s, CAT_SELECTION_CELLS, CAT_SELECTION_LEVEL, &one);
        all.insert(all.end(), one.begin(), one.end());
    }
    std::sort(all.begin(), all.end(), [](const CatCell &a, const CatCell &b) {
        return a.lo < b.lo || (a.lo == b.lo && a.hi > b.hi);
    });
    cells->clear();
    for (const CatCell &c : all) {
        if (!cells->empty() && c.lo <= cells->back().hi) {
            if (c.lo == cells->back().lo && c.hi == cells->back().hi)
                cells->back().inside |= c.inside;
            continue;
        }
        cells->push_back(c);
    }
}

// -1 when the stored trixel of row r is nested with no selection trixel, else 1 when both it and
// a selection trixel nested with it lie inside their shapes, else 0.
static int pairRow(const std::vector<CatCell> &cells, long lo, long hi, int inside) {
    // The last selection trixel starting at or before lo, then those starting inside the row's.
    auto it = std::upper_bound(cells.begin(), cells.end(), lo,
                               [](long v, const CatCell &c) { return v < c.lo; });
    int nested = 0;
    if (it != cells.begin() && (it - 1)->hi >= lo) {
        nested = 1;
        if (inside && (it - 1)->inside)
            return 1;
    }
    for (; it != cells.end() && it->lo <= hi; ++it) {
        nested = 1;
        if (inside && it->inside)
            return 1;
        if (!inside)
            break;
    }
    return nested ? 0 : -1;
}

// What a row's packed bounds say of its footprint: 0 when it meets no selection, 1 when it surely
// meets one (an exact box meeting it, or bounds within a rectangle), -1 when only the footprint
// itself can tell.
static int boundsSettle(const CatQuery &q, const CatCoverRow &r) {
    CatBox b = catUnpackBounds(r.bounds);
    int exact = catInfoExact(r.info), open = 0;
    for (const CatShape &s : q.shapes) {
        if (s.kind == CAT_POINT ? !catBoxContains(b, s.lon[0], s.lat[0]) : !catBoxesMeet(b, s.box))
            continue;
        if (exact || (s.kind == CAT_BOX && catBoxWithin(b, s.box)))
            return 1;
        open = 1;
    }
    return open ? -1 : 0;
}

int catSearch(CatStore *store, const CatQuery &query, CatResult *result) {
    const CatMeta &meta = catStoreMeta(store);
    result->total = 0;
    result->granules.clear();
    result->names = meta.collections;

    // Collection numbers wanted (all when none is named); a name the store lacks matches nothing.
    std::vector<char> wanted(meta.collections.size(), query.collections.empty());
    for (const std::string &name : query.collections)
        for (size_t k = 0; k < meta.collections.size(); ++k)
            if (meta.collections[k] == name)
                wanted[k] = 1;

    // Granule numbers follow start times: those starting after the end are out, those starting
    // at or after the start are in, and those before need their end looked at.
    long long gidLast = 1LL << 62, gidFirst = 1, gidSure = 1;
    if (query.end != LLONG_MAX) {
        if (catFirstGidFrom(store, query.end + 1, &gidLast) < 0)
            return -1;
        --gidLast;
    }
    if (query.start != LLONG_MIN) {
        long long early = query.start < LLONG_MIN / 2 ? LLONG_MIN : query.start - meta.maxDuration;
        if (catFirstGidFrom(store, early, &gidFirst) < 0 ||
            catFirstGidFrom(store, query.start, &gidSure) < 0)
            return -1;
    }

    std::vector<CatCell> cells;
    selectionCells(query, &cells);
    std::vector<std::pair<long, long>> scans;
    for (const CatCell &c : cells) {
        if (!scans.empty() && scans.back().second + 1 == c.lo)
            scans.back().second = c.hi;
        else
            scans.push_back({c.lo, c.hi});
    }
    std::vector<long> starts;
    for (const CatCell &c : cells)
        for (int level : meta.levels) {
            if (level >= c.level)
                break;
            long key = catCellKey(catCellOf(catAncestorOffset(c, level), level).lo, level);
            auto in = std::upper_bound(
                scans.begin(), scans.end(), key,
                [](long v, const std::pair<long, long> &r) { return v < r.first; });
            if (in != scans.begin() && (in - 1)->second >= key)
                continue;
            starts.push_back(key);
        }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    // The periods whose granules may meet the time range, each searched with the same keys.
    long long b0 = 0, b1 = meta.buckets - 1;
    if (query.start != LLONG_MIN)
        b0 = std::max(b0, (query.start - meta.maxDuration - meta.origin) / CAT_BUCKET_SECONDS);
    if (query.end != LLONG_MAX && query.end < meta.origin)
        b1 = -1;
    else if (query.end != LLONG_MAX)
        b1 = std::min(b1, (query.end - meta.origin) / CAT_BUCKET_SECONDS);
    std::vector<std::pair<long, long>> bucketScans;
    std::vector<long> bucketStarts;
    for (long b = (long)b0; b <= (long)b1; ++b) {
        for (const auto &r : scans)
            bucketScans.push_back({catBucketKey(b, r.first), catBucketKey(b, r.second)});
        for (long key : starts)
            bucketStarts.push_back(catBucketKey(b, key));
    }
    std::vector<CatCoverRow> rows;
    if (catCoverRows(store, bucketScans, bucketStarts, &rows) < 0)
        return -1;
    // A candidate is its gid times two, plus one when only its footprint can tell: sorted as
    // plain numbers, a granule's rows come together with a sure one first.
    std::vector<long long> cands;
    cands.reserve(rows.size());
    for (const CatCoverRow &r : rows) {
        if (r.gid < gidFirst || r.gid > gidLast)
            continue;
        size_t cid = (size_t)catInfoCollection(r.info);
        if (cid >= wanted.size() || !wanted[cid])
            continue;
        long cell = catKeyCell(r.key);
        int level = catKeyLevel(cell);
        if (level > CAT_FOOTPRINT_LEVEL)
            return QV_Err(0, "broken catalogue index");
        long lo = catKeyLo(cell), hi = catCellOf(lo >> (2 * (CAT_DEPTH - level)), level).hi;
        int p = pairRow(cells, lo, hi, catInfoInside(r.info));
        if (p < 0)
            continue;
        int bounds = boundsSettle(query, r);
        if (bounds == 0)
            continue;
        cands.push_back(2 * r.gid + !((p == 1 || bounds == 1) && r.gid >= gidSure));
    }
    std::sort(cands.begin(), cands.end());

    // The matches in order; the unsure ones are fetched and tested in batches.
    std::vector<long long> matches, unsure;
    std::vector<CatFetched> fetched;
    // A vertex inside a rectangle settles a candidate without rebuilding its footprint.
    CatShape footprint;
    auto testUnsure = [&]() {
        if (unsure.empty())
            return 0;
        if (catFetch(store, unsure, 0, &fetched) < 0)
            return -1;
        for (const CatFetched &f : fetched) {
            if (f.start > query.end || f.end < query.start)
                continue;
            const unsigned char *blob = (const unsigned char *)f.blob.data();
            int meets = 0;
            for (const CatShape &s : query.shapes)
                if (s.kind == CAT_BOX && catStoredVertexIn(blob, f.blob.size(), s.box)) {
                    meets = 1;
                    break;
                }
            if (!meets) {
                if (catDecodeFootprint(blob, f.blob.size(), &footprint) < 0)
                    return catBrokenFootprint(store, f.gid);
                for (const CatShape &s : query.shapes)
                    if (catMeetsSelection(footprint, s)) {
                        meets = 1;
                        break;
                    }
            }
            if (meets)
                matches.push_back(f.gid);
        }
        unsure.clear();
        return 0;
    };
    for (size_t k = 0; k < cands.size(); ++k) {
        long long gid = cands[k] >> 1;
        if (k > 0 && gid == cands[k - 1] >> 1)
            continue;
        if (!(cands[k] & 1)) {
            if (testUnsure() < 0)
                return -1;
            matches.push_back(gid);
        } else {
            unsure.push_back(gid);
            if (unsure.size() >= 256 && testUnsure() < 0)
                return -1;
        }
    }
    if (testUnsure() < 0)
        return -1;

    result->total = (long long)matches.size();
    if (query.offset < result->total) {
        long long last = std::min(result->total, query.offset + query.limit);
        std::vector<long long> page(matches.begin() + query.offset, matches.begin() + last);
        if (catFetch(store, page, CAT_FETCH_ID | CAT_FETCH_SHAPE, &result->granules) < 0)
            return -1;
    }
    return 0;
}
