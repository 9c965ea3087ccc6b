// The WDBTILE tile store. The file is located through the setup file, read in large blocks into
// memory and walked twice per tile: once to count each layer's points and measure polylines, once
// to store them into exactly sized arrays. State: the tile index, the loaded tiles, the polyline
// buffers and whether the store is loaded, all kept until the process ends.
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

// Bytes fetched per read() once the file's own size is used up (and for files of unknown size).
enum { TILE_READ_BLOCK = 1 << 20 };
// Arc minutes to radians.
static const double MINUTES_TO_RADIANS = 0.0002908882086657216;
// The setup file, relative to the program's working directory (ROOT/cgi-bin).
static const char SETUP_RELPATH[] = "../lib/conf/SETUP.dat";
static const char DISTRIB_KEY[] = "VornaDistribDir";

static void locateTileFile(void);
static int loadTiles(TileFile *f);
static void releaseTiles(void);
static void *storeAlloc(long n, size_t size);
static int fetch(TileFile *f, long end);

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

// Both passes read the same bytes, which the first pass has already brought into memory, so the
// arrays sized by the first are exactly filled by the second.
static int loadTiles(TileFile *f) {
    releaseTiles();
    for (int ilat = 0; ilat < TILE_NLAT; ++ilat)
        for (int ilon = 0; ilon < TILE_NLON; ++ilon)
            tileoffs[ilat][ilon] = (int)readpw(4, f);
    // A file too short to hold its index is as unreadable as one whose read fails.
    if (f->error || f->ateof)
        return -2;

    long longest = 0;
    short pt[3];
    for (int ilat = 0; ilat < TILE_NLAT; ++ilat) {
        for (int ilon = 0; ilon < TILE_NLON; ++ilon) {
            Tile *t = &tile[ilat][ilon];
            long off = tileoffs[ilat][ilon];
            if (off == 0)
                continue;
            // No point list can start before the end of the index.
            if (off < TILE_INDEX_BYTES)
                return -3;

            // Pass 1. The polyline length runs over every record in file order, whatever its
            // level and layer, counting its level-0 end point. Beside it, each layer's run of
            // stored points between its own level-0 points is what the drawing collects into the
            // buffers; in a well-formed file the two agree, and taking the larger keeps a file
            // with interleaved layers or a list cut short from overrunning the buffers.
            long np[TILE_NLAYERS] = {0, 0, 0, 0};
            long run[TILE_NLAYERS] = {0, 0, 0, 0};
            long cur = 1;
            tileFileSeek(f, off);
            for (;;) {
                if (!readPoint(pt, f))
                    return -3;
                if (f->ateof)
                    break;
                int flag = (unsigned short)pt[0];
                int layer = ((flag >> 4) & 15) - 1;
                bool stored = (flag & 0xff) && layer >= 0 && layer < TILE_NLAYERS;
                if (stored)
                    ++np[layer];
                if (flag & 15) {
                    ++cur;
                    if (stored)
                        ++run[layer];
                } else {
                    if (cur > longest)
                        longest = cur;
                    cur = 1;
                    if (stored) {
                        if (run[layer] + 1 > longest)
                            longest = run[layer] + 1;
                        run[layer] = 0;
                    }
                }
                if (!(flag & 0xff))
                    break;
            }
            for (int l = 0; l < TILE_NLAYERS; ++l) {
                if (run[l] > longest)
                    longest = run[l];
                if (np[l] > 0)
                    t->p[l] = (MapPoint *)storeAlloc(np[l], sizeof(MapPoint));
            }

            // Pass 2. Records with a layer number outside 1..4 belong to no layer and are left
            // out, as pass 1 left them out of the counts.
            tileFileSeek(f, off);
            for (;;) {
                if (!readPoint(pt, f))
                    return -4;
                if (f->ateof)
                    break;
                int flag = (unsigned short)pt[0];
                if (!(flag & 0xff))
                    break;
                int layer = ((flag >> 4) & 15) - 1;
                if (layer < 0 || layer >= TILE_NLAYERS)
                    continue;
                MapPoint *mp = &t->p[layer][t->np[layer]++];
                mp->res = (short)(flag & 15);
                mp->lat = (float)(pt[1] * MINUTES_TO_RADIANS);
                mp->lon = (float)(pt[2] * MINUTES_TO_RADIANS);
            }
        }
    }

    segmentMax = (int)longest;
    xpoint = (gdPoint *)storeAlloc(longest, sizeof(gdPoint));
    segment = (LatLon *)storeAlloc(longest, sizeof(LatLon));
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
    *f = TileFile{-1, nullptr, 0, 0, 0, 0, 0};
    f->fd = open(path, O_RDONLY | O_CLOEXEC);
    if (f->fd < 0)
        return -1;
    // Sizing the buffer from the file's own size lets the first fetch take the whole file in as
    // few read() calls as the kernel allows, with no copying as it grows.
    struct stat st;
    if (fstat(f->fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        f->cap = st.st_size < INT_MAX ? (long)st.st_size : INT_MAX;
        f->buf = (unsigned char *)QV_Malloc((int)f->cap);
    }
    return 0;
}

void tileFileClose(TileFile *f) {
    if (f->fd >= 0)
        close(f->fd);
    free(f->buf);
    *f = TileFile{-1, nullptr, 0, 0, 0, 0, 0};
}

void tileFileSeek(TileFile *f, long off) {
    f->pos = off;
    f->ateof = 0;
}

// Brings bytes up to end into memory; 1 when they are all there. Stops at the end of the file
// (ateof), at a failed read (error) or at the largest buffer an int can size (treated as the end).
static int fetch(TileFile *f, long end) {
    while (f->len < end) {
        if (f->error)
            return 0;
        if (f->len == f->cap) {
            if (f->cap == INT_MAX) {
                f->ateof = 1;
                return 0;
            }
            // Grow by blocks only: a far offset in a damaged file then costs one block before
            // the end of the file shows, not a buffer as large as the offset.
            long want = f->cap + TILE_READ_BLOCK;
            if (want > INT_MAX)
                want = INT_MAX;
            f->buf = (unsigned char *)QV_Realloc(f->buf, (int)want);
            f->cap = want;
        }
        ssize_t n = read(f->fd, f->buf + f->len, (size_t)(f->cap - f->len));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            f->error = 1;
            return 0;
        }
        if (n == 0) {
            f->ateof = 1;
            return 0;
        }
        f->len += n;
    }
    return 1;
}

long readpw(int size, TileFile *f) {
    if (f->pos + size > f->len && !fetch(f, f->pos + size)) {
        f->pos += size;
        return 0;
    }
    const unsigned char *b = f->buf + f->pos;
    long v = (signed char)b[0];
    for (int k = 1; k < size; ++k)
        v = v * 256 + b[k];
    f->pos += size;
    return v;
}

int readPoint(short point[3], TileFile *f) {
    if (f->pos + 6 > f->len && !fetch(f, f->pos + 6)) {
        f->pos += 6;
        return !f->error;
    }
    const unsigned char *b = f->buf + f->pos;
    point[0] = (short)((b[0] << 8) | b[1]);
    point[1] = (short)((b[2] << 8) | b[3]);
    point[2] = (short)((b[4] << 8) | b[5]);
    f->pos += 6;
    return 1;
}
