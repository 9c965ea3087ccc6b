// The WDBTILE tile store: the world's coastlines, lakes and rivers and boundaries, read once per
// process from one file of big-endian records into per-tile, per-layer point arrays, with the two
// buffers through which the drawing passes one polyline at a time.
#pragma once

#include "view.h"

#include <gd.h>

// The tile grid: 9 latitude bands (ilat 0 = -90..-70 degrees) by 18 longitude bands (ilon 0 =
// -180..-160 degrees), 4 layers each: 0 coastline, 1 lakes and rivers, 2 and 3 boundaries.
enum { TILE_NLAT = 9, TILE_NLON = 18, TILE_NLAYERS = 4 };

// Size of the tile index at the start of the file: 162 big-endian 32-bit offsets.
enum { TILE_INDEX_BYTES = TILE_NLAT * TILE_NLON * 4 };

// One stored point: detail level 0..15 (0 ends a polyline) and position in radians.
typedef struct MapPoint {
    short res;
    float lat;
    float lon;
} MapPoint;

// One tile: per layer, np points in file order in the array p (null when np is 0).
typedef struct Tile {
    int np[TILE_NLAYERS];
    MapPoint *p[TILE_NLAYERS];
} Tile;

// The loaded tiles, addressed tile[ilat][ilon]. Filled by loadTileStore; owned by the store.
extern Tile tile[TILE_NLAT][TILE_NLON];

// Buffers for one polyline, in radians and in pixels. Each holds segmentMax entries: at least
// the longest polyline of the file, and never fewer than the points of one layer that the drawing
// collects between two level-0 points of that layer, so no zoom and no damaged file can overrun
// them. Allocated by loadTileStore; owned by the store.
extern LatLon *segment;
extern gdPoint *xpoint;
extern int segmentMax;

// Loads the store on the first call of the process: finds the file through the VornaDistribDir
// line of "../lib/conf/SETUP.dat" (relative to the working directory) and reads it. Returns 0
// when loaded (and at once on every later call), or the code of a read error: -2 in the tile
// index (also a file shorter than the index), -3 in a tile's counting pass (also a tile offset
// that is negative or inside the index), -4 in its storing pass; after an error the next call
// tries again. Dies through fatal() when the setup file, its VornaDistribDir line or the tile file
// is missing, or when memory runs out.
int loadTileStore(void);

// Releases everything the store holds and makes the next loadTileStore read the file again.
// For tests; programs load once.
void resetTileStore(void);

// The open tile file as the loader reads it: a window of the file's bytes, refilled with large
// reads when a position outside it is asked for, so that each record costs no system call.
typedef struct TileFile {
    int fd;
    unsigned char *buf; // the window: bytes start .. start+len-1 of the file, then zeros
    long cap;           // size of the window (buf holds a few bytes more)
    long start;         // file offset of buf[0]
    long len;           // valid bytes in buf
    long pos;           // position of the next readpw or readPoint
    long size;          // the file's size when it is a regular file, else -1
    int ateof;          // the file ended before the bytes last asked for
    int error;          // a read failed; stays set
} TileFile;

// Opens path for reading into *f; 0, or -1 when it cannot be opened.
int tileFileOpen(TileFile *f, const char *path);
// Closes the file and releases its bytes.
void tileFileClose(TileFile *f);
// Moves the read position to off (>= 0).
void tileFileSeek(TileFile *f, long off);

// Reads a size-byte (2 or 4) big-endian two's-complement integer at the read position and
// advances it. Past the end of the file (ateof set) or after a read error (error set) the
// missing bytes read as 0.
long readpw(int size, TileFile *f);

// Reads one 6-byte record (flag, latitude, longitude in arc minutes) into point. Returns 1 when
// the file shows no read error, 0 when it does; a record cut short by the end of the file sets
// ateof and must not be used.
int readPoint(short point[3], TileFile *f);
