// wdbtile-info FILE: prints every tile that holds data with its per-layer point and polyline
// counts, the totals per layer and the histogram of detail levels, and reports each damaged
// record with its byte offset. Exit status 0 for a sound file, 1 when damage was found, 2 when
// the file cannot be read.
#include "wdbtile.h"

#include <stdio.h>

static const char *const layerName[TILE_NLAYERS] = {"coastline", "lakes and rivers", "boundaries 2",
                                                    "boundaries 3"};

// Counts of one tile or of the whole file.
struct Counts {
    long points[TILE_NLAYERS] = {0, 0, 0, 0};
    long polylines[TILE_NLAYERS] = {0, 0, 0, 0};
};

// Damage found so far; each report is one line.
static long damaged = 0;

static void damage(long offset, int ilat, int ilon, const char *what, long value = 0) {
    printf("damaged: offset %ld, tile [%d][%d]: ", offset, ilat, ilon);
    printf(what, value);
    printf("\n");
    ++damaged;
}

// Walks one tile's point list as the loader reads it, adding to the tile's counts
// and the level histogram and reporting what a sound list would not hold. Returns 0, 1 when the
// list would start past the end of the file, or -1 on a read error.
static int walkTile(TileFile *f, int ilat, int ilon, long off, Counts &c, long levels[16]) {
    long entry = 4L * (TILE_NLON * ilat + ilon);
    tileFileSeek(f, off);
    int lineLayer = -1; // layer of the polyline being read, -1 between polylines
    for (;;) {
        long at = f->pos;
        short pt[3];
        if (!readPoint(pt, f))
            return -1;
        if (f->ateof) {
            if (at == off && f->size <= at) {
                damage(entry, ilat, ilon, "list offset %ld past the end of the file", off);
                return 1;
            }
            if (f->size > at)
                damage(at, ilat, ilon, "record cut short by the end of the file");
            else
                damage(at, ilat, ilon, "point list ends with the file, without its end record");
            break;
        }
        int flag = (unsigned short)pt[0];
        if (!(flag & 0xff)) {
            if (lineLayer >= 0)
                damage(at, ilat, ilon,
                       "polyline of layer %ld without its level-0 end point (never drawn)",
                       lineLayer);
            break;
        }
        int level = flag & 15;
        int layer = ((flag >> 4) & 15) - 1;
        if (layer < 0 || layer >= TILE_NLAYERS) {
            damage(at, ilat, ilon, "layer number %ld (the loader leaves the point out)", layer + 1);
            continue;
        }
        if (pt[1] < -5400 || pt[1] > 5400)
            damage(at, ilat, ilon, "latitude %ld arc minutes", pt[1]);
        if (pt[2] < -10800 || pt[2] > 10800)
            damage(at, ilat, ilon, "longitude %ld arc minutes", pt[2]);
        if (lineLayer >= 0 && layer != lineLayer)
            damage(at, ilat, ilon, "point of layer %ld inside a polyline of another layer", layer);
        ++c.points[layer];
        ++levels[level];
        if (level == 0) {
            ++c.polylines[layer];
            lineLayer = -1;
        } else if (lineLayer < 0) {
            lineLayer = layer;
        }
    }
    return 0;
}

// Reports the open file at path; the exit status: 0 sound, 1 damaged, 2 unreadable.
static int report(TileFile &f, const char *path) {
    int offs[TILE_NLAT][TILE_NLON];
    for (auto &band : offs)
        for (int &o : band)
            o = (int)readpw(4, &f);
    if (f.error) {
        fprintf(stderr, "%s: read error in the tile index\n", path);
        return 2;
    }
    if (f.ateof) {
        printf("damaged: offset %ld: the file ends inside the tile index\n", f.size);
        return 1;
    }

    Counts total;
    long levels[16] = {0};
    int tiles = 0;
    for (int ilat = 0; ilat < TILE_NLAT; ++ilat) {
        for (int ilon = 0; ilon < TILE_NLON; ++ilon) {
            long off = offs[ilat][ilon];
            long entry = 4L * (TILE_NLON * ilat + ilon);
            if (off == 0)
                continue;
            // A list may start anywhere in the file, inside the index too, as the loader reads it.
            if (off < 0) {
                damage(entry, ilat, ilon, "negative list offset %ld", off);
                continue;
            }
            Counts c;
            int rc = walkTile(&f, ilat, ilon, off, c, levels);
            if (rc < 0) {
                fprintf(stderr, "%s: read error in tile [%d][%d]\n", path, ilat, ilon);
                return 2;
            }
            if (rc > 0)
                continue;
            ++tiles;
            printf("tile [%d][%d] lat %d..%d lon %d..%d offset %ld:", ilat, ilon, -90 + 20 * ilat,
                   -70 + 20 * ilat, -180 + 20 * ilon, -160 + 20 * ilon, off);
            for (int l = 0; l < TILE_NLAYERS; ++l) {
                if (c.points[l] == 0)
                    continue;
                printf(" %s %ld points %ld polylines;", layerName[l], c.points[l], c.polylines[l]);
                total.points[l] += c.points[l];
                total.polylines[l] += c.polylines[l];
            }
            printf("\n");
        }
    }

    printf("%d tiles with data, %ld bytes\n", tiles, f.size);
    for (int l = 0; l < TILE_NLAYERS; ++l)
        printf("layer %d %s: %ld points, %ld polylines\n", l, layerName[l], total.points[l],
               total.polylines[l]);
    printf("detail levels:");
    for (int k = 0; k < 16; ++k)
        printf(" %d:%ld", k, levels[k]);
    printf("\n");
    if (damaged)
        printf("%ld damaged records\n", damaged);
    return damaged ? 1 : 0;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: wdbtile-info FILE\n");
        return 2;
    }
    TileFile f;
    if (tileFileOpen(&f, argv[1]) < 0) {
        perror(argv[1]);
        return 2;
    }
    int status = report(f, argv[1]);
    tileFileClose(&f);
    return status;
}
