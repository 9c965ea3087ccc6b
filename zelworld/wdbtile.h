// The WDBTILE tile store: the world's coastlines, lakes and rivers and boundaries, read once per
// process from one file of big-endian records and indexed by tile and layer, with the two buffers
// through which the drawing passes one polyline at a time.
#pragma once

#include "view.h"

#include <gd.h>

// The tile grid: 9 latitude bands (ilat 0 = -90..-70 degrees) by 18 longitude bands (ilon 0 =
// -180..-160 degrees), 4 layers each: 0 coastline, 1 lakes and rivers, 2 and 3 boundaries.
enum { TILE_NLAT = 9, TILE_NLON = 18, TILE_NLAYERS = 4 };

// Size of the tile index at the start of the file: 162 big-endian 32-bit offsets.
enum { TILE_INDEX_BYTES = TILE_NLAT * TILE_NLON * 4 };

// One stored point, as the file holds it: the flag word, then latitude and longitude in arc
// minutes, each 16 bits big-endian. The store keeps the file's own bytes, 6 a point, and reads a
// point's fields only when the drawing asks for them.
typedef struct MapPoint {
    unsigned char rec[6];
} MapPoint;

// Arc minutes to radians.
inline constexpr double MINUTES_TO_RADIANS = 0.0002908882086657216;

// The point's detail level, 0..15 (0 ends a polyline).
inline int pointLevel(const MapPoint *p) {
    return p->rec[1] & 15;
}
// The layer the point belongs to, 0..3, or -1 for a record of no layer (file layer 0 or above 4).
inline int pointLayer(const MapPoint *p) {
    int l = (p->rec[1] >> 4) - 1;
    return l < TILE_NLAYERS ? l : -1;
}
// Whether the point lies on the shore of a lake (of an island in a lake, of a pond on it): bit 8
// of the flag word, which the tile-making tool sets on every point of such a line. Those lines
// close into rings across the tiles, as coastlines do; the rivers of the same layer do not.
inline bool pointOnLakeShore(const MapPoint *p) {
    return p->rec[0] & 1;
}
// v rounded to float. g++ 12 treats C++ floating point with "fast" excess precision, under which
// a cast need not round, and where two such conversions are paired into one vector operation it
// keeps the double; the empty asm takes the float through memory it cannot see into.
inline float roundToFloat(double v) {
    float f = (float)v;
    __asm__("" : "+m"(f));
    return f;
}
// Latitude and longitude in radians: the arc minutes times pi/10800, rounded to float.
inline float pointLat(const MapPoint *p) {
    return roundToFloat((short)(p->rec[2] << 8 | p->rec[3]) * MINUTES_TO_RADIANS);
}
inline float pointLon(const MapPoint *p) {
    return roundToFloat((short)(p->rec[4] << 8 | p->rec[5]) * MINUTES_TO_RADIANS);
}

// One tile: per layer, np points in file order. They lie from p up to end in the file's bytes,
// among them records of other layers when the file interleaves them; a reader takes those of its
// layer (pointLayer). p and end are null when np is 0. Tiles whose lists overlap share the bytes.
typedef struct Tile {
    int np[TILE_NLAYERS];
    const MapPoint *p[TILE_NLAYERS];
    const MapPoint *end[TILE_NLAYERS];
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

// What eachPolyline calls for each polyline: ctx as given, and the number of its points.
typedef void (*PolylineFn)(void *ctx, int n);

// Calls fn for each polyline of layer `layer` (0..3) of t in file order, thinned to resolution:
// the positions of its points of level <= resolution, at most max of them, are in out, n of them
// (n may be 0 or 1). A polyline ends at its level-0 point; the points after the layer's last
// level-0 point end no polyline, so fn never sees them.
void eachPolyline(const Tile *t, int layer, int resolution, LatLon *out, int max, PolylineFn fn,
                  void *ctx);

// Loads the store on the first call of the process: finds the file through the VornaDistribDir
// line of "../lib/conf/SETUP.dat" (relative to the working directory), reads it whole and walks
// each tile's list once. A list starts at its tile's offset, wherever that lies (inside the index
// too), and runs to its end record or the end of the file. Returns 0 when loaded (and at once on
// every later call), or the code of a read error: -2 in the tile index (also a file shorter than
// the index), -3 beyond it or for a negative tile offset; after an error the next call tries
// again. Dies through fatal() when the setup file, its VornaDistribDir line or the tile file is
// missing, or when memory runs out.
int loadTileStore(void);

// Releases everything the store holds and makes the next loadTileStore read the file again.
// For tests; programs load once.
void resetTileStore(void);

// A tile file read whole into memory, with a read position for readpw and readPoint.
typedef struct TileFile {
    unsigned char *buf; // the file's bytes, size of them
    long size;          // bytes read
    long pos;           // position of the next readpw or readPoint
    int ateof;          // the file ended before the bytes last asked for
    int error;          // reading the file failed after size bytes; stays set
} TileFile;

// Opens path and reads it whole into *f, up to the size it has when opened: 0, -1 when it cannot
// be opened, or -2 when it is not a regular file (nothing is read). A failed read keeps the bytes
// read before it and sets error. Dies through fatal() when memory runs out.
int tileFileOpen(TileFile *f, const char *path);
// Releases the file's bytes.
void tileFileClose(TileFile *f);
// Moves the read position to off (>= 0).
void tileFileSeek(TileFile *f, long off);

// Reads a size-byte (2 or 4) big-endian two's-complement integer at the read position and
// advances it. Bytes beyond those read (ateof set) read as 0.
long readpw(int size, TileFile *f);

// Reads one 6-byte record (flag, latitude, longitude in arc minutes) into point. Returns 1 when
// the file shows no read error, 0 when it does; a record cut short by the end of the file sets
// ateof and must not be used.
int readPoint(short point[3], TileFile *f);
