// Reading GSHHG's binned netCDF files (shorelines, borders, rivers) into pieces of lines whose
// points are rounded to whole arc minutes, longitudes in -180..180 degrees. The files cut every
// line at their bin edges; the pieces come out bin by bin, as stored.
#pragma once

#include <string>
#include <vector>

// A position in whole arc minutes: latitude -5400..5400, longitude -10800..10800.
struct MinPoint {
    int lat;
    int lon;
    bool operator==(const MinPoint &o) const { return lat == o.lat && lon == o.lon; }
};

// Which of GSHHG's three kinds of file; their per-segment fields differ.
enum GshhgKind { GSHHG_SHORE, GSHHG_BORDER, GSHHG_RIVER };

// One stored segment of a line, inside one bin.
struct GshhgPiece {
    int level;   // shoreline 1..6, border 1..3, river 0..10
    int polygon; // shoreline: the polygon the piece belongs to (index into area); else -1
    int ant;     // shoreline: 1 for a piece of the Antarctic ice-front outline; else 0
    std::vector<MinPoint> pts; // as stored, rounded; may repeat points
    int bin = -1; // the bin the piece is stored in: row * nx + column, row 0 the northernmost
    // Shoreline: the bin sides through which the piece enters (at its first point) and leaves (at
    // its last): 0 south, 1 east, 2 north, 3 west, 4 none (a closed ring inside the bin). Whole
    // polygons are rebuilt by following these into the neighbouring bins. Else 4.
    int entrySide = 4;
    int exitSide = 4;
};

// The contents of one file.
struct GshhgFile {
    GshhgKind kind;
    int binMinutes;                 // bin width in arc minutes
    std::vector<GshhgPiece> pieces; // bin by bin, in file order
    std::vector<double> area;       // shoreline: |full-resolution area| in km^2 per polygon
};

// The path of a file of the given kind and resolution letter (c, l, i, h, f) in dir.
std::string gshhgPath(const std::string &dir, GshhgKind kind, char res);

// Reads the file at path as the given kind into *out. Returns 0, or -1 with a reason in *err when
// the file cannot be opened, lacks a variable, or holds counts or indexes that do not fit
// together (nothing of a damaged file is used).
int gshhgRead(const std::string &path, GshhgKind kind, GshhgFile *out, std::string *err);

// The arc-minute value of a bin-relative coordinate: the bin's south or west edge (minutes) plus
// rel (0..65535, 65535 being the far edge) of a bin binMinutes wide, rounded half up.
int gshhgMinutes(int edge, unsigned rel, int binMinutes);
