// Building a WDBTILE file: lines from GSHHG sorted into the four layers, cut at the 20 x 20 degree
// tiles, joined within a tile where their pieces meet, given detail levels, and written as the
// tile store reads them (a 648-byte index of big-endian offsets, then per non-empty tile its
// 6-byte records: flag = level | (layer + 1) << 4, plus WDB_LAKE_SHORE on the points of a lake's
// shore, then latitude, longitude in arc minutes; an end record of zeros closes each tile's list).
#pragma once

#include "gshhg.h"
#include "simplify.h"

#include <string>
#include <vector>

// The tile grid of the file.
enum { WDB_NLAT = 9, WDB_NLON = 18, WDB_NLAYERS = 4 };

// Flag bit of every point of a line that is the shore of a lake, of an island in a lake or of a
// pond on such an island. Such lines close into rings across the tiles at every detail level,
// which the rivers sharing their layer do not, so a reader can fill lakes as water; bits 8 to 15
// are otherwise zero, and a reader that looks only at the low byte sees the file as without it.
enum { WDB_LAKE_SHORE = 0x0100 };

// A line to be placed in the file. Lines of one group that fall into one tile are joined where
// their ends meet; all lines of a group share the level from which they are drawn.
struct SourceLine {
    int layer;    // 0 coastline, 1 lakes and rivers, 2 national borders, 3 internal borders
    int minLevel; // level from which the line is drawn, LEVEL_MIN .. LEVEL_MAX
    long group;   // the line's polygon or class
    std::vector<MinPoint> pts;
    bool lakeShore = false; // a lake's shore: its points carry WDB_LAKE_SHORE
};

// A polyline of the file: inside tile [ilat][ilon], with one level per point (the last 0).
struct WdbLine {
    int layer;
    int ilat, ilon;
    std::vector<MinPoint> pts;
    std::vector<int> level;
    bool lakeShore = false;
};

// A piece of a line inside one tile.
struct TilePiece {
    int ilat, ilon;
    std::vector<MinPoint> pts;
};

// What goes into the file besides the defaults: layer switches and the optional classes.
struct SourceOptions {
    bool layers[WDB_NLAYERS]; // which layers to fill
    bool intermittent;        // rivers of levels 5 to 7
    bool canals;              // rivers of levels 8 to 10
    bool marine;              // marine borders (level 3), to layer 3
};

// The options of a default file: all four layers, no intermittent rivers, canals or marine
// borders.
SourceOptions defaultSourceOptions(void);

// Appends to *out the lines of one GSHHG file that the options select, with their layers, groups
// and the levels from which they are drawn (shorelines by their polygon's area, rivers and borders
// by their class); the shorelines of layer 1 are lake shores.
void gshhgSources(const LevelScale &scale, const GshhgFile &file, const SourceOptions &opt,
                  std::vector<SourceLine> *out);

// The points without consecutive repeats.
std::vector<MinPoint> dropRepeats(const std::vector<MinPoint> &pts);

// The tile holding the segment a-b, by its midpoint: a segment along a tile edge belongs to the
// tile north or east of it, except at the north and east edges of the world.
void segmentTile(const MinPoint &a, const MinPoint &b, int *ilat, int *ilon);

// The line cut into pieces that each lie inside one tile, in order along the line. A line inside
// one tile (its edges included) stays whole, in the tile of its first segment. Where the line
// crosses a tile edge a point on the edge is inserted, the last point of one piece and the first
// of the next. REQUIRES: no consecutive repeats.
std::vector<TilePiece> cutAtTiles(const std::vector<MinPoint> &pts);

// The pieces joined into as few lines as possible: two pieces are joined (reversing one if need
// be) at a point where exactly two piece ends meet, unless the point lies on the edge of tile
// [ilat][ilon], so lines that leave the tile end there in both tiles. A chain that comes back to
// its start becomes a closed line. Deterministic: the result depends on the order of the pieces.
std::vector<std::vector<MinPoint>> joinPieces(const std::vector<std::vector<MinPoint>> &pieces,
                                              int ilat, int ilon);

// The polylines of the file: every source line without repeats, cut at the tiles, joined per
// tile and group, and given its levels. Ordered by tile (index order), layer, group, then the
// order of the sources. Lines of fewer than two distinct points are dropped.
std::vector<WdbLine> buildLines(const LevelScale &scale, const std::vector<SourceLine> &src);

// The bytes of a WDBTILE file holding the lines, in their order within each tile. Returns false
// when the file would not fit the 32-bit offsets.
bool wdbtileBytes(const std::vector<WdbLine> &lines, std::string *out);

// Counts per layer: polylines, points, points per level.
struct WdbSummary {
    long lines[WDB_NLAYERS];
    long points[WDB_NLAYERS];
    long levels[WDB_NLAYERS][16];
};
WdbSummary summarize(const std::vector<WdbLine> &lines);

// Writes bytes to path through a temporary file beside it that replaces path only when complete,
// so a failure never leaves a half-written file. Returns 0, or -1 with a reason in *err.
int writeFileAtomic(const std::string &path, const std::string &bytes, std::string *err);
