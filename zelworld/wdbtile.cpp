// The WDBTILE tile store. The file is located through the setup file and read in large blocks
// through a window of memory, each tile's list walked twice: once to count each layer's points
// and measure polylines, once to store them into exactly sized arrays. State: the tile index, the
// loaded tiles, the polyline buffers and whether the store is loaded, all kept until the process
// ends.
#include "wdbtile.h"

#include "QV.h"
#include "worldview.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Size of the read window. A tile's list that fits is read from the file once and walked by both
// passes while it is still in the processor's cache; a longer one is read again by pass 2.
enum { TILE_WINDOW = 256 * 1024 };
// Arc minutes to radians.
static const double MINUTES_TO_RADIANS = 0.0002908882086657216;
// The setup file, relative to the program's working directory (ROOT/cgi-bin).
static const char SETUP_RELPATH[] = "../lib/conf/SETUP.dat";
static const char DISTRIB_KEY[] = "VornaDistribDir";

static void locateTileFile(void);
static int loadTiles(TileFile *f);
static int countTile(TileFile *f, long off, long np[TILE_NLAYERS], long *longest);
static int storeTile(TileFile *f, long off, Tile *t);
static long recordsAt(TileFile *f, long pos, long keep);
static void refill(TileFile *f, long from, long end);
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
// second.
static int loadTiles(TileFile *f) {
    releaseTiles();
    for (int ilat = 0; ilat < TILE_NLAT; ++ilat)
        for (int ilon = 0; ilon < TILE_NLON; ++ilon)
            tileoffs[ilat][ilon] = (int)readpw(4, f);
    // A file too short to hold its index is as unreadable as one whose read fails.
    if (f->error || f->ateof)
        return -2;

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
            for (int l = 0; l < TILE_NLAYERS; ++l)
                if (np[l] > 0)
                    t->p[l] = (MapPoint *)storeAlloc(np[l], sizeof(MapPoint));
            if (storeTile(f, off, t) < 0)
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
// mostly have non-zero levels, so both passes go through such runs with nothing but a count or a
// store, and take every other record (level 0, another layer, a bad layer, the end) one by one.
static const unsigned NO_RUN = 0xff; // a run's layer nibble when there is none: matches no record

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
    unsigned runNib = NO_RUN;
    long k = 0; // records of the current run not yet added to np, run and cur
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
        for (; p < stop; p += 6) {
            unsigned low = p[1];
            if ((low >> 4) == runNib && (low & 15)) {
                ++k;
                continue;
            }
            if (k) {
                np[runNib - 1] += k;
                run[runNib - 1] += k;
                cur += k;
                k = 0;
            }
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
                p += 6;
                break;
            }
            runNib = stored ? low >> 4 : NO_RUN;
        }
        pos = f->start + (p - f->buf);
    }
    if (k) {
        np[runNib - 1] += k;
        run[runNib - 1] += k;
    }
    for (long r : run)
        if (r > lng)
            lng = r;
    *longest = lng;
    return 0;
}

// Pass 2 over the list at off: appends each stored point to its layer's array in t (sized by
// pass 1), converting arc minutes to radians. Records with a layer number outside 1..4 belong to
// no layer and are left out, as pass 1 left them out of the counts. -1 on a read error, else 0.
static int storeTile(TileFile *f, long off, Tile *t) {
    unsigned runNib = NO_RUN;
    MapPoint *dst = nullptr; // next free point of the run's layer
    long pos = off;
    for (;;) {
        long n = recordsAt(f, pos, off);
        if (n == 0) {
            if (f->error)
                return -1;
            break;
        }
        const unsigned char *p = f->buf + (pos - f->start), *stop = p + 6 * n;
        for (; p < stop; p += 6) {
            unsigned low = p[1];
            if ((low >> 4) != runNib) {
                if (runNib != NO_RUN)
                    t->np[runNib - 1] = (int)(dst - t->p[runNib - 1]);
                runNib = NO_RUN;
                if (!low)
                    return 0;
                int layer = (int)(low >> 4) - 1;
                if (layer < 0 || layer >= TILE_NLAYERS)
                    continue;
                runNib = low >> 4;
                dst = t->p[layer] + t->np[layer];
            }
            dst->res = (short)(low & 15);
            dst->lat = (float)((short)(p[2] << 8 | p[3]) * MINUTES_TO_RADIANS);
            dst->lon = (float)((short)(p[4] << 8 | p[5]) * MINUTES_TO_RADIANS);
            ++dst;
        }
        pos = f->start + (p - f->buf);
    }
    if (runNib != NO_RUN)
        t->np[runNib - 1] = (int)(dst - t->p[runNib - 1]);
    return 0;
}

static void releaseTiles(void) {
    for (auto &band : tile)
        for (Tile &t : band)
            for (int l = 0; l < TILE_NLAYERS; ++l) {
                free(t.p[l]);
                t.p[l] = nullptr;
                t.np[l] = 0;
            }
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
    f->buf = (unsigned char *)QV_Malloc(TILE_WINDOW);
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
    while (f->len < f->cap) {
        ssize_t n = pread(f->fd, f->buf + f->len, (size_t)(f->cap - f->len), from + f->len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (from + f->len < end)
                f->error = 1;
            return;
        }
        if (n == 0)
            break;
        f->len += n;
    }
    if (from + f->len < end)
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
