// A small, independent reader of WDBTILE bytes for mkwdbtile's tests: it checks the layout the
// tile store relies on (offsets inside the file, every list closed by an end record, one layer per
// polyline, level-0 points closing polylines) and hands back the polylines tile by tile.
#pragma once

#include <string>
#include <vector>

struct ReadPoint {
    int level; // 0..15
    int lat;   // arc minutes
    int lon;   // arc minutes
};

struct ReadLine {
    int ilat, ilon; // the tile whose list holds the polyline
    int layer;      // 0..3 (the file's layer number minus one)
    std::vector<ReadPoint> pts;
};

// Parses a whole file into *lines. Returns "" when the file is well formed, else what is wrong.
std::string readWdbtile(const std::string &bytes, std::vector<ReadLine> *lines);
