// Detail levels by line simplification. A view of resolution R draws the points of level <= R,
// and zelworld's resolution is trunc((zoom - 1) / 2 + 2): 2 at zoom 1, 3 from zoom 3, L from zoom
// 2L - 3, 11 from zoom 19. A point gets the lowest level whose view would show it moved by more
// than a tolerance in pixels if it were left out, by Douglas-Peucker on the sphere, so the points
// of level <= L are exactly the simplification at that level's tolerance.
#pragma once

#include "gshhg.h"

#include <vector>

// Levels a point can have: 0 ends a polyline; 1 .. LEVEL_MAX are detail levels.
enum { LEVEL_MIN = 1, LEVEL_MAX = 11 };

// How fine the levels are: the globe radius in pixels at zoom 1 (about half the smaller side of
// the picture) and the largest error in pixels a left-out point may cause.
struct LevelScale {
    double radius;
    double pixels;
};

// The scale used for WDBTILE: a 600-pixel globe at zoom 1, half a pixel of error.
extern const LevelScale DEFAULT_SCALE;

// The smallest zoom at which a view draws the points of this level: 1 for level 2, 2L - 3 from
// level 3 on, and 0.5 (a half-size picture) for level 1, which no zoom of zelworld goes below.
// REQUIRES: LEVEL_MIN <= level <= LEVEL_MAX.
double levelZoom(int level);

// The tolerance of a level in radians of arc: scale.pixels at the scale of levelZoom(level).
double levelTolerance(const LevelScale &scale, int level);

// The lowest level at which a feature of size km (its width, or the diameter of a disc of its
// area) spans at least px pixels; LEVEL_MAX when it does so at no level.
int sizeLevel(const LevelScale &scale, double km, double px);

// For each point, the largest tolerance in radians at which Douglas-Peucker keeps it, measured as
// the distance in 3-D from the chord between the points kept on either side (which bounds the
// error of every orthographic view). The end points have infinity. A closed line (first point
// equal to the last, at least 4 points) also keeps, at every tolerance, the point farthest from
// its start and the point farthest from each of the two chords this makes, so it never shrinks
// to a line.
std::vector<double> significance(const std::vector<MinPoint> &pts);

// The levels of a polyline that is first drawn at level minLevel (1 .. LEVEL_MAX): its first point
// and the points kept at every tolerance get minLevel, the last point 0, every other point the
// lowest level >= minLevel whose tolerance its significance exceeds, or LEVEL_MAX.
// REQUIRES: at least 2 points.
std::vector<int> assignLevels(const LevelScale &scale, const std::vector<MinPoint> &pts,
                              int minLevel);
