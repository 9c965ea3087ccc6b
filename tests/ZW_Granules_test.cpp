// The granules layer's selection of a map window against the window itself: every place the
// picture shows lies in the selection, for seeded random windows of both kinds, the globe's
// centred on the poles too; and TIME's readings.
#include "ZW_Granules.h"

#include "QV.h"

#include <gtest/gtest.h>

#include <limits.h>

#include <random>

namespace {

// Checks that every pixel centre and corner of win that shows the map lies in the selection.
void expectSelectionHoldsWindow(const MapWindow &win, const std::string &what) {
    CatQuery q;
    int rc = ZW_WindowSelection(win, &q);
    int shown = 0, outside = 0;
    for (int j = 0; j <= 2 * win.height; ++j)
        for (int i = 0; i <= 2 * win.width; ++i) {
            double lon, lat;
            if (mapWindowUnproject(win, i / 2.0, j / 2.0, &lon, &lat) != 0)
                continue;
            ++shown;
            if (rc < 0 || !catBoxContains(q.shapes[0].box, lon, lat)) {
                if (++outside == 1)
                    ADD_FAILURE() << what << ": " << lon << ", " << lat << " at " << i / 2.0 << ", "
                                  << j / 2.0 << " is outside the selection";
            }
        }
    if (rc < 0)
        EXPECT_EQ(shown, 0) << what;
    else
        EXPECT_EQ(q.shapes.size(), 1u) << what;
}

TEST(ZW_Granules, SelectionHoldsWhatTheWindowShows) {
    unsigned seed = 20270102;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int k = 0; k < 300; ++k) {
        MapWindow win = mapWindowDefaults();
        win.width = 48;
        win.height = 32;
        std::string what = "seed " + std::to_string(seed) + " window " + std::to_string(k);
        if (k % 2) {
            win.projection = MAP_WINDOW_ORTHO;
            win.lon0 = -180 + 360 * unit(rng);
            win.lat0 = k % 10 == 1 ? 90 : k % 10 == 3 ? -90 : -90 + 180 * unit(rng);
            double R = win.sphere_radius, size = R * pow(10, -3 + 3.5 * unit(rng));
            win.minx = -1.5 * R + 3 * R * unit(rng) - size / 2;
            win.miny = -1.5 * R + 3 * R * unit(rng) - size / 2;
            win.maxx = win.minx + size;
            win.maxy = win.miny + size * (0.5 + unit(rng));
        } else {
            win.projection = MAP_WINDOW_FLAT;
            double width = 360 * pow(unit(rng), 2) + 1e-3;
            win.w = -400 + 800 * unit(rng);
            win.e = win.w + std::min(width, 360.0);
            win.s = -100 + 190 * unit(rng);
            win.n = std::min(100.0, win.s + 0.01 + 180 * pow(unit(rng), 2));
        }
        ASSERT_EQ(mapWindowValid(win), 0) << what;
        expectSelectionHoldsWindow(win, what);
    }
}

TEST(ZW_Granules, ReadsTimeAsAnInstantOrAnInterval) {
    struct Case {
        const char *text;
        long long start, end; // -1, -1: refused
    } cases[] = {
        {"2025-01-02", 1735776000, 1735862399},
        {"2025-01-02T00:00:00Z", 1735776000, 1735776000},
        {"2025-01-02T00:00:00.25Z", 1735776000, 1735776001},
        {"2025-01-02T01:00:00+01:00", 1735776000, 1735776000},
        {"2025-01-02/2025-01-03", 1735776000, 1735948799},
        {"2025-01-02T00:00:00Z/2025-01-02T00:00:00Z", 1735776000, 1735776000},
        {"2025-01-03/2025-01-02", -1, -1},
        {"2025-01-02/2025-01-03/PT1H", -1, -1},
        {"2025-01-02/", -1, -1},
        {"/2025-01-02", -1, -1},
        {"", LLONG_MIN, LLONG_MAX},
        {"2025-01-02T00:00:00", -1, -1},
        {"current", -1, -1},
    };
    for (const Case &c : cases) {
        ZW_GranuleFilter f;
        ZW_Fault fault;
        int rc = ZW_ParseTime(c.text, &f, &fault);
        if (c.start == -1) {
            EXPECT_EQ(rc, -1) << c.text;
            EXPECT_EQ(fault.code, "InvalidDimensionValue") << c.text;
        } else {
            EXPECT_EQ(rc, 0) << c.text << ": " << fault.message;
            EXPECT_EQ(f.start, c.start) << c.text;
            EXPECT_EQ(f.end, c.end) << c.text;
        }
    }
}

} // namespace
