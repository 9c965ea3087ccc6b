// A simulated catalogue, the same for the same number of days: a sun-synchronous swath imager
// (705 km, 98.2 degrees, 2330 km swath, five-minute granules: 288 a day), a narrow-track profiler
// on the same kind of orbit (one granule from each equator crossing to the next, long and thin
// over the poles) and a daily tiled product of 10-degree boxes (648 a day). Day 0 is 2025-01-01.
#pragma once

#include "catRecord.h"

#include <vector>

// The collections' names.
extern const char *const catSimImager, *const catSimProfiler, *const catSimTiles;

// The granules starting on the given day, in the order of start, then id.
void catSimulateDay(int day, std::vector<CatGranule> *out);
