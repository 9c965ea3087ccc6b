// The search: the granules whose footprint meets any selection rectangle, polygon or path or
// contains any selection point, of the chosen collections, whose time range meets the chosen one;
// in the order of start, then id, or its reverse. Instead of a page of them, the search can count
// them per trixel of the sphere mesh at a coarse level (catSearch).
#pragma once

#include "catStore.h"

#include <limits.h>

#include <string>
#include <vector>

// The covers of selections: at most this many trixels each, none deeper than this level; a
// path's cover has as many for each of its edges, up to CAT_PATH_CELLS.
enum { CAT_SELECTION_CELLS = 32, CAT_SELECTION_LEVEL = 14, CAT_PATH_CELLS = 256 };

// The finest level a search counts its matches at: 20 * 4^6 = 81,920 trixels over the sphere, each
// under a degree across, about as fine as the pictures that shade them can show.
enum { CAT_COVERAGE_MAX_LEVEL = 6 };

struct CatQuery {
    std::vector<CatShape> shapes;         // rectangles (CAT_BOX) and points (CAT_POINT)
    std::vector<CatPolygon> polygons;     // polygons with holes (catGeometry.h)
    std::vector<CatPath> paths;           // paths of great-circle edges (catGeometry.h)
    std::vector<std::string> collections; // empty: every collection
    long long start = LLONG_MIN, end = LLONG_MAX;
    long long offset = 0, limit = 100;
    int newest = 0;    // the page in the reverse order: start, then id, both descending
    int coverage = -1; // 0 to CAT_COVERAGE_MAX_LEVEL: the matches counted per trixel, no page
    // When not 0, the page holds only the matches beyond granule number after in its order (above
    // it; below it when newest), offset and limit counted among them; total still counts all.
    long long after = 0;
};

struct CatResult {
    long long total = 0;              // every match
    std::vector<CatFetched> granules; // matches offset to offset + limit - 1, with ids
    std::vector<std::string> names;   // collection names by collection number
    // With a coverage level: (trixel offset at that level, matches counted in it) for each
    // trixel with any, by offset; no granules are fetched.
    std::vector<std::pair<long, long long>> coverage;
};

// Runs query against store; 0, or -1 with the reason recorded (QV_Err), also for a selection
// shape that is neither a rectangle nor a point, a path catShapeFromPath refuses or a polygon
// whose rings are not prepared rings.
//
// With a coverage level, each match counts once in every trixel of that level that holds, or lies
// within, a trixel of its cover in the index (catFootprintCover): in every trixel its footprint
// meets, then, and beyond the footprint only within the partly covered trixels of its cover. The
// covers are read from the index's blocks of granule covers that hold matches; no granule is
// fetched.
int catSearch(CatStore *store, const CatQuery &query, CatResult *result);

// 1 when the footprint (prepared, as catFetch gives it with CAT_FETCH_SHAPE) meets a selection of
// the query, as the search tests it, else 0: for granules chosen by other means (by id).
int catMeetsQuery(const CatQuery &q, const CatShape &footprint);
