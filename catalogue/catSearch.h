// The search: the granules whose footprint meets any selection rectangle or contains any
// selection point, of the chosen collections, whose time range meets the chosen one; in the order
// of start, then id.
#pragma once

#include "catStore.h"

#include <limits.h>

#include <string>
#include <vector>

// The covers of selections: at most this many trixels each, none deeper than this level.
enum { CAT_SELECTION_CELLS = 32, CAT_SELECTION_LEVEL = 14 };

struct CatQuery {
    std::vector<CatShape> shapes;         // rectangles (CAT_BOX) and points (CAT_POINT)
    std::vector<std::string> collections; // empty: every collection
    long long start = LLONG_MIN, end = LLONG_MAX;
    long long offset = 0, limit = 100;
};

struct CatResult {
    long long total = 0;              // every match
    std::vector<CatFetched> granules; // matches offset to offset + limit - 1, with ids
    std::vector<std::string> names;   // collection names by collection number
};

// Runs query against store; 0, or -1 with the reason recorded (QV_Err).
int catSearch(CatStore *store, const CatQuery &query, CatResult *result);
