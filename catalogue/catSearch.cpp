// A search in three steps. The selections are covered by trixels; the stored index lists nested
// with them are found by range lookups (lists starting inside a run of selection trixels) and by
// exact lookups of the selection trixels' ancestors at the levels the store uses (catCellKey).
// Each entry of a list is a candidate, settled where it can be by its footprint's bounds and
// inner box, or by a pair of trixels lying wholly inside their shapes; a state per granule makes
// each one count once. The rest are tested exactly on their stored shapes, read group by group;
// those that may have ended before the time range are fetched whole. No state between searches.
#include "catSearch.h"

#include "catCover.h"

#include "QV.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <string.h>

#include <algorithm>
#include <bit>
#include <functional>

// The selection trixels: every shape's, polygon's and path's cover, sorted, those inside another
// one dropped. A path is thin, so its cover follows it in cells in proportion to its edges, up to
// CAT_PATH_CELLS; no trixel lies inside it.
static void selectionCells(const CatQuery &q, const std::vector<CatShape> &paths,
                           std::vector<CatCell> *cells) {
    std::vector<CatCell> all, one;
    for (const CatShape &s : q.shapes) {
        catCover(s, CAT_SELECTION_CELLS, CAT_SELECTION_LEVEL, &one);
        all.insert(all.end(), one.begin(), one.end());
    }
    for (const CatPolygon &p : q.polygons) {
        catCoverPolygon(p, CAT_SELECTION_CELLS, CAT_SELECTION_LEVEL, &one);
        all.insert(all.end(), one.begin(), one.end());
    }
    for (const CatShape &p : paths) {
        size_t edges = std::max<size_t>(1, p.v.size() - 1);
        int budget = (int)std::min<size_t>(CAT_PATH_CELLS, CAT_SELECTION_CELLS * edges);
        catCover(p, budget, CAT_SELECTION_LEVEL, &one);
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
[[gnu::always_inline]] static inline int pairRow(const std::vector<CatCell> &cells, long lo,
                                                 long hi, int inside) {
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

// The quick tests keep this far (a thousandth of a degree) from every edge, far more than the
// rounding of the packing and the exact tests' tolerance, so that what they settle the exact
// tests would settle the same way.
static const double quickMargin = 0.1;

// A packed box in its integer units (hundredths of a degree east of -180 and north of -90).
struct Packed {
    long w, width, s, n;
};

static Packed unpackUnits(unsigned long packed) {
    return {(long)((packed >> 16) & 0xffff), (long)(packed & 0xffff),
            (long)((packed >> 32) & 0xffff), (long)((packed >> 48) & 0xffff)};
}

// A selection as thresholds on the integers of packed boxes, so that the quick tests that settle
// most entries are a few integer comparisons. A box's longitudes are taken as o, the offset of its
// west edge east of west0 (the selection's west edge rounded down, which lies frac east of it),
// wrapped into [0, 36000), and its width.
struct PackedSelection {
    int point;
    int quick; // 0 when the selection reaches a pole or goes round: left to the exact tests
    long west0;
    // Apart: n < apartS or s > apartN, or else o > apartO and o + width < apartEnd.
    long apartS, apartN, apartO, apartEnd;
    // Overlapping by more than the margin (for a point: holding it with the margin all round):
    // n > overS and s < overN, and o + width > overLo and o < overHi, or o + width > overWrap
    // (for a point: o, with 36000 for 0, below pointO and o + width > overWrap).
    int deep; // the selection itself spans more than the margin both ways
    long overS, overN, overLo, overHi, overWrap, pointO;
    // Within the rectangle with the margin all round: s > inS, n < inN, o > inO, o + width < inEnd.
    long inS, inN, inO, inEnd;
};

// The selection of the meridians from w over width degrees and the parallels s to n, or the point
// at w, s.
static PackedSelection packedSelection(int point, double w, double width, double s, double n) {
    const double m = quickMargin;
    PackedSelection p;
    p.point = point;
    p.quick = width < 359 && s > -89.9 && n < 89.9;
    double west = (w + 180) * 100, qw = width * 100, qs = (s + 90) * 100, qn = (n + 90) * 100;
    p.west0 = std::clamp((long)floor(west), 0L, 35999L);
    double frac = west - (double)p.west0;
    // For an integer x and a number t: x < t exactly when x < ceil(t), x > t when x > floor(t).
    auto up = [](double t) { return (long)ceil(t); };
    auto down = [](double t) { return (long)floor(t); };
    p.apartS = up(qs - m), p.apartN = down(qn + m);
    p.apartO = down(qw + frac + m), p.apartEnd = up(36000 + frac - m);
    p.deep = p.point || (qn - qs > m && qw > m);
    p.overS = down(qs + m), p.overN = up(qn - m);
    p.overLo = down(frac + m), p.overHi = up(qw + frac - m), p.overWrap = down(36000 + frac + m);
    p.pointO = up(36000 + frac - m);
    p.inS = down(qs + m), p.inN = up(qn - m), p.inO = down(frac + m), p.inEnd = up(qw + frac - m);
    return p;
}

static PackedSelection packedSelection(const CatShape &sel) {
    if (sel.kind == CAT_POINT)
        return packedSelection(1, sel.lon[0], 0, sel.lat[0], sel.lat[0]);
    return packedSelection(0, sel.box.w, sel.box.width, sel.box.s, sel.box.n);
}

// o for the box b against the selection q.
static inline long offsetOf(const PackedSelection &q, const Packed &b) {
    long o = b.w - q.west0;
    return o < 0 ? o + 36000 : o;
}

// How the packed box b lies to the selection q: 0 surely apart, 2 surely overlapping by more
// than the margin (for a point: holding it with the margin all round), 1 when too close to tell.
static inline int quickRelation(const PackedSelection &q, const Packed &b) {
    if (b.n < q.apartS || b.s > q.apartN)
        return 0;
    long o = offsetOf(q, b), end = o + b.width;
    if (o > q.apartO && end < q.apartEnd)
        return 0;
    if (!q.deep || b.n <= q.overS || b.s >= q.overN || b.n == b.s || b.width == 0)
        return 1;
    if (q.point) {
        long op = o ? o : 36000;
        return op < q.pointO && op + b.width > q.overWrap ? 2 : 1;
    }
    return (end > q.overLo && o < q.overHi) || end > q.overWrap ? 2 : 1;
}

// 1 when the packed box b lies within the selection rectangle q with the margin all round.
static int quickWithin(const PackedSelection &q, const Packed &b) {
    if (q.point || b.s <= q.inS || b.n >= q.inN)
        return 0;
    long o = offsetOf(q, b);
    return o > q.inO && o + b.width < q.inEnd;
}

// 1 when the square of a point the entry carries lies within a selection rectangle, with the
// margin all round.
[[gnu::always_inline]] static inline int pointWithin(const std::vector<PackedSelection> &packed,
                                                     const CatEntry &e) {
    for (unsigned v : e.point) {
        if (v == CAT_NO_POINT)
            break;
        long x = (long)(v >> 16), y = (long)(v & 0xffff);
        for (const PackedSelection &q : packed)
            if (quickWithin(q, {x, 1, y, y + 1}))
                return 1;
    }
    return 0;
}

// The exact tests on the unpacked boxes, for selections or boxes the quick ones leave alone.
static int exactSettle(const CatQuery &q, const CatEntry &e) {
    CatBox b = catUnpackBounds(e.bounds);
    int exact = catInfoExact(e.info), open = 0;
    for (const CatShape &sel : q.shapes) {
        if (sel.kind == CAT_POINT ? !catBoxContains(b, sel.lon[0], sel.lat[0])
                                  : !catBoxesMeet(b, sel.box))
            continue;
        if (exact || (sel.kind == CAT_BOX && catBoxWithin(b, sel.box)))
            return 1;
        open = 1;
    }
    if (!open || e.inner == CAT_NO_INNER)
        return open ? -1 : 0;
    CatBox in = catUnpackBounds(e.inner);
    for (const CatShape &sel : q.shapes)
        if (sel.kind == CAT_POINT ? catBoxContains(in, sel.lon[0], sel.lat[0])
                                  : catBoxesMeet(in, sel.box))
            return 1;
    return -1;
}

// What an entry's packed bounds and inner box say of its footprint: 0 when it meets no selection,
// 1 when it surely meets one (an exact box meeting it, bounds within a rectangle, an inner box
// meeting it), -1 when only the footprint itself can tell. Rings are settled in the packed units:
// what is too close to call there is left to their shapes.
[[gnu::always_inline]] static inline int boundsSettle(const CatQuery &q,
                                                      const std::vector<PackedSelection> &packed,
                                                      int allQuick, const CatEntry &e) {
    Packed b = unpackUnits(e.bounds);
    if (!allQuick || b.width >= 35900)
        return exactSettle(q, e);
    if (packed.size() == 1) {
        // One selection, the common case, without the loops.
        const PackedSelection &sel = packed[0];
        int rel = quickRelation(sel, b);
        if (rel == 0)
            return 0;
        if (catInfoExact(e.info))
            return rel == 2 ? 1 : exactSettle(q, e);
        if (quickWithin(sel, b))
            return 1;
        return e.inner != CAT_NO_INNER && quickRelation(sel, unpackUnits(e.inner)) == 2 ? 1 : -1;
    }
    int exact = catInfoExact(e.info), open = 0;
    for (const PackedSelection &sel : packed) {
        int rel = quickRelation(sel, b);
        if (rel == 0)
            continue;
        // A box footprint meets a selection exactly when its bounds do: surely so when they
        // overlap by more than the margin, else as the exact test says.
        if (exact)
            return rel == 2 ? 1 : exactSettle(q, e);
        if (quickWithin(sel, b))
            return 1;
        open = 1;
    }
    if (!open || e.inner == CAT_NO_INNER)
        return open ? -1 : 0;
    Packed in = unpackUnits(e.inner);
    for (const PackedSelection &sel : packed)
        if (quickRelation(sel, in) == 2)
            return 1;
    return -1;
}

// This far (degrees) the bounds of polygons and paths are widened, far beyond the rounding of the
// bounds and within the packed boxes' hundredths, so that a footprint they leave out cannot
// touch the shape.
static const double otherMargin = 1e-7;

static CatBox widened(const CatBox &b) {
    if (b.width + 2 * otherMargin >= 360)
        return {-180, 360, std::max(-90.0, b.s - otherMargin), std::min(90.0, b.n + otherMargin)};
    double w = b.w - otherMargin;
    return {w < -180 ? w + 360 : w, b.width + 2 * otherMargin, std::max(-90.0, b.s - otherMargin),
            std::min(90.0, b.n + otherMargin)};
}

// What an entry's bounds and inner box say of its footprint against the polygons and paths,
// prepared as the scan keeps them (bounds by polygon, then by path): as boundsSettle answers. The
// footprint lies within its bounds, so bounds that miss a polygon or a path settle it as missing
// that one, bounds wholly inside a polygon as meeting it, as do bounds that are the footprint
// itself (an exact box) meeting one, or an inner box meeting one.
static int othersSettle(const CatQuery &q, const std::vector<CatShape> &paths,
                        const std::vector<CatBox> &bounds, const CatEntry &e) {
    CatBox b = catUnpackBounds(e.bounds);
    int exact = catInfoExact(e.info), open = 0;
    size_t polygons = q.polygons.size();
    for (size_t k = 0; k < bounds.size(); ++k) {
        if (!catBoxesMeet(b, bounds[k]))
            continue;
        int rel = k < polygons ? catBoxPolygonRelation(b, q.polygons[k])
                  : catBoxMeetsPath(b, paths[k - polygons]) ? CAT_PARTIAL
                                                            : CAT_DISJOINT;
        if (rel == CAT_DISJOINT)
            continue;
        if (exact || rel == CAT_INSIDE)
            return 1;
        open = 1;
    }
    if (!open || e.inner == CAT_NO_INNER)
        return open ? -1 : 0;
    CatBox in = catUnpackBounds(e.inner);
    for (size_t k = 0; k < bounds.size(); ++k)
        if (catBoxesMeet(in, bounds[k]) &&
            (k < polygons ? catBoxMeetsPolygon(in, q.polygons[k])
                          : catBoxMeetsPath(in, paths[k - polygons])))
            return 1;
    return -1;
}

namespace {

// What is known of a granule during a search; the settled ones last, so that one comparison
// passes them. A state is kept as its value plus the round of its period.
enum : unsigned char { UNSEEN = 0, UNSURE, MATCHED, REJECTED, STATES };

struct Scan {
    const CatQuery *query;
    const std::vector<CatCell> *cells;
    std::vector<PackedSelection> packed;
    std::vector<PackedSelection> corners; // the south-west corner of each selection
    int allQuick;
    std::vector<CatShape> paths; // the query's paths, prepared
    std::vector<CatBox> others;  // the widened bounds of each polygon, then of each path
    std::vector<char> wanted;
    long long gidFirst, gidSure; // the first gid of the period under way, of the surely late
    unsigned long span;          // the last gid of the period under way less gidFirst
    unsigned char *state;        // by gid - gidFirst, while the periods' lists are read
    int round = 0;               // of the period under way: a multiple of STATES
    std::vector<long long> matches;
    // Granules left for their shapes, as (shape key times 2^32 plus gid, packed bounds); those
    // that may have ended before the time range, by gid.
    std::vector<std::pair<unsigned long, unsigned long>> unsure;
    std::vector<long long> unsureTime;
    CatShape box;                       // a box footprint read from its group
    std::vector<unsigned long> aligned; // a group copied to where its shapes can be read
    std::vector<long> groups;           // the shape keys of unsure, each once, in order
    size_t group = 0;                   // into unsure, while shape groups are read
    size_t tested = 0;                  // of unsure, on their shapes
};

} // namespace

// One list of the scan; with Others, the query has polygons or paths, which a search by rectangles
// and points never looks for entry by entry.
template <bool Others>
static int scanList(Scan &sc, long key, const unsigned char *data, size_t len) {
    long cell = catKeyCell(key);
    int level = catKeyLevel(cell);
    if (level > CAT_FOOTPRINT_LEVEL || len % CAT_ENTRY_BYTES)
        return QV_Err(0, "broken catalogue index");
    long lo = catKeyLo(cell), hi = catCellOf(lo >> (2 * (CAT_DEPTH - level)), level).hi;
    int pair[2] = {pairRow(*sc.cells, lo, hi, 0), pairRow(*sc.cells, lo, hi, 1)};
    if (pair[0] < 0)
        return 0; // nested with no selection trixel
    long bucket = key >> CAT_BUCKET_SHIFT;
    size_t n = len / CAT_ENTRY_BYTES;
    // The states of this period's round; any value below unsure is one left unseen in it.
    const unsigned char unsure = (unsigned char)(sc.round + UNSURE),
                        matched = (unsigned char)(sc.round + MATCHED),
                        rejected = (unsigned char)(sc.round + REJECTED);
    for (size_t k = 0; k < n; ++k) {
        CatEntry e = catEntryAt(data, k);
        long long gid = e.gid;
        unsigned long at = (unsigned long)(gid - sc.gidFirst); // beyond span when gid is out
        if (at > sc.span)
            continue;
        unsigned char &st = sc.state[at];
        if (st >= matched)
            continue;
        int sure = gid >= sc.gidSure;
        if (st < unsure) {
            size_t cid = catInfoCollection(e.info);
            // A collection number beyond the store's is damage, never a granule to pass over.
            if (cid >= sc.wanted.size())
                return QV_Err(0, "broken catalogue index");
            int bounds = sc.wanted[cid] ? boundsSettle(*sc.query, sc.packed, sc.allQuick, e) : 0;
            // Polygons and paths can only add matches; a settled match stays one.
            if (Others && bounds != 1 && sc.wanted[cid]) {
                int other = othersSettle(*sc.query, sc.paths, sc.others, e);
                bounds = other == 1 ? 1 : bounds == -1 || other == -1 ? -1 : 0;
            }
            if (bounds == 0) {
                st = rejected;
                continue;
            }
            if (bounds == 1 && sure) {
                st = matched;
                sc.matches.push_back(gid);
                continue;
            }
        }
        if (sure &&
            (pair[catInfoInside(e.info)] == 1 || (sc.allQuick && pointWithin(sc.packed, e)))) {
            st = matched;
            sc.matches.push_back(gid);
            continue;
        }
        if (st < unsure) {
            st = unsure;
            if (sure)
                sc.unsure.push_back({(unsigned long)catShapeKey(bucket, catInfoHome(e.info)) << 32 |
                                         (unsigned long)gid,
                                     e.bounds});
            else
                sc.unsureTime.push_back(gid);
        }
    }
    return 0;
}

static int onList(void *ctx, long key, const unsigned char *data, size_t len) {
    Scan &sc = *(Scan *)ctx;
    return sc.others.empty() ? scanList<false>(sc, key, data, len)
                             : scanList<true>(sc, key, data, len);
}

// 1 when the footprint meets a polygon or a path of the scan.
static int meetsOthers(const Scan &sc, const CatShape &footprint) {
    for (const CatPolygon &p : sc.query->polygons)
        if (catMeetsPolygon(footprint, p))
            return 1;
    for (const CatShape &p : sc.paths)
        if (catMeetsPath(footprint, p))
            return 1;
    return 0;
}

// 1 when the footprint meets a selection.
static int meetsQuery(const Scan &sc, const CatShape &footprint) {
    for (const CatShape &s : sc.query->shapes)
        if (catMeetsSelection(footprint, s))
            return 1;
    return !sc.others.empty() && meetsOthers(sc, footprint);
}

// The same for a ring whose packed bounds are given: a rectangle whose south-west corner lies
// surely outside them can only be met by the ring's edges.
static int ringMeetsQuery(const Scan &sc, const CatRing &ring, unsigned long bounds) {
    Packed b = unpackUnits(bounds);
    for (size_t k = 0; k < sc.query->shapes.size(); ++k) {
        const CatShape &s = sc.query->shapes[k];
        const PackedSelection &q = sc.packed[k];
        int cornerOut =
            s.kind == CAT_BOX && q.quick && b.width < 35900 && quickRelation(sc.corners[k], b) == 0;
        if (cornerOut ? catRingMeetsSelectionCornerOut(ring, s) : catRingMeetsSelection(ring, s))
            return 1;
    }
    if (sc.others.empty())
        return 0;
    for (const CatPolygon &p : sc.query->polygons)
        if (catRingMeetsPolygon(ring, p))
            return 1;
    for (const CatShape &p : sc.paths)
        if (catRingMeetsPath(ring, p))
            return 1;
    return 0;
}

// Orders the unsure granules by shape group (the word's high half), keeping each group's granules
// in the order they came: a radix sort of the group keys, far cheaper than comparing pairs.
static void sortByGroup(std::vector<std::pair<unsigned long, unsigned long>> *unsure) {
    unsigned long lo = ~0UL, hi = 0;
    for (const auto &u : *unsure)
        lo = std::min(lo, u.first >> 32), hi = std::max(hi, u.first >> 32);
    // As few digits as the keys' spread needs, none wider than 16 bits: a search's keys span a
    // few periods, so one pass is the rule.
    int bits = unsure->empty() ? 0 : std::bit_width(hi - lo);
    int digits = (bits + 15) / 16, width = digits ? (bits + digits - 1) / digits : 0;
    unsigned mask = (1u << width) - 1;
    std::vector<unsigned> start;
    std::vector<std::pair<unsigned long, unsigned long>> other(digits ? unsure->size() : 0);
    for (int d = 0; d < digits; ++d) {
        int shift = width * d;
        auto digit = [lo, shift, mask](unsigned long word) {
            return (unsigned)((((word >> 32) - lo) >> shift) & mask);
        };
        start.assign((size_t)mask + 2, 0);
        for (const auto &u : *unsure)
            ++start[digit(u.first) + 1];
        for (unsigned k = 0; k <= mask; ++k)
            start[k + 1] += start[k];
        for (const auto &u : *unsure)
            other[start[digit(u.first)]++] = u;
        unsure->swap(other);
    }
}

// Tests the unsure granules of one shape group (sc.unsure from sc.group on, same key).
static int onShapes(void *ctx, long key, const unsigned char *data, size_t len) {
    Scan &sc = *(Scan *)ctx;
    // The shapes are read where they lie, which needs the group at an address that is a multiple
    // of 8: a group within one page of the database may lie anywhere in it.
    if ((uintptr_t)data % 8) {
        sc.aligned.resize(len / 8 + 1);
        memcpy(sc.aligned.data(), data, len);
        data = (const unsigned char *)sc.aligned.data();
    }
    while (sc.group < sc.unsure.size() && (long)(sc.unsure[sc.group].first >> 32) < key)
        ++sc.group;
    for (; sc.group < sc.unsure.size() && (long)(sc.unsure[sc.group].first >> 32) == key;
         ++sc.group) {
        unsigned gid = (unsigned)(sc.unsure[sc.group].first & 0xffffffffUL);
        const unsigned char *shape;
        size_t shapeLen;
        if (catShapeInGroup(key, data, len, gid, &shape, &shapeLen) < 0)
            return -1;
        CatRing ring;
        int kind = catReadShape(shape, shapeLen, &ring, &sc.box);
        if (kind < 0)
            return -1;
        if (kind == CAT_RING ? ringMeetsQuery(sc, ring, sc.unsure[sc.group].second)
                             : meetsQuery(sc, sc.box))
            sc.matches.push_back(gid);
        ++sc.tested;
    }
    return 0;
}

namespace {

// The count of the matches per trixel of one level, block of stored covers by block. Each match's
// cover cells, taken to the level (a cell at or above it to the span of the level's trixels within
// it, a deeper one to the trixel that holds it), come in the order of their trixels, so that the
// spans of one granule overlap only where one follows another: merged, each counts its granule
// once, as a difference at either end, summed at the end.
struct CoverageCount {
    int level;
    const std::vector<uint64_t> *matched; // a bit by gid, a word by block
    std::vector<long long> spans;         // by trixel of the level, and one more
    size_t blocks = 0;                    // read so far
};
static_assert(CAT_COVER_BLOCK == 64, "a block's granules are the bits of one word");

} // namespace

static int onCoverBlock(void *ctx, long key, const unsigned char *data, size_t len) {
    CoverageCount &cc = *(CoverageCount *)ctx;
    if (key < 0 || (size_t)key >= cc.matched->size())
        return QV_Err(0, "broken catalogue index");
    ++cc.blocks;
    uint64_t bits = (*cc.matched)[(size_t)key];
    long long *spans = cc.spans.data();
    const long last = (long)cc.spans.size() - 2; // the last trixel of the level
    for (; bits; bits &= bits - 1) {
        const unsigned char *cells;
        size_t count;
        if (catCoverCells(key, data, len, std::countr_zero(bits), &cells, &count) < 0)
            return -1;
        long lo = -1, hi = -2; // the span being merged
        for (size_t c = 0; c < count; ++c) {
            unsigned packed;
            memcpy(&packed, cells + 4 * c, 4);
            // As catPackCell packs it: the bit above the offset is at 2 * level + 5. A damaged
            // cell's numbers are kept within the level's trixels: they can change the counts but
            // never reach beyond them.
            int top = std::bit_width(packed | 32) - 1, finer = top - 5 - 2 * cc.level;
            long off = (long)(packed ^ (1u << top)), a, b;
            if (finer >= 0)
                a = b = off >> finer;
            else
                a = off << -finer, b = a + (1L << -finer) - 1;
            a = std::min(a, last), b = std::min(b, last);
            if (a <= hi + 1) {
                hi = std::max(hi, b);
                continue;
            }
            if (lo >= 0)
                ++spans[lo], --spans[hi + 1];
            lo = a, hi = b;
        }
        if (lo >= 0)
            ++spans[lo], --spans[hi + 1];
    }
    return 0;
}

// The matches (gids) counted per trixel of the level, into result->coverage.
static int countCoverage(CatStore *store, const std::vector<long long> &matches, int level,
                         CatResult *result) {
    long trixels = 20L << (2 * level);
    // One word of bits for each block of covers (CAT_COVER_BLOCK is 64) up to the last match's,
    // whose gid an index entry gave: the store's count of granules is only a setting.
    long long last = matches.empty() ? 0 : *std::max_element(matches.begin(), matches.end());
    std::vector<uint64_t> matched((size_t)(last / CAT_COVER_BLOCK + 1));
    for (long long gid : matches)
        matched[(size_t)gid / CAT_COVER_BLOCK] |= 1ULL << (gid % CAT_COVER_BLOCK);
    std::vector<long> blocks;
    for (size_t b = 0; b < matched.size(); ++b)
        if (matched[b])
            blocks.push_back((long)b);
    CoverageCount cc = {level, &matched, std::vector<long long>((size_t)trixels + 1)};
    if (int rc = catGranuleCovers(store, blocks, onCoverBlock, &cc))
        return rc < 0 ? rc : -1;
    if (cc.blocks != blocks.size())
        return QV_Err(0, "broken catalogue index");
    long long count = 0;
    for (long t = 0; t < trixels; ++t)
        if ((count += cc.spans[(size_t)t]))
            result->coverage.push_back({t, count});
    return 0;
}

// The most bytes of state mapped whole at the start of a search.
static const size_t STATE_POPULATE_BYTES = 8 << 20;

namespace {

// An anonymous mapping, unmapped when it goes (unless it failed).
struct MappedState {
    void *p;
    size_t n;
    ~MappedState() {
        if (p != MAP_FAILED)
            munmap(p, n);
    }
};

} // namespace

// 1 when the shape is a ring as catShapeFromRing prepares it, with its normals.
static int preparedRing(const CatShape &s) {
    return s.kind == CAT_RING && s.v.size() >= 3 && s.lon.size() == s.v.size() &&
           s.lat.size() == s.v.size() && s.nrm.size() == s.v.size();
}

// The query's paths prepared, with the bounds of its polygons and paths; 0, or -1 with the reason
// recorded for a path that cannot be prepared or a polygon whose rings were not.
static int prepareOthers(const CatQuery &query, Scan *sc) {
    CatBox b;
    for (const CatPolygon &p : query.polygons) {
        if (!preparedRing(p.outer) || !std::all_of(p.holes.begin(), p.holes.end(), preparedRing))
            return QV_Err(0, "a polygon's rings must be prepared rings");
        catShapeBounds(p.outer, &b);
        sc->others.push_back(widened(b));
    }
    for (const CatPath &p : query.paths) {
        sc->paths.emplace_back();
        if (catShapeFromPath(p, &sc->paths.back()) < 0)
            return -1;
        catShapeBounds(sc->paths.back(), &b);
        sc->others.push_back(widened(b));
    }
    return 0;
}

// The selections in the quick tests' units, the paths prepared with the bounds of polygons and
// paths, and the collection numbers wanted (all when none is named; a name the store lacks
// matches nothing). 0, or -1 with the reason recorded for a path that cannot be prepared or a
// polygon whose rings were not.
static int prepareScan(const CatQuery &query, const CatMeta &meta, Scan *sc) {
    sc->query = &query;
    sc->allQuick = 1;
    for (const CatShape &s : query.shapes) {
        // The quick tests read a selection shape as a rectangle or a point and nothing else.
        if (s.kind != CAT_BOX &&
            !(s.kind == CAT_POINT && s.v.size() == 1 && s.lon.size() == 1 && s.lat.size() == 1))
            return QV_Err(0, "a selection shape must be a rectangle or a point");
        sc->packed.push_back(packedSelection(s));
        sc->corners.push_back(packedSelection(1, s.box.w, 0, s.box.s, s.box.s));
        sc->allQuick &= sc->packed.back().quick;
    }
    if (prepareOthers(query, sc) < 0)
        return -1;
    sc->wanted.assign(meta.collections.size(), query.collections.empty());
    for (const std::string &name : query.collections)
        for (size_t k = 0; k < meta.collections.size(); ++k)
            if (meta.collections[k] == name)
                sc->wanted[k] = 1;
    return 0;
}

int catMeetsQuery(const CatQuery &q, const CatShape &footprint) {
    Scan sc;
    sc.query = &q;
    // A path the search would refuse meets nothing.
    if (prepareOthers(q, &sc) < 0)
        sc.others.clear(), sc.paths.clear();
    return meetsQuery(sc, footprint);
}

namespace {

// The granule numbers the time range can reach: from first to last, those from sure on surely
// in it as far as its start goes.
struct GidRange {
    long long first = 1, last = 0, sure = 1;
};

} // namespace

// Granule numbers follow start times: those starting after the end are out, those starting at or
// after the start are in, and those before need their end looked at.
static int gidRange(CatStore *store, const CatQuery &query, const CatMeta &meta, GidRange *g) {
    g->last = meta.count;
    if (query.end != LLONG_MAX) {
        if (catFirstGidFrom(store, query.end + 1, &g->last) < 0)
            return -1;
        g->last = std::min(g->last - 1, meta.count);
    }
    if (query.start != LLONG_MIN) {
        long long early = query.start < LLONG_MIN / 2 ? LLONG_MIN : query.start - meta.maxDuration;
        if (catFirstGidFrom(store, early, &g->first) < 0 ||
            catFirstGidFrom(store, query.start, &g->sure) < 0)
            return -1;
    }
    return 0;
}

namespace {

// What is looked up in each period's lists: the runs of selection trixels, whose lists starting
// inside them are read, and the keys of the selection trixels' ancestors at the store's levels
// that no run holds, read exactly.
struct ListKeys {
    std::vector<std::pair<long, long>> scans;
    std::vector<long> starts;
};

} // namespace

static ListKeys listKeys(const std::vector<CatCell> &cells, const std::vector<int> &levels) {
    ListKeys keys;
    for (const CatCell &c : cells) {
        if (!keys.scans.empty() && keys.scans.back().second + 1 == c.lo)
            keys.scans.back().second = c.hi;
        else
            keys.scans.push_back({c.lo, c.hi});
    }
    for (const CatCell &c : cells)
        for (int level : levels) {
            if (level >= c.level)
                break;
            long key = catCellKey(catCellOf(catAncestorOffset(c, level), level).lo, level);
            auto in = std::upper_bound(
                keys.scans.begin(), keys.scans.end(), key,
                [](long v, const std::pair<long, long> &r) { return v < r.first; });
            if (in != keys.scans.begin() && (in - 1)->second >= key)
                continue;
            keys.starts.push_back(key);
        }
    std::sort(keys.starts.begin(), keys.starts.end());
    keys.starts.erase(std::unique(keys.starts.begin(), keys.starts.end()), keys.starts.end());
    return keys;
}

// The periods whose granules may meet the time range, from *first on: the granule numbers of each
// within the range, first and last (first > last for none). A period's lists hold the granules
// that start in it, whose numbers follow on from one another.
static std::vector<std::pair<long long, long long>>
timePeriods(const CatQuery &query, const CatMeta &meta, const GidRange &g, long long *first) {
    long long b0 = 0, b1 = meta.buckets - 1;
    if (query.start != LLONG_MIN)
        b0 = std::max(b0, (query.start - meta.maxDuration - meta.origin) / CAT_BUCKET_SECONDS);
    if (query.end != LLONG_MAX && query.end < meta.origin)
        b1 = -1;
    else if (query.end != LLONG_MAX)
        b1 = std::min(b1, (query.end - meta.origin) / CAT_BUCKET_SECONDS);
    std::vector<std::pair<long long, long long>> periods;
    for (long long b = b0; b <= b1; ++b) {
        long long next = b + 1 < meta.buckets ? meta.periodFirst[b + 1] : meta.count + 1;
        periods.push_back({std::max(g.first, meta.periodFirst[b]), std::min(g.last, next - 1)});
    }
    *first = b0;
    return periods;
}

// Reads the lists of each period (the first one bucket b0) with the same keys: the entries
// settled on the way are in sc->matches, the rest in sc->unsure and sc->unsureTime.
static int scanPeriods(CatStore *store, const ListKeys &keys, long long b0,
                       const std::vector<std::pair<long long, long long>> &periods, Scan *sc) {
    // A state for each granule of one period at a time, in fresh zero pages: what a period leaves
    // unsure is in the lists of unsure granules once its lists are read. A small state is mapped
    // whole at once: a search over its range touches most of its pages, and one call costs far
    // less than a fault for each. A large one comes page by page as a search touches it.
    size_t stateBytes = 1;
    for (const auto &[first, last] : periods)
        stateBytes = std::max(stateBytes, (size_t)std::max(0LL, last - first + 1));
    int populate = stateBytes <= STATE_POPULATE_BYTES ? MAP_POPULATE : 0;
    MappedState state{mmap(nullptr, stateBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0),
                      stateBytes};
    if (state.p == MAP_FAILED)
        return QV_Err(0, "out of memory");
    sc->state = (unsigned char *)state.p;
    size_t used = 0;
    for (size_t k = 0; k < periods.size(); ++k) {
        long long first = periods[k].first, last = periods[k].second;
        if (first > last)
            continue;
        // Each period's states are a round above the last one's, so that those left by earlier
        // periods read as unseen without clearing the state, until the rounds run out.
        if (used) {
            sc->round += STATES;
            if (sc->round + STATES > 256) {
                memset(sc->state, 0, used);
                sc->round = 0;
            }
        }
        used = std::max(used, (size_t)(last - first + 1));
        sc->gidFirst = first, sc->span = (unsigned long)(last - first);
        long bucket = (long)(b0 + (long long)k);
        std::vector<std::pair<long, long>> bucketScans;
        std::vector<long> bucketStarts;
        for (const auto &r : keys.scans)
            bucketScans.push_back({catBucketKey(bucket, r.first), catBucketKey(bucket, r.second)});
        for (long key : keys.starts)
            bucketStarts.push_back(catBucketKey(bucket, key));
        size_t from = sc->unsure.size();
        if (int rc = catCoverLists(store, bucketScans, bucketStarts, onList, sc))
            return rc < 0 ? rc : -1;
        // Those that a later list of the period settled are dropped.
        unsigned char unsure = (unsigned char)(sc->round + UNSURE);
        auto settled = [&](const std::pair<unsigned long, unsigned long> &u) {
            return sc->state[(long long)(u.first & 0xffffffffUL) - first] != unsure;
        };
        sc->unsure.erase(std::remove_if(sc->unsure.begin() + (long)from, sc->unsure.end(), settled),
                         sc->unsure.end());
    }
    return 0;
}

// The unsure granules tested on their stored shapes, group by group; each must be found in its
// group.
static int testShapes(CatStore *store, Scan *sc) {
    sortByGroup(&sc->unsure);
    for (const auto &[u, bounds] : sc->unsure)
        if (sc->groups.empty() || sc->groups.back() != (long)(u >> 32))
            sc->groups.push_back((long)(u >> 32));
    if (int rc = catShapeGroups(store, sc->groups, onShapes, sc))
        return rc < 0 ? rc : -1;
    if (sc->tested != sc->unsure.size())
        return QV_Err(0, "broken catalogue index");
    return 0;
}

// Those that may have ended before the time range, fetched whole and tested in batches.
static int testTimes(CatStore *store, const CatQuery &query, Scan *sc) {
    std::sort(sc->unsureTime.begin(), sc->unsureTime.end());
    std::vector<CatFetched> fetched;
    for (size_t k = 0; k < sc->unsureTime.size(); k += 256) {
        std::vector<long long> batch(sc->unsureTime.begin() + (long)k,
                                     sc->unsureTime.begin() +
                                         (long)std::min(sc->unsureTime.size(), k + 256));
        if (catFetch(store, batch, CAT_FETCH_SHAPE, &fetched) < 0)
            return -1;
        for (const CatFetched &f : fetched)
            if (f.start <= query.end && f.end >= query.start && meetsQuery(*sc, f.footprint))
                sc->matches.push_back(f.gid);
    }
    return 0;
}

// The page asked for, in the order of gid (start, then id) or its reverse. The store fetches in
// ascending order, so a page of the newest is fetched so and turned round.
static int fetchPage(CatStore *store, const CatQuery &query, std::vector<long long> *matches,
                     CatResult *result) {
    if (query.after > 0)
        matches->erase(std::remove_if(matches->begin(), matches->end(),
                                      [&](long long g) {
                                          return query.newest ? g >= query.after : g <= query.after;
                                      }),
                       matches->end());
    long long count = (long long)matches->size();
    if (query.offset >= count)
        return 0;
    long long last = std::min(count, query.offset + query.limit);
    auto pageEnd = matches->begin() + last;
    if (query.newest)
        std::partial_sort(matches->begin(), pageEnd, matches->end(), std::greater<long long>());
    else
        std::partial_sort(matches->begin(), pageEnd, matches->end());
    std::vector<long long> page(matches->begin() + query.offset, pageEnd);
    if (query.newest)
        std::reverse(page.begin(), page.end());
    if (catFetch(store, page, CAT_FETCH_ID | CAT_FETCH_OUTLINE, &result->granules) < 0)
        return -1;
    if (query.newest)
        std::reverse(result->granules.begin(), result->granules.end());
    return 0;
}

int catSearch(CatStore *store, const CatQuery &query, CatResult *result) {
    const CatMeta &meta = catStoreMeta(store);
    result->total = 0;
    result->granules.clear();
    result->coverage.clear();
    result->names = meta.collections;

    Scan sc;
    if (prepareScan(query, meta, &sc) < 0)
        return -1;
    GidRange gids;
    if (gidRange(store, query, meta, &gids) < 0)
        return -1;
    if (gids.first > gids.last)
        return 0;
    sc.gidSure = gids.sure;

    std::vector<CatCell> cells;
    selectionCells(query, sc.paths, &cells);
    sc.cells = &cells;
    ListKeys keys = listKeys(cells, meta.levels);
    long long b0;
    std::vector<std::pair<long long, long long>> periods = timePeriods(query, meta, gids, &b0);
    if (int rc = scanPeriods(store, keys, b0, periods, &sc))
        return rc;
    if (int rc = testShapes(store, &sc))
        return rc;
    if (testTimes(store, query, &sc) < 0)
        return -1;

    result->total = (long long)sc.matches.size();
    if (query.coverage >= 0)
        return countCoverage(store, sc.matches, query.coverage, result);
    return fetchPage(store, query, &sc.matches, result);
}
