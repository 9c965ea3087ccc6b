// The catalogue store: granules, their collections and the trixel-range index of their
// footprints, in SQLite (a file) or PostgreSQL (a server several machines share), with the same
// schema in both. Writing goes granule by granule in the order of start, then id; reading answers
// the range lookups and record fetches of a search.
#pragma once

#include "catCover.h"
#include "catExtent.h"
#include "catRecord.h"

#include <stdint.h>
#include <string.h>

#include <bit>
#include <string>
#include <vector>

// The covers of stored footprints: at most this many trixels each (CAT_THIN_CELLS for a ring with
// no box inside it), none deeper than this level.
enum { CAT_FOOTPRINT_CELLS = 12, CAT_THIN_CELLS = 128, CAT_FOOTPRINT_LEVEL = 12 };

// A trixel's key: its first offset at depth CAT_DEPTH plus its level, which the offset's low bits
// (zero for every level up to CAT_DEPTH - 3) leave room for. Keys sort as the offsets do, a
// trixel's key lies within the offsets of every trixel that holds it, and one lookup finds
// exactly one trixel.
inline long catCellKey(long lo, int level) {
    return lo + level;
}
inline int catKeyLevel(long key) {
    return (int)(key & 31);
}
inline long catKeyLo(long key) {
    return key & ~31L;
}

// Rows are keyed by the period of their granule's start before their trixel, so that a search of
// a time window reads the rows of the periods it needs only. Trixel keys stay below 2^45.
enum : long { CAT_BUCKET_SECONDS = 360L * 86400, CAT_BUCKET_SHIFT = 45 };
inline long catBucketKey(long bucket, long cellKey) {
    return (bucket << CAT_BUCKET_SHIFT) | cellKey;
}
inline long catKeyCell(long key) {
    return key & ((1L << CAT_BUCKET_SHIFT) - 1);
}

// The index keeps, for every period and trixel, one list of the granules of that period whose cover
// holds the trixel: entries of CAT_ENTRY_BYTES, little-endian, in the order of gid. An entry holds
// the gid, info (catEntryInfo), the footprint's packed bounds (catPackBounds), a packed box
// wholly inside the footprint (catPackInner; CAT_NO_INNER when it has none) and up to two points
// of the ring's edges that lie in the entry's trixel (catCellEdgePoints; each as the hundredth of
// a degree of longitude east of -180 and of latitude north of -90 holding it, x << 16 | y;
// CAT_NO_POINT for none): a point inside a selection rectangle shows that the footprint meets it.
// Most candidates are so settled by their entries alone.
enum { CAT_ENTRY_BYTES = 32 };
enum : unsigned long { CAT_NO_INNER = ~0UL };
enum : unsigned { CAT_NO_POINT = ~0U };

struct CatEntry {
    unsigned gid, info;
    unsigned long bounds, inner;
    unsigned point[2];
};

// Reads entry k of a list; the list's bytes need no alignment.
inline CatEntry catEntryAt(const unsigned char *list, size_t k) {
    CatEntry e;
    memcpy(&e, list + k * CAT_ENTRY_BYTES, CAT_ENTRY_BYTES);
    return e;
}
static_assert(sizeof(CatEntry) == CAT_ENTRY_BYTES && std::endian::native == std::endian::little,
              "entries are read in place");

// The index's cover of the footprint f whose bounds and centre (catShapeBounds, catShapeCenter)
// are given, into *cells: at most CAT_FOOTPRINT_CELLS trixels, or CAT_THIN_CELLS for a ring with no
// box inside it, none deeper than CAT_FOOTPRINT_LEVEL. Returns the packed box wholly inside the
// footprint that its entries carry (CAT_NO_INNER when it has none).
unsigned long catFootprintCover(const CatShape &f, const CatBox &bounds, double lon, double lat,
                                std::vector<CatCell> *cells);

// Each granule's cover is kept again by gid, so that the matches of a search can be counted per
// trixel without walking the lists: the granules of gids CAT_COVER_BLOCK * b to CAT_COVER_BLOCK *
// (b + 1) - 1 in block b, which holds CAT_COVER_BLOCK little-endian 32-bit counts (the cells of
// the block's granules up to and including each gid, 0 for a gid no granule has), then the check
// of each gid's cells (catBlobCheck), then those cells (catPackCell), each granule's in the order
// of its cover.
enum { CAT_COVER_BLOCK = 64 };

// A trixel of level at most CAT_FOOTPRINT_LEVEL in 32 bits: its offset at its level with a bit
// above it at 2 * level + 5 (offsets of a level stay below 20 * 4^level < 2^(2 * level + 5)).
inline unsigned catPackCell(const CatCell &c) {
    return 1u << (2 * c.level + 5) | (unsigned)(c.lo >> (2 * (CAT_DEPTH - c.level)));
}

// Granules whose footprint needs its own shape to settle are kept together by period and by the
// cell of a 5-degree grid that holds their centre, so that the shapes a search tests come in a
// few reads holding few others: a database pays for every row and for every page of its bytes.
// A cell's number is catHomeCell of that centre (below 2^CAT_HOME_BITS).
enum { CAT_HOME_DEGREES = 5, CAT_HOME_BITS = 12 };
int catHomeCell(double lon, double lat);
inline long catShapeKey(long bucket, int home) {
    return (bucket << CAT_HOME_BITS) | home;
}

// info = inside + 2 * exact + 4 * home cell + 16384 * collection number: inside when the trixel
// lies wholly inside the footprint, exact when the footprint is a box that its packed bounds give
// exactly (it then has no stored shape).
enum { CAT_MAX_COLLECTIONS = 1 << 18 };
inline unsigned catEntryInfo(int inside, int exact, int home, int cid) {
    return (unsigned)inside | (unsigned)exact << 1 | (unsigned)home << 2 | (unsigned)cid << 14;
}
inline int catInfoInside(unsigned info) {
    return (int)(info & 1);
}
inline int catInfoExact(unsigned info) {
    return (int)((info >> 1) & 1);
}
inline int catInfoHome(unsigned info) {
    return (int)((info >> 2) & 4095);
}
inline unsigned catInfoCollection(unsigned info) {
    return info >> 14;
}

// A box in one word: its north and south edges, west edge and width in hundredths of a degree, the
// edges rounded outwards, so the unpacked box holds the original. *exact is set to 1 when no
// rounding was needed.
unsigned long catPackBounds(const CatBox &b, int *exact);
CatBox catUnpackBounds(unsigned long packed);

// The same packing with the edges rounded inwards, so the unpacked box lies within the original;
// CAT_NO_INNER when nothing is left.
unsigned long catPackInner(const CatBox &b);

// A granule as read back: its number (gids run from 1 in the order of start, then id), its
// collection number, its footprint's stored form and, when asked for, its id and its footprint,
// whole or as an outline with its centre.
struct CatFetched {
    long long gid;
    std::string id;
    long long cid;
    long long start, end;
    std::string blob;
    CatShape footprint;
    double centerLon = 0, centerLat = 0;
};

// What catFetch reads beyond the numbers, times and stored footprint: the id, the footprint ready
// for the exact tests, or its outline and centre for showing it (catDecodeOutline).
enum { CAT_FETCH_ID = 1, CAT_FETCH_SHAPE = 2, CAT_FETCH_OUTLINE = 4 };

// What a store knows about itself: its collections (collection number k is names[k]), the levels
// of the trixels in its covers, the longest granule (seconds), the number of granules, the start
// of its first period of CAT_BUCKET_SECONDS with the number of periods, and the first gid of each
// period (that of the next granule, or count + 1, for a period with none).
struct CatMeta {
    std::vector<std::string> collections;
    std::vector<int> levels;
    long long maxDuration = 0, count = 0, origin = 0, buckets = 0;
    std::vector<long long> periodFirst;
};

struct CatStore;
struct CatWriter;

// The check of a catalogue's settings, kept as the setting "check": the CRC-32C (as decimal text)
// of every other row of catalogue_meta in the order of key, key and value each with a closing
// null, then of each collection's name with a closing null in the order of their numbers. A
// reader refuses settings that fail it, then bounds each of them by what a writer makes, so that
// a change by hand that keeps them plausible is found and one that also renews the check can
// still not make a search overflow or misread.
std::string catMetaCheck(const std::vector<std::pair<std::string, std::string>> &rows,
                         const std::vector<std::string> &collections);

// Where a catalogue lives: in an SQLite file, or on a PostgreSQL server named by a connection
// text.
enum CatKind { CAT_SQLITE, CAT_POSTGRES };

// The kind of catalogue one text names where nothing else says (mkcatalogue -o): a connection
// text when it is a "postgresql://" or "postgres://" URI or opens with a keyword and "="
// ("host=/run/pg dbname=granules"), else a file, whatever characters its path holds.
CatKind catKindOf(const char *target);

// Opens the catalogue for reading: the SQLite file target opened read-only, or the catalogue on
// the PostgreSQL server the connection text target names. Null, with the reason recorded
// (QV_Err), when it cannot be opened or is not a catalogue, or when its settings are not as a
// writer leaves them ("damaged: ..."); the reason never holds a password. The caller closes it
// with catClose.
CatStore *catOpenAs(CatKind kind, const char *target);

// catOpenAs with the kind catKindOf gives target.
CatStore *catOpen(const char *target);
void catClose(CatStore *store);

// The store's own description; valid until catClose.
const CatMeta &catStoreMeta(const CatStore *store);

// Called with each stored list (or shape group) that a read finds: its key and its bytes, valid
// during the call only. A non-zero return stops the read, which then returns it.
typedef int (*CatBlobFn)(void *ctx, long key, const unsigned char *data, size_t len);

// What a search reads of the index is checked before it is used, each piece by a CRC-32C
// (catChecksum.h) of its kind byte, its key (8 bytes), three 32-bit numbers placing it and its
// bytes, all little-endian, so that damage to its bytes, or a piece moved to another place, key or
// table, is found: an index list whole (it is read whole), placed by three zeros, its check of
// CAT_CHECK_BYTES after its entries; a stored shape within its group, placed by its gid and the
// offsets of its first byte and of the byte after it, its check beside them; a granule's cells
// within its block of covers, placed by its place in the block and its first and end cell. A
// damaged piece that a search reads ends it with "damaged: ... fails its check" recorded; one it
// does not read cannot change its answer.
enum CatBlobKind { CAT_BLOB_LIST = 'L', CAT_BLOB_SHAPE = 'S', CAT_BLOB_COVER = 'C' };
enum { CAT_CHECK_BYTES = 4 };

// The check of the piece of kind under key, placed by where, whose bytes are data, len.
uint32_t catBlobCheck(CatBlobKind kind, long key, const unsigned where[3],
                      const unsigned char *data, size_t len);

// Appends its check to the entries of the index list of key, as the writer stores it.
void catSealList(long key, std::string *list);

// The index lists whose key lies in one of the ranges scans[k] (inclusive) or equals one of keys,
// each handed to fn without its check once the check holds. 0, -1 with the reason recorded, or
// what fn returned to stop.
int catCoverLists(CatStore *store, const std::vector<std::pair<long, long>> &scans,
                  const std::vector<long> &keys, CatBlobFn fn, void *ctx);

// The stored shapes of the groups keys (catShapeKey, ascending): each group is catShapeGroup's
// bytes. 0, -1 with the reason recorded, or what fn returned to stop.
int catShapeGroups(CatStore *store, const std::vector<long> &keys, CatBlobFn fn, void *ctx);

// A group of stored shapes: a little-endian count n and four zero bytes, then n triples (gid,
// offset of its shape from the group's start, the shape's check) in the order of gid, zero bytes
// to a multiple of 8, then the shapes (catEncodeShape), so that each shape begins at a multiple
// of 8. The shape of gid in the group of key whose data has len bytes, as *shape and *shapeLen
// once its check holds; 0, or -1 with the reason recorded when it is not there, the group is
// broken or the shape is damaged.
int catShapeInGroup(long key, const unsigned char *data, size_t len, unsigned gid,
                    const unsigned char **shape, size_t *shapeLen);

// The stored covers of the blocks keys (ascending; see CAT_COVER_BLOCK), by key. 0, -1 with the
// reason recorded, or what fn returned to stop.
int catGranuleCovers(CatStore *store, const std::vector<long> &keys, CatBlobFn fn, void *ctx);

// The cells of the granule at place k (0 to CAT_COVER_BLOCK - 1) of the block of covers key whose
// data has len bytes, as *cells (4 bytes each, unaligned) and *count, once their check holds; 0,
// or -1 with the reason recorded when the block is broken or the cells are damaged.
int catCoverCells(long key, const unsigned char *data, size_t len, int k,
                  const unsigned char **cells, size_t *count);

// The number of the first granule whose start is at or after t (count + 1 when there is none);
// 0, or -1 with the reason recorded (a number beyond the store's granules is damage).
int catFirstGidFrom(CatStore *store, long long t, long long *gid);

// The extent of each collection (by number) as the catalogue's settings keep it, read again from
// them without touching a granule; empty for a catalogue made before they kept it. 0, or -1 with
// the reason recorded.
int catCollectionExtents(CatStore *store, std::vector<CatExtent> *extents);

// The number of the granule whose id is id, or 0 when the catalogue has none of that id. 0, or -1
// with the reason recorded.
int catGidOfId(CatStore *store, const std::string &id, long long *gid);

// The granules numbered gids (ascending), with their ids and footprints as what (CAT_FETCH_ID,
// CAT_FETCH_SHAPE, CAT_FETCH_OUTLINE) asks; out gets them in that order, each with a collection
// number of the store's collections and times within its periods and longest duration. 0, or -1
// with the reason recorded (a broken or damaged record among them).
int catFetch(CatStore *store, const std::vector<long long> &gids, int what,
             std::vector<CatFetched> *out);

// "broken footprint" recorded against granule gid of the store; -1.
int catBrokenFootprint(const CatStore *store, long long gid);

// Starts a new catalogue at target (of the kind catKindOf gives it). An SQLite file is written
// beside its final name and takes that name only in catWriterFinish; a PostgreSQL catalogue is
// replaced in one transaction. Null, with the reason recorded, when it cannot be started.
CatWriter *catWriterOpen(const char *target);

// Adds a granule; granules come in the order of start, then id, each id once. 0, or -1 with the
// reason recorded.
int catWriterAdd(CatWriter *w, const CatGranule &g);

// Writes the index and makes the catalogue visible; 0, or -1 with the reason recorded (nothing is
// then visible). Either way the writer is gone afterwards.
int catWriterFinish(CatWriter *w);

// Drops everything written so far; the writer is gone afterwards.
void catWriterAbort(CatWriter *w);
