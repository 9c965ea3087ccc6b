// What a catalogue keeps of each collection for describing it without reading its granules: the
// number of granules, the first start and the last end, and where the footprints lie (the
// latitudes they reach and the whole degrees of longitude they cross). The writer gathers it
// granule by granule; the store keeps it as one setting of the catalogue.
#pragma once

#include "catGeometry.h"

#include <bitset>
#include <string>
#include <vector>

struct CatExtent {
    long long count = 0;
    long long start = 0, end = 0; // the first start and the last end (UTC seconds)
    double s = 90, n = -90;       // the latitudes the footprints reach
    std::bitset<360> degrees;     // degree k: longitudes -180 + k to -180 + k + 1 met
};

// Counts a granule of collection cid (extents grows to hold it) whose times and footprint's
// bounds are given.
void catExtentAdd(std::vector<CatExtent> *extents, int cid, long long start, long long end,
                  const CatBox &bounds);

// The smallest box of whole degrees holding every degree of longitude the extent's footprints
// cross and the latitudes they reach (west > east across 180 degrees; -180 to 180 when they go
// all round); the whole sphere for an extent of no granule.
CatBox catExtentBox(const CatExtent &e);

// The extents as one text for the catalogue's settings, and back: 0, or -1 when the text is not
// one that catExtentsText wrote (*extents is then empty).
std::string catExtentsText(const std::vector<CatExtent> &extents);
int catExtentsParse(const std::string &text, std::vector<CatExtent> *extents);
