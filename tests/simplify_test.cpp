// Detail levels: the zoom each level stands for, Douglas-Peucker significances against a plain
// recursive simplification, and the level rules of a polyline.
#include "simplify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace {

// zelworld's resolution for a zoom.
int resolutionOf(double zoom) {
    return (int)((zoom - 1.0) / 2.0 + 2.0);
}

TEST(Simplify, LevelZoomIsWhereTheViewerReachesTheLevel) {
    struct {
        int level;
        double zoom;
    } cases[] = {{1, 0.5}, {2, 1.0}, {3, 3.0}, {4, 5.0}, {10, 17.0}, {11, 19.0}};
    for (auto c : cases)
        EXPECT_DOUBLE_EQ(levelZoom(c.level), c.zoom) << "level " << c.level;
    // Every zoom of the viewer draws exactly the levels whose zoom it has reached.
    for (double zoom = 1.0; zoom <= 20.0; zoom += 0.25) {
        int r = resolutionOf(zoom);
        EXPECT_LE(levelZoom(r), zoom) << "zoom " << zoom;
        if (r < LEVEL_MAX) {
            EXPECT_GT(levelZoom(r + 1), zoom) << "zoom " << zoom;
        }
    }
}

TEST(Simplify, SizeLevelGrowsAsFeaturesShrink) {
    // On a 600-pixel globe one pixel is 6371 / 300 = 21.2 km at zoom 1.
    EXPECT_EQ(sizeLevel(DEFAULT_SCALE, 5000.0, 3.0), 1);
    EXPECT_EQ(sizeLevel(DEFAULT_SCALE, 64.0, 3.0), 2); // 3.01 px at zoom 1
    EXPECT_EQ(sizeLevel(DEFAULT_SCALE, 63.0, 3.0), 3); // 2.97 px at zoom 1, 8.9 at zoom 3
    EXPECT_EQ(sizeLevel(DEFAULT_SCALE, 0.01, 3.0), LEVEL_MAX);
    int last = 0;
    for (double km = 10000; km > 0.1; km /= 1.5) {
        int l = sizeLevel(DEFAULT_SCALE, km, 3.0);
        EXPECT_GE(l, last) << km << " km";
        last = l;
    }
}

TEST(Simplify, BumpHeightGivesItsLevel) {
    // A point h arc minutes off the middle of a one-degree chord at the equator lies h * 2.9e-4
    // radians from it; its level is the first at which that is more than half a pixel.
    struct {
        int bump; // arc minutes
        int level;
    } cases[] = {
        {20, 1}, // 0.87 px on a half-size globe
        {8, 2},  // 0.35 px on a half-size globe, 0.70 px at zoom 1
        {3, 3},  // 0.26 px at zoom 1, 0.79 px at zoom 3
        {1, 5},  // 0.44 px at zoom 5, 0.61 px at zoom 7
    };
    for (auto c : cases) {
        std::vector<MinPoint> pts = {{0, 0}, {c.bump, 30}, {0, 60}};
        std::vector<int> lv = assignLevels(DEFAULT_SCALE, pts, LEVEL_MIN);
        EXPECT_EQ(lv, (std::vector<int>{1, c.level, 0})) << c.bump << " minutes";
    }
    // A point on a short chord is needed at no zoom and waits for the last level.
    std::vector<MinPoint> straight = {{0, 0}, {0, 30}, {0, 60}};
    EXPECT_EQ(assignLevels(DEFAULT_SCALE, straight, 2), (std::vector<int>{2, LEVEL_MAX, 0}));
    // Over 20 degrees the chord sinks 0.0038 radians below the sphere, 1.1 px at zoom 1: a globe
    // seen from the side needs the middle of even a great-circle line.
    std::vector<MinPoint> bow = {{0, 0}, {0, 600}, {0, 1200}};
    EXPECT_EQ(assignLevels(DEFAULT_SCALE, bow, 2), (std::vector<int>{2, 2, 0}));
}

// Plain recursive Douglas-Peucker at tolerance tol, marking the kept points.
struct Vec {
    double x, y, z;
};
Vec unit(const MinPoint &p) {
    double la = p.lat * M_PI / 10800, lo = p.lon * M_PI / 10800;
    return {cos(la) * cos(lo), cos(la) * sin(lo), sin(la)};
}
double segDist(Vec p, Vec a, Vec b) {
    Vec ab{b.x - a.x, b.y - a.y, b.z - a.z}, ap{p.x - a.x, p.y - a.y, p.z - a.z};
    double l2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    double t = l2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / l2, 0.0, 1.0) : 0;
    Vec d{ap.x - t * ab.x, ap.y - t * ab.y, ap.z - t * ab.z};
    return sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
void dp(const std::vector<MinPoint> &pts, int i, int j, double tol, std::set<int> *kept) {
    int best = -1;
    double bd = -1;
    for (int k = i + 1; k < j; k++) {
        double d = segDist(unit(pts[k]), unit(pts[i]), unit(pts[j]));
        if (d > bd) {
            bd = d;
            best = k;
        }
    }
    if (best < 0 || bd <= tol)
        return;
    kept->insert(best);
    dp(pts, i, best, tol, kept);
    dp(pts, best, j, tol, kept);
}

TEST(Simplify, LevelsAreTheSimplificationAtEachTolerance) {
    for (unsigned seed = 1; seed <= 20; seed++) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> step(-6, 6);
        std::vector<MinPoint> pts = {{3000, 600}};
        int n = 50 + (int)(rng() % 300);
        for (int i = 1; i < n; i++)
            pts.push_back({pts.back().lat + step(rng), pts.back().lon + step(rng) + 3});
        std::vector<int> lv = assignLevels(DEFAULT_SCALE, pts, LEVEL_MIN);
        for (int level = LEVEL_MIN; level < LEVEL_MAX; level++) {
            std::set<int> want = {0, n - 1};
            dp(pts, 0, n - 1, levelTolerance(DEFAULT_SCALE, level), &want);
            std::set<int> got;
            for (int i = 0; i < n; i++)
                if (lv[i] <= level)
                    got.insert(i);
            ASSERT_EQ(got, want) << "seed " << seed << ", level " << level;
        }
    }
}

TEST(Simplify, PolylineLevelRules) {
    // A ring (a small island): first and last point the same place.
    std::vector<MinPoint> ring = {{0, 0}, {0, 4},  {1, 5},  {4, 5}, {5, 4},
                                  {5, 0}, {4, -1}, {1, -1}, {0, 0}};
    for (int minLevel : {1, 4, (int)LEVEL_MAX}) {
        std::vector<int> lv = assignLevels(DEFAULT_SCALE, ring, minLevel);
        ASSERT_EQ(lv.size(), ring.size());
        EXPECT_EQ(lv.front(), minLevel);
        EXPECT_EQ(lv.back(), 0);
        int shown = 0;
        for (size_t i = 1; i + 1 < lv.size(); i++) {
            EXPECT_GE(lv[i], minLevel);
            EXPECT_LE(lv[i], LEVEL_MAX);
            shown += lv[i] == minLevel;
        }
        // Drawn at all, the ring has its start, the far point and one point on each side, so it
        // shows as an area and never as a line out and back.
        EXPECT_GE(shown, 3) << "minLevel " << minLevel;
    }
    // The far point of the ring from its start is (5, 4) or (4, 5); both sides keep a point.
    std::vector<double> sig = significance(ring);
    EXPECT_TRUE(std::isinf(sig[3]) || std::isinf(sig[4]));

    // Two points: nothing to simplify.
    EXPECT_EQ(assignLevels(DEFAULT_SCALE, {{0, 0}, {1, 1}}, 3), (std::vector<int>{3, 0}));
}

} // namespace
