// Writes WDBTILE files for fixtures: polylines per tile and layer with their detail levels, and
// the ways a damaged file goes wrong (raw records, bad offsets, lists without their end, cut
// files). The layout is the loader's: a 648-byte index of big-endian offsets, then each non-empty
// tile's list of 6-byte records ending with an end record, tiles in index order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A point of a polyline: position in degrees and detail level 0..15.
struct WdbPoint {
    double lat;
    double lon;
    int level;
};

class WdbtileWriter {
  public:
    // The tile [ilat][ilon] whose 20 x 20 degree square holds (lat, lon), in degrees; the north
    // and east edges of the world belong to the last band.
    static int tileLat(double lat);
    static int tileLon(double lon);

    // Appends a polyline of a memory layer (0 coastline, 1 lakes and rivers, 2 and 3 boundaries)
    // to tile [ilat][ilon]: the levels as given, except that the last point's is forced to 0,
    // since level 0 is what ends a polyline.
    void polyline(int ilat, int ilon, int layer, const std::vector<WdbPoint> &pts);
    // The same, in the tile that holds the first point.
    void polyline(int layer, const std::vector<WdbPoint> &pts);

    // Appends one raw record (flag word, latitude and longitude in arc minutes) to a tile's list.
    void record(int ilat, int ilon, uint16_t flag, int16_t lat, int16_t lon);
    // Writes off as the tile's index entry instead of where its list lies; the list, if any, is
    // still written.
    void setOffset(int ilat, int ilon, int32_t off);
    // Leaves a tile's list without its end record; the next tile's list (or the end of the file)
    // follows at once.
    void omitEnd(int ilat, int ilon);

    // The whole file.
    std::string bytes() const;
    // Writes bytes() to path; false when the file cannot be written.
    bool write(const std::string &path) const;
    // Offset of tile [ilat][ilon]'s list in bytes() (as written, before setOffset), 0 if none.
    int32_t listOffset(int ilat, int ilon) const;

    // A synthetic world of about `points` points for benchmarks and timing: in every tile,
    // random-walk polylines of all four layers kept inside the tile, most points of high detail
    // level and a few of low level, as line simplification leaves them. Same seed, same file.
    static WdbtileWriter synthetic(long points, unsigned seed = 1);

    // The record of a point of a memory layer: flag (level | (layer + 1) << 4) and the position
    // rounded to arc minutes.
    static void encode(int layer, const WdbPoint &p, uint16_t rec[3]);

  private:
    struct Rec {
        uint16_t flag;
        int16_t lat, lon;
    };
    std::vector<Rec> lists_[9][18];
    std::map<int, int32_t> offsetOverride_; // 18 * ilat + ilon -> index entry
    std::map<int, bool> noEnd_;             // tiles written without their end record
};
