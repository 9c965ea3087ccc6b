// The WDBTILE tile store. The file is located through the setup file and read whole with one
// read into memory, which then holds the points as the file stores them; each tile's list is
// walked once to find each layer's points and measure the polylines, a list shared by several
// tiles only once. State: the file's bytes, the tile index, the tiles, the polyline buffers and
// whether the store is loaded, all kept until the process ends.
#include "wdbtile.h"

#include "QV.h"
#include "maperr.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// The eight-record tests with SSSE3 need the x86 intrinsics; WDBTILE_PORTABLE leaves them out, so
// that the portable tests can be built and tested on x86 as well.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(WDBTILE_PORTABLE)
#define WDBTILE_SHUFFLE 1
#include <immintrin.h>
#endif

Tile tile[TILE_NLAT][TILE_NLON];
LatLon *segment = nullptr;
gdPoint *xpoint = nullptr;
int segmentMax = 0;

// 1 until the store has been loaded in this process, then 0; a failed load leaves it 1.
static int first = 1;
// Full path of the tile file, found on the first load; freed only by resetTileStore.
static char *mappath = nullptr;
// The file's tile index as read: byte offset of each tile's point list, 0 for an empty tile.
static int tileoffs[TILE_NLAT][TILE_NLON];
// The loaded file, whose bytes the tiles point into; released by resetTileStore or a failed load.
static TileFile loaded = {nullptr, 0, 0, 0, 0};

// The setup file, relative to the program's working directory (ROOT/cgi-bin).
static const char SETUP_RELPATH[] = "../lib/conf/SETUP.dat";
static const char DISTRIB_KEY[] = "VornaDistribDir";
#if WDBTILE_SHUFFLE
// Whether the processor has the byte shuffle of the eight-record tests; found on first use.
static int withShuffle = -1;
#endif
// Buffers this large are aligned to and advised for huge pages.
static const size_t HUGE_PAGE = 2u << 20;

static void locateTileFile(void);
static int loadTiles(TileFile *f);
static void walkList(const TileFile *f, long off, Tile *t, long *longest);
static void releaseTiles(void);
static void *storeAlloc(long n, size_t size);
static unsigned char *fileBuffer(size_t bytes);

int loadTileStore(void) {
    if (!first)
        return 0;
    locateTileFile();
    releaseTiles();
    int opened = tileFileOpen(&loaded, mappath);
    if (opened == -2)
        fatal("map `%s' is not a regular file", mappath);
    if (opened < 0)
        fatal("couldn't open map `%s'", mappath);
    int rc = loadTiles(&loaded);
    if (rc != 0)
        releaseTiles();
    else
        first = 0;
    return rc;
}

void resetTileStore(void) {
    releaseTiles();
    free(mappath);
    mappath = nullptr;
    first = 1;
}

// The first piece of at most 159 characters that begins with the key names the distribution
// directory as its second field (separated by spaces or newlines only). Without such a piece, or
// without a second field, there is no file to open, and the request ends here rather than try a
// path made of nothing.
static void locateTileFile(void) {
    FILE *sf = fopen(SETUP_RELPATH, "r");
    if (!sf)
        fatal("couldn't open SETUP.dat! at %s", SETUP_RELPATH);
    char piece[160];
    char *dir = nullptr;
    bool found = false;
    while (!found && fgets(piece, sizeof piece, sf)) {
        if (strncmp(piece, DISTRIB_KEY, sizeof DISTRIB_KEY - 1) != 0)
            continue;
        found = true;
        char *save = nullptr;
        strtok_r(piece, " \n", &save);
        dir = strtok_r(nullptr, " \n", &save);
    }
    fclose(sf);
    if (!dir)
        fatal("no %s directory in %s", DISTRIB_KEY, SETUP_RELPATH);
    size_t n = strlen(dir) + 10;
    free(mappath);
    mappath = (char *)malloc(n);
    if (!mappath)
        fatal("Couldn't malloc for WDBTILE filename.");
    snprintf(mappath, n, "%s/WDBTILE", dir);
}

// The lists are walked in the file's bytes, so they may start anywhere in the file and overlap;
// tiles whose index entries are equal share one walk. The file's bytes are all read first, so a
// read error past the index fails the whole load.
static int loadTiles(TileFile *f) {
    for (int ilat = 0; ilat < TILE_NLAT; ++ilat)
        for (int ilon = 0; ilon < TILE_NLON; ++ilon)
            tileoffs[ilat][ilon] = (int)readpw(4, f);
    // A file too short to hold its index is as unreadable as one whose read fails there.
    if (f->ateof || f->size < TILE_INDEX_BYTES)
        return -2;
    if (f->error)
        return -3;

    long longest = 0;
    for (int k = 0; k < TILE_NLAT * TILE_NLON; ++k) {
        int off = tileoffs[k / TILE_NLON][k % TILE_NLON];
        Tile *t = &tile[k / TILE_NLON][k % TILE_NLON];
        if (off == 0)
            continue;
        // No list can start before the start of the file.
        if (off < 0)
            return -3;
        int same = 0;
        while (tileoffs[same / TILE_NLON][same % TILE_NLON] != off)
            ++same;
        if (same < k)
            *t = tile[same / TILE_NLON][same % TILE_NLON];
        else
            walkList(f, off, t, &longest);
    }
    segmentMax = (int)longest;
    xpoint = (gdPoint *)storeAlloc(longest, sizeof(gdPoint));
    segment = (LatLon *)storeAlloc(longest, sizeof(LatLon));
    return 0;
}

#define ZEL_INLINE inline __attribute__((always_inline))

// A record's low flag byte holds all the walk and the drawing need of its flag: level in bits 0-3,
// layer number plus one in bits 4-7, zero for the end record. Both look at eight records (48
// bytes) at a time, through one of two sets of tests: Shuffled gathers the eight low flag bytes
// into one vector (on processors with SSSE3), Portable reads them one by one. The code that uses
// them is compiled once for each, inside a function that may use SSSE3 or not.
#if WDBTILE_SHUFFLE
#define ZEL_SSSE3 __attribute__((target("ssse3")))

struct Shuffled {
    ZEL_SSSE3 static inline __m128i lowBytes(const unsigned char *p) {
        const __m128i pick0 =
            _mm_setr_epi8(1, 7, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i pick1 =
            _mm_setr_epi8(-1, -1, -1, 3, 9, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m128i pick2 =
            _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 5, 11, -1, -1, -1, -1, -1, -1, -1, -1);
        __m128i a = _mm_loadu_si128((const __m128i *)p);
        __m128i b = _mm_loadu_si128((const __m128i *)(p + 16));
        __m128i c = _mm_loadu_si128((const __m128i *)(p + 32));
        return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, pick0), _mm_shuffle_epi8(b, pick1)),
                            _mm_shuffle_epi8(c, pick2));
    }
    // Whether all 8 records have layer number plus one equal to nibble, and in *zero bit k set
    // for each of them of level 0.
    ZEL_SSSE3 static inline bool sameLayer(const unsigned char *p, unsigned nibble,
                                           unsigned *zero) {
        __m128i low = lowBytes(p);
        __m128i high = _mm_and_si128(low, _mm_set1_epi8((char)0xf0));
        __m128i level = _mm_and_si128(low, _mm_set1_epi8(0x0f));
        unsigned same =
            (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_set1_epi8((char)(nibble << 4))));
        *zero = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(level, _mm_setzero_si128())) & 0xff;
        return (same & 0xff) == 0xff;
    }
    // Bit k set for each of the 8 records whose low flag byte lies in base .. base + span - 1
    // (base <= 255, 1 <= span, base + span <= 256).
    ZEL_SSSE3 static inline unsigned inRange(const unsigned char *p, unsigned base, unsigned span) {
        __m128i d = _mm_sub_epi8(lowBytes(p), _mm_set1_epi8((char)base));
        __m128i in = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8((char)(span - 1))), d);
        return (unsigned)_mm_movemask_epi8(in) & 0xff;
    }
};
#endif

struct Portable {
    static ZEL_INLINE bool sameLayer(const unsigned char *p, unsigned nibble, unsigned *zero) {
        *zero = 0;
        for (int k = 0; k < 8; ++k) {
            unsigned low = p[6 * k + 1];
            if (low >> 4 != nibble)
                return false;
            *zero |= (unsigned)((low & 15) == 0) << k;
        }
        return true;
    }
    static ZEL_INLINE unsigned inRange(const unsigned char *p, unsigned base, unsigned span) {
        unsigned in = 0;
        for (int k = 0; k < 8; ++k)
            in |= (unsigned)(p[6 * k + 1] - base < span) << k;
        return in;
    }
};

// What walking a list gathers: per layer the points, the points since the layer's last level-0
// point, the first and the last record; the current polyline length in file order and the longest
// length so far.
struct Walk {
    long np[TILE_NLAYERS], run[TILE_NLAYERS];
    const unsigned char *firstRec[TILE_NLAYERS], *lastRec[TILE_NLAYERS];
    long cur, lng;
};

// The records from p to stop (a whole number of them), up to and including an end record.
template <class T>
static ZEL_INLINE void walkRecords(const unsigned char *p, const unsigned char *stop, Walk &w) {
    int layer = -1; // the layer of the record before, -1 for none
    while (p < stop) {
        // Eight records of the layer before: their levels alone decide the lengths.
        unsigned zero;
        if (layer >= 0 && stop - p >= 48 && T::sameLayer(p, (unsigned)(layer + 1), &zero)) {
            if (!zero) {
                w.cur += 8;
                w.run[layer] += 8;
            } else {
                int at = __builtin_ctz(zero);
                w.lng = std::max({w.lng, w.cur + at, w.run[layer] + 1 + at});
                for (zero &= zero - 1; zero; zero &= zero - 1) {
                    int next = __builtin_ctz(zero);
                    w.lng = std::max(w.lng, (long)(next - at));
                    at = next;
                }
                w.cur = 8 - at;
                w.run[layer] = 7 - at;
            }
            w.np[layer] += 8;
            w.lastRec[layer] = p + 42;
            p += 48;
            continue;
        }
        unsigned low = p[1];
        // The end record closes the last polyline; the end of the file does not.
        if (!low) {
            w.lng = std::max(w.lng, w.cur);
            return;
        }
        layer = pointLayer((const MapPoint *)p);
        if (layer >= 0) {
            if (!w.np[layer]++)
                w.firstRec[layer] = p;
            w.lastRec[layer] = p;
        }
        if (low & 15) {
            ++w.cur;
            if (layer >= 0)
                ++w.run[layer];
        } else {
            w.lng = std::max(w.lng, w.cur);
            w.cur = 1;
            if (layer >= 0) {
                w.lng = std::max(w.lng, w.run[layer] + 1);
                w.run[layer] = 0;
            }
        }
        p += 6;
    }
}

#if WDBTILE_SHUFFLE
ZEL_SSSE3 static void walkShuffled(const unsigned char *p, const unsigned char *stop, Walk &w) {
    walkRecords<Shuffled>(p, stop, w);
}
#endif
static void walkPortable(const unsigned char *p, const unsigned char *stop, Walk &w) {
    walkRecords<Portable>(p, stop, w);
}

// The polylines of a layer, as eachPolyline gives them, from the records p to stop. With base
// non-zero, runs of records whose flag bytes lie in base .. base + span - 1 (the layer's points
// above the resolution) are skipped without a look at anything else.
template <class T>
static ZEL_INLINE void polylinesIn(const unsigned char *p, const unsigned char *stop, int layer,
                                   int resolution, unsigned base, unsigned span, LatLon *out,
                                   int max, PolylineFn fn, void *ctx) {
    int n = 0;
    for (;;) {
        if (base) {
            for (;;) {
                if (stop - p < 48) {
                    while (p < stop && p[1] - base < span)
                        p += 6;
                    break;
                }
                unsigned in = T::inRange(p, base, span);
                if (in != 0xff) {
                    p += 6 * __builtin_ctz(~in);
                    break;
                }
                p += 48;
            }
        }
        if (p >= stop)
            return;
        const MapPoint *q = (const MapPoint *)p;
        p += 6;
        if (pointLayer(q) != layer)
            continue;
        int level = pointLevel(q);
        if (level <= resolution && n < max)
            out[n++] = LatLon{pointLat(q), pointLon(q)};
        if (level == 0) {
            fn(ctx, n);
            n = 0;
        }
    }
}

#if WDBTILE_SHUFFLE
ZEL_SSSE3 static void polylinesShuffled(const unsigned char *p, const unsigned char *stop,
                                        int layer, int resolution, unsigned base, unsigned span,
                                        LatLon *out, int max, PolylineFn fn, void *ctx) {
    polylinesIn<Shuffled>(p, stop, layer, resolution, base, span, out, max, fn, ctx);
}
#endif
static void polylinesPortable(const unsigned char *p, const unsigned char *stop, int layer,
                              int resolution, unsigned base, unsigned span, LatLon *out, int max,
                              PolylineFn fn, void *ctx) {
    polylinesIn<Portable>(p, stop, layer, resolution, base, span, out, max, fn, ctx);
}

#if WDBTILE_SHUFFLE
static bool useShuffle(void) {
    if (withShuffle < 0)
        withShuffle = __builtin_cpu_supports("ssse3");
    return withShuffle;
}
#endif

void eachPolyline(const Tile *t, int layer, int resolution, LatLon *out, int max, PolylineFn fn,
                  void *ctx) {
    if (!t->p[layer])
        return;
    const unsigned char *p = t->p[layer]->rec, *stop = t->end[layer]->rec;
    // Only a layer whose records lie together has flag bytes that all share its layer number.
    bool together = stop - p == 6L * t->np[layer];
    unsigned base = 0, span = 0;
    if (together && resolution >= 0 && resolution < 15) {
        base = (unsigned)((layer + 1) << 4 | (resolution + 1));
        span = (unsigned)(15 - resolution);
    }
#if WDBTILE_SHUFFLE
    if (useShuffle()) {
        polylinesShuffled(p, stop, layer, resolution, base, span, out, max, fn, ctx);
        return;
    }
#endif
    polylinesPortable(p, stop, layer, resolution, base, span, out, max, fn, ctx);
}

// Walks the list at off: each layer's points, their first and last record, and *longest raised
// to the longest polyline. The polyline length runs over every record in file order, whatever its
// level and layer, counting its level-0 end point. Beside it, each layer's run of points between
// its own level-0 points is what the drawing collects into the buffers; in a well-formed file the
// two agree, and taking the larger keeps a file with interleaved layers or a list cut short from
// overrunning the buffers. The list ends after its end record or with the file's last whole
// record. Runs of one layer are taken eight records at a time.
static void walkList(const TileFile *f, long off, Tile *t, long *longest) {
    Walk w = {};
    w.cur = 1;
    w.lng = *longest;
    if (off < f->size) {
        const unsigned char *p = f->buf + off;
        const unsigned char *stop = p + (f->size - off) / 6 * 6;
#if WDBTILE_SHUFFLE
        if (useShuffle())
            walkShuffled(p, stop, w);
        else
#endif
            walkPortable(p, stop, w);
    }
    for (int l = 0; l < TILE_NLAYERS; ++l) {
        w.lng = std::max(w.lng, w.run[l]);
        // np is an int; a count beyond it cannot come from a sound file, only from a huge
        // damaged one.
        if (w.np[l] > INT_MAX)
            fatal("WDBTILE map datafile %s is too large to load", mappath);
        t->np[l] = (int)w.np[l];
        t->p[l] = (const MapPoint *)w.firstRec[l];
        t->end[l] = w.lastRec[l] ? (const MapPoint *)(w.lastRec[l] + 6) : nullptr;
    }
    *longest = w.lng;
}

static void releaseTiles(void) {
    for (auto &band : tile)
        for (Tile &t : band)
            t = Tile{};
    tileFileClose(&loaded);
    free(segment);
    free(xpoint);
    segment = nullptr;
    xpoint = nullptr;
    segmentMax = 0;
}

// QV_Malloc takes an int; a request beyond that cannot come from a sound file of 32-bit offsets
// but could from a huge damaged one, and must end the request rather than wrap around.
static void *storeAlloc(long n, size_t size) {
    size_t bytes = (size_t)n * size;
    if (bytes > (size_t)INT_MAX)
        fatal("WDBTILE map datafile %s is too large to load", mappath);
    return QV_Malloc(bytes ? (int)bytes : 1);
}

// Memory for bytes of the file. A large file's bytes go into memory
// aligned to and advised for huge pages: the read then faults in a page per 2 MiB, not per 4 KiB.
static unsigned char *fileBuffer(size_t bytes) {
    if (bytes < HUGE_PAGE)
        return (unsigned char *)malloc(bytes);
    size_t len = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void *m = aligned_alloc(HUGE_PAGE, len);
    if (m)
        madvise(m, len, MADV_HUGEPAGE);
    return (unsigned char *)m;
}

// The file's bytes up to the size it has when opened. Only a regular file has a size to stop at:
// a device (/dev/zero) or a pipe would be read without end, so anything else is refused unread,
// and a FIFO is opened without waiting for a writer. A file that grows meanwhile is cut there.
int tileFileOpen(TileFile *f, const char *path) {
    *f = TileFile{nullptr, 0, 0, 0, 0};
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -2;
    }
    size_t size = (size_t)st.st_size;
    f->buf = fileBuffer(size > 0 ? size : 1);
    if (!f->buf)
        fatal("out of memory reading WDBTILE map datafile %s", path);
    while ((size_t)f->size < size) {
        ssize_t n = read(fd, f->buf + f->size, size - (size_t)f->size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            f->error = 1;
        if (n <= 0)
            break;
        f->size += n;
    }
    close(fd);
    return 0;
}

void tileFileClose(TileFile *f) {
    free(f->buf);
    *f = TileFile{nullptr, 0, 0, 0, 0};
}

void tileFileSeek(TileFile *f, long off) {
    f->pos = off;
    f->ateof = 0;
}

long readpw(int size, TileFile *f) {
    long at = f->pos;
    f->pos += size;
    if (at < 0 || at + size > f->size) {
        f->ateof = 1;
        return 0;
    }
    const unsigned char *b = f->buf + at;
    long v = (signed char)b[0];
    for (int k = 1; k < size; ++k)
        v = v * 256 + b[k];
    return v;
}

int readPoint(short point[3], TileFile *f) {
    long at = f->pos;
    f->pos += 6;
    if (at < 0 || at + 6 > f->size) {
        point[0] = point[1] = point[2] = 0;
        f->ateof = 1;
        return !f->error;
    }
    const unsigned char *b = f->buf + at;
    point[0] = (short)((b[0] << 8) | b[1]);
    point[1] = (short)((b[2] << 8) | b[3]);
    point[2] = (short)((b[4] << 8) | b[5]);
    return 1;
}
