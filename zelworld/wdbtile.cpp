// The WDBTILE tile store. The file is located through the setup file and read in large blocks
// through a window of memory, each tile's list walked twice: once to count each layer's points
// and measure polylines, once to store them into exactly sized arrays, which are carved one after
// another out of a few large mappings made for the load. State: the tile index, the loaded tiles,
// their mappings, the polyline buffers and whether the store is loaded, all kept until the process
// ends.
#include "wdbtile.h"

#include "QV.h"
#include "maperr.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>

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

// A mapping that holds tiles' point arrays; unmapped only by resetTileStore.
struct Chunk {
    void *base;
    size_t len;
};
// The mappings of the loaded points. The first is sized for every point a sound file can hold;
// each later one for a single tile, so there are never more than one per tile.
static Chunk chunks[TILE_NLAT * TILE_NLON];
static int nchunks = 0;
// The free rest of the last mapping: where the next tile's arrays start and how many points fit.
static MapPoint *arenaNext = nullptr;
static long arenaLeft = 0;
// Points the first mapping of a load is made for (0 once it is made).
static long arenaHint = 0;

// Size of the read window. A tile's list that fits is read from the file once and walked by both
// passes while it is still in the processor's cache; a longer one is read again by pass 2.
enum { TILE_WINDOW = 256 * 1024 };
// Bytes kept after the window, so that a load of 16 bytes at its last two records stays inside.
static const int TILE_WINDOW_PAD = 16;
// Arc minutes to radians.
static const double MINUTES_TO_RADIANS = 0.0002908882086657216;
// The setup file, relative to the program's working directory (ROOT/cgi-bin).
static const char SETUP_RELPATH[] = "../lib/conf/SETUP.dat";
static const char DISTRIB_KEY[] = "VornaDistribDir";
// Mappings this large are aligned to and advised for huge pages.
static const size_t HUGE_PAGE = 2u << 20;

static void locateTileFile(void);
static int loadTiles(TileFile *f);
static int countTile(TileFile *f, long off, long np[TILE_NLAYERS], long *longest);
static int storeTile(TileFile *f, long off, Tile *t, const long cap[TILE_NLAYERS]);
static const unsigned char *skipRun(const unsigned char *p, const unsigned char *stop,
                                    unsigned base, unsigned span);
static void convertRun(const unsigned char *rec, long n, MapPoint *dst);
static long recordsAt(TileFile *f, long pos, long keep);
static void refill(TileFile *f, long from, long end);
static MapPoint *carve(long n);
static void newChunk(long need, long want);
static void releaseTiles(void);
static void *storeAlloc(long n, size_t size);

int loadTileStore(void) {
    if (!first)
        return 0;
    locateTileFile();
    TileFile f;
    if (tileFileOpen(&f, mappath) < 0)
        fatal("couldn't open map `%s'", mappath);
    int rc = loadTiles(&f);
    tileFileClose(&f);
    if (rc == 0)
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

// Both passes read the same bytes, so the arrays sized by the first are exactly filled by the
// second. In a sound file the lists do not overlap, so all points fit one mapping sized by the
// file's records; lists that overlap get a mapping per tile that does not fit.
static int loadTiles(TileFile *f) {
    releaseTiles();
    for (int ilat = 0; ilat < TILE_NLAT; ++ilat)
        for (int ilon = 0; ilon < TILE_NLON; ++ilon)
            tileoffs[ilat][ilon] = (int)readpw(4, f);
    // A file too short to hold its index is as unreadable as one whose read fails.
    if (f->error || f->ateof)
        return -2;

    arenaHint = f->size > TILE_INDEX_BYTES ? (f->size - TILE_INDEX_BYTES) / 6 : 0;
    long longest = 0;
    for (int ilat = 0; ilat < TILE_NLAT; ++ilat) {
        for (int ilon = 0; ilon < TILE_NLON; ++ilon) {
            Tile *t = &tile[ilat][ilon];
            long off = tileoffs[ilat][ilon];
            if (off == 0)
                continue;
            // No point list can start before the end of the index.
            if (off < TILE_INDEX_BYTES)
                return -3;
            long np[TILE_NLAYERS] = {0, 0, 0, 0};
            if (countTile(f, off, np, &longest) < 0)
                return -3;
            long need = 0;
            for (long n : np) {
                // np is an int; a count beyond it cannot come from a sound file of 32-bit
                // offsets, only from a huge damaged one.
                if (n > INT_MAX)
                    fatal("WDBTILE map datafile %s is too large to load", mappath);
                need += n;
            }
            MapPoint *next = need ? carve(need) : nullptr;
            for (int l = 0; l < TILE_NLAYERS; ++l)
                if (np[l] > 0) {
                    t->p[l] = next;
                    next += np[l];
                }
            if (storeTile(f, off, t, np) < 0)
                return -4;
        }
    }

    segmentMax = (int)longest;
    xpoint = (gdPoint *)storeAlloc(longest, sizeof(gdPoint));
    segment = (LatLon *)storeAlloc(longest, sizeof(LatLon));
    return 0;
}

// The number of whole records in the window from pos on, refilling it when not even one is
// there: from keep (the list's start) when the list up to pos + 6 fits the window, so that pass 2
// finds the whole list still there, else from pos. 0 at the end of the file or after a read error
// (f->error tells which).
static long recordsAt(TileFile *f, long pos, long keep) {
    if (pos < f->start || pos + 6 > f->start + f->len)
        refill(f, pos + 6 - keep <= f->cap ? keep : pos, pos + 6);
    long avail = f->start + f->len - pos;
    return pos >= f->start && avail >= 6 ? avail / 6 : 0;
}

// A record's low flag byte holds all a pass needs of its flag: level in bits 0-3, layer number
// plus one in bits 4-7, zero for the end record. Records of one polyline share their layer and
// mostly have non-zero levels, so both passes skip through such runs looking at that byte alone,
// and take every other record (level 0, another layer, a bad layer, the end) one by one.
static const unsigned NO_RUN = 0x100; // a run's low byte base when there is none: matches no byte

// The first record from p on (before stop, records being 6 bytes apart) whose low flag byte lies
// outside base .. base + span - 1; stop when all do. Four records are tested at a time, with no
// branch among them, since runs are long.
static const unsigned char *skipRun(const unsigned char *p, const unsigned char *stop,
                                    unsigned base, unsigned span) {
    while (stop - p >= 24 && ((p[1] - base < span) & (p[7] - base < span) & (p[13] - base < span) &
                              (p[19] - base < span)))
        p += 24;
    while (p < stop && p[1] - base < span)
        p += 6;
    return p;
}

// Pass 1 over the list at off: adds each layer's points to np and raises *longest to the longest
// polyline. The polyline length runs over every record in file order, whatever its level and
// layer, counting its level-0 end point. Beside it, each layer's run of stored points between its
// own level-0 points is what the drawing collects into the buffers; in a well-formed file the two
// agree, and taking the larger keeps a file with interleaved layers or a list cut short from
// overrunning the buffers. Stops after the end record or at the end of the file; -1 on a read
// error, else 0.
static int countTile(TileFile *f, long off, long np[TILE_NLAYERS], long *longest) {
    long run[TILE_NLAYERS] = {0, 0, 0, 0};
    long cur = 1, lng = *longest;
    int runLayer = -1; // layer of the run of level 1..15 records being skipped, -1 for none
    unsigned base = NO_RUN;
    long pos = off;
    bool ended = false;
    while (!ended) {
        long n = recordsAt(f, pos, off);
        if (n == 0) {
            if (f->error)
                return -1;
            break;
        }
        const unsigned char *p = f->buf + (pos - f->start), *stop = p + 6 * n;
        while (p < stop) {
            const unsigned char *q = skipRun(p, stop, base, 15);
            if (q != p) {
                long k = (q - p) / 6;
                np[runLayer] += k;
                run[runLayer] += k;
                cur += k;
                p = q;
                if (p == stop)
                    break;
            }
            unsigned low = p[1];
            p += 6;
            int layer = (int)(low >> 4) - 1;
            bool stored = low && layer >= 0 && layer < TILE_NLAYERS;
            if (stored)
                ++np[layer];
            if (low & 15) {
                ++cur;
                if (stored)
                    ++run[layer];
            } else {
                if (cur > lng)
                    lng = cur;
                cur = 1;
                if (stored) {
                    if (run[layer] + 1 > lng)
                        lng = run[layer] + 1;
                    run[layer] = 0;
                }
            }
            if (!low) {
                ended = true;
                break;
            }
            runLayer = stored ? layer : -1;
            base = stored ? (low & 0xf0) + 1 : NO_RUN;
        }
        pos = f->start + (p - f->buf);
    }
    for (long r : run)
        if (r > lng)
            lng = r;
    *longest = lng;
    return 0;
}

// Pass 2 over the list at off: appends each stored point to its layer's array in t, converting
// arc minutes to radians. Records with a layer number outside 1..4 belong to no layer and are left
// out, as pass 1 left them out of the counts. A layer takes at most the cap[layer] points pass 1
// counted, so a file that changes between the passes cannot write past the arrays. -1 on a read
// error, else 0.
static int storeTile(TileFile *f, long off, Tile *t, const long cap[TILE_NLAYERS]) {
    long got[TILE_NLAYERS] = {0, 0, 0, 0};
    long pos = off;
    bool ended = false;
    while (!ended) {
        long n = recordsAt(f, pos, off);
        if (n == 0) {
            if (f->error)
                return -1;
            break;
        }
        const unsigned char *p = f->buf + (pos - f->start), *stop = p + 6 * n;
        while (p < stop) {
            unsigned low = p[1];
            if (!low) {
                ended = true;
                p += 6;
                break;
            }
            int layer = (int)(low >> 4) - 1;
            if (layer < 0 || layer >= TILE_NLAYERS) {
                p += 6;
                continue;
            }
            const unsigned char *q = skipRun(p, stop, low & 0xf0, 16);
            long k = (q - p) / 6;
            if (k > cap[layer] - got[layer])
                k = cap[layer] - got[layer];
            if (k > 0)
                convertRun(p, k, t->p[layer] + got[layer]);
            got[layer] += k;
            p = q;
        }
        pos = f->start + (p - f->buf);
    }
    for (int l = 0; l < TILE_NLAYERS; ++l)
        t->np[l] = (int)got[l];
    return 0;
}

// Vectors of the conversion: the words of two records, then the same bytes as 32-bit lanes, and
// the two points' coordinates in double and in float.
typedef unsigned short Words __attribute__((vector_size(16)));
typedef short SignedWords __attribute__((vector_size(16)));
typedef int Wide __attribute__((vector_size(32)));
typedef int Lanes __attribute__((vector_size(16)));
typedef double Doubles __attribute__((vector_size(32)));
typedef float Floats __attribute__((vector_size(16)));
static_assert(std::endian::native == std::endian::little,
              "the conversion takes two 16-bit words for each 32-bit lane, low word first");

// Stores n records into dst: level from the low flag byte, position from big-endian arc minutes
// to radians, multiplied in double and then rounded to float, as each coordinate is held. Two
// records at a time: one 16-byte load holds both (the window keeps room for the 4 bytes beyond
// the last record), and their four coordinates go through the arithmetic together.
static void convertRun(const unsigned char *rec, long n, MapPoint *dst) {
    const Doubles scale = {MINUTES_TO_RADIANS, MINUTES_TO_RADIANS, MINUTES_TO_RADIANS,
                           MINUTES_TO_RADIANS};
    for (long i = 0; i < n; i += 2, rec += 12) {
        Words w;
        memcpy(&w, rec, sizeof w);
        // Words in file order: flag, latitude, longitude of the first record, then of the second.
        Words swapped = (Words)(w << 8) | (Words)(w >> 8);
        Wide e = __builtin_convertvector((SignedWords)swapped, Wide);
        Lanes c = __builtin_shufflevector(e, e, 1, 2, 4, 5);
        Floats r = __builtin_convertvector(__builtin_convertvector(c, Doubles) * scale, Floats);
        dst[i].res = (short)(rec[1] & 15);
        dst[i].lat = r[0];
        dst[i].lon = r[1];
        if (i + 1 == n)
            break;
        dst[i + 1].res = (short)(rec[7] & 15);
        dst[i + 1].lat = r[2];
        dst[i + 1].lon = r[3];
    }
}

// The next n points of the load's memory, contiguous. Fresh memory costs a page fault for every
// page first written, which on a million points would outweigh reading the file, so the points go
// into few large mappings that the kernel can back with huge pages, and each tile's pages are
// faulted in with one call before its points are written. When memory runs out the request ends
// here rather than at whichever write first finds no page.
static MapPoint *carve(long n) {
    if (n > arenaLeft)
        newChunk(n, arenaHint);
    arenaHint = 0;
    MapPoint *p = arenaNext;
    arenaNext += n;
    arenaLeft -= n;
    uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t from = (uintptr_t)p & ~(page - 1), to = (uintptr_t)(p + n);
    // Kernels without this advice refuse it (EINVAL); the pages then fault in as they are written.
    if (madvise((void *)from, to - from, MADV_POPULATE_WRITE) != 0 && errno == ENOMEM)
        fatal("out of memory loading WDBTILE map datafile %s", mappath);
    return p;
}

// Maps address space for want points (need when that cannot be had, need <= want) and makes it
// the free rest. The mapping is only reserved: carve faults in the pages it hands out, so a damaged
// file whose size promises more points than its lists hold costs no memory for the difference. A
// mapping of a huge page or more is aligned to huge pages and rounded up to whole ones, so that all
// of it can be backed by them.
static void newChunk(long need, long want) {
    for (long points = want > need ? want : need;; points = need) {
        size_t bytes = (size_t)points * sizeof(MapPoint);
        bool huge = bytes >= HUGE_PAGE;
        size_t unit = huge ? HUGE_PAGE : (size_t)sysconf(_SC_PAGESIZE);
        size_t len = (bytes + unit - 1) / unit * unit, slack = huge ? HUGE_PAGE : 0;
        void *m = mmap(nullptr, len + slack, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) {
            if (points > need)
                continue;
            fatal("couldn't map %zu bytes for WDBTILE map datafile %s", len, mappath);
        }
        char *base = (char *)m;
        if (huge) {
            char *aligned = (char *)(((uintptr_t)m + HUGE_PAGE - 1) & ~(uintptr_t)(HUGE_PAGE - 1));
            if (aligned > base)
                munmap(base, (size_t)(aligned - base));
            munmap(aligned + len, (size_t)(base + slack - aligned));
            base = aligned;
            madvise(base, len, MADV_HUGEPAGE);
        }
        chunks[nchunks++] = Chunk{base, len};
        arenaNext = (MapPoint *)base;
        arenaLeft = points;
        return;
    }
}

static void releaseTiles(void) {
    for (auto &band : tile)
        for (Tile &t : band)
            for (int l = 0; l < TILE_NLAYERS; ++l) {
                t.p[l] = nullptr;
                t.np[l] = 0;
            }
    for (int k = 0; k < nchunks; ++k)
        munmap(chunks[k].base, chunks[k].len);
    nchunks = 0;
    arenaNext = nullptr;
    arenaLeft = 0;
    arenaHint = 0;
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

int tileFileOpen(TileFile *f, const char *path) {
    *f = TileFile{-1, nullptr, 0, 0, 0, 0, -1, 0, 0};
    f->fd = open(path, O_RDONLY | O_CLOEXEC);
    if (f->fd < 0)
        return -1;
    struct stat st;
    if (fstat(f->fd, &st) == 0 && S_ISREG(st.st_mode))
        f->size = (long)st.st_size;
    f->cap = TILE_WINDOW;
    f->buf = (unsigned char *)QV_Malloc(TILE_WINDOW + TILE_WINDOW_PAD);
    return 0;
}

void tileFileClose(TileFile *f) {
    if (f->fd >= 0)
        close(f->fd);
    free(f->buf);
    *f = TileFile{-1, nullptr, 0, 0, 0, 0, -1, 0, 0};
}

void tileFileSeek(TileFile *f, long off) {
    f->pos = off;
    f->ateof = 0;
}

// Fills the window with the file's bytes from `from` on, as many as fit, to hold at least those
// before end. A failed read after the bytes up to end arrived is left for the read that needs
// the bytes beyond; short of end it sets error. Reaching the end of the file first sets ateof.
static void refill(TileFile *f, long from, long end) {
    f->start = from;
    f->len = 0;
    bool failed = false;
    while (f->len < f->cap) {
        ssize_t n = pread(f->fd, f->buf + f->len, (size_t)(f->cap - f->len), from + f->len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (from + f->len < end)
                f->error = 1;
            failed = true;
            break;
        }
        if (n == 0)
            break;
        f->len += n;
    }
    // What a 16-byte load at the last records reaches beyond them is defined.
    memset(f->buf + f->len, 0, TILE_WINDOW_PAD);
    if (!failed && from + f->len < end)
        f->ateof = 1;
}

// Makes the bytes from the read position up to end available; 1 when they are all there.
static int fetch(TileFile *f, long end) {
    if (f->pos < f->start || end > f->start + f->len)
        refill(f, f->pos, end);
    return !f->error && f->pos >= f->start && end <= f->start + f->len;
}

long readpw(int size, TileFile *f) {
    if (!fetch(f, f->pos + size)) {
        f->pos += size;
        return 0;
    }
    const unsigned char *b = f->buf + (f->pos - f->start);
    long v = (signed char)b[0];
    for (int k = 1; k < size; ++k)
        v = v * 256 + b[k];
    f->pos += size;
    return v;
}

int readPoint(short point[3], TileFile *f) {
    if (!fetch(f, f->pos + 6)) {
        point[0] = point[1] = point[2] = 0;
        f->pos += 6;
        return !f->error;
    }
    const unsigned char *b = f->buf + (f->pos - f->start);
    point[0] = (short)((b[0] << 8) | b[1]);
    point[1] = (short)((b[2] << 8) | b[3]);
    point[2] = (short)((b[4] << 8) | b[5]);
    f->pos += 6;
    return 1;
}
