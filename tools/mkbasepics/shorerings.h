// Whole shoreline polygons rebuilt from GSHHG's binned pieces, for filling land and water. The
// files cut every polygon at every bin edge; a piece leaves its bin through one side and the
// polygon goes on in the neighbouring bin across that side, in the piece of the same polygon that
// enters from the opposite side at the very point where the first one left.
#pragma once

#include "gshhg.h"

#include <vector>

// One rebuilt polygon. Its longitudes run on without the jump at 180 degrees, so a ring that
// crosses that meridian leaves -180..180 on one side, and a ring around a pole (Antarctica) ends
// a full turn east or west of its start.
struct ShoreRing {
    int polygon;               // GSHHG's polygon number
    int level;                 // 1 land, 2 lake, 3 island in a lake, 4 pond on such an island
    int turns;                 // full turns of longitude from the first point to the last: 0, or
                               // +-1 for a ring around a pole
    std::vector<MinPoint> pts; // the ring, its first point not repeated at the end
};

// The polygons of a shoreline file with levels 1 to 4 (the Antarctic ice front, stored as level
// 1, included; the grounding line, level 6, left out), in the order of their first pieces.
// Pieces that cannot be followed round to their start (a successor missing or already taken, a
// piece that ends inside its bin) give no ring; their number is stored in *broken.
std::vector<ShoreRing> rebuildRings(const GshhgFile &shore, long *broken);
